// The builtin variables of the running room: size, caption, speed, persistence, instance list,
// background colour, background and view slots.
#pragma once

// Hands their accessors to the builtin-variable registration (Room_Install).
void Room_ProvideVariables();

// The gamepad_* builtins and the hardware mappings they load (the gamepad group's registrar).
#pragma once

// Registers the 21 builtins and starts the controller layer. The mappings (built in,
// gamecontrollerdb.txt, the environment variable) are loaded when the window is made, once the save
// area is named, and before any device is enumerated.
void RegisterGamepadFunctions();

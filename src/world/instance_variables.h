// The instance part of the builtin variables and the movement phase's motion calls.
#pragma once

// Hands the instance variables' accessors to the builtin-variable registration.
void World_ProvideVariables();
// Fills the motion slots of g_World (friction and gravity, path step, position).
void World_InstallMotion();

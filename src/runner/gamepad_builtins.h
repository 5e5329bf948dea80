// The gamepad_* builtins and the hardware mappings they load (the gamepad group's registrar).
#pragma once

// Registers the 21 builtins, loads the mappings (built in, gamecontrollerdb.txt, the environment
// variable) and starts the controller layer.
void RegisterGamepadFunctions();

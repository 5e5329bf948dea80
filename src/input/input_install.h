// The input's share of the runner: the keyboard and mouse state, the events, the virtual keys, the
// recording, the gamepads and their builtins.
#pragma once

#include "runtime/subsystem_record.h"

// Fills the input table (g_Input), the window's live-input hooks and the io_clear service, and
// hands in the interaction (keyboard, mouse, joystick) and gamepad registrars.
extern const SubsystemRecord kInputSubsystem;

// The runner's start of the input: the state, the joysticks and the highscore table.
void Input_StartUp();

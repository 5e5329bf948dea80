// The input's share of the runner: the keyboard and mouse state, the events, the virtual keys, the
// recording, the gamepads and their builtins.
#pragma once

#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

// Fills the input table (g_Input), the window's live-input hooks and the io_clear service, and
// hands in the interaction (keyboard, mouse, joystick) and gamepad registrars.
extern const SubsystemRecord kInputSubsystem;
// The input's rows of the groups whose order the runner keeps: the highscore table's (interaction),
// the window's (window) and the pointer devices', virtual keys' and application surface's (platform).
extern const BuiltinRowSpan kInputInteractionRows;
extern const BuiltinRowSpan kInputWindowRows;
extern const BuiltinRowSpan kInputPlatformRows;
// The dialogs' rows of the interaction group, whose order the runner keeps.
extern const BuiltinRowSpan kInputDialogRows;
// Takes the game's display name as the dialogs' caption (when the rows are registered).
void DialogBuiltins_TakeCaption();

// The runner's start of the input: the state, the joysticks and the highscore table.
void Input_StartUp();

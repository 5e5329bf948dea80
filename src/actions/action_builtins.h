// The action builtins: the runtime side of the drag-and-drop actions, registered in the Action
// group. Each acts on self or on the run state; the relative flag and the action particle state
// are in actions/action_state.h.
#pragma once

#include "runtime/builtin.h"

// Registers every action builtin in its fixed order.
void Action_RegisterFunctions();
// The rows from action_draw_sprite to action_webpage (action_media_builtins.cpp); nothing is the
// handler the registered names without an effect share.
void Action_AddDrawingToWebRows(BuiltinHandler nothing);

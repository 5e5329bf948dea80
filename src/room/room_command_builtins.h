// The room-change and game builtins' handlers that other libraries call directly.
#pragma once

#include "runtime/builtin_kit.h"

// The handlers the actions call directly.
namespace room_command_builtins {
RZL_BUILTIN(F_GameLoad);  // game_load
RZL_BUILTIN(F_GameSave);  // game_save
}  // namespace room_command_builtins

// The room-change, game and transition builtins over the room commands.
#include "room/room_commands.h"

#include "platform/timing.h"
#include "runtime/services.h"
#include "room/room_table.h"
#include "room/saved_game.h"
#include "world/world_interface.h"
#include "runtime/builtin_kit.h"

namespace room_command_builtins {

// Existence is tested before the position, so an unknown room number gives -1 without reaching
// Room_Previous. The first room gives -1 too, as nothing comes before it. This and Next only
// answer a query; they leave the pending room change alone.
int32_t Previous(int32_t room) { return Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1; }
int32_t Next(int32_t room) { return Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1; }

RZL_BUILTIN(F_RoomGoto) { Command_RoomGoto(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_RoomGotoPrevious) { Command_RoomGotoPrevious(); }
RZL_BUILTIN(F_RoomGotoNext) { Command_RoomGotoNext(); }
RZL_BUILTIN(F_RoomPrevious) { Result_Real(result, Previous(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_RoomNext) { Result_Real(result, Next(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
RZL_BUILTIN(F_GameEnd) { Command_GameEnd(); }
RZL_BUILTIN(F_GameRestart) { Command_GameRestart(); }
RZL_BUILTIN(F_GameSave) { GameSave_ToFile(Arg_GetString(args, 0)); }
RZL_BUILTIN(F_GameLoad) { Game_Load(Arg_GetString(args, 0)); }
RZL_BUILTIN(F_GameSaveBuffer) { GameSave_ToBuffer(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_GameLoadBuffer) { GameLoad_Queue(Arg_GetInt32(args, 0)); }
// Serves both transition_define and transition_exists: the arguments are not read and the result
// is -1 in either case.
RZL_BUILTIN(F_TransitionStub) { Result_Real(result, -1); }

RZL_BUILTIN(F_Sleep) {
  const int32_t ms = Arg_GetInt32(args, 0);
  // Milliseconds become microseconds in 64 bits: 3,000,000 ms times 1000 is 3,000,000,000, more
  // than an int32_t holds. Zero and negative times return without a wait.
  if (ms > 0) Timing_SleepMicros(int64_t{ms} * 1000, g_Services.processMessages);
}

}  // namespace room_command_builtins

using namespace room_command_builtins;

void RoomCommands_RegisterFunctions() {
  // The first number of a row is the argument count: room_goto reads argument 0 and has 1,
  // room_restart reads none and has 0.
  static const BuiltinRow kRows[] = {
      {"room_goto", F_RoomGoto, 1, 0},
      {"room_goto_previous", F_RoomGotoPrevious, 0, 0},
      {"room_goto_next", F_RoomGotoNext, 0, 0},
      {"room_previous", F_RoomPrevious, 1, 0},
      {"room_next", F_RoomNext, 1, 0},
      {"room_restart", F_RoomRestart, 0, 0},
      {"game_end", F_GameEnd, 0, 0},
      {"game_restart", F_GameRestart, 0, 0},
      {"game_save", F_GameSave, 1, 0},
      {"game_load", F_GameLoad, 1, 0},
      {"game_save_buffer", F_GameSaveBuffer, 1, 0},
      {"game_load_buffer", F_GameLoadBuffer, 1, 0},
      {"transition_define", F_TransitionStub, 2, 0},
      {"transition_exists", F_TransitionStub, 1, 0},
      {"sleep", F_Sleep, 1, 0},
  };
  Builtin_AddRows(kRows);
}

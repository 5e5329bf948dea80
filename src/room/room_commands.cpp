#include "room/room_commands.h"

#include "archive/archive_header.h"
#include "platform/timing.h"
#include "room/instance_commands.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "world/world_interface.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/services.h"

namespace {

void SetPending(int32_t code) { RunState_SetPendingRoomChange(code); }

void Fatal(const char* text) {
  Error_Report(text, true);
  SetPending(kPendingQuit);
}

void ChangeTo(int32_t room) {
  SetPending(room);
  g_Services.setTransitionKind(0);
  if (!Room_Exists(room)) Fatal(Command_FormatMessage("Unexisting room number: ", room));
}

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
RZL_BUILTIN(F_GameSave) { g_World.gameSaveToFile(Arg_GetString(args, 0)); }
RZL_BUILTIN(F_GameLoad) { g_World.gameLoadFromFile(Arg_GetString(args, 0)); }
RZL_BUILTIN(F_GameSaveBuffer) { g_World.gameSaveToBuffer(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_GameLoadBuffer) { g_World.gameLoadFromBuffer(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_TransitionStub) { Result_Real(result, -1); }

RZL_BUILTIN(F_Sleep) {
  const int32_t ms = Arg_GetInt32(args, 0);
  if (ms > 0) Timing_SleepMicros(int64_t{ms} * 1000);
}

}  // namespace

void Command_RoomGoto(int32_t room) { ChangeTo(room); }

void Command_RoomGotoPrevious() {
  if (g_RunRoomIndex == Room_First()) {
    Fatal("Moving to previous room before the first room.");
    return;
  }
  ChangeTo(Room_Previous(g_RunRoomIndex));
}

void Command_RoomGotoNext() {
  if (g_RunRoomIndex == Room_Last()) {
    Fatal("Moving to next room after the last room.");
    return;
  }
  ChangeTo(Room_Next(g_RunRoomIndex));
}

void Command_RoomRestart() { ChangeTo(g_RunRoomIndex); }

void Command_GameEnd() { SetPending(kPendingEndGame); }

void Command_GameRestart() {
  SetPending(kPendingRestart);
  if (Version2Mode && g_ArchiveHeader.debuggingDisabled == 0) g_DevTools.addDebugTag(2, "Game restarted");
}

void RoomCommands_RegisterFunctions() {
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

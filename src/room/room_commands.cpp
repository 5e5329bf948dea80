/*
 * Turns room and game commands into one pending code and returns to the caller, so no room is left
 * or entered here. Moves and restarts go through ChangeTo, which also resets the transition kind.
 * Stepping past either end of the room order is caught before that and goes to Fatal.
 */
#include "room/room_commands.h"

#include "archive/archive_header.h"
#include "room/instance_commands.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "runtime/console.h"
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
  // Set before the room is tested, so that for a missing room the quit code from Fatal comes last
  // and replaces it.
  SetPending(room);
  g_Services.setTransitionKind(0);
  if (!Room_Exists(room)) Fatal(Command_FormatMessage("Unexisting room number: ", room));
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

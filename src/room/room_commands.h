// Room changes and game control: the commands set the pending room change, which the frame acts on
// after the step (-100 end, -200 restart, -300 load, -400 quit at once, or a room index).
#pragma once
#include <cstdint>

constexpr int32_t kPendingEndGame = -100;
constexpr int32_t kPendingRestart = -200;
constexpr int32_t kPendingQuit = -400;

// A missing room is a fatal error ("Unexisting room number: <n>") and leaves the quit pending.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();

// The room, game, transition and sleep builtins of the Game group.
void RoomCommands_RegisterFunctions();

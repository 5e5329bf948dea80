// Room flow: entering the first room, switching rooms with their end and start events, carrying
// persistent instances over, revisiting persistent rooms, ending the game; the list changes queued
// during a step phase and the motion phase.
#pragma once
#include <cstdint>

class CInstance;
class Room;

void StartGame();
// The first room of the room order as the game's first (StartGame's, unless a debugger holds it).
void StartFirstRoom();
// Builds or revisits the running copy of room `index` and runs its instances' creation events, the
// game start event (first), the room's creation code and the room start event.
void StartRoom(int32_t index, bool first);
void SwitchRoom(int32_t index);
// Room End (and Game End when ending) on every active instance; carries the persistent instances
// over and keeps or deletes the running copy.
void EndRoom(bool ending);
void EndGame();

// After each event phase: activation changes, object changes, depth changes.
void UpdateActiveLists();
void Run_ApplyObjectChanges();
void Run_ApplyDepthChanges();
void Run_ClearPendingLists();
// Shutdown: deletes the carried copies that never reached a room.
void Run_FreeCarriedInstances();
// The motion phase; true when the room's physics world stepped instead.
bool HandleInstanceMovement(bool anyPath);

// The persistent instances carried into the next room (copies), for tests and the saved game.
int32_t Run_CarriedInstanceCount();
// The running copies of the rooms: the copy of room `index`, null when none is kept.
Room* Run_RunningRoomCopy(int32_t index);

// With -headless the process ends with code 0 once the first room's creation code has run, through
// Runner_EndProcess.

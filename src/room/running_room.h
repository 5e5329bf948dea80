// The running room: the current room and its index, the table of running copies (persistent rooms
// keep theirs between visits), the depth list, the carry-over list of persistent instances, the
// two-stage destruction of instances, and the room's share of entering and leaving a room.
//
// Entering a room (StartRoom), in this order:
//   RunningRoom_Enter (index)            makes or revisits the running copy; it becomes current
//   [layers, cameras, particles, back-buffer size]
//   RunningRoom_CarryIn ()               places the carried-over persistent instances
//   RunningRoom_PerformCreation ()       new copy only: Pre-create, pre-creation code, Create,
//                                        creation code of each instance made from the records
//   g_RunRoom->PurgeDeletedInstances ()
//   [first: Game Start on every instance, purge]
//   RunningRoom_RunCreationCode ()       new copy only: the room's creation code
//   [-headless: exit 0]
//   [Room Start on every instance, purge]
// Leaving it (EndRoom), in this order:
//   [purge, Room End, purge, game end: CleanUpPersistentInstances, Game End, purge]
//   RunningRoom_CarryOut ()              copies the persistent instances onto the carry-over list
//   g_RunRoom->PurgeDeletedInstances ()
//   RunningRoom_Leave ()                 keeps (persistent) or deletes the running copy
//   g_PendingActivationChanges = 0
#pragma once
#include <cstdint>

#include "room/room.h"

class CInstance;

// The current room (null while none runs) and its index (-1).
extern Room* g_RunRoom;
extern int32_t g_RunRoomIndex;
void Room_SetCurrent(Room* room, int32_t index);

// Instances marked destroyed since the last purge.
extern int32_t g_RoomDeletedCount;
// Activation changes waiting for Room::ApplyActivationChanges (the activation builtins count them).
extern int32_t g_PendingActivationChanges;
void RunningRoom_ClearActivationChanges();

// First stage of destruction: once per instance, performs Destroy and Clean Up, then marks it and
// counts it for the purge.
void Instance_Destroy(CInstance* instance);
// The collector's roots: the instances of every running copy and of the carry-over list.
void Room_MarkRoots(uint32_t* bitset, int32_t bitCount);

// The running copies, indexed by room index.
// StartGame: sized to the room count, every entry cleared (deleted), the carry-over list emptied.
void RunningRooms_Reset(int32_t count);
// EndGame and shutdown: deletes every running copy and frees the table; the current room is cleared.
void RunningRooms_FreeAll();
// A loaded saved game's copies take the table's place (the table takes the rooms over): the old
// copies are deleted, leaving alone the cameras their views name, and the copy at `current`
// becomes the current room. The current room's instances are the caller's to have removed first.
void RunningRooms_Replace(Room** rooms, int32_t count, int32_t current);
// The running copy of a room index, null when none.
Room* RunningRooms_Get(int32_t index);
int32_t RunningRooms_Count();

// Room entry. Makes the running copy of room `index` current: a kept copy (persistent room visited
// before) gets its active instances back into their object lists and the instance-id map; otherwise
// a new copy of the asset is made with its instances. True for a new copy.
bool RunningRoom_Enter(int32_t index);
// Places the carried-over instances into the current room (taking over an instance with the same
// id) and empties the carry-over list.
void RunningRoom_CarryIn();
// For each pending creation id in record order: Pre-create, pre-creation code, Create, creation
// code (skipping carried-over and destroyed instances); then frees the pending ids. Nothing when
// the room has none (a revisit).
void RunningRoom_PerformCreation();
// Runs the current room's creation code when it has a unit (self and other: the global object with
// the collector on, else a temporary instance). True when it ran.
bool RunningRoom_RunCreationCode();

// Room exit. Copies each active persistent instance (neither destroyed nor deactivated) onto the
// carry-over list and marks the original destroyed.
void RunningRoom_CarryOut();
// Persistent room: its remaining live instances leave their object lists and the instance-id map
// but stay in the copy, which is kept. Other rooms: the running copy is deleted. The current room
// becomes null either way.
void RunningRoom_Leave();

// The carry-over list: copies of persistent instances between two rooms (not in any object list).
int32_t CarriedInstances_Count();
CInstance* CarriedInstances_Get(int32_t i);
// Deletes every carried copy and frees the list (shutdown).
void CarriedInstances_Free();

// The room table: the room assets by index with their names, the room order of the archive header,
// the ROOM chunk reader, rooms added at run time, and the instance and tile id counters.
//
// ROOM chunk: u32 count, then count u32 offsets of room entries (0 leaves the index empty). Every
// offset, count and list of an entry is checked against the archive image before anything is built:
// a bad entry fails the load with a reason (Archive_Damaged) and leaves the table empty.
#pragma once
#include <cstddef>
#include <cstdint>

class Room;

// Every new instance id is ++g_LastInstanceId and every new tile id ++g_LastTileId; the archive
// header sets both (Room_SetOrderFromHeader).
extern int32_t g_LastInstanceId;
extern int32_t g_LastTileId;

// Empties the room table, the names and the room order (deleting every room asset).
void Room_InitTables();
// The ROOM chunk reader (ArchiveChunkReader). False, with the reason given to Archive_Damaged, for a
// chunk whose records do not fit the image; the table is then left empty.
bool Room_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// The room order: count u32 room indices (inside the image); also takes the header's last instance
// and tile ids (the loader's setRoomOrder hook).
void Room_SetOrderFromHeader(const uint8_t* list, int32_t count);
// After the archive is read: false (with the reason) when the room order names a missing room.
bool Room_CheckOrder(char* reason, size_t reasonSize);
void Room_SetOrder(const int32_t* rooms, int32_t count);
// The rooms' step of the prepare chain.
bool Room_Prepare();

int32_t Room_Count();
// The room asset, null outside 0..count-1 or for an empty slot.
Room* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
// The name, "<undefined>" for an empty slot or an index out of range.
const char* Room_GetName(int32_t index);
// The first occupied index whose name equals the text byte for byte; -1 when none.
int32_t Room_FindByName(const char* name);

// The room order: first and last entry (-1 when the order is empty), the neighbours of a room
// (-1 when the order holds fewer than 2 rooms, the room is not in it, or there is no neighbour).
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_OrderCount();
int32_t Room_OrderAt(int32_t position);

// room_add: a new room with all defaults named "__newroom<name count>"; answers its index.
int32_t Room_Add();
// room_duplicate: a copy (made at run time) of an occupied room; -1 otherwise.
int32_t Room_Duplicate(int32_t index);
// room_assign: the slot at index becomes a copy of source, the source's instance records becoming
// instances at once; false (nothing changed) unless both are occupied.
bool Room_Assign(int32_t index, int32_t source);

// Shutdown: clears the current room and the running copies, deletes every room, frees the order and
// the names.
void Room_FreeAll();


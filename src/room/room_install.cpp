/*
 * Fills one constant record with tables and function pointers, through which the rest of the
 * program reaches the rooms without naming their functions. The tables are private to this unit
 * and leave it only through kRoomSubsystem. The room order takes two steps: TakeRoomOrder hands
 * over the header's list, and Room_CheckOrder is the later check.
 */
#include "room/room_install.h"

#include "room/camera.h"
#include "room/geometry_builtins.h"
#include "room/instance_commands.h"
#include "room/layers.h"
#include "room/motion_builtins.h"
#include "room/room.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "room/room_variables.h"
#include "room/running_room.h"
#include "room/saved_game.h"
#include "archive/archive.h"
#include "archive/archive_header.h"
#include "world/instance.h"
#include "world/world_interface.h"
#include "runtime/services.h"

namespace {

// The header's room order, held against the rooms once the load has read them.
void TakeRoomOrder() { Room_SetOrderFromHeader(g_ArchiveHeader.roomList, g_ArchiveHeader.roomCount); }

void Room_FillTables() {
  // The running room's table into the world is the rooms' to fill: the layers' and the cameras'.
  Layer_InstallWorldSlots();
  Camera_InstallWorldSlots();
}

constexpr ChunkReaderRow kChunks[] = {{"ROOM", &Room_LoadChunk}};
constexpr ResetStepRow kResets[] = {{kArchiveResetRooms, &Room_InitTables}};
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLGame, &RoomCommands_RegisterFunctions},
    {kRZLGame, &Instance_RegisterFunctions},
    {kRZLGame, &GeometryTests_RegisterFunctions},
    {kRZLTavi, &Layer_RegisterFunctions, true},
};
constexpr AssetRow kAssets[] = {{kAssetRoom, &Room_FindByName, {&Room_Count, &Room_Exists, &Room_GetName}}};
// Each row names a set-up function and a release function. Only the layer pools have both; a null
// first entry means the row has nothing to set up.
constexpr RunnerGlobalRow kGlobals[] = {
    {kGlobalsLayers, &Layer_InitPools, &Layer_FreePools},
    {kGlobalsPersistentInstances, nullptr, &CarriedInstances_Free},
    {kGlobalsRoomCopies, nullptr, &RunningRooms_FreeAll},
    {kGlobalsRoomTables, nullptr, &Room_FreeAll},
};
constexpr GCRootMarker kRoots[] = {&Room_MarkRoots};

}  // namespace

// Designated initialisers must keep the order in which SubsystemRecord declares its fields, so a
// new entry goes in at its declared place.
const SubsystemRecord kRoomSubsystem = {
    .name = "room",
    .fillTables = &Room_FillTables,
    .chunkReaders = kChunks,
    .resetSteps = kResets,
    .builtins = kBuiltins,
    .assets = kAssets,
    .variables = Room_VariableRows(),
    .globals = kGlobals,
    .gcRoots = kRoots,
    .archiveSteps = {.headerRead = &TakeRoomOrder, .check = &Room_CheckOrder},
};

#include "room/running_room.h"

#include <cmath>
#include <iterator>
#include <map>

#include "room/instance_copy.h"
#include "room/instance_lists.h"
#include "room/layers.h"
#include "room/room_table.h"
#include "world/collision_tree.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "runtime/variables.h"

Room* g_RunRoom = nullptr;
int32_t g_RunRoomIndex = -1;
int32_t g_RoomDeletedCount = 0;
int32_t g_PendingActivationChanges = 0;

void RunningRoom_ClearActivationChanges() { g_PendingActivationChanges = 0; }

namespace {

// The running copies by room index.
Room** g_copies = nullptr;
int32_t g_copyCount = 0;

// The carry-over list.
CInstance** g_carried = nullptr;
int32_t g_carriedCount = 0;
int32_t g_carriedCapacity = 0;

void GrowCopies(int32_t count) {
  if (count <= g_copyCount) return;
  MemoryManager::ResizeField(&g_copies, sizeof(Room*) * static_cast<size_t>(count), __FILE__, __LINE__);
  for (int32_t i = g_copyCount; i < count; ++i) g_copies[i] = nullptr;
  g_copyCount = count;
}

void DeleteCopies() {
  if (g_RunRoom != nullptr) {
    for (int32_t i = 0; i < g_copyCount; ++i) {
      if (g_copies[i] == g_RunRoom) Room_SetCurrent(nullptr, -1);
    }
  }
  for (int32_t i = 0; i < g_copyCount; ++i) {
    Room* room = g_copies[i];
    g_copies[i] = nullptr;
    delete room;
  }
  Memory_Free(g_copies);
  g_copies = nullptr;
  g_copyCount = 0;
}

void MarkList(CInstance* head, uint32_t* bitset, int32_t bitCount) {
  for (CInstance* i = head; i != nullptr; i = i->m_roomNext) GC_MarkObject(i, bitset, bitCount);
}

void MarkRoom(const Room* room, uint32_t* bitset, int32_t bitCount) {
  if (room == nullptr) return;
  MarkList(room->m_active.head, bitset, bitCount);
  MarkList(room->m_deactivated.head, bitset, bitCount);
}

void RunUnit(CInstance* self, CCode* unit) {
  RValue result;
  Value_Clear(&result);
  Code_RunEvent(self, self, unit, &result, 0);
  Value_Free(&result);
}

}  // namespace

void Room_SetCurrent(Room* room, int32_t index) {
  g_RunRoom = room;
  WorldRoom_SetCurrent(room);
  g_RunRoomIndex = room != nullptr ? index : -1;
}

// ---------------------------------------------------------------------------------------------
// Lists and the id map

void Room_DeleteLinkedInstance(Room* room, CInstance* instance) {
  if (room->m_deactivated.count > 0 && room->HoldsDeactivated(instance)) {
    DeactivatedList_Unlink(&room->m_deactivated, instance);
  } else if (room->HoldsActive(instance)) {
    DepthList_Remove(&room->m_active, instance);
  }
  delete instance;
}

// ---------------------------------------------------------------------------------------------

void Instance_Destroy(CInstance* instance) {
  if (instance == nullptr || instance->m_destroyEventsDone) return;
  instance->m_destroyEventsDone = true;
  Perform_Event_Object(instance, instance, EVENT_DESTROY, 0);
  Perform_Event_Object(instance, instance, EVENT_CLEANUP, 0);
  instance->m_destroyed = true;
  ++g_RoomDeletedCount;
}

void Room_MarkRoots(uint32_t* bitset, int32_t bitCount) {
  bool currentSeen = false;
  for (int32_t i = 0; i < g_copyCount; ++i) {
    MarkRoom(g_copies[i], bitset, bitCount);
    currentSeen = currentSeen || g_copies[i] == g_RunRoom;
  }
  if (!currentSeen) MarkRoom(g_RunRoom, bitset, bitCount);
  for (int32_t r = 0; r < Room_Count(); ++r) MarkRoom(Room_Data(r), bitset, bitCount);
  for (int32_t i = 0; i < g_carriedCount; ++i) GC_MarkObject(g_carried[i], bitset, bitCount);
  // Self of the layer scripts belongs to the layer state, which deletes it at the room's end.
  if (g_LayerState.scriptInstance != nullptr) GC_MarkObject(g_LayerState.scriptInstance, bitset, bitCount);
}

// ---------------------------------------------------------------------------------------------
// Running copies and the carry-over list

void RunningRooms_Reset(int32_t count) {
  DeleteCopies();
  CarriedInstances_Free();
  GrowCopies(count > 0 ? count : 0);
}

void RunningRooms_FreeAll() {
  DeleteCopies();
  // A run that ends inside a room start skips the room end that would free self of the layer
  // scripts; left to the collector's last sweep it would be freed twice.
  Layer_ResetRoomElements(nullptr);
}

void RunningRooms_Replace(Room** rooms, int32_t count, int32_t current) {
  // The cameras the old copies' views name were replaced with the saved game's already.
  for (int32_t i = 0; i < g_copyCount; ++i) {
    if (g_copies[i] == nullptr) continue;
    for (RoomView& v : g_copies[i]->m_views) v.cameraId = -1;
  }
  DeleteCopies();
  GrowCopies(count > 0 ? count : 0);
  for (int32_t i = 0; i < count; ++i) g_copies[i] = rooms[i];
  Room_SetCurrent(current >= 0 && current < count ? g_copies[current] : nullptr, current);
}

Room* RunningRooms_Get(int32_t index) {
  if (index < 0 || index >= g_copyCount) return nullptr;
  return g_copies[index];
}

int32_t RunningRooms_Count() { return g_copyCount; }

int32_t CarriedInstances_Count() { return g_carriedCount; }

CInstance* CarriedInstances_Get(int32_t i) { return i >= 0 && i < g_carriedCount ? g_carried[i] : nullptr; }

void CarriedInstances_Free() {
  for (int32_t i = 0; i < g_carriedCount; ++i) delete g_carried[i];
  Memory_Free(g_carried);
  g_carried = nullptr;
  g_carriedCount = 0;
  g_carriedCapacity = 0;
}

// ---------------------------------------------------------------------------------------------
// Room entry

bool RunningRoom_Enter(int32_t index) {
  if (index < 0) {
    Room_SetCurrent(nullptr, -1);
    return false;
  }
  GrowCopies(index + 1);
  Room* kept = g_copies[index];
  if (kept != nullptr) {
    Room_SetCurrent(kept, index);
    for (CInstance* i = kept->m_active.head; i != nullptr; i = i->m_roomNext) {
      if (i->m_object != nullptr && !InstanceList_Contains(&i->m_object->m_instances, i)) i->m_object->AddInstance(i);
      InstanceIdMap_Insert(i);
    }
    for (CInstance* i = kept->m_deactivated.head; i != nullptr; i = i->m_roomNext) InstanceIdMap_Insert(i);
    CollisionTree_EnterRoom(kept);
    return false;
  }
  auto* room = new Room();
  g_copies[index] = room;
  Room_SetCurrent(room, index);
  room->CopyFrom(Room_Data(index), true);
  return true;
}

void RunningRoom_CarryIn() {
  Room* room = g_RunRoom;
  // The list is taken first: a copy's events could not reach it, but nothing may see it half used.
  CInstance** carried = g_carried;
  const int32_t count = g_carriedCount;
  g_carried = nullptr;
  g_carriedCount = 0;
  g_carriedCapacity = 0;
  for (int32_t k = 0; k < count; ++k) {
    CInstance* copy = carried[k];
    if (room == nullptr) {
      delete copy;
      continue;
    }
    CInstance* same = nullptr;
    for (CInstance* i = room->m_active.head; i != nullptr && same == nullptr; i = i->m_roomNext) {
      if (i->m_id == copy->m_id) same = i;
    }
    if (same != nullptr) {
      if (Version2Mode) same->m_depth = copy->m_depth;
      // Off its layer before it is overwritten, so no element keeps it bound.
      Layer_RemoveInstance(room, same);
      Instance_CopyFrom(same, copy, true);
    } else {
      same = new CInstance(copy->m_x, copy->m_y, copy->m_id, copy->m_objectIndex, false);
      if (Version2Mode) same->m_depth = copy->m_depth;
      Instance_CopyFrom(same, copy, true);
      DepthList_Insert(&room->m_active, same);
      InstanceIdMap_Insert(same);
      CollisionTree_AddInstance(same);
    }
    // Its old body went with the old room's world: the object's settings make one in this room's.
    same->RefreshPhysicsBody(room->m_physics, room->m_pixelsToMetres);
    same->m_carriedOver = true;
    same->m_layer = -1;
    same->m_onLayer = false;
    Layer_AddInstance(room, same);
    delete copy;
  }
  Memory_Free(carried);
}

void RunningRoom_PerformCreation() {
  Room* room = g_RunRoom;
  if (room == nullptr || room->m_pendingCreationCount == 0) return;
  // Taken off the room first, so the events cannot disturb the walk.
  int32_t* ids = room->m_pendingCreationIds;
  const int32_t count = room->m_pendingCreationCount;
  room->m_pendingCreationIds = nullptr;
  room->m_pendingCreationCount = 0;
  for (int32_t k = 0; k < count; ++k) {
    CInstance* instance = Instance_FindById(ids[k]);
    if (instance == nullptr) continue;
    if (instance->m_carriedOver) {
      instance->m_carriedOver = false;
      continue;
    }
    if (instance->m_destroyed) continue;
    Perform_Event_Object(instance, instance, EVENT_PRECREATE, 0);
    if (instance->m_preCreateCode != nullptr) RunUnit(instance, instance->m_preCreateCode);
    Perform_Event_Object(instance, instance, EVENT_CREATE, 0);
    if (instance->m_creationCode != nullptr) RunUnit(instance, instance->m_creationCode);
  }
  Memory_Free(ids);
}

bool RunningRoom_RunCreationCode() {
  Room* room = g_RunRoom;
  if (room == nullptr || room->m_creationCodeText == nullptr || room->m_creationCode == nullptr) return false;
  CCode* unit = room->m_creationCode;
  if (g_GCEnabled) {
    auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    RunUnit(global, unit);
    return true;
  }
  auto* temporary = new CInstance(0, 0, 0, 0, false);
  RunUnit(temporary, unit);
  delete temporary;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Room exit

void RunningRoom_CarryOut() {
  // Copies left over from a carry-out that no room took in are not kept twice.
  CarriedInstances_Free();
  g_carriedCapacity = 10;
  g_carried = static_cast<CInstance**>(MEMORY_ALLOC(sizeof(CInstance*) * 10, true));
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) {
    if (!i->m_persistent || i->m_destroyed || i->m_deactivated) continue;
    if (g_carriedCount >= g_carriedCapacity) {
      g_carriedCapacity = g_carriedCount + 5;
      MemoryManager::ResizeField(&g_carried, sizeof(CInstance*) * static_cast<size_t>(g_carriedCapacity), __FILE__,
                                 __LINE__);
    }
    auto* copy = new CInstance(i->m_x, i->m_y, i->m_id, i->m_objectIndex, false);
    Instance_CopyFrom(copy, i, false);
    g_carried[g_carriedCount++] = copy;
    i->m_destroyed = true;
    ++g_RoomDeletedCount;
  }
}

void RunningRoom_Leave() {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  int32_t slot = -1;
  for (int32_t i = 0; i < g_copyCount && slot < 0; ++i) {
    if (g_copies[i] == room) slot = i;
  }
  if (room->m_persistent) {
    // The kept copy's instances leave everything that would reach them while another room runs;
    // the deactivated ones leave the id map too and come back with the room.
    for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) {
      if (i->m_destroyed || i->m_deactivated || i->m_persistent) continue;
      if (i->m_object != nullptr) i->m_object->RemoveInstance(i);
      InstanceIdMap_Remove(i);
    }
    for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) InstanceIdMap_Remove(i);
    // Queries of the next room must not find them in the one tree of the run.
    CollisionTree_LeaveRoom(room);
    Room_SetCurrent(nullptr, -1);
    return;
  }
  Room_SetCurrent(nullptr, -1);
  if (slot >= 0) {
    g_copies[slot] = nullptr;
    delete room;
  }
}

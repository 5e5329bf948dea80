// What the world sees of a running room: its extent, whether it persists, its legacy views and its
// two instance lists. Rooms build on it (Room derives from WorldRoom); event dispatch, `with`, and
// later collisions and drawing walk the current one. The lists, the instance-id map entries of
// single instances and an instance's leaving of the current room live here too.
#pragma once
#include <cstdint>

class CInstance;

constexpr int32_t kRoomViewCount = 8;

// A legacy view slot. The surface id survives SetDefaults; the camera id is the layer system's.
struct RoomView {
  bool visible = false;
  float xview = 0;
  float yview = 0;
  float wview = 640;
  float hview = 480;
  int32_t xport = 0;
  int32_t yport = 0;
  int32_t wport = 640;
  int32_t hport = 480;
  float angle = 0;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t object = -1;
  int32_t surfaceId = -1;
  int32_t cameraId = -1;
};

// The active instances in ascending sorted depth from the head, linked through the instances'
// room-list links (m_roomNext, m_roomPrevious); equal depths keep insertion order. The run index
// gives the last instance of each depth, so an insert need not walk the list.
struct DepthRunIndex;
struct DepthList {
  CInstance* head = nullptr;
  CInstance* tail = nullptr;
  int32_t count = 0;
  DepthRunIndex* runs = nullptr;  // made by the first insert, freed when the list empties
};

// The deactivated instances, appended at the end, in no order; linked through the same links.
struct DeactivatedList {
  CInstance* head = nullptr;
  CInstance* tail = nullptr;
  int32_t count = 0;
  int32_t deletionMode = 1;  // 1: its instances are deleted with the list
};

struct WorldRoom {
  // Whether the instance is linked into this room's deactivated list (a walk of that list) or its
  // active list.
  bool HoldsDeactivated(const CInstance* instance) const;
  bool HoldsActive(const CInstance* instance) const;

  int32_t m_width = 640;
  int32_t m_height = 480;
  bool m_persistent = false;
  bool m_enableViews = false;
  RoomView m_views[kRoomViewCount];
  DepthList m_active;
  DeactivatedList m_deactivated;
};

// The current room (null while none runs); the rooms keep it in step with their own.
extern WorldRoom* g_WorldRoom;
void WorldRoom_SetCurrent(WorldRoom* room);

// Depth list.
// Inserts after the last instance (searching from the tail) whose sorted depth is not greater than
// the instance's depth (compared in double), and records that depth as its sorted depth; a NaN
// depth goes first.
CInstance* DepthList_Insert(DepthList* list, CInstance* instance);
// Unlinks; mode 1 also deletes the instance, any other mode only unlinks.
bool DepthList_Unlink(DepthList* list, CInstance* instance, int32_t mode);
void DepthList_Remove(DepthList* list, CInstance* instance);
// Drops the run index (the room goes; its instances are no longer the list's business).
void DepthList_FreeIndex(DepthList* list);

void DeactivatedList_Append(DeactivatedList* list, CInstance* instance);
void DeactivatedList_Unlink(DeactivatedList* list, CInstance* instance);

// Enters the instance under its id (the map is made on first use).
void InstanceIdMap_Insert(CInstance* instance);
// Removes the map's entry for this very instance (not another instance with the same id).
void InstanceIdMap_Remove(CInstance* instance);

// The instance destructor's hook: takes the instance off whichever list of the current room holds
// it and out of the instance-id map when the map holds this very instance.
void Room_ForgetInstance(CInstance* instance);

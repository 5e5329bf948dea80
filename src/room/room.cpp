/*
 * Builds, copies, fills and empties rooms, and keeps their instances and legacy tiles in order.
 * SetDefaults is the common ground: the constructor, the destructor and CopyFrom all go through
 * it, so whatever a room comes to own must be released there. An instance sits in the depth-sorted
 * active list or in the deactivated list, and is also known to the id map, its layer and, for the
 * world room, the collision tree. Flags set on an instance during play take effect on the lists
 * later, in PurgeDeletedInstances and ApplyActivationChanges. Tiles lie in one growing array that
 * is searched by id, depth or point, so their indices shift when tiles are deleted or sorted.
 */
#include "room/room.h"

#include <cmath>
#include <cstring>

#include "room/camera.h"
#include "room/instance_copy.h"
#include "room/instance_lists.h"
#include "room/layers.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "world/collision_tree.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/physics_interface.h"
#include "runtime/strings.h"

namespace {

// Null stays null, so an absent text is copied as absent. The duplicate belongs to the caller.
char* CopyText(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

// Takes ownership of the new text and frees the old one. As callers duplicate the text before the
// call, even SetName with the room's own name works: the copy exists before the old text goes.
void ReplaceText(char** slot, char* text) {
  Memory_Free(*slot);
  *slot = text;
}

// Returns null for an empty or null source, and callers derive their stored count from that, so a
// count above zero goes with a real block. The bytes are copied raw, so T must hold nothing that
// needs a copy constructor.
template <typename T>
T* CopyBlock(const T* items, int32_t count) {
  if (items == nullptr || count <= 0) return nullptr;
  auto* block = static_cast<T*>(MEMORY_ALLOC(sizeof(T) * static_cast<size_t>(count), false));
  std::memcpy(block, items, sizeof(T) * static_cast<size_t>(count));
  return block;
}

// Destroyed instances a purge removes one by one; above this the collision tree is built anew.
constexpr int32_t kCollisionTreeRebuildCount = 250;

// Exact comparison without tolerance: widening a float to double changes no value, so a depth of
// 0.1f matches 0.1f but not its nearest neighbour. A NaN depth matches nothing, not even itself.
bool SameDepth(float a, float b) { return static_cast<double>(a) == static_cast<double>(b); }

// The Contains test keeps an instance from being listed twice under its object if it never left
// the list.
void JoinObjectLists(CInstance* instance) {
  ObjectType* object = instance->m_object;
  if (object != nullptr && !InstanceList_Contains(&object->m_instances, instance)) object->AddInstance(instance);
}

void LeaveObjectLists(CInstance* instance) {
  if (instance->m_object != nullptr) instance->m_object->RemoveInstance(instance);
}

}  // namespace

// SetDefaults frees what the members hold before it resets them, so pointers and lists need valid
// starting values from their declarations.
Room::Room() { SetDefaults(); }

// The order matters: Clean Up events need the instances and layers intact, SetDefaults then
// releases them, and the list's index is freed last because unlinking the instances still goes
// through that list. The name is freed separately since SetDefaults leaves it alone.
Room::~Room() {
  // Layer games give the room's remaining instances their Clean Up while the room is current.
  if (Version2Mode) {
    Room* savedRoom = g_RunRoom;
    const int32_t savedIndex = g_RunRoomIndex;
    Room_SetCurrent(this, savedIndex);
    for (CInstance* i = m_active.head; i != nullptr;) {
      CInstance* next = i->m_roomNext;
      // Persistent instances are passed over here; CleanUpPersistentInstances is the loop that
      // gives them the event.
      if (!i->m_destroyed && !i->m_deactivated && !i->m_persistent) Perform_Event_Object(i, i, EVENT_CLEANUP, 0);
      i = next;
    }
    // A room that was itself current is not put back, since it is about to be gone; null takes its
    // place and the index stays.
    Room_SetCurrent(savedRoom == this ? nullptr : savedRoom, savedIndex);
  }
  SetDefaults();
  Memory_Free(m_name);
  m_name = nullptr;
  DepthList_FreeIndex(&m_active);
  if (g_RunRoom == this) Room_SetCurrent(nullptr, -1);
}

// Releases everything the room owns except its name, then resets the fields. m_madeAtRunTime is
// also left as it was, and CopyFrom depends on that when it tests the flag after calling this.
void Room::SetDefaults() {
  FreeRecords();
  ReplaceText(&m_caption, nullptr);
  ReplaceText(&m_creationCodeText, nullptr);
  m_creationCode = nullptr;
  m_width = 640;
  m_height = 480;
  m_speed = 30;
  m_persistent = false;
  m_colour = 0xC0C0C0;
  m_showColour = true;
  m_physicsWorld = false;
  m_gravityX = 0;
  m_gravityY = 0;
  m_pixelsToMetres = 0;
  // The world goes before the instances: its bodies are taken off them first.
  g_Physics.destroyWorld(m_physics);
  m_physics = nullptr;
  for (RoomBackground& b : m_backgrounds) b = RoomBackground{};
  for (RoomView& v : m_views) {
    // A layer game's view owns its camera.
    if (Version2Mode && v.cameraId != -1) CameraManager::Destroy(v.cameraId);
    // The surface id outlives the reset, so the view keeps its surface; CopyFrom preserves it in
    // the same way.
    const int32_t surface = v.surfaceId;
    v = RoomView{};
    v.surfaceId = surface;
  }
  m_enableViews = false;
  m_clearWindowBeforeViews = false;
  m_clearDisplayBuffer = false;
  // Instances go before the layers, because deleting them calls Layer_RemoveInstance, which works
  // on this room's layers.
  DeleteActiveInstances();
  DeleteDeactivatedInstances();
  FreePendingCreationIds();
  FreeTiles();
  m_cachedTileIndex = -1;
  Layer_FreeRoomLayers(this);
  m_layerFormat = 0;
  m_layerListOffset = 0;
  m_hasEntry = false;
}

void Room::SetName(const char* text) { ReplaceText(&m_name, CopyText(text)); }

// Marks the room as having an entry although it has no records, so a CopyFrom that creates
// instances still takes the record branch and simply makes none.
void Room::InitEmptyRecords() {
  FreeRecords();
  m_hasEntry = true;
  m_tileCount = 0;
}

void Room::FreeTiles() {
  Memory_Free(m_tiles);
  m_tiles = nullptr;
  m_tileCapacity = 0;
  m_tileCount = 0;
}

void Room::FreeRecords() {
  Memory_Free(m_instanceRecords);
  m_instanceRecords = nullptr;
  m_instanceRecordCount = 0;
  Memory_Free(m_tileRecords);
  m_tileRecords = nullptr;
  m_tileRecordCount = 0;
}

void Room::FreePendingCreationIds() {
  Memory_Free(m_pendingCreationIds);
  m_pendingCreationIds = nullptr;
  m_pendingCreationCount = 0;
}

// The old block is freed before the new one is copied, so the records passed in must not be this
// room's own. A null or empty source leaves null with a count of 0.
void Room::SetInstanceRecords(const RoomInstanceRecord* records, int32_t count) {
  Memory_Free(m_instanceRecords);
  m_instanceRecords = CopyBlock(records, count);
  m_instanceRecordCount = m_instanceRecords != nullptr ? count : 0;
}

void Room::SetTileRecords(const RoomTileRecord* records, int32_t count) {
  Memory_Free(m_tileRecords);
  m_tileRecords = CopyBlock(records, count);
  m_tileRecordCount = m_tileRecords != nullptr ? count : 0;
}

// ---------------------------------------------------------------------------------------------

void Room::CopyFrom(const Room* source, bool createInstances) {
  // Wipes this room first, so the source must be a different room. With a null source the result
  // is a room at its defaults. The name is not copied.
  SetDefaults();
  if (source == nullptr) return;
  ReplaceText(&m_caption, CopyText(source->m_caption));
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  ReplaceText(&m_creationCodeText, CopyText(source->m_creationCodeText));
  m_creationCode = source->m_creationCode;
  m_physicsWorld = source->m_physicsWorld;
  m_gravityX = source->m_gravityX;
  m_gravityY = source->m_gravityY;
  m_pixelsToMetres = source->m_pixelsToMetres;
  if (source->m_physics != nullptr) m_physics = g_Physics.copyWorld(source->m_physics);
  for (int32_t b = 0; b < kRoomBackgroundCount; ++b) m_backgrounds[b] = source->m_backgrounds[b];
  m_enableViews = source->m_enableViews;
  m_clearWindowBeforeViews = source->m_clearWindowBeforeViews;
  m_clearDisplayBuffer = source->m_clearDisplayBuffer;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    const int32_t surface = m_views[v].surfaceId;
    m_views[v] = source->m_views[v];
    m_views[v].surfaceId = surface;
    // The copied camera id belongs to the source's view, and SetDefaults destroys a view's camera
    // in layer games. Each view therefore gets its own clone, or -1 if there is none, so that no
    // camera is destroyed through two rooms.
    m_views[v].cameraId = -1;
    if (Version2Mode) {
      const Camera* clone = CameraManager::CopyCamera(source->m_views[v].cameraId);
      if (clone != nullptr) m_views[v].cameraId = clone->GetID();
    }
  }
  m_layerFormat = source->m_layerFormat;
  m_layerListOffset = source->m_layerListOffset;
  // Layers have to be in place before the instances, since CreateInstancesFromRecords looks up
  // each instance's layer in this room.
  Layer_CopyRoomLayers(this, source);

  // Every room keeps its own copy of the records, so a copy never frees what another holds.
  m_hasEntry = source->m_hasEntry;
  SetInstanceRecords(source->m_instanceRecords, source->m_instanceRecordCount);
  SetTileRecords(source->m_tileRecords, source->m_tileRecordCount);
  if (m_madeAtRunTime) m_tileCount = m_tileRecordCount;

  // Tiles come from one of two places: the records when instances are created, or else the
  // source's live tiles, which a room made at run time does not take over. CopyInstancesOf follows
  // in either case, so the source's live instances are added to those made from records.
  if (createInstances && source->m_hasEntry) {
    CreateInstancesFromRecords();
  } else if (!createInstances && !m_madeAtRunTime && source->m_tileCount > 0 && source->m_tiles != nullptr) {
    m_tiles = CopyBlock(source->m_tiles, source->m_tileCount);
    m_tileCapacity = source->m_tileCount;
    m_tileCount = source->m_tileCount;
  }
  CopyInstancesOf(source);
}

void Room::CreateInstancesFromRecords() {
  m_tileCount = m_tileRecordCount;
  for (int32_t r = 0; r < m_instanceRecordCount; ++r) {
    const RoomInstanceRecord& record = m_instanceRecords[r];
    // A record without an object makes no instance and leaves no pending creation id.
    if (record.objectIndex < 0) continue;
    auto* instance =
        new CInstance(static_cast<float>(record.x), static_cast<float>(record.y), record.id, record.objectIndex, true);
    instance->m_creationCode = Code_GetByIndex(record.creationCode);
    instance->m_preCreateCode = Code_GetByIndex(record.preCreationCode);
    instance->m_imageXScale = record.xscale;
    instance->m_imageYScale = record.yscale;
    // The colour packs two values: the low 24 bits are the blend and the top 8 the alpha.
    // 0x80FFFFFF gives a blend of 0xFFFFFF and an alpha of 128 / 255, about 0.5. Tiles below
    // unpack theirs in the same way.
    instance->m_imageBlend = record.colour & 0xFFFFFFu;
    instance->m_imageAlpha = static_cast<float>(record.colour >> 24) / 255.0f;
    instance->m_imageAngle = record.rotation;
    instance->m_bboxDirty = true;
    // On the layer whose element lists its id, with that layer's depth, before it is sorted in.
    Layer_AddInstanceToLayer(this, Room_FindLayerById(this, Room_GetInstanceLayerId(this, record.id)), instance);
    DepthList_Insert(&m_active, instance);
    InstanceIdMap_Insert(instance);
    // The collision tree covers the world room alone, so a room filled in advance must not add its
    // instances to it.
    if (g_WorldRoom == this) CollisionTree_AddInstance(instance);
    if (m_physics != nullptr) instance->CreatePhysicsFixture(m_physics, m_pixelsToMetres);
    // Notes the ids in record order, one for each instance made. The array is resized to the exact
    // length each time and stays with the room until FreePendingCreationIds.
    MemoryManager::ResizeField(&m_pendingCreationIds, sizeof(int32_t) * static_cast<size_t>(m_pendingCreationCount + 1),
                               __FILE__, __LINE__);
    m_pendingCreationIds[m_pendingCreationCount++] = record.id;
  }
  FreeTiles();
  m_tileCount = 0;
  if (m_tileRecordCount <= 0) return;
  // The block is sized to the records exactly, so capacity equals count and the first AddTile
  // afterwards has to grow it.
  m_tiles = static_cast<RoomTile*>(MEMORY_ALLOC(sizeof(RoomTile) * static_cast<size_t>(m_tileRecordCount), true));
  m_tileCapacity = m_tileRecordCount;
  m_tileCount = m_tileRecordCount;
  for (int32_t t = 0; t < m_tileRecordCount; ++t) {
    const RoomTileRecord& record = m_tileRecords[t];
    RoomTile& tile = m_tiles[t];
    tile.x = static_cast<float>(record.x);
    tile.y = static_cast<float>(record.y);
    tile.background = record.background;
    tile.sourceLeft = record.sourceLeft;
    tile.sourceTop = record.sourceTop;
    tile.width = record.width;
    tile.height = record.height;
    tile.depth = static_cast<float>(record.depth);
    tile.id = record.id;
    tile.xscale = record.xscale;
    tile.yscale = record.yscale;
    tile.blend = static_cast<int32_t>(record.colour & 0xFFFFFFu);
    tile.alpha = static_cast<float>(record.colour >> 24) / 255.0f;
    tile.visible = true;
  }
}

// Copies keep the ids of their originals and draw none from g_LastInstanceId, so ids held
// elsewhere still name the same instance in the copy.
void Room::CopyInstancesOf(const Room* source) {
  for (const CInstance* i = source->m_active.head; i != nullptr; i = i->m_roomNext) {
    auto* copy = new CInstance(i->m_x, i->m_y, i->m_id, i->m_objectIndex, false);
    Instance_CopyFrom(copy, i, true);
    DepthList_Insert(&m_active, copy);
    InstanceIdMap_Insert(copy);
    if (g_WorldRoom == this) CollisionTree_AddInstance(copy);
  }
  // Deactivated copies are appended without depth sorting and stay out of the collision tree.
  for (const CInstance* i = source->m_deactivated.head; i != nullptr; i = i->m_roomNext) {
    auto* copy = new CInstance(i->m_x, i->m_y, i->m_id, i->m_objectIndex, false);
    Instance_CopyFrom(copy, i, false);
    DeactivatedList_Append(&m_deactivated, copy);
    InstanceIdMap_Insert(copy);
  }
}

// ---------------------------------------------------------------------------------------------
// Instances

CInstance* Room::MakeInstance(float x, float y, int32_t objectIndex, const float* depth) {
  // The counter is raised before use, so it holds the last id given out: at 100004, the new
  // instance gets 100005.
  auto* instance = new CInstance(x, y, ++g_LastInstanceId, objectIndex, true);
  // An explicit depth must be set before DepthList_Insert, which places the instance by it. A null
  // pointer keeps the depth the constructor left.
  if (depth != nullptr) instance->m_depth = *depth;
  DepthList_Insert(&m_active, instance);
  InstanceIdMap_Insert(instance);
  if (g_WorldRoom == this) CollisionTree_AddInstance(instance);
  Layer_AddInstance(this, instance);
  if (m_physics != nullptr) instance->CreatePhysicsFixture(m_physics, m_pixelsToMetres);
  return instance;
}

CInstance* Room::AddInstance(float x, float y, int32_t objectIndex) { return MakeInstance(x, y, objectIndex, nullptr); }

CInstance* Room::AddInstanceAtDepth(float x, float y, float depth, int32_t objectIndex) {
  return MakeInstance(x, y, objectIndex, &depth);
}

// The layer and the id map let go of the instance while it is still whole; unlinking it from the
// room comes last.
void Room::RemoveInstance(CInstance* instance) {
  if (instance == nullptr) return;
  Layer_RemoveInstance(this, instance);
  InstanceIdMap_Remove(instance);
  Room_DeleteLinkedInstance(this, instance);
}

// Destroyed instances stay linked, with only their flag set, until this call takes them off the
// layer, the id map and the active list. The deleted count picks the method for the collision
// tree: at 250 they are removed one by one, at 251 the tree is rebuilt.
void Room::PurgeDeletedInstances() {
  // Many removals at once cost more than building the tree again from the instances that stay.
  const bool rebuild = CollisionTree_On() && g_RoomDeletedCount > kCollisionTreeRebuildCount && g_WorldRoom == this;
  // The tree goes before the loop to spare a removal for each instance, and returns after it, when
  // only the remaining instances are linked.
  if (rebuild) CollisionTree_Delete();
  for (CInstance* i = m_active.head; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (i->m_destroyed) {
      Layer_RemoveInstance(this, i);
      InstanceIdMap_Remove(i);
      DepthList_Unlink(&m_active, i, 1);
    }
    i = next;
  }
  g_RoomDeletedCount = 0;
  if (rebuild) CollisionTree_Rebuild();
}

// Takes the head again and again instead of walking, so it ends only because each unlink removes
// that head.
void Room::DeleteActiveInstances() {
  while (CInstance* i = m_active.head) {
    Layer_RemoveInstance(this, i);
    InstanceIdMap_Remove(i);
    DepthList_Unlink(&m_active, i, 1);
  }
}

// Unlinking from this list does not free the instance, so the delete here is needed.
void Room::DeleteDeactivatedInstances() {
  while (CInstance* i = m_deactivated.head) {
    Layer_RemoveInstance(this, i);
    InstanceIdMap_Remove(i);
    DeactivatedList_Unlink(&m_deactivated, i);
    delete i;
  }
}

void Room::CleanUpPersistentInstances() {
  for (CInstance* i = m_active.head; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (i->m_persistent && !i->m_destroyed && !i->m_deactivated) Perform_Event_Object(i, i, EVENT_CLEANUP, 0);
    i = next;
  }
}

// Brings the lists into line with the m_deactivated flags, activations first. An instance moved by
// the first loop has its flag clear, so the second leaves it alone and nothing moves twice in one
// call. Instances join or leave their object's list along with the room's.
void Room::ApplyActivationChanges() {
  for (CInstance* i = m_deactivated.head; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (!i->m_deactivated) {
      DeactivatedList_Unlink(&m_deactivated, i);
      DepthList_Insert(&m_active, i);
      JoinObjectLists(i);
    }
    i = next;
  }
  for (CInstance* i = m_active.head; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (i->m_deactivated) {
      // The instance lives on in the other list, so it is removed here without the
      // DepthList_Unlink that the deleting methods use.
      DepthList_Remove(&m_active, i);
      DeactivatedList_Append(&m_deactivated, i);
      LeaveObjectLists(i);
    }
    i = next;
  }
  // Applied: the queue that told the with-walks about them is done with.
  InstanceQueues_ClearActivations();
}

// Moves by one step of speed per call, with no wrapping, so the offsets keep growing.
void Room::ScrollBackgrounds() {
  for (RoomBackground& b : m_backgrounds) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

// ---------------------------------------------------------------------------------------------
// Legacy tiles

int32_t Room::AddTile(const RoomTile& tile) {
  // Capacity grows by 10 at a time: the first tile of an empty room makes space for 10, the
  // eleventh for 20.
  if (m_tileCount >= m_tileCapacity) {
    const int32_t capacity = m_tileCapacity + 10;
    MemoryManager::ResizeField(&m_tiles, sizeof(RoomTile) * static_cast<size_t>(capacity), __FILE__, __LINE__);
    m_tileCapacity = capacity;
  }
  const int32_t index = m_tileCount++;
  m_tiles[index] = tile;
  // The id in the tile passed in is overwritten with a fresh one. The caller gets the index, which
  // stays right only until tiles are deleted or sorted; the id is what lasts.
  m_tiles[index].id = ++g_LastTileId;
  m_cachedTileIndex = index;
  return index;
}

void Room::DeleteTile(int32_t index) {
  if (index < 0 || index >= m_tileCount || m_tiles == nullptr) return;
  // Closes the gap and keeps the order: deleting index 1 of 5 moves three tiles down, deleting the
  // last moves none.
  std::memmove(&m_tiles[index], &m_tiles[index + 1], sizeof(RoomTile) * static_cast<size_t>(m_tileCount - index - 1));
  if (--m_tileCount == 0) FreeTiles();
}

int32_t Room::FindTileIndex(int32_t id) {
  if (m_tiles == nullptr) return -1;
  // The cached index may be stale after a delete or a sort, so both its range and the id found
  // there are checked. A wrong guess costs only the full scan below.
  if (m_cachedTileIndex >= 0 && m_cachedTileIndex < m_tileCount && m_tiles[m_cachedTileIndex].id == id) {
    return m_cachedTileIndex;
  }
  for (int32_t t = 0; t < m_tileCount; ++t) {
    if (m_tiles[t].id == id) {
      m_cachedTileIndex = t;
      return t;
    }
  }
  return -1;
}

void Room::SortTiles() {
  if (m_tiles == nullptr) return;
  bool ordered = true;
  // Looks for a tile deeper than the one before it. Depths 10, 10, 5 pass and return at once; 5,
  // 10 does not and is sorted.
  for (int32_t t = 1; t < m_tileCount && ordered; ++t) ordered = !(m_tiles[t].depth > m_tiles[t - 1].depth);
  if (ordered) return;
  // Stable insertion sort, greatest depth first.
  for (int32_t t = 1; t < m_tileCount; ++t) {
    const RoomTile moving = m_tiles[t];
    int32_t k = t;
    // The strict comparison stops at equal depths, which is what keeps the sort stable: 5, 10a,
    // 10b becomes 10a, 10b, 5.
    while (k > 0 && m_tiles[k - 1].depth < moving.depth) {
      m_tiles[k] = m_tiles[k - 1];
      --k;
    }
    m_tiles[k] = moving;
  }
}

void Room::HideTileLayer(float depth) {
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    if (SameDepth(m_tiles[t].depth, depth)) m_tiles[t].visible = false;
  }
}

void Room::ShowTileLayer(float depth) {
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    if (SameDepth(m_tiles[t].depth, depth)) m_tiles[t].visible = true;
  }
}

void Room::ShiftTileLayer(float depth, float dx, float dy) {
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    if (!SameDepth(m_tiles[t].depth, depth)) continue;
    m_tiles[t].x += dx;
    m_tiles[t].y += dy;
  }
}

// Tiles moved onto a depth already in use merge with that layer and can no longer be told apart by
// depth. The array is not sorted again here; SortTiles does that.
void Room::SetTileLayerDepth(float depth, float newDepth) {
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    if (SameDepth(m_tiles[t].depth, depth)) m_tiles[t].depth = newDepth;
  }
}

namespace {

// A negative scale puts the far edge before the origin, hence the min and max: x 100, width 32 and
// scale -1 cover 68 up to but not including 100. With the right and bottom edges left out, a point
// on the seam of two adjoining tiles belongs to one of them.
bool TileHolds(const RoomTile& tile, float x, float y) {
  const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  const float left = std::fmin(tile.x, x2), right = std::fmax(tile.x, x2);
  const float top = std::fmin(tile.y, y2), bottom = std::fmax(tile.y, y2);
  return left <= x && x < right && top <= y && y < bottom;
}

}  // namespace

// Where several tiles of the depth hold the point, the one whose centre is nearest wins, and on a
// tie the lower index. Squared distances give the same ranking without a root. Returns -1 if none
// holds it.
int32_t Room::FindTileInLayer(float depth, float x, float y) {
  int32_t found = -1;
  float best = 0;
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    const RoomTile& tile = m_tiles[t];
    if (!SameDepth(tile.depth, depth) || !TileHolds(tile, x, y)) continue;
    const float cx = tile.x + static_cast<float>(tile.width) * tile.xscale / 2.0f;
    const float cy = tile.y + static_cast<float>(tile.height) * tile.yscale / 2.0f;
    const float distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
    if (found < 0 || distance < best) {
      found = t;
      best = distance;
    }
  }
  return found;
}

// Packs the surviving tiles to the front in place. kept never passes t, so no tile is overwritten
// before it is read, and the order stays. The block keeps its capacity unless no tile is left.
void Room::DeleteTileLayer(float depth) {
  int32_t kept = 0;
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    if (!SameDepth(m_tiles[t].depth, depth)) m_tiles[kept++] = m_tiles[t];
  }
  m_tileCount = kept;
  if (kept == 0) FreeTiles();
}

// Removes every tile of the depth that holds the point, not just the nearest one that
// FindTileInLayer would pick.
void Room::DeleteTilesAt(float depth, float x, float y) {
  int32_t kept = 0;
  for (int32_t t = 0; t < m_tileCount && m_tiles != nullptr; ++t) {
    const RoomTile& tile = m_tiles[t];
    if (!SameDepth(tile.depth, depth) || !TileHolds(tile, x, y)) m_tiles[kept++] = tile;
  }
  m_tileCount = kept;
  if (kept == 0) FreeTiles();
}

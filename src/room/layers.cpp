/*
 * Keeps a room's layers in a doubly linked list sorted by depth and each layer's elements in a
 * list of their own, with maps from id to record beside them. Records are taken from pools, given
 * an id, linked and mapped, then optionally prepared. Removal runs the other way: out of the maps
 * and the cache, reset, unlinked, back to the pool. Instances are destroyed last, by id, because
 * their events may change the same lists. The pools and the id counters are shared by every room,
 * while lists, maps and the cached element belong to one room.
 */
#include "room/layers.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "room/room_table.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/utf8.h"

// Layer_InitPools leaves the id counters here as they are; Layer_FreePools puts the whole struct
// back to its defaults.
LayerState g_LayerState;

namespace {

// ---------------------------------------------------------------------------------------------
// Pools: a free list taken from and returned to at the front, refilled with batches that double.

template <class T>
struct Pool {
  T* first = nullptr;
  int32_t count = 0;
  // Size of the next refill; 0 marks a pool that has not been filled since it was made or freed.
  int32_t batch = 0;
  int32_t firstBatch = 0;
  // Stamped on every element record. It stays 0 for layers and tile chunks, which have no kind
  // field.
  int32_t kind = 0;
};

// Element records declare next as a LayerElement pointer, so it is cast back to the record type.
// This holds because a pool's list contains records of one type.
template <class T>
T* NextInPool(T* record) {
  return static_cast<T*>(record->next);
}

// Resting records are linked through next alone. The old front keeps a null previous, which
// nothing reads while it rests.
template <class T>
void Push(Pool<T>& pool, T* record) {
  record->next = pool.first;
  record->previous = nullptr;
  pool.first = record;
  ++pool.count;
}

// Takes the front record, making a batch first when the list is empty. A pool with a first batch
// of 32 allocates 32 records, then 64 when those run out, then 128. The record comes out with
// default fields and null links.
template <class T>
T* Take(Pool<T>& pool) {
  if (pool.first == nullptr) {
    // A pool never made (or freed) still answers: its first batch is made now.
    if (pool.batch <= 0) pool.batch = pool.firstBatch;
    for (int32_t i = 0; i < pool.batch; ++i) {
      T* record = new (MEMORY_ALLOC(sizeof(T), true)) T{};
      // Default construction leaves kind at 0, and Layer_ReleaseElement picks the pool by kind, so
      // the stamp is what brings the record back to the right pool.
      if constexpr (!std::is_same_v<T, RoomLayer> && !std::is_same_v<T, LayerTileChunk>) record->kind = pool.kind;
      Push(pool, record);
    }
    pool.batch *= 2;
  }
  T* record = pool.first;
  pool.first = NextInPool(record);
  --pool.count;
  record->next = nullptr;
  record->previous = nullptr;
  return record;
}

// Overwrites the record with defaults before it rests. Owned pointers and list links are lost in
// that step, so the caller must free the memory and unlink the record first.
template <class T>
void Give(Pool<T>& pool, T* record) {
  *record = T{};
  if constexpr (!std::is_same_v<T, RoomLayer> && !std::is_same_v<T, LayerTileChunk>) record->kind = pool.kind;
  Push(pool, record);
}

// Frees the resting records; the next take starts again from the first batch.
template <class T>
void FreePool(Pool<T>& pool) {
  // Only resting records are reached. A record still in use is not tracked here and lands in the
  // emptied pool if it is given back later.
  while (T* record = pool.first) {
    pool.first = NextInPool(record);
    Memory_Free(record);
  }
  pool.count = 0;
  pool.batch = 0;
}

// First batch sizes by kind.
Pool<RoomLayer> g_layerPool{nullptr, 0, 0, 32, 0};
Pool<LayerBackgroundElement> g_backgroundPool{nullptr, 0, 0, 32, kLayerElementBackground};
Pool<LayerInstanceElement> g_instancePool{nullptr, 0, 0, 256, kLayerElementInstance};
Pool<LayerOldTilemapElement> g_oldTilemapPool{nullptr, 0, 0, 32, kLayerElementOldTilemap};
Pool<LayerSpriteElement> g_spritePool{nullptr, 0, 0, 64, kLayerElementSprite};
Pool<LayerTilemapElement> g_tilemapPool{nullptr, 0, 0, 32, kLayerElementTilemap};
Pool<LayerParticleElement> g_particlePool{nullptr, 0, 0, 32, kLayerElementParticleSystem};
Pool<LayerTileElement> g_tilePool{nullptr, 0, 0, 1024, kLayerElementTile};
Pool<LayerTileChunk> g_chunkPool{nullptr, 0, 0, 32, 0};

void ResetPools() {
  FreePool(g_layerPool);
  FreePool(g_backgroundPool);
  FreePool(g_instancePool);
  FreePool(g_oldTilemapPool);
  FreePool(g_spritePool);
  FreePool(g_tilemapPool);
  FreePool(g_particlePool);
  FreePool(g_tilePool);
  FreePool(g_chunkPool);
}

// Returns an old tilemap's whole chunk list. The head moves on before Give, because Give clears
// the chunk's next pointer.
void ReturnChunks(LayerOldTilemapElement* e) {
  while (LayerTileChunk* c = e->chunkFirst) {
    e->chunkFirst = c->next;
    Give(g_chunkPool, c);
  }
  e->chunkLast = nullptr;
  e->chunkCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Maps

void MapReady(PropertyMap* map) {
  // A map without a table gets one on first use, so inserting into a default-constructed set works
  // without a separate set-up call.
  if (map->m_entries == nullptr) ProbeHash_Init(map, kRoomLayerMapSlots);
}

// A negative index means the key is absent and becomes null, so callers test only the pointer.
void* MapFind(const PropertyMap* map, int32_t key) {
  const int32_t at = PropertyMap_FindIndex(map, key);
  return at >= 0 ? map->m_entries[at].m_value : nullptr;
}

// Removes the key only while the map holds this very record under it.
void MapRemoveIf(PropertyMap* map, int32_t key, const void* value) {
  const int32_t at = PropertyMap_FindIndex(map, key);
  if (at >= 0 && map->m_entries[at].m_value == value) PropertyMap_RemoveAt(map, at);
}

void MapInsert(PropertyMap* map, int32_t key, void* value) {
  MapReady(map);
  ProbeHash_Insert(map, key, value);
}

// ---------------------------------------------------------------------------------------------
// Lists

void UnlinkLayer(RoomLayerSet* set, RoomLayer* layer) {
  // A missing neighbour means the layer is at that end, so the set's first or last pointer moves
  // instead. The layer must be in this set; its map entry is left to the caller.
  if (layer->previous != nullptr) layer->previous->next = layer->next;
  else set->first = layer->next;
  if (layer->next != nullptr) layer->next->previous = layer->previous;
  else set->last = layer->previous;
  layer->next = layer->previous = nullptr;
  --set->count;
}

// Links the layer before `before` (at the end when null).
void LinkLayerBefore(RoomLayerSet* set, RoomLayer* layer, RoomLayer* before) {
  // Depth is not looked at here: the caller picks a position that keeps the list ascending. In an
  // empty set both ends become the layer.
  layer->next = before;
  layer->previous = before != nullptr ? before->previous : set->last;
  if (layer->previous != nullptr) layer->previous->next = layer;
  else set->first = layer;
  if (before != nullptr) before->previous = layer;
  else set->last = layer;
  ++set->count;
}


// The name is freed before Give wipes the pointer, and only when owned, since other names are not
// this layer's memory. The layer must be unlinked and unmapped already.
void ReturnLayer(RoomLayer* layer) {
  if (layer->ownsName) Memory_Free(const_cast<char*>(layer->name));
  Give(g_layerPool, layer);
}

// Id and depth are set before Room_InsertLayer, which sorts by the one and maps by the other. The
// room is tested first so that a null room uses up neither a record nor an id.
RoomLayer* NewLayer(Room* room, int32_t depth, const char* name, bool dynamic) {
  if (room == nullptr) return nullptr;
  RoomLayer* layer = LayerPool_Alloc();
  layer->id = Layer_NextId();
  layer->depth = depth;
  layer->dynamic = dynamic;
  if (name != nullptr) {
    layer->name = String_Duplicate(name);
    layer->ownsName = true;
  }
  Room_InsertLayer(room, layer);
  return layer;
}

// Looks the instance up afresh, so an id whose instance vanished in the meantime is harmless.
// Instances already destroyed or deactivated are left alone.
void DestroyInstanceWithId(int32_t id) {
  if (id == -14) return;
  CInstance* instance = Instance_FindById(id);
  if (instance == nullptr || instance->m_destroyed || instance->m_deactivated) return;
  Instance_Destroy(instance);
}

// Takes the element out of the room's maps and the cache, resets it and returns it to its pool.
// Answers the instance id whose instance is to be destroyed (-1 none).
int32_t FreeElementRecord(Room* room, LayerElement* element, bool destroyInstance) {
  // The order matters: the maps are cleared while the record still holds its ids, and the instance
  // id is copied out before Layer_ReleaseElement wipes it. The caller destroys the instance
  // afterwards, when no list or map refers to the record.
  RoomLayerSet& set = room->m_layers;
  MapRemoveIf(&set.elementMap, element->id, element);
  // A pooled record can come back with another id, even in another room, so the cache must not
  // keep pointing at it.
  if (set.lastFound == element) set.lastFound = nullptr;
  Layer_ResetElement(element);
  int32_t destroy = -1;
  if (element->kind == kLayerElementInstance) {
    auto* e = static_cast<LayerInstanceElement*>(element);
    MapRemoveIf(&set.instanceMap, e->instanceId, e);
    if (destroyInstance) destroy = e->instanceId;
  }
  Layer_ReleaseElement(element);
  return destroy;
}

}  // namespace

void Layer_UnlinkElement(LayerElement* element) {
  // The layer pointer stays set after unlinking. Push the element again or release it next: a
  // second unlink would take its null links for a list of one and clear both ends of the list.
  RoomLayer* layer = element->layer;
  if (layer == nullptr) return;
  LayerElementList& list = layer->elements;
  if (element->previous != nullptr) element->previous->next = element->next;
  else list.first = element->next;
  if (element->next != nullptr) element->next->previous = element->previous;
  else list.last = element->previous;
  element->next = element->previous = nullptr;
  --list.count;
}

// The element must not be on a list, since its old links are simply overwritten. Setting the layer
// pointer here is what lets later calls find the list from the element alone.
void Layer_PushElement(RoomLayer* layer, LayerElement* element, bool atEnd) {
  LayerElementList& list = layer->elements;
  if (atEnd) {
    element->next = nullptr;
    element->previous = list.last;
    if (list.last != nullptr) list.last->next = element;
    else list.first = element;
    list.last = element;
  } else {
    element->previous = nullptr;
    element->next = list.first;
    if (list.first != nullptr) list.first->previous = element;
    else list.last = element;
    list.first = element;
  }
  ++list.count;
  element->layer = layer;
}

// ---------------------------------------------------------------------------------------------
// Pools

void Layer_InitPools() {
  // Pools are emptied on the first call only, so later calls keep the resting records. No batch is
  // allocated here; Take does that on demand.
  if (!g_LayerState.poolsMade) {
    ResetPools();
    g_LayerState.poolsMade = true;
  }
  // Unlike the pools, the script instance and the tile mask are reset on every call.
  delete g_LayerState.scriptInstance;
  g_LayerState.scriptInstance = nullptr;
  g_LayerState.tileMask = 0x7FFFFFFF;
}

void Layer_FreePools() {
  // Deleted before the state is overwritten, which would lose the pointer.
  delete g_LayerState.scriptInstance;
  ResetPools();
  g_LayerState = LayerState{};
}

RoomLayer* LayerPool_Alloc() { return Take(g_layerPool); }
LayerBackgroundElement* LayerElementPool_AllocBackground() { return Take(g_backgroundPool); }
LayerInstanceElement* LayerElementPool_AllocInstance() { return Take(g_instancePool); }
LayerOldTilemapElement* LayerElementPool_AllocOldTilemap() { return Take(g_oldTilemapPool); }
LayerSpriteElement* LayerElementPool_AllocSprite() { return Take(g_spritePool); }
LayerTilemapElement* LayerElementPool_AllocTilemap() { return Take(g_tilemapPool); }
LayerParticleElement* LayerElementPool_AllocParticleSystem() { return Take(g_particlePool); }
LayerTileElement* LayerElementPool_AllocTile() { return Take(g_tilePool); }

// Counts records at rest, not those in use. Tile chunks have no number here, and an unknown kind
// gives 0.
int32_t LayerPool_FreeCount(int32_t kind) {
  switch (kind) {
    case 0: return g_layerPool.count;
    case kLayerElementBackground: return g_backgroundPool.count;
    case kLayerElementInstance: return g_instancePool.count;
    case kLayerElementOldTilemap: return g_oldTilemapPool.count;
    case kLayerElementSprite: return g_spritePool.count;
    case kLayerElementTilemap: return g_tilemapPool.count;
    case kLayerElementParticleSystem: return g_particlePool.count;
    case kLayerElementTile: return g_tilePool.count;
    default: return 0;
  }
}

// The kind decides both the cast and the pool, so it must match the record's real type. Memory the
// element owns is freed before Give, which resets the pointers to it.
void Layer_ReleaseElement(LayerElement* element) {
  if (element == nullptr) return;
  Layer_UnlinkElement(element);
  switch (element->kind) {
    case kLayerElementBackground: {
      auto* e = static_cast<LayerBackgroundElement*>(element);
      delete e->data;
      Give(g_backgroundPool, e);
      break;
    }
    case kLayerElementInstance: Give(g_instancePool, static_cast<LayerInstanceElement*>(element)); break;
    case kLayerElementOldTilemap: {
      auto* e = static_cast<LayerOldTilemapElement*>(element);
      Memory_Free(e->tiles);
      ReturnChunks(e);
      Give(g_oldTilemapPool, e);
      break;
    }
    case kLayerElementSprite: Give(g_spritePool, static_cast<LayerSpriteElement*>(element)); break;
    case kLayerElementTilemap: {
      auto* e = static_cast<LayerTilemapElement*>(element);
      // Cells that are not owned belong to the archive and must survive the tilemap.
      if (e->ownsCells) Memory_Free(e->cells);
      Give(g_tilemapPool, e);
      break;
    }
    case kLayerElementParticleSystem: Give(g_particlePool, static_cast<LayerParticleElement*>(element)); break;
    case kLayerElementTile: Give(g_tilePool, static_cast<LayerTileElement*>(element)); break;
    default: break;
  }
}

void RoomLayerSet_Init(RoomLayerSet* set) {
  // The tables are freed before the set is overwritten, or their pointers would be lost. Layers
  // still linked would be dropped without returning to their pool, so the list has to be emptied
  // beforehand.
  PropertyMap_Free(&set->layerMap);
  PropertyMap_Free(&set->elementMap);
  PropertyMap_Free(&set->instanceMap);
  *set = RoomLayerSet{};
  MapReady(&set->layerMap);
  MapReady(&set->elementMap);
  MapReady(&set->instanceMap);
}

int32_t Layer_NextId() {
  // Taking the greater of the two keeps new ids clear of those in room data. With 4 last handed
  // out and 10 the highest in the data, the next ids are 11 and 12.
  const int32_t base = g_LayerState.lastLayerId > g_LayerState.highestDataLayerId ? g_LayerState.lastLayerId
                                                                                  : g_LayerState.highestDataLayerId;
  // Wraps instead of overflowing when room data holds the greatest id.
  g_LayerState.lastLayerId = static_cast<int32_t>(static_cast<uint32_t>(base) + 1u);
  return g_LayerState.lastLayerId;
}

int32_t Layer_NextElementId() {
  // Hands out the value before counting on, so the first element id is 0, whereas layer ids start
  // at 1 when there is no room data.
  const int32_t id = g_LayerState.nextElementId;
  g_LayerState.nextElementId = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u);
  return id;
}

// ---------------------------------------------------------------------------------------------
// Lookups

RoomLayer* Room_FindLayerById(Room* room, int32_t id) {
  if (room == nullptr) return nullptr;
  return static_cast<RoomLayer*>(MapFind(&room->m_layers.layerMap, id));
}

RoomLayer* Room_FindLayerByName(Room* room, const char* name) {
  if (room == nullptr || name == nullptr) return nullptr;
  // Walks in depth order, so among layers sharing a name the one with the smallest depth is
  // returned. Unnamed layers are passed over.
  for (RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    if (l->name != nullptr && Utf8_CompareNoCase(l->name, name) == 0) return l;
  }
  return nullptr;
}

RoomLayer* Room_FindLayerAtDepth(Room* room, int32_t depth, bool dynamicOnly) {
  if (room == nullptr) return nullptr;
  for (RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    // The list is ascending, so the first greater depth ends the search: with layers at 0, 100 and
    // 200, a search for 50 stops at 100.
    if (l->depth > depth) break;
    if (l->depth == depth && (!dynamicOnly || l->dynamic)) return l;
  }
  return nullptr;
}

LayerElement* Layer_FindElementById(RoomLayer* layer, int32_t id) {
  if (layer == nullptr) return nullptr;
  // Searches this one layer without needing the room or its maps, at the cost of walking the list.
  for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

LayerElement* Layer_FindElementByName(RoomLayer* layer, const char* name) {
  if (layer == nullptr || name == nullptr) return nullptr;
  for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
    if (e->name != nullptr && Utf8_CompareNoCase(e->name, name) == 0) return e;
  }
  return nullptr;
}

LayerElement* Room_FindElement(Room* room, int32_t id, RoomLayer** layerOut) {
  if (room == nullptr) return nullptr;
  RoomLayerSet& set = room->m_layers;
  LayerElement* found = set.lastFound;
  // The cached element is used only if its id matches; otherwise the map is asked, and a hit
  // becomes the new cached element. A miss leaves both the cache and layerOut untouched, so
  // callers preset layerOut.
  if (found == nullptr || found->id != id) found = static_cast<LayerElement*>(MapFind(&set.elementMap, id));
  if (found == nullptr) return nullptr;
  set.lastFound = found;
  if (layerOut != nullptr) *layerOut = found->layer;
  return found;
}

LayerInstanceElement* InstanceElementMap_Find(Room* room, int32_t instanceId) {
  if (room == nullptr) return nullptr;
  return static_cast<LayerInstanceElement*>(MapFind(&room->m_layers.instanceMap, instanceId));
}

int32_t Room_GetInstanceLayerId(Room* room, int32_t instanceId) {
  const LayerInstanceElement* e = InstanceElementMap_Find(room, instanceId);
  // Gives -1 both when the instance has no element in this room and when its element is on no
  // layer.
  return e != nullptr && e->layer != nullptr ? e->layer->id : -1;
}

Room* Layer_GetTargetRoom() {
  // A target that names no existing room falls back to the running room, just as -1 does.
  if (g_LayerState.targetRoom != -1) {
    if (Room* target = Room_Data(g_LayerState.targetRoom)) return target;
  }
  return g_RunRoom;
}

// ---------------------------------------------------------------------------------------------
// Layers

RoomLayer* Layer_Create(Room* room, int32_t depth, const char* name) { return NewLayer(room, depth, name, false); }

// The dynamic mark allows the layer to be merged by Layer_SetDepth and dropped by
// Layer_DestroyElement once empty.
RoomLayer* Layer_CreateDynamic(Room* room, int32_t depth) { return NewLayer(room, depth, nullptr, true); }

void Room_InsertLayer(Room* room, RoomLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  RoomLayerSet& set = room->m_layers;
  // Equal depths are skipped too, so a new layer goes behind those already at its depth. Inserting
  // 100 into 0, 100, 200 places it just before 200; if nothing is deeper, before ends up null and
  // the layer goes last.
  RoomLayer* before = set.first;
  while (before != nullptr && before->depth <= layer->depth) before = before->next;
  LinkLayerBefore(&set, layer, before);
  MapInsert(&set.layerMap, layer->id, layer);
}

void Layer_SetDepth(Room* room, RoomLayer* layer, int32_t depth, bool mergeDynamic) {
  if (room == nullptr || layer == nullptr || layer->depth == depth) return;
  RoomLayerSet& set = room->m_layers;
  // The direction tells which way to walk from the current place, since the rest of the list is
  // still sorted. Moving to a smaller depth puts the layer in front of its equals, moving to a
  // greater one behind them.
  const bool smaller = depth < layer->depth;
  layer->depth = depth;
  if (smaller) {
    // Finds the nearest layer with a smaller depth. With 10, 20, 30 and the last moved to 20, that
    // is 10, so the moved layer lands between 10 and the old 20. If there is none, it becomes the
    // first.
    RoomLayer* after = layer->previous;
    while (after != nullptr && !(after->depth < depth)) after = after->previous;
    if (after == nullptr) {
      if (set.first == layer) return;
      UnlinkLayer(&set, layer);
      LinkLayerBefore(&set, layer, set.first);
    } else if (after->next != layer) {
      UnlinkLayer(&set, layer);
      LinkLayerBefore(&set, layer, after->next);
    }
    return;
  }
  for (RoomLayer* n = layer->next; n != nullptr; n = n->next) {
    if (n->depth > depth) {
      // Already directly before the first deeper layer, so the order is still right and nothing is
      // relinked.
      if (layer->next == n) return;
      UnlinkLayer(&set, layer);
      LinkLayerBefore(&set, layer, n);
      return;
    }
    // Merging happens only on a move to a greater depth and only between two dynamic layers. The
    // moving layer goes back to its pool, so the caller's pointer to it must not be used
    // afterwards.
    if (n->depth == depth && mergeDynamic && n->dynamic && layer->dynamic) {
      // The moving layer's elements join the target after its own; the moving layer goes.
      while (LayerElement* e = layer->elements.first) {
        // Taking from the front and adding at the end keeps the elements in order. Their ids and
        // map entries stay valid; only the layer id stored in each bound instance has to change.
        Layer_UnlinkElement(e);
        Layer_PushElement(n, e, true);
        if (e->kind == kLayerElementInstance) {
          auto* ie = static_cast<LayerInstanceElement*>(e);
          if (ie->instance != nullptr) ie->instance->m_layer = n->id;
        }
      }
      UnlinkLayer(&set, layer);
      MapRemoveIf(&set.layerMap, layer->id, layer);
      ReturnLayer(layer);
      return;
    }
  }
  // No deeper layer was found, so the layer belongs at the end.
  if (set.last == layer) return;
  UnlinkLayer(&set, layer);
  LinkLayerBefore(&set, layer, nullptr);
}

void Layer_Destroy(Room* room, int32_t layerId) {
  RoomLayer* layer = Room_FindLayerById(room, layerId);
  if (layer == nullptr) return;
  // The layer is gone before any Destroy event runs, so an event cannot meet it half freed.
  std::vector<int32_t> doomed;
  // FreeElementRecord unlinks the element, which is what moves this loop on. Ids are collected
  // rather than pointers, because one instance's Destroy event may remove another that is still
  // waiting.
  while (LayerElement* e = layer->elements.first) {
    const int32_t id = FreeElementRecord(room, e, true);
    if (id != -1) doomed.push_back(id);
  }
  RoomLayerSet& set = room->m_layers;
  UnlinkLayer(&set, layer);
  MapRemoveIf(&set.layerMap, layer->id, layer);
  ReturnLayer(layer);
  for (int32_t id : doomed) DestroyInstanceWithId(id);
}

// ---------------------------------------------------------------------------------------------
// Elements

void Layer_LinkElement(Room* room, RoomLayer* layer, LayerElement* element, bool atEnd) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  // The element's id, and for an instance element its instance id, must be set before this call,
  // as they become the map keys.
  Layer_PushElement(layer, element, atEnd);
  MapInsert(&room->m_layers.elementMap, element->id, element);
  if (element->kind == kLayerElementInstance) {
    auto* e = static_cast<LayerInstanceElement*>(element);
    MapInsert(&room->m_layers.instanceMap, e->instanceId, e);
  }
}

int32_t Layer_AddElement(Room* room, RoomLayer* layer, LayerElement* element, bool prepare) {
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  // Any id the element had is replaced. It goes to the front of the layer, and without prepare it
  // stays unprepared until Layer_InitElement is called for it.
  element->id = Layer_NextElementId();
  Layer_LinkElement(room, layer, element, false);
  if (prepare) Layer_InitElement(room, layer, element);
  return element->id;
}

int32_t Layer_AddElementAtDepth(Room* room, int32_t depth, LayerElement* element, bool prepare, bool create) {
  if (room == nullptr || element == nullptr) return -1;
  // The create flag also narrows the search to dynamic layers. If depth 50 holds only an ordinary
  // layer, create makes a dynamic one behind it, while a call without create puts the element on
  // the ordinary layer. With no layer there at all, the latter returns -1.
  RoomLayer* layer = Room_FindLayerAtDepth(room, depth, create);
  if (layer == nullptr) {
    if (!create) return -1;
    layer = Layer_CreateDynamic(room, depth);
  }
  return Layer_AddElement(room, layer, element, prepare);
}

void Layer_MoveElement(Room* room, LayerElement* element, RoomLayer* target) {
  // The target must be in the same room: the element keeps its id and its entries in the room's
  // maps, and only its list and layer change.
  if (room == nullptr || element == nullptr || target == nullptr || element->layer == target) return;
  Layer_UnlinkElement(element);
  CInstance* instance = nullptr;
  if (element->kind == kLayerElementInstance) {
    instance = static_cast<LayerInstanceElement*>(element)->instance;
    if (instance != nullptr) {
      instance->m_layer = target->id;
      instance->m_onLayer = true;
    }
  }
  Layer_PushElement(target, element, false);
  // Runs after the push, when element and instance both refer to the new layer.
  if (instance != nullptr) Layer_UpdateInstanceActivation(room, instance);
}

void Layer_FreeElement(Room* room, RoomLayer* layer, LayerElement* element, bool destroyInstance) {
  (void)layer;  // the element knows its layer
  if (room == nullptr || element == nullptr) return;
  // The record is back in its pool before the instance is destroyed, so the element pointer is
  // dead once this returns.
  const int32_t doomed = FreeElementRecord(room, element, destroyInstance);
  if (doomed != -1) DestroyInstanceWithId(doomed);
}

void Layer_DestroyElement(Room* room, int32_t elementId, bool dropEmptyLayer, bool destroyInstance) {
  RoomLayer* layer = nullptr;
  LayerElement* element = Room_FindElement(room, elementId, &layer);
  if (element == nullptr) return;
  // The id is copied now because the layer pointer may no longer be valid after the element is
  // freed.
  const int32_t layerId = layer != nullptr ? layer->id : -1;
  Layer_FreeElement(room, layer, element, destroyInstance);
  // The Destroy event may have removed the layer already: it is found again by id.
  if (dropEmptyLayer && layerId != -1) {
    const int32_t id = layerId;
    RoomLayer* still = Room_FindLayerById(room, id);
    // Ordinary layers stay even when empty, and so does a dynamic layer that an event has
    // refilled.
    if (still != nullptr && still->dynamic && still->elements.count == 0) Layer_Destroy(room, id);
  }
}

void Layer_InitElement(Room* room, RoomLayer* layer, LayerElement* element) {
  // The prepared flag makes a repeated call do nothing until Layer_ResetElement clears it.
  if (element == nullptr || element->prepared || element->kind < 1 || element->kind > 7) return;
  switch (element->kind) {
    case kLayerElementInstance:
      Layer_BindInstanceElement(room, layer, static_cast<LayerInstanceElement*>(element));
      break;
    case kLayerElementOldTilemap: {
      auto* e = static_cast<LayerOldTilemapElement*>(element);
      // Any earlier layout is returned first, so its tiles cannot appear twice.
      ReturnChunks(e);
      for (int32_t t = 0; t < e->tileCount && e->tiles != nullptr; ++t) {
        // A new chunk is started at the first tile and whenever the last one is full: 70 tiles
        // fill chunks of 32, 32 and 6.
        if (e->chunkLast == nullptr || e->chunkLast->count == 32) {
          LayerTileChunk* c = Take(g_chunkPool);
          c->previous = e->chunkLast;
          if (e->chunkLast != nullptr) e->chunkLast->next = c;
          else e->chunkFirst = c;
          e->chunkLast = c;
          ++e->chunkCount;
        }
        const RoomTileRecord& r = e->tiles[t];
        RoomTile& tile = e->chunkLast->tiles[e->chunkLast->count++];
        tile.x = static_cast<float>(r.x);
        tile.y = static_cast<float>(r.y);
        tile.background = r.background;
        tile.sourceLeft = r.sourceLeft;
        tile.sourceTop = r.sourceTop;
        tile.width = r.width;
        tile.height = r.height;
        tile.depth = static_cast<float>(r.depth);
        tile.id = r.id;
        tile.xscale = r.xscale;
        tile.yscale = r.yscale;
        // The low 24 bits are the blend colour and the top byte the opacity: 0x40FFFFFF gives
        // blend 0xFFFFFF and alpha 64 / 255, about 0.25.
        tile.blend = static_cast<int32_t>(r.colour & 0xFFFFFFu);
        tile.alpha = static_cast<float>(r.colour >> 24) / 255.0f;
        tile.visible = true;
      }
      element->prepared = true;
      break;
    }
    default: element->prepared = true; break;
  }
}

void Layer_ResetElement(LayerElement* element) {
  // Undoes Layer_InitElement but keeps the element linked and mapped. The instance id and the
  // source tile records also stay, so it can be prepared again from them.
  if (element == nullptr) return;
  if (element->kind == kLayerElementInstance) {
    auto* e = static_cast<LayerInstanceElement*>(element);
    if (e->instance != nullptr) {
      e->instance->m_layer = -1;
      e->instance->m_onLayer = false;
    }
    e->instance = nullptr;
  } else if (element->kind == kLayerElementOldTilemap) {
    ReturnChunks(static_cast<LayerOldTilemapElement*>(element));
  }
  element->prepared = false;
}

void LayerPool_Return(RoomLayer* layer) {
  if (layer != nullptr) ReturnLayer(layer);
}

void LayerTilemap_OwnCells(LayerTilemapElement* tilemap) {
  // Nothing is copied when the cells are already owned, so callers may ask before every change.
  if (tilemap == nullptr || tilemap->ownsCells || tilemap->cells == nullptr) return;
  // Negative sizes count as zero, and widening before the multiplication keeps large maps from
  // overflowing 32 bits. A 20 by 10 tilemap copies 200 words, 800 bytes.
  const size_t cells = static_cast<size_t>(tilemap->width > 0 ? tilemap->width : 0) *
                       static_cast<size_t>(tilemap->height > 0 ? tilemap->height : 0);
  auto* own = static_cast<uint32_t*>(MEMORY_ALLOC(cells * 4, false));
  std::memcpy(own, tilemap->cells, cells * 4);
  tilemap->cells = own;
  // From here on Layer_ReleaseElement frees the cells. The earlier block is left alone because it
  // was never the tilemap's own.
  tilemap->ownsCells = true;
}

// The old tilemaps copy their chunks; the pool is the only place that hands them out.
LayerTileChunk* LayerChunkPool_Alloc() { return Take(g_chunkPool); }

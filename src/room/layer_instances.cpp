// Instances on layers: placing, re-placing and taking off instances as they are made, change depth
// or activation and go; the room start and end hooks; the layer slots of the world's interface.
#include <cmath>
#include <vector>

#include "room/layers.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/world_interface.h"
#include "runtime/console.h"
#include "runtime/draw_interface.h"
#include "runtime/frame_clock.h"
#include "runtime/instance_ids.h"

namespace {

int32_t TruncatedDepth(float depth) {
  if (std::isnan(depth)) return 0;
  if (depth >= 2147483647.0f) return INT32_MAX;
  if (depth <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(depth);
}

// The instance map's element of this very instance, or null.
LayerInstanceElement* BoundElement(Room* room, const CInstance* instance) {
  LayerInstanceElement* e = InstanceElementMap_Find(room, instance->m_id);
  return e != nullptr && e->instance == instance ? e : nullptr;
}

// Drops an element from the room's maps and cache and returns it to its pool, leaving its instance
// as it is.
void DropElement(Room* room, LayerInstanceElement* e) {
  RoomLayerSet& set = room->m_layers;
  int32_t at = PropertyMap_FindIndex(&set.elementMap, e->id);
  if (at >= 0 && set.elementMap.m_entries[at].m_value == e) PropertyMap_RemoveAt(&set.elementMap, at);
  at = PropertyMap_FindIndex(&set.instanceMap, e->instanceId);
  if (at >= 0 && set.instanceMap.m_entries[at].m_value == e) PropertyMap_RemoveAt(&set.instanceMap, at);
  if (set.lastFound == e) set.lastFound = nullptr;
  e->instance = nullptr;
  Layer_ReleaseElement(e);
}

// On the first dynamic layer at the instance's depth, or a new one there.
void PlaceAtDepth(Room* room, CInstance* instance) {
  const int32_t depth = TruncatedDepth(instance->m_depth);
  RoomLayer* layer = Room_FindLayerAtDepth(room, depth, true);
  if (layer == nullptr) layer = Layer_CreateDynamic(room, depth);
  Layer_AddInstanceToLayer(room, layer, instance);
}

bool ActiveIn(const Room* room, const CInstance* instance) {
  return !instance->m_deactivated && room->HoldsActive(instance);
}

// ---------------------------------------------------------------------------------------------
// The world's slots, acting on the current room.

// A tile set without a frame time or frames, or a game speed of 0, would make the frame infinite
// or NaN (and NaN never leaves): such tilemaps stay on frame 0.
void AdvanceTilemap(LayerTilemapElement* t, double fps) {
  TilesetInfo set;
  if (!g_Draw.backgroundTileset(t->tileset, &set)) return;
  if (set.frameDuration <= 0 || set.framesPerTile <= 0 || !(fps > 0.0)) {
    t->animationFrame = 0;
    return;
  }
  const double next = static_cast<double>(t->animationFrame) + 1000000.0 / static_cast<double>(set.frameDuration) / fps;
  const double frame = std::fmod(next, static_cast<double>(set.framesPerTile));
  t->animationFrame = std::isfinite(frame) && frame >= 0.0 ? static_cast<float>(frame) : 0.0f;
}


int32_t FindKind(int32_t id) {
  const RoomLayer* layer = Room_FindLayerById(g_RunRoom, id);
  if (layer == nullptr) return 0;
  return layer->dynamic ? 2 : 1;
}



void RemoveFromCurrent(CInstance* instance) {
  if (instance != nullptr) Layer_RemoveInstance(g_RunRoom, instance);
}

void ChangeDepthInCurrent(CInstance* instance) {
  if (instance != nullptr) Layer_ChangeInstanceDepth(g_RunRoom, instance);
}

void ActivationInCurrent(CInstance* instance) {
  if (instance != nullptr) Layer_UpdateInstanceActivation(g_RunRoom, instance);
}

// Puts an instance of the current room on the layer with that id, with the layer's depth. An
// instance placed at its own depth when it was made leaves that layer first.

}  // namespace

void Layer_UpdateRunningRoom() {
  Room* room = g_RunRoom;
  if (!Version2Mode || room == nullptr) return;
  const double fps = g_GameClock.GetSpeed();
  auto advance = [fps](float* index, float speed, int32_t type, int32_t sprite) {
    if (type == 1) *index += speed;
    else if (fps != 0.0) *index += static_cast<float>(speed / fps);
    const float n = static_cast<float>(Instance_SpriteFrameCount(sprite));
    if (n <= *index) *index -= n;
    else if (*index < 0) *index += n;
  };
  for (RoomLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->next) {
    layer->x += layer->hspeed;
    layer->y += layer->vspeed;
    for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
      if (e->kind == kLayerElementBackground) {
        LayerBackground* b = static_cast<LayerBackgroundElement*>(e)->data;
        if (b != nullptr) advance(&b->imageIndex, b->imageSpeed, b->speedType, b->sprite);
      } else if (e->kind == kLayerElementSprite) {
        auto* s = static_cast<LayerSpriteElement*>(e);
        advance(&s->imageIndex, s->imageSpeed, s->speedType, s->sprite);
      } else if (e->kind == kLayerElementTilemap) {
        AdvanceTilemap(static_cast<LayerTilemapElement*>(e), fps);
      } else if (e->kind == kLayerElementInstance) {
        const CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
        if (i != nullptr && i->m_deactivated) break;
      }
    }
  }
}

int32_t Layer_FindRunning(int32_t id) {
  const RoomLayer* layer = Room_FindLayerById(g_RunRoom, id);
  return layer != nullptr ? layer->id : -1;
}

int32_t Layer_FindRunningByName(const char* name) {
  const RoomLayer* layer = Room_FindLayerByName(g_RunRoom, name);
  return layer != nullptr ? layer->id : -1;
}

void Layer_AddToRunning(CInstance* instance, int32_t layerId) {
  Room* room = g_RunRoom;
  RoomLayer* layer = Room_FindLayerById(room, layerId);
  if (instance == nullptr || layer == nullptr) return;
  if (instance->m_onLayer) Layer_RemoveInstance(room, instance);
  const float before = instance->m_depth;
  Layer_AddInstanceToLayer(room, layer, instance);
  if (instance->m_depth != before && ActiveIn(room, instance)) {
    DepthList_Remove(&room->m_active, instance);
    DepthList_Insert(&room->m_active, instance);
  }
}

// ---------------------------------------------------------------------------------------------

void Layer_InitRoomElements(Room* room) {
  if (room == nullptr) return;
  // Elements are bound whatever the layer system's state: the room end unbinds them in every game,
  // and a game without it still puts instances on the layers its builtins make.
  std::vector<int32_t> ids;
  for (RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    for (LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
      if (!e->prepared) ids.push_back(e->id);
    }
  }
  // By id, because binding one element can return another element of the same instance.
  for (int32_t id : ids) {
    const int32_t at = PropertyMap_FindIndex(&room->m_layers.elementMap, id);
    if (at < 0) continue;
    auto* e = static_cast<LayerElement*>(room->m_layers.elementMap.m_entries[at].m_value);
    if (!e->prepared) Layer_InitElement(room, e->layer, e);
  }
  if (Version2Mode) {
    std::vector<CInstance*> instances;
    ChainHashIter it;
    for (void* v = InstanceIdTable_Begin(&it); v != nullptr; v = ChainHashIter_Next(&it)) {
      instances.push_back(static_cast<CInstance*>(v));
    }
    for (CInstance* i : instances) Layer_AddInstance(room, i);
  }
  if (g_LayerState.scriptInstance == nullptr) g_LayerState.scriptInstance = new CInstance(0, 0, 0, -1, false);
  for (RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) Layer_SortDeactivatedToEnd(l);
}

void Layer_ResetRoomElements(Room* room) {
  if (room != nullptr) {
    for (RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
      for (LayerElement* e = l->elements.first; e != nullptr; e = e->next) Layer_ResetElement(e);
    }
  }
  delete g_LayerState.scriptInstance;
  g_LayerState.scriptInstance = nullptr;
}

void Layer_AddInstance(Room* room, CInstance* instance) {
  if (!Version2Mode || room == nullptr || instance == nullptr || instance->m_onLayer) return;
  RoomLayer* layer = instance->m_layer != -1 ? Room_FindLayerById(room, instance->m_layer) : nullptr;
  if (layer != nullptr) {
    Layer_AddInstanceToLayer(room, layer, instance);
    return;
  }
  PlaceAtDepth(room, instance);
}

void Layer_AddInstanceToLayer(Room* room, RoomLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || instance->m_onLayer) return;
  LayerInstanceElement* e = InstanceElementMap_Find(room, instance->m_id);
  const bool fresh = e == nullptr;
  if (fresh) {
    e = LayerElementPool_AllocInstance();
    e->id = Layer_NextElementId();
    e->instanceId = instance->m_id;
  } else if (e->instance != nullptr) {
    DebugConsole.Output("Attempting to add instance %d multiple times to a layer", instance->m_id);
    return;
  } else if (e->layer != layer) {
    // The element comes to the layer the instance is given, so the two never disagree.
    Layer_UnlinkElement(e);
    Layer_PushElement(layer, e, false);
  }
  e->instance = instance;
  instance->m_layer = layer->id;
  instance->m_onLayer = true;
  instance->m_depth = static_cast<float>(layer->depth);
  e->prepared = true;
  if (fresh) {
    Layer_LinkElement(room, layer, e, instance->m_deactivated);
  } else if (instance->m_deactivated) {
    Layer_UpdateInstanceActivation(room, instance);
  }
}

void Layer_BindInstanceElement(Room* room, RoomLayer* layer, LayerInstanceElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  CInstance* instance = Instance_FindById(element->instanceId);
  if (instance == nullptr) return;
  if (instance->m_layer != -1 && instance->m_onLayer) {
    // The element that holds the instance on its layer goes whole: off the layer, out of both maps
    // and the cache. It is looked for on that layer, as the instance map may name this element.
    RoomLayer* on = Room_FindLayerById(room, instance->m_layer);
    for (LayerElement* e = on != nullptr ? on->elements.first : nullptr; e != nullptr; e = e->next) {
      auto* held = static_cast<LayerInstanceElement*>(e);
      if (e != element && e->kind == kLayerElementInstance && held->instance == instance) {
        DropElement(room, held);
        break;
      }
    }
  }
  // The binding element is the instance map's entry for the instance.
  ProbeHash_Insert(&room->m_layers.instanceMap, element->instanceId, element);
  element->instance = instance;
  instance->m_layer = layer->id;
  instance->m_onLayer = true;
  element->prepared = true;
}

void Layer_RemoveInstance(Room* room, CInstance* instance) {
  if (instance == nullptr || !instance->m_onLayer) return;
  RoomLayer* layer = Room_FindLayerById(room, instance->m_layer);
  if (layer != nullptr) {
    Layer_RemoveInstanceFromLayer(room, layer, instance);
    return;
  }
  instance->m_layer = -1;
  instance->m_onLayer = false;
}

void Layer_RemoveInstanceFromLayer(Room* room, RoomLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || !instance->m_onLayer) return;
  LayerInstanceElement* e = InstanceElementMap_Find(room, instance->m_id);
  if (e == nullptr || e->layer == nullptr) return;
  if (e->layer != layer) {
    DebugConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->m_id,
                        layer->id);
    return;
  }
  DropElement(room, e);
  instance->m_layer = -1;
  instance->m_onLayer = false;
  if (layer->dynamic && layer->elements.count == 0) Layer_Destroy(room, layer->id);
}

void Layer_RemoveInstanceId(Room* room, RoomLayer* layer, int32_t instanceId) {
  if (room == nullptr || layer == nullptr || instanceId == -1) return;
  LayerInstanceElement* e = InstanceElementMap_Find(room, instanceId);
  if (e == nullptr || e->layer == nullptr) return;
  if (e->layer != layer) {
    DebugConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->id);
    return;
  }
  DropElement(room, e);
  if (layer->dynamic && layer->elements.count == 0) Layer_Destroy(room, layer->id);
}

void Layer_UpdateInstanceActivation(Room* room, CInstance* instance) {
  // Only instances on a layer move; without the layer system those are the ones the builtins put
  // there, and they keep the order drawing relies on as well.
  if (room == nullptr || instance == nullptr || !instance->m_onLayer) return;
  LayerInstanceElement* e = BoundElement(room, instance);
  if (e == nullptr || e->layer == nullptr) return;
  RoomLayer* layer = e->layer;
  Layer_UnlinkElement(e);
  Layer_PushElement(layer, e, instance->m_deactivated);
}

void Layer_SortDeactivatedToEnd(RoomLayer* layer) {
  if (layer == nullptr) return;
  for (LayerElement* e = layer->elements.last; e != nullptr;) {
    LayerElement* previous = e->previous;
    if (e->kind == kLayerElementInstance) {
      const CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
      if (i != nullptr && i->m_deactivated) {
        Layer_UnlinkElement(e);
        Layer_PushElement(layer, e, true);
      }
    }
    e = previous;
  }
}

void Layer_ChangeInstanceDepth(Room* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !instance->m_onLayer) return;
  RoomLayer* layer = Room_FindLayerById(room, instance->m_layer);
  const int32_t depth = TruncatedDepth(instance->m_depth);
  if (layer == nullptr || layer->depth == depth) return;
  if (layer->dynamic && layer->elements.count == 1) {
    if (layer->elements.first == BoundElement(room, instance)) Layer_SetDepth(room, layer, depth, true);
    return;
  }
  Layer_RemoveInstance(room, instance);
  instance->m_layer = -1;
  // Placed at its new depth in every game: it was on a layer, and leaving it there would hide it.
  PlaceAtDepth(room, instance);
}

void Layer_InstallWorldSlots() {
  g_World.layerFind = &FindKind;
  g_World.layerRemoveInstance = &RemoveFromCurrent;
  g_World.layerChangeInstanceDepth = &ChangeDepthInCurrent;
  g_World.layerAddInstance = &Layer_AddToRunning;
  g_World.layerUpdateInstanceActivation = &ActivationInCurrent;
}

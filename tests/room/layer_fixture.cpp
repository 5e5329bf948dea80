/*
 * Puts the global layer state into a known condition for a test and restores it afterwards, and
 * flattens the engine's linked lists into vectors that can be compared in one expectation. The
 * spec builders produce the room data that a test loads through Rooms() before entering the room.
 */
#include "layer_fixture.h"

#include "world/world_interface.h"
#include "runtime/console.h"

namespace layerfix {

LayerGame::LayerGame(bool layerSystem) : savedVersion2_(Version2Mode) {
  Layer_FreePools();
  Layer_InstallWorldSlots();
  Version2Mode = layerSystem;
}

// Runs before the members are destroyed, so the rooms are torn down after the world interface is
// reset, and the pools are freed last.
LayerGame::~LayerGame() {
  Version2Mode = savedVersion2_;
  WorldInterface_Reset();
}

std::vector<int32_t> LayerIds(const Room* room) {
  std::vector<int32_t> out;
  for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) out.push_back(l->id);
  return out;
}

std::vector<int32_t> LayerDepths(const Room* room) {
  std::vector<int32_t> out;
  for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) out.push_back(l->depth);
  return out;
}

// A null layer gives an empty list, so a failed lookup can be passed straight in.
std::vector<int32_t> ElementIds(const RoomLayer* layer) {
  std::vector<int32_t> out;
  for (const LayerElement* e = layer != nullptr ? layer->elements.first : nullptr; e != nullptr; e = e->next) {
    out.push_back(e->id);
  }
  return out;
}

std::vector<int32_t> InstanceIds(const RoomLayer* layer) {
  std::vector<int32_t> out;
  for (const LayerElement* e = layer != nullptr ? layer->elements.first : nullptr; e != nullptr; e = e->next) {
    // The kind has to be checked first, since the cast is valid only for instance elements.
    if (e->kind == kLayerElementInstance) out.push_back(static_cast<const LayerInstanceElement*>(e)->instanceId);
  }
  return out;
}

lumarc::RoomSpec LayeredRoom(const char* name, std::vector<lumarc::RoomLayerSpec> layers,
                             std::vector<lumarc::RoomInstanceSpec> instances) {
  lumarc::RoomSpec r;
  r.name = name;
  r.flags = 2u << 16;
  r.layers = std::move(layers);
  r.instances = std::move(instances);
  return r;
}

lumarc::RoomLayerSpec InstancesLayer(const char* name, int32_t id, int32_t depth, std::vector<int32_t> ids) {
  lumarc::RoomLayerSpec l;
  l.name = name;
  l.id = id;
  l.kind = 2;
  l.depth = depth;
  l.instances = std::move(ids);
  return l;
}

}  // namespace layerfix

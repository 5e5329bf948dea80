#include "draw/layer_draw.h"

#include <vector>

#include "draw/room_draw.h"
#include "room/layers.h"
#include "room/running_room.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

// Visits the instances of the current room's visible layers, greatest depth first, with the
// drawing depth set to each layer's (or the forced one). A layer's instances are gathered before
// any is visited, and the walk goes on from the layer found again by id: a visit may run events
// that edit or destroy layers and elements. Instances themselves are deleted only by the purge,
// never during drawing.
template <class Visit>
void WalkLayerInstances(Visit visit) {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  std::vector<CInstance*> instances;
  for (RoomLayer* layer = room->m_layers.last; layer != nullptr;) {
    const int32_t id = layer->id;
    if (layer->visible) {
      RoomDraw_SetDepth(static_cast<float>(g_LayerState.forceDrawDepth ? g_LayerState.forcedDrawDepth : layer->depth));
      instances.clear();
      for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
        if (i == nullptr) continue;
        if (i->m_deactivated) break;
        instances.push_back(i);
      }
      for (CInstance* i : instances) {
        if (!i->m_destroyed && !i->m_deactivated && i->m_visible) visit(i);
      }
    }
    RoomLayer* still = Room_FindLayerById(room, id);
    layer = still != nullptr ? still->previous : nullptr;
  }
}

}  // namespace

bool LayerDraw_RoomHasLayers() { return g_RunRoom != nullptr && g_RunRoom->m_layers.count > 0; }

void LayerDraw_PerformDrawEvent(int32_t sub) {
  WalkLayerInstances([sub](CInstance* i) {
    if (i->m_object != nullptr && i->m_object->HasEventRecursive(8, sub)) Perform_Event_Object(i, i, 8, sub);
  });
}

void LayerDraw_DrawLayers(const RoomDrawRect&) {
  WalkLayerInstances([](CInstance* i) { Instance_Draw(i, false); });
}

// Instances on layers: placing them as they are made, at room start and by layer id; re-placing
// them after depth and activation changes; taking them off; the room end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/world_interface.h"
#include "runtime/instance_ids.h"

using layerfix::DebugPrinted;
using layerfix::InstanceIds;
using layerfix::LayeredRoom;
using layerfix::LayerGame;
using layerfix::LayerIds;
using roomfix::Record;

namespace {

// An empty room with the layer format 2, entered; its one named layer "Named" (id 1, depth 0).
Room* EnterNamedRoom(LayerGame& game, bool persistent = false) {
  lumarc::RoomSpec spec = LayeredRoom("rm", {layerfix::InstancesLayer("Named", 1, 0, {})});
  spec.persistent = persistent;
  EXPECT_TRUE(game.Rooms().Load({spec}));
  roomfix::Enter(0);
  Layer_InitRoomElements(g_RunRoom);
  return g_RunRoom;
}

std::vector<int32_t> Kinds(const RoomLayer* layer) {
  std::vector<int32_t> out;
  for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next) out.push_back(e->kind);
  return out;
}

}  // namespace

TEST(layers_instances, NewInstancesShareADynamicLayerThatGoesWithTheLastOfThem) {
  LayerGame game(true);
  Room* room = EnterNamedRoom(game);
  CInstance* a = room->AddInstance(0, 0, roomfix::kDeep);
  CInstance* b = room->AddInstance(0, 0, roomfix::kDeep);
  ASSERT_TRUE(a->m_onLayer);
  RoomLayer* dynamic = Room_FindLayerById(room, a->m_layer);
  ASSERT_NE(dynamic, nullptr);
  EXPECT_TRUE(dynamic->dynamic);
  EXPECT_EQ(dynamic->depth, 10);
  EXPECT_EQ(b->m_layer, a->m_layer);
  EXPECT_EQ(InstanceIds(dynamic), (std::vector<int32_t>{b->m_id, a->m_id}));
  EXPECT_EQ(g_World.layerFind(a->m_layer), 2);
  EXPECT_EQ(g_World.layerFind(1), 1);
  EXPECT_EQ(g_World.layerFind(999), 0);

  // An instance whose layer id names a layer of the room goes there; one naming none, to its depth.
  CInstance* named = new CInstance(0, 0, 100100, roomfix::kDeep, false);
  named->m_layer = 1;
  Layer_AddInstance(room, named);
  EXPECT_EQ(named->m_layer, 1);
  EXPECT_EQ(named->m_depth, 0.0f);  // the layer's depth
  Layer_RemoveInstance(room, named);
  EXPECT_EQ(named->m_layer, -1);
  // The named layer stays when its last instance leaves.
  EXPECT_NE(Room_FindLayerById(room, 1), nullptr);
  delete named;

  const int32_t id = dynamic->id;
  room->RemoveInstance(a);
  EXPECT_NE(Room_FindLayerById(room, id), nullptr);
  room->RemoveInstance(b);
  EXPECT_EQ(Room_FindLayerById(room, id), nullptr);
  EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{1}));
}

TEST(layers_instances, ADeactivatedInstanceSitsAfterEveryOtherElementUntilReactivated) {
  LayerGame game(true);
  Room* room = EnterNamedRoom(game);
  RoomLayer* layer = Room_FindLayerById(room, 1);
  CInstance* a = room->AddInstance(0, 0, roomfix::kPlain);
  CInstance* b = room->AddInstance(0, 0, roomfix::kPlain);
  for (CInstance* i : {a, b}) g_World.layerAddInstance(i, 1);
  Layer_AddElement(room, layer, LayerElementPool_AllocSprite(), true);
  Layer_AddElement(room, layer, LayerElementPool_AllocTile(), true);
  ASSERT_EQ(InstanceIds(layer), (std::vector<int32_t>{b->m_id, a->m_id}));

  b->SetDeactivated(true);
  EXPECT_EQ(Kinds(layer), (std::vector<int32_t>{kLayerElementTile, kLayerElementSprite, kLayerElementInstance,
                                                kLayerElementInstance}));
  EXPECT_EQ(InstanceIds(layer), (std::vector<int32_t>{a->m_id, b->m_id}));
  EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->elements.last)->instance, b);
  b->SetDeactivated(false);
  EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->elements.first)->instance, b);

  // The room start gathers them again: every deactivated instance goes behind the rest.
  a->m_deactivated = true;
  Layer_SortDeactivatedToEnd(layer);
  EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->elements.last)->instance, a);
  a->m_deactivated = false;
}

TEST(layers_instances, ProblemsAreWarnedOnTheDebugConsoleAndChangeNothing) {
  LayerGame game(false);
  Room* room = EnterNamedRoom(game);
  RoomLayer* named = Room_FindLayerById(room, 1);
  RoomLayer* other = Layer_Create(room, 5, "Other");
  CInstance* a = room->AddInstance(0, 0, roomfix::kPlain);
  g_World.layerAddInstance(a, 1);
  ASSERT_EQ(a->m_layer, 1);

  // Another instance record with the same id finds the element already bound.
  CInstance twin(0, 0, a->m_id, roomfix::kPlain, false);
  const std::string twice = DebugPrinted([&] { Layer_AddInstanceToLayer(room, other, &twin); });
  EXPECT_EQ(twice, "Attempting to add instance " + std::to_string(a->m_id) + " multiple times to a layer");
  EXPECT_FALSE(twin.m_onLayer);
  EXPECT_EQ(other->elements.count, 0);

  const std::string astray = DebugPrinted([&] { Layer_RemoveInstanceFromLayer(room, other, a); });
  EXPECT_EQ(astray, "Layer system integrity compromised, instance " + std::to_string(a->m_id) + " not on layer " +
                        std::to_string(other->id) + "\n");
  EXPECT_TRUE(a->m_onLayer);
  EXPECT_EQ(InstanceIds(named), (std::vector<int32_t>{a->m_id}));
}

TEST(layers_instances, DepthChangesMoveTheLoneInstancesLayerOrTheInstance) {
  LayerGame game(true);
  Room* room = EnterNamedRoom(game);
  CInstance* lone = room->AddInstance(0, 0, roomfix::kFront);  // depth -10
  const int32_t loneLayer = lone->m_layer;
  lone->m_depth = 30;
  Layer_ChangeInstanceDepth(room, lone);
  EXPECT_EQ(lone->m_layer, loneLayer);  // the whole layer moved
  EXPECT_EQ(Room_FindLayerById(room, loneLayer)->depth, 30);

  CInstance* a = room->AddInstance(0, 0, roomfix::kDeep);
  CInstance* b = room->AddInstance(0, 0, roomfix::kDeep);
  const int32_t shared = a->m_layer;
  b->m_depth = 30;
  Layer_ChangeInstanceDepth(room, b);
  EXPECT_EQ(a->m_layer, shared);
  EXPECT_EQ(b->m_layer, loneLayer);  // joined the dynamic layer at 30
  EXPECT_EQ(InstanceIds(Room_FindLayerById(room, loneLayer)), (std::vector<int32_t>{b->m_id, lone->m_id}));

  // The lone instance of a dynamic layer grown onto another dynamic layer's depth merges into it.
  a->m_depth = 30;
  Layer_ChangeInstanceDepth(room, a);
  EXPECT_EQ(Room_FindLayerById(room, shared), nullptr);
  EXPECT_EQ(a->m_layer, loneLayer);
  EXPECT_EQ(InstanceIds(Room_FindLayerById(room, loneLayer)), (std::vector<int32_t>{b->m_id, lone->m_id, a->m_id}));

  // Without the layer system, an instance put on a layer stays on one when its depth changes.
  Version2Mode = false;
  a->m_depth = -40;
  Layer_ChangeInstanceDepth(room, a);
  ASSERT_TRUE(a->m_onLayer);
  EXPECT_EQ(Room_FindLayerById(room, a->m_layer)->depth, -40);
}

TEST(layers_instances, BindingTakesOverTheInstancesOtherElementWhole) {
  LayerGame game(true);
  Room* room = EnterNamedRoom(game);
  RoomLayer* named = Room_FindLayerById(room, 1);
  CInstance* a = room->AddInstance(0, 0, roomfix::kDeep);
  RoomLayer* dynamic = Room_FindLayerById(room, a->m_layer);
  LayerInstanceElement* first = InstanceElementMap_Find(room, a->m_id);
  const int32_t firstId = first->id;
  ASSERT_EQ(Room_FindElement(room, firstId, nullptr), first);  // the last found

  // An unbound element of room data for the same instance, as a persistent room keeps them.
  LayerInstanceElement* second = LayerElementPool_AllocInstance();
  second->id = Layer_NextElementId();
  second->instanceId = a->m_id;
  Layer_LinkElement(room, named, second, true);
  Layer_InitElement(room, named, second);

  EXPECT_EQ(second->instance, a);
  EXPECT_TRUE(second->prepared);
  EXPECT_EQ(a->m_layer, 1);
  EXPECT_EQ(InstanceElementMap_Find(room, a->m_id), second);
  EXPECT_EQ(Room_FindElement(room, firstId, nullptr), nullptr);
  EXPECT_EQ(dynamic->elements.count, 0);
  // Taking the instance off leaves nothing that points at it.
  room->RemoveInstance(a);
  EXPECT_EQ(named->elements.count, 0);
  EXPECT_EQ(room->m_layers.instanceMap.m_count, 0);
}

TEST(layers_instances, TheRoomStartBindsTheListedInstancesAndThePersistentRoomRebindsThem) {
  LayerGame game(true);
  lumarc::RoomSpec spec = LayeredRoom("rm_kept", {layerfix::InstancesLayer("Actors", 4, 7, {100001, 100002})},
                                      {Record(roomfix::kPlain, 100001), Record(roomfix::kPlain, 100002),
                                       Record(roomfix::kDeep, 100003)});
  spec.persistent = true;
  lumarc::RoomSpec other = LayeredRoom("rm_other", {});
  ASSERT_TRUE(game.Rooms().Load({spec, other}));
  auto enter = [](int32_t index) {
    RunningRoom_Enter(index);
    Layer_InitRoomElements(g_RunRoom);
    RunningRoom_CarryIn();
    RunningRoom_PerformCreation();
    g_RunRoom->PurgeDeletedInstances();
  };
  auto leave = [] {
    Layer_ResetRoomElements(g_RunRoom);
    roomfix::Leave();
  };
  enter(0);
  Room* kept = g_RunRoom;
  EXPECT_NE(g_LayerState.scriptInstance, nullptr);
  for (int32_t id : {100001, 100002}) {
    CInstance* i = Instance_FindById(id);
    EXPECT_EQ(i->m_layer, 4) << id;
    EXPECT_EQ(i->m_depth, 7.0f) << id;
  }
  CInstance* loose = Instance_FindById(100003);
  EXPECT_TRUE(Room_FindLayerById(kept, loose->m_layer)->dynamic);

  leave();
  EXPECT_EQ(g_LayerState.scriptInstance, nullptr);
  RoomLayer* actors = Room_FindLayerById(kept, 4);
  for (const LayerElement* e = actors->elements.first; e != nullptr; e = e->next) {
    EXPECT_EQ(static_cast<const LayerInstanceElement*>(e)->instance, nullptr);
    EXPECT_FALSE(e->prepared);
  }
  enter(1);
  leave();
  enter(0);
  ASSERT_EQ(g_RunRoom, kept);
  EXPECT_EQ(InstanceIds(actors), (std::vector<int32_t>{100001, 100002}));
  for (int32_t id : {100001, 100002}) {
    CInstance* i = Instance_FindById(id);
    EXPECT_EQ(InstanceElementMap_Find(kept, id)->instance, i) << id;
    EXPECT_EQ(i->m_layer, 4) << id;
  }
}

// Layers and layer elements: pools, ids, the room's maps and cache, creating, moving, merging and
// destroying layers and elements.
#include <gtest/gtest.h>

#include <vector>

#include "layer_fixture.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/world_interface.h"
#include "runtime/frame_clock.h"
#include "runtime/instance_ids.h"

using layerfix::ElementIds;
using layerfix::LayerDepths;
using layerfix::LayerGame;
using layerfix::LayerIds;
using objfix::HitCodes;
using objfix::Hits;

namespace {

LayerElement* NewElement(int32_t kind) {
  switch (kind) {
    case kLayerElementBackground: return LayerElementPool_AllocBackground();
    case kLayerElementInstance: return LayerElementPool_AllocInstance();
    case kLayerElementOldTilemap: return LayerElementPool_AllocOldTilemap();
    case kLayerElementSprite: return LayerElementPool_AllocSprite();
    case kLayerElementTilemap: return LayerElementPool_AllocTilemap();
    case kLayerElementParticleSystem: return LayerElementPool_AllocParticleSystem();
    default: return LayerElementPool_AllocTile();
  }
}

}  // namespace

TEST(layers_core, PoolsAnswerBeforeAnyRoomDataWasRead) {
  // A game without layer data: nothing was ever built, yet the first take finds a record of its kind.
  LayerGame game(false);
  Room room;
  RoomLayer* layer = Layer_Create(&room, 0, "Made");
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->name, "Made");
  for (int32_t kind = 1; kind <= 7; ++kind) {
    LayerElement* e = NewElement(kind);
    ASSERT_NE(e, nullptr) << kind;
    EXPECT_EQ(e->kind, kind);
    EXPECT_EQ(e->id, -1);
    EXPECT_GE(Layer_AddElement(&room, layer, e, true), 0) << kind;
    EXPECT_TRUE(e->prepared || kind == kLayerElementInstance) << kind;
  }
  EXPECT_EQ(layer->elements.count, 7);
  // A pool refills in doubling batches: the 33rd sprite comes from a second batch of 128.
  std::vector<LayerElement*> sprites;
  for (int32_t i = 0; i < 65; ++i) sprites.push_back(NewElement(kLayerElementSprite));
  EXPECT_EQ(LayerPool_FreeCount(kLayerElementSprite), 64 + 128 - 66);
  for (LayerElement* e : sprites) Layer_AddElement(&room, layer, e, false);
}

TEST(layers_core, ElementIdsComeFromOneCounterFromZeroAcrossRooms) {
  LayerGame game(false);
  Room first;
  Room second;
  RoomLayer* a = Layer_Create(&first, 0, "a");
  RoomLayer* b = Layer_Create(&second, 0, "b");
  EXPECT_EQ(Layer_AddElement(&first, a, LayerElementPool_AllocSprite(), false), 0);
  EXPECT_EQ(Layer_AddElement(&second, b, LayerElementPool_AllocTile(), false), 1);
  const int32_t freed = Layer_AddElement(&first, a, LayerElementPool_AllocBackground(), false);
  EXPECT_EQ(freed, 2);
  Layer_DestroyElement(&first, freed, false, false);
  // A freed id is never handed out again, in any room.
  EXPECT_EQ(Layer_AddElement(&second, b, LayerElementPool_AllocSprite(), false), 3);
  // Elements are pushed at the front.
  EXPECT_EQ(ElementIds(b), (std::vector<int32_t>{3, 1}));
  // Layer ids follow the last one handed out and the highest read from room data.
  g_LayerState.highestDataLayerId = 40;
  EXPECT_EQ(Layer_Create(&first, 0, nullptr)->id, 41);
  EXPECT_EQ(Layer_Create(&second, 0, nullptr)->id, 42);
}

TEST(layers_core, LayersStayInDepthOrderAndEqualDepthsKeepTheirOrder) {
  LayerGame game(false);
  Room room;
  RoomLayer* p = Layer_Create(&room, 10, "p");
  RoomLayer* q = Layer_Create(&room, 10, "q");
  RoomLayer* r = Layer_Create(&room, -5, "r");
  RoomLayer* s = Layer_Create(&room, 20, "s");
  EXPECT_EQ(LayerIds(&room), (std::vector<int32_t>{r->id, p->id, q->id, s->id}));

  // A grown layer goes after the layers already at its new depth, a shrunk one before them.
  struct Step {
    RoomLayer* layer;
    int32_t depth;
    std::vector<RoomLayer*> order;
  };
  const std::vector<Step> steps = {
      {r, 10, {p, q, r, s}},
      {s, 10, {s, p, q, r}},
      {p, 100, {s, q, r, p}},
      {p, -100, {p, s, q, r}},
      {q, 10, {p, s, q, r}},  // the same depth: nothing moves
  };
  for (const Step& step : steps) {
    Layer_SetDepth(&room, step.layer, step.depth, false);
    std::vector<int32_t> expected;
    for (const RoomLayer* l : step.order) expected.push_back(l->id);
    EXPECT_EQ(LayerIds(&room), expected) << step.layer->name << " to " << step.depth;
  }
  EXPECT_EQ(LayerDepths(&room), (std::vector<int32_t>{-100, 10, 10, 10}));
  // The map still finds every layer; names ignore case; unnamed layers never match.
  EXPECT_EQ(Room_FindLayerById(&room, q->id), q);
  EXPECT_EQ(Room_FindLayerByName(&room, "Q"), q);
  EXPECT_EQ(Room_FindLayerByName(&room, nullptr), nullptr);
  EXPECT_EQ(Room_FindLayerAtDepth(&room, 10, false), s);
  EXPECT_EQ(Room_FindLayerAtDepth(&room, 10, true), nullptr);
}

TEST(layers_core, GrowingDepthMergesTwoDynamicLayersShrinkingNeverDoes) {
  LayerGame game(false);
  Room room;
  RoomLayer* moving = Layer_CreateDynamic(&room, 0);
  RoomLayer* named = Layer_Create(&room, 10, "named");
  RoomLayer* target = Layer_CreateDynamic(&room, 10);
  const int32_t kept = Layer_AddElement(&room, target, LayerElementPool_AllocSprite(), false);
  const int32_t carried = Layer_AddElement(&room, moving, LayerElementPool_AllocTile(), false);
  const int32_t movingId = moving->id;

  // Shrinking to a depth with a dynamic layer only moves.
  RoomLayer* low = Layer_CreateDynamic(&room, -20);
  Layer_SetDepth(&room, target, -20, true);
  EXPECT_EQ(LayerIds(&room), (std::vector<int32_t>{target->id, low->id, movingId, named->id}));
  Layer_SetDepth(&room, target, 10, true);

  // Growing onto it merges: the named layer of that depth is passed over, the moving layer goes.
  const int32_t layersBefore = LayerPool_FreeCount(0);
  Layer_SetDepth(&room, moving, 10, true);
  EXPECT_EQ(Room_FindLayerById(&room, movingId), nullptr);
  EXPECT_EQ(LayerPool_FreeCount(0), layersBefore + 1);
  EXPECT_EQ(ElementIds(target), (std::vector<int32_t>{kept, carried}));
  RoomLayer* holder = nullptr;
  Room_FindElement(&room, carried, &holder);
  EXPECT_EQ(holder, target);

  // Without merging allowed, the grown layer only moves after the layers of its depth.
  RoomLayer* other = Layer_CreateDynamic(&room, 0);
  Layer_SetDepth(&room, other, 10, false);
  EXPECT_EQ(LayerIds(&room), (std::vector<int32_t>{low->id, named->id, target->id, other->id}));
}

TEST(layers_core, AFreedElementIsGoneFromTheMapsAndTheLastFoundCache) {
  LayerGame game(false);
  ASSERT_TRUE(game.Rooms().Load({layerfix::LayeredRoom("rm", {})}));
  ASSERT_TRUE(roomfix::Enter(0));
  Room* room = g_RunRoom;
  RoomLayer* layer = Layer_Create(room, 0, "things");
  const int32_t sprite = Layer_AddElement(room, layer, LayerElementPool_AllocSprite(), false);
  Room keeper;
  Layer_CopyRoomLayers(&keeper, room);  // holds another record with the same element id
  const int32_t spareSprites = LayerPool_FreeCount(kLayerElementSprite);
  ASSERT_NE(Room_FindElement(room, sprite, nullptr), nullptr);  // now the last found
  Layer_DestroyElement(room, sprite, false, false);
  EXPECT_EQ(LayerPool_FreeCount(kLayerElementSprite), spareSprites + 1);
  // The freed record is the next one taken: a copy gives it the same id in another room.
  Room other;
  Layer_CopyRoomLayers(&other, &keeper);
  ASSERT_NE(Room_FindElement(&other, sprite, nullptr), nullptr);
  EXPECT_EQ(Room_FindElement(room, sprite, nullptr), nullptr);
  EXPECT_EQ(room->m_layers.lastFound, nullptr);

  // An instance element taken off with its instance leaves the instance map too.
  CInstance* instance = room->AddInstance(0, 0, roomfix::kPlain);
  Layer_AddInstanceToLayer(room, layer, instance);
  LayerInstanceElement* element = InstanceElementMap_Find(room, instance->m_id);
  ASSERT_NE(element, nullptr);
  const int32_t id = element->id;
  ASSERT_EQ(Room_FindElement(room, id, nullptr), element);
  Layer_RemoveInstance(room, instance);
  EXPECT_EQ(Room_FindElement(room, id, nullptr), nullptr);
  EXPECT_EQ(InstanceElementMap_Find(room, instance->m_id), nullptr);
  EXPECT_FALSE(instance->m_onLayer);
  EXPECT_EQ(instance->m_layer, -1);
}

TEST(layers_core, TheRoomMapsHashKeyPlusOneAndDoublePastSixTenths) {
  LayerGame game(false);
  Room room;
  RoomLayer* layer = Layer_Create(&room, 0, "many");
  const PropertyMap& map = room.m_layers.elementMap;
  // 128 slots grow at 76 entries (128 x 0.6): the 77th fits, the 78th doubles the map.
  for (int32_t i = 0; i < 77; ++i) Layer_AddElement(&room, layer, LayerElementPool_AllocTile(), false);
  EXPECT_EQ(map.m_capacity, 128);
  Layer_AddElement(&room, layer, LayerElementPool_AllocTile(), false);
  EXPECT_EQ(map.m_capacity, 256);
  EXPECT_EQ(map.m_threshold, 153);
  EXPECT_EQ(map.m_count, 78);
  for (int32_t i = 0; i < map.m_capacity; ++i) {
    const PropertyMapEntry& e = map.m_entries[i];
    if (e.m_hash != 0) {
      EXPECT_EQ(e.m_hash, (static_cast<uint32_t>(e.m_key) + 1u) & 0x7FFFFFFFu);
    }
  }
  // Removal shifts the run back: every remaining element is still found.
  for (int32_t id = 0; id < 78; id += 3) Layer_DestroyElement(&room, id, false, false);
  for (int32_t id = 0; id < 78; ++id) {
    EXPECT_EQ(Room_FindElement(&room, id, nullptr) != nullptr, id % 3 != 0) << id;
  }
}

TEST(layers_core, DestroyingALayerDestroysItsActiveInstancesOnly) {
  LayerGame game(true);
  ASSERT_TRUE(game.Rooms().Load({layerfix::LayeredRoom("rm", {})}));
  ASSERT_TRUE(roomfix::Enter(0));
  Room* room = g_RunRoom;
  RoomLayer* layer = Layer_Create(room, 0, "doomed");
  CInstance* active = room->AddInstance(0, 0, roomfix::kPlain);
  CInstance* sleeping = room->AddInstance(0, 0, roomfix::kPlain);
  for (CInstance* i : {active, sleeping}) {
    Layer_RemoveInstance(room, i);  // off the dynamic layer it was given when made
    Layer_AddInstanceToLayer(room, layer, i);
  }
  sleeping->SetDeactivated(true);
  Layer_AddElement(room, layer, LayerElementPool_AllocSprite(), false);
  const int32_t id = layer->id;
  Hits().clear();
  Layer_Destroy(room, id);
  EXPECT_EQ(Room_FindLayerById(room, id), nullptr);
  EXPECT_TRUE(active->m_destroyed);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{3, 4}));  // Destroy, then Clean Up, once
  EXPECT_FALSE(sleeping->m_destroyed);
  EXPECT_FALSE(sleeping->m_onLayer);
  EXPECT_EQ(sleeping->m_layer, -1);
  EXPECT_EQ(InstanceElementMap_Find(room, sleeping->m_id), nullptr);
  sleeping->SetDeactivated(false);
}

TEST(layers_core, TheStepMovesLayersAndAnimatesElementsUpToADeactivatedInstance) {
  LayerGame game(true);
  ASSERT_TRUE(game.Rooms().Load({layerfix::LayeredRoom("rm", {})}));
  ASSERT_TRUE(roomfix::Enter(0));
  Room* room = g_RunRoom;
  const FrameTimer savedClock = g_GameClock;
  g_GameClock.SetRate(60);
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  g_InstanceHooks.spriteFrameCount = [](int32_t) { return 4; };

  RoomLayer* layer = Layer_Create(room, 0, "moving");
  layer->hspeed = 2;
  layer->vspeed = -1;
  auto sprite = [&](float index, float speed, int32_t type) {
    LayerSpriteElement* e = LayerElementPool_AllocSprite();
    e->sprite = 1;
    e->imageIndex = index;
    e->imageSpeed = speed;
    e->speedType = type;
    Layer_AddElement(room, layer, e, true);
    return e;
  };
  CInstance* asleep = room->AddInstance(0, 0, roomfix::kPlain);
  asleep->m_deactivated = true;
  Layer_RemoveInstance(room, asleep);  // off the dynamic layer it was given when made
  Layer_AddInstanceToLayer(room, layer, asleep);  // linked at the end
  // A sprite behind the deactivated instance, where the walk has stopped.
  LayerSpriteElement* hidden = LayerElementPool_AllocSprite();
  hidden->id = Layer_NextElementId();
  hidden->sprite = 1;
  hidden->speedType = 1;
  Layer_LinkElement(room, layer, hidden, true);
  LayerSpriteElement* perFrame = sprite(3.5f, 1, 1);
  LayerSpriteElement* perSecond = sprite(1, 30, 0);
  LayerBackgroundElement* back = LayerElementPool_AllocBackground();
  back->data = new LayerBackground{};
  back->data->sprite = 1;
  back->data->imageSpeed = -1;
  back->data->speedType = 1;
  Layer_AddElement(room, layer, back, true);

  Layer_UpdateRunningRoom();
  EXPECT_EQ(layer->x, 2.0f);
  EXPECT_EQ(layer->y, -1.0f);
  EXPECT_EQ(perFrame->imageIndex, 0.5f);   // 4.5 wrapped by the 4 frames
  EXPECT_EQ(perSecond->imageIndex, 1.5f);  // 30 frames a second at 60 steps a second
  EXPECT_EQ(back->data->imageIndex, 3.0f);  // -1 wrapped
  EXPECT_EQ(hidden->imageIndex, 0.0f);
  asleep->m_deactivated = false;
  g_GameClock = savedClock;
  InstanceHooks_Reset();
}

TEST(layers_core, ElementsPlacedAtADepthGetADynamicLayerThatGoesWithThem) {
  LayerGame game(false);
  Room room;
  Layer_Create(&room, 33, "named");
  LayerParticleElement* refused = LayerElementPool_AllocParticleSystem();
  EXPECT_EQ(Layer_AddElementAtDepth(&room, 34, refused, false, false), -1);
  Layer_ReleaseElement(refused);
  // With create set only a dynamic layer is used, so the named one at the depth is passed over.
  LayerParticleElement* first = LayerElementPool_AllocParticleSystem();
  LayerParticleElement* second = LayerElementPool_AllocParticleSystem();
  const int32_t a = Layer_AddElementAtDepth(&room, 33, first, true, true);
  const int32_t b = Layer_AddElementAtDepth(&room, 33, second, true, true);
  ASSERT_EQ(first->layer, second->layer);
  RoomLayer* dynamic = first->layer;
  EXPECT_TRUE(dynamic->dynamic);
  EXPECT_TRUE(first->prepared);
  EXPECT_EQ(room.m_layers.count, 2);
  const int32_t id = dynamic->id;
  Layer_DestroyElement(&room, a, true, false);
  EXPECT_NE(Room_FindLayerById(&room, id), nullptr);
  Layer_DestroyElement(&room, b, true, false);
  EXPECT_EQ(Room_FindLayerById(&room, id), nullptr);
  EXPECT_EQ(room.m_layers.count, 1);
}

// Room layers from the archive's layer lists, room copies, the saved-game layer block, and the
// damaged forms of both that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "archive/subsystem_loader.h"
#include "room/room_install.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "archive/archive.h"
#include "archive/archive_support.h"
#include "data/buffer.h"
#include "world/instance.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"

using layerfix::ElementIds;
using layerfix::InstanceIds;
using layerfix::LayeredRoom;
using layerfix::LayerGame;
using layerfix::LayerIds;
using roomfix::Record;

namespace {

lumarc::RoomSpec EveryKind() {
  lumarc::RoomLayerSpec background;
  background.name = "Sky";
  background.id = 5;
  background.kind = 1;
  background.depth = 100;
  background.x = 4;
  background.hspeed = -0.5f;
  background.background.sprite = 3;
  background.background.htiled = 1;
  background.background.colour = 0x80112233;
  background.background.firstFrame = 2;
  background.background.speed = 0.5f;
  background.background.speedType = 1;

  lumarc::RoomLayerSpec assets;
  assets.name = "Props";
  assets.id = 9;
  assets.kind = 3;
  assets.depth = -10;
  lumarc::RoomTileSpec tile;
  tile.x = 16;
  tile.y = 32;
  tile.background = 6;
  tile.sourceLeft = 8;
  tile.width = 24;
  tile.colour = 0x40FF0000;
  lumarc::RoomTileSpec second = tile;
  second.x = 48;
  assets.tiles = {tile, second};
  lumarc::RoomLayerSpriteSpec torch;
  torch.name = "torch";
  torch.sprite = 2;
  torch.x = 7;
  torch.frame = 1.5f;
  torch.rotation = 45;
  assets.sprites = {torch};

  lumarc::RoomLayerSpec tilemap;
  tilemap.name = "Ground";
  tilemap.id = 3;
  tilemap.kind = 4;
  tilemap.depth = 50;
  tilemap.tileset = 2;
  tilemap.width = 3;
  tilemap.height = 2;
  tilemap.cells = {1, 2, 3, 4, 5, 6};

  lumarc::RoomLayerSpec odd;
  odd.name = std::nullopt;
  odd.id = 2;
  odd.kind = 9;  // an unknown kind gives an empty layer
  odd.depth = 200;
  return LayeredRoom("rm_layers",
                     {background, layerfix::InstancesLayer("Actors", 7, 0, {100001, 100002, 100003}), assets, tilemap,
                      odd},
                     {Record(roomfix::kPlain, 100001), Record(roomfix::kPlain, 100002),
                      Record(roomfix::kPlain, 100003), Record(roomfix::kDeep, 100004)});
}

RoomLayer* ByName(Room* room, const char* name) { return Room_FindLayerByName(room, name); }

template <class T>
T* First(RoomLayer* layer, int32_t kind) {
  for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
    if (e->kind == kind) return static_cast<T*>(e);
  }
  return nullptr;
}

bool InImage(const void* p, const std::vector<uint8_t>& image) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= image.data() && b < image.data() + image.size();
}

// The room's share of entering it with the layer system: the running copy, then its elements.
void EnterWithLayers(int32_t index) {
  roomfix::Enter(index);
  Layer_InitRoomElements(g_RunRoom);
}

}  // namespace

TEST(layers_data, TheLayerListBuildsEveryKindInDepthOrder) {
  LayerGame game(true);
  ASSERT_TRUE(game.Rooms().Load({EveryKind()}));
  Room* asset = Room_Data(0);
  EXPECT_EQ(LayerIds(asset), (std::vector<int32_t>{9, 7, 3, 5, 2}));
  EXPECT_EQ(g_LayerState.highestDataLayerId, 9);
  EXPECT_EQ(Layer_NextId(), 10);

  RoomLayer* sky = ByName(asset, "sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_FALSE(sky->dynamic);
  EXPECT_TRUE(InImage(sky->name, game.Rooms().Image()));
  EXPECT_EQ(sky->x, 4.0f);
  EXPECT_EQ(sky->hspeed, -0.5f);
  auto* back = First<LayerBackgroundElement>(sky, kLayerElementBackground);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->data, nullptr);
  EXPECT_EQ(back->name, sky->name);
  EXPECT_FALSE(back->prepared);
  EXPECT_EQ(back->data->sprite, 3);
  EXPECT_TRUE(back->data->htiled);
  EXPECT_FALSE(back->data->vtiled);
  EXPECT_EQ(back->data->blend, 0x112233);
  EXPECT_FLOAT_EQ(back->data->alpha, 128.0f / 255.0f);
  EXPECT_EQ(back->data->imageIndex, 2.0f);
  EXPECT_EQ(back->data->imageSpeed, 0.5f);
  EXPECT_EQ(back->data->speedType, 1);
  EXPECT_EQ(back->data->xscale, 1.0f);

  // Instance elements are pushed at the front: the list's order reversed.
  EXPECT_EQ(InstanceIds(ByName(asset, "Actors")), (std::vector<int32_t>{100003, 100002, 100001}));

  RoomLayer* props = ByName(asset, "Props");
  std::vector<int32_t> kinds;
  for (const LayerElement* e = props->elements.first; e != nullptr; e = e->next) kinds.push_back(e->kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{kLayerElementSprite, kLayerElementTile, kLayerElementTile}));
  auto* spr = First<LayerSpriteElement>(props, kLayerElementSprite);
  EXPECT_STREQ(spr->name, "torch");
  EXPECT_EQ(spr->x, 7.0f);
  EXPECT_EQ(spr->imageIndex, 1.5f);
  EXPECT_EQ(spr->angle, 45.0f);
  auto* t = First<LayerTileElement>(props, kLayerElementTile);
  EXPECT_EQ(t->x, 48.0f);  // the second record, pushed last
  EXPECT_TRUE(t->visible);
  EXPECT_EQ(t->sprite, 6);
  EXPECT_EQ(t->left, 8);
  EXPECT_EQ(t->width, 24);
  EXPECT_EQ(t->blend, 0xFF0000);
  EXPECT_FLOAT_EQ(t->alpha, 64.0f / 255.0f);
  EXPECT_EQ(t->name, nullptr);

  auto* map = First<LayerTilemapElement>(ByName(asset, "ground"), kLayerElementTilemap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->tileset, 2);
  ASSERT_EQ(map->width * map->height, 6);
  EXPECT_TRUE(InImage(map->cells, game.Rooms().Image()));  // used in place
  EXPECT_FALSE(map->ownsCells);
  EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(map->mask, 0x7FFFFFFFu);
  // Cells about to change become the tilemap's own; the archive's words stay as they were.
  const uint32_t* archived = map->cells;
  LayerTilemap_OwnCells(map);
  map->cells[0] = 99;
  EXPECT_TRUE(map->ownsCells);
  EXPECT_EQ(archived[0], 1u);

  RoomLayer* odd = Room_FindLayerById(asset, 2);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->name, nullptr);
  EXPECT_EQ(odd->elements.count, 0);
}

TEST(layers_data, TheRunningCopyListsInstancesInOrderOwnsItsCellsAndHasNoDynamicLayer) {
  LayerGame game(true);
  ASSERT_TRUE(game.Rooms().Load({EveryKind()}));
  Room* asset = Room_Data(0);
  Layer_CreateDynamic(asset, 20);  // as if a builtin had made one in the asset
  EnterWithLayers(0);
  Room* room = g_RunRoom;
  ASSERT_NE(room, asset);

  RoomLayer* actors = ByName(room, "Actors");
  EXPECT_EQ(InstanceIds(actors), (std::vector<int32_t>{100001, 100002, 100003}));
  // Element ids are those of the asset, and the copy's elements are bound to its instances.
  std::vector<int32_t> assetIds = ElementIds(ByName(asset, "Actors"));
  EXPECT_EQ(ElementIds(actors), std::vector<int32_t>(assetIds.rbegin(), assetIds.rend()));
  for (int32_t id : {100001, 100002, 100003}) {
    CInstance* i = Instance_FindById(id);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->m_layer, 7) << id;
    EXPECT_TRUE(i->m_onLayer) << id;
    EXPECT_EQ(InstanceElementMap_Find(room, id)->instance, i) << id;
  }
  // The instance no layer lists lands on a dynamic layer at its depth.
  CInstance* deep = Instance_FindById(100004);
  RoomLayer* its = Room_FindLayerById(room, deep->m_layer);
  ASSERT_NE(its, nullptr);
  EXPECT_TRUE(its->dynamic);
  EXPECT_EQ(its->depth, 10);

  for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    EXPECT_TRUE(!l->dynamic || l == its) << l->id;
  }
  auto* map = First<LayerTilemapElement>(ByName(room, "Ground"), kLayerElementTilemap);
  EXPECT_TRUE(map->ownsCells);
  EXPECT_FALSE(InImage(map->cells, game.Rooms().Image()));
  EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  // The name of a layer from room data is shared, never copied.
  EXPECT_EQ(ByName(room, "Sky")->name, ByName(asset, "Sky")->name);

  // A duplicate of the running copy's asset copies again; its layers are found by id.
  const int32_t dup = Room_Duplicate(0);
  Room* copy = Room_Data(dup);
  EXPECT_EQ(LayerIds(copy), LayerIds(asset));
  for (const RoomLayer* l = copy->m_layers.first; l != nullptr; l = l->next) {
    EXPECT_FALSE(l->dynamic);
    EXPECT_EQ(Room_FindLayerById(copy, l->id), l);
  }
}

TEST(layers_data, DamagedLayerListsAreRefusedAsDamaged) {
  struct Case {
    const char* what;
    const char* reason;
    void (*edit)(lumarc::RoomSpec& room);
    void (*forge)(std::vector<uint8_t>& image, uint32_t entry);
  };
  using archfix::ReadWord;
  using archfix::WriteWord;
  auto nothing = [](std::vector<uint8_t>&, uint32_t) {};
  auto same = [](lumarc::RoomSpec&) {};
  const Case cases[] = {
      {"instance count past the image", "the instance list of layer 1",
       [](lumarc::RoomSpec& r) { r.layers[1].instanceCount = 0x10000000; }, nothing},
      {"tilemap larger than its cells", "the 1000 x 1000 cells of tilemap layer 3",
       [](lumarc::RoomSpec& r) {
         r.layers[3].width = 1000;
         r.layers[3].height = 1000;
       },
       nothing},
      {"negative tilemap width", "the -1 x 2 cells of tilemap layer 3",
       [](lumarc::RoomSpec& r) { r.layers[3].width = -1; }, nothing},
      {"layer list outside the image", "its layer list",
       same, [](std::vector<uint8_t>& i, uint32_t e) { WriteWord(i, e + 88, static_cast<uint32_t>(i.size() + 8)); }},
      {"layer count past the image", "its layer list",
       same, [](std::vector<uint8_t>& i, uint32_t e) { WriteWord(i, ReadWord(i, e + 88), 0x7FFFFFFF); }},
      {"layer entry past the end", "layer 0 (offset",
       same,
       [](std::vector<uint8_t>& i, uint32_t e) {
         WriteWord(i, ReadWord(i, e + 88) + 4, static_cast<uint32_t>(i.size() - 20));
       }},
      {"layer name outside", "the name of layer 4",
       same,
       [](std::vector<uint8_t>& i, uint32_t e) {
         WriteWord(i, ReadWord(i, ReadWord(i, e + 88) + 4 + 16), 0xFFFFFFF0u);
       }},
      {"tile record outside", "tile record 1",
       same,
       [](std::vector<uint8_t>& i, uint32_t e) {
         const uint32_t props = ReadWord(i, ReadWord(i, e + 88) + 4 + 8);
         WriteWord(i, ReadWord(i, props + 36) + 8, static_cast<uint32_t>(i.size() - 40));
       }},
      {"sprite name outside", "the name of sprite record 0",
       same,
       [](std::vector<uint8_t>& i, uint32_t e) {
         const uint32_t props = ReadWord(i, ReadWord(i, e + 88) + 4 + 8);
         WriteWord(i, ReadWord(i, ReadWord(i, props + 40) + 4), static_cast<uint32_t>(i.size()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerGame game(true);
    archfix::LoaderScope scope;
    Subsystem_Load(kRoomSubsystem);
    lumarc::RoomSpec room = EveryKind();
    c.edit(room);
    lumarc::ArchiveWriter writer;
    writer.Header(archfix::Header(16));
    writer.Rooms({room});
    lumarc::BuiltArchive placed;
    std::vector<uint8_t> image = archfix::Build(writer, &placed);
    c.forge(image, ReadWord(image, placed.DataOffset("ROOM") + 4));
    EXPECT_FALSE(archfix::Load(image).loaded);
    EXPECT_EQ(archfix::Recorded().exits, std::vector<int>{1});
    const std::string text = Archive_DamageText();
    EXPECT_NE(text.find("(chunk ROOM): room 0: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(Room_Count(), 0);
  }
}

namespace {

// A room with a named layer holding one element of every saved kind plus an instance element, and
// a dynamic layer holding a tile.
void FillSavedRoom(Room* room) {
  RoomLayer* named = Layer_Create(room, 40, "Back");
  named->x = 1.5f;
  named->vspeed = 2;
  named->visible = false;
  named->beginScript = 4;
  named->shader = 6;
  LayerBackgroundElement* b = LayerElementPool_AllocBackground();
  b->data = new LayerBackground{};
  b->data->sprite = 12;
  b->data->vtiled = true;
  b->data->xscale = 2;
  b->data->blend = 0x00FF00;
  b->data->alpha = 0.25f;
  b->data->imageIndex = 3;
  b->data->speedType = 1;
  Layer_AddElement(room, named, b, false);
  LayerTilemapElement* map = LayerElementPool_AllocTilemap();
  map->tileset = 8;
  map->name = named->name;
  map->x = 16;
  map->width = 2;
  map->height = 2;
  map->animationFrame = 1;
  map->cells = static_cast<uint32_t*>(MEMORY_ALLOC(16, false));
  map->ownsCells = true;
  for (uint32_t k = 0; k < 4; ++k) map->cells[k] = 0x80000000u | (k + 1);
  map->mask = 0xFF;
  Layer_AddElement(room, named, map, false);
  LayerSpriteElement* s = LayerElementPool_AllocSprite();
  s->name = "lamp";
  s->sprite = 9;
  s->imageIndex = 3;
  s->imageSpeed = 0.25f;
  s->angle = 90;
  s->blend = 0x0000FF;
  s->alpha = 0.5f;
  s->y = -4;
  Layer_AddElement(room, named, s, false);
  LayerInstanceElement* i = LayerElementPool_AllocInstance();
  i->instanceId = 100009;
  Layer_AddElement(room, named, i, false);
  RoomLayer* dynamic = Layer_CreateDynamic(room, -3);
  LayerTileElement* t = LayerElementPool_AllocTile();
  t->visible = true;
  t->sprite = 5;
  t->x = 2;
  t->width = 8;
  t->height = 4;
  t->yscale = -1;
  t->reserved = 7;
  t->blend = 0xABCDEF;
  t->alpha = 0.75f;
  t->left = 3;
  t->top = 1;
  Layer_AddElement(room, dynamic, t, false);
}

std::vector<uint8_t> SavedBlock(const Room* room) {
  Buffer_Standard buffer(1, kBufferGrow, 1);
  Layer_SerialiseRoom(room, &buffer);
  return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

bool LoadBlock(Room* room, const std::vector<uint8_t>& bytes) {
  Buffer_Standard buffer(static_cast<int32_t>(bytes.size()), kBufferFixed, 1);
  buffer.WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()), 1);
  buffer.Seek(0, 0);
  return Layer_DeserialiseRoom(room, &buffer);
}

void PutWord(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

}  // namespace

TEST(layers_data, TheSavedLayerBlockReadsBackWhatItWrote) {
  LayerGame game(false);
  Room saved;
  FillSavedRoom(&saved);
  Room loaded;
  ASSERT_TRUE(LoadBlock(&loaded, SavedBlock(&saved)));
  ASSERT_EQ(loaded.m_layers.count, 2);

  RoomLayer* dynamic = loaded.m_layers.first;
  EXPECT_TRUE(dynamic->dynamic);
  EXPECT_EQ(dynamic->name, nullptr);
  EXPECT_EQ(dynamic->depth, -3);
  auto* t = First<LayerTileElement>(dynamic, kLayerElementTile);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->visible);
  EXPECT_EQ(t->sprite, 5);
  EXPECT_EQ(t->width, 8);
  EXPECT_EQ(t->yscale, -1.0f);
  EXPECT_EQ(t->reserved, 7.0f);
  EXPECT_EQ(t->blend, 0xABCDEF);
  EXPECT_EQ(t->alpha, 0.75f);
  EXPECT_EQ(t->left, 3);
  EXPECT_EQ(t->top, 1);

  RoomLayer* back = Room_FindLayerByName(&loaded, "Back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->id, Room_FindLayerByName(&saved, "Back")->id);
  EXPECT_TRUE(back->ownsName);
  EXPECT_EQ(back->x, 1.5f);
  EXPECT_EQ(back->vspeed, 2.0f);
  EXPECT_FALSE(back->visible);
  EXPECT_EQ(back->beginScript, 4);
  EXPECT_EQ(back->endScript, -1);
  EXPECT_EQ(back->shader, 6);
  // Instance elements are not saved; the others come back, unprepared outside the current room.
  EXPECT_EQ(back->elements.count, 3);
  auto* b = First<LayerBackgroundElement>(back, kLayerElementBackground);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->prepared);
  EXPECT_EQ(b->data->sprite, 12);
  EXPECT_TRUE(b->data->vtiled);
  EXPECT_EQ(b->data->xscale, 2.0f);
  EXPECT_EQ(b->data->blend, 0x00FF00);
  EXPECT_EQ(b->data->alpha, 0.25f);
  EXPECT_EQ(b->data->imageIndex, 3.0f);
  EXPECT_EQ(b->data->speedType, 1);
  auto* map = First<LayerTilemapElement>(back, kLayerElementTilemap);
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->name, "Back");  // tilemaps keep their names
  EXPECT_TRUE(map->ownsCells);
  EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 4),
            (std::vector<uint32_t>{0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u}));
  EXPECT_EQ(map->mask, 0xFFu);
  EXPECT_EQ(map->x, 16.0f);
  EXPECT_EQ(map->animationFrame, 1.0f);
  // Sprites come back at image index 0 and without a name.
  auto* s = First<LayerSpriteElement>(back, kLayerElementSprite);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->imageIndex, 0.0f);
  EXPECT_EQ(s->name, nullptr);
  EXPECT_EQ(s->sprite, 9);
  EXPECT_EQ(s->imageSpeed, 0.25f);
  EXPECT_EQ(s->angle, 90.0f);
  EXPECT_EQ(s->blend, 0x0000FF);
  EXPECT_EQ(s->y, -4.0f);
  // Loaded elements take new ids from the counter.
  for (const LayerElement* e = back->elements.first; e != nullptr; e = e->next) {
    EXPECT_GE(e->id, 5);
    EXPECT_EQ(Room_FindElement(&loaded, e->id, nullptr), e);
  }
}

TEST(layers_data, ADamagedSavedLayerBlockIsRefusedBeforeItAllocates) {
  LayerGame game(false);
  Room saved;
  FillSavedRoom(&saved);
  const std::vector<uint8_t> whole = SavedBlock(&saved);
  // Every cut short block is refused; what was read is freed with the room.
  for (size_t length = 0; length < whole.size(); ++length) {
    Room loaded;
    EXPECT_FALSE(LoadBlock(&loaded, std::vector<uint8_t>(whole.begin(), whole.begin() + length))) << length;
  }

  // Counts are checked against the bytes left, a tilemap's size against a cap and the bytes left.
  auto header = [] {
    std::vector<uint8_t> b;
    PutWord(b, 1);  // one layer
    PutWord(b, 1);  // id
    b.push_back(0);  // empty name
    for (int k = 0; k < 10; ++k) PutWord(b, 0);  // depth to shader
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b;
    PutWord(b, 0x7FFFFFFF);
    cases.push_back({"layer count", b});
  }
  {
    std::vector<uint8_t> b = header();
    PutWord(b, 0x10000000);
    cases.push_back({"background count", b});
  }
  for (uint32_t side : {0x10000u, 0x80000000u}) {
    std::vector<uint8_t> b = header();
    PutWord(b, 0);   // no backgrounds
    PutWord(b, 1);   // one tilemap
    PutWord(b, 0);   // tileset
    b.push_back(0);  // name
    PutWord(b, 0);   // x
    PutWord(b, 0);   // y
    PutWord(b, side);
    PutWord(b, side);
    PutWord(b, 0);  // frame
    for (int k = 0; k < 64; ++k) PutWord(b, 0);
    cases.push_back({side == 0x10000u ? "tilemap of 65536 x 65536" : "tilemap of negative size", b});
  }
  for (const Case& c : cases) {
    Room loaded;
    EXPECT_FALSE(LoadBlock(&loaded, c.block)) << c.what;
  }
}

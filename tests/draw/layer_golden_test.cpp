// A room drawn through its layers on the GL device: a colour fill, a tiled background, two tilemaps
// of one tile set (its batched quads and, trimmed on its page, its tile-by-tile draw) with
// mirrored, flipped and turned cells, sprite and tile elements and instances, where a deactivated
// instance ends its layer's walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/background.h"
#include "draw/draw_state.h"
#include "draw/layer_draw.h"
#include "draw/room_draw.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "room/layers.h"
#include "room/running_room.h"
#include "runtime/console.h"
#include "runtime/draw_interface.h"
#include "tools/archive_writer.h"
#include "world/instance.h"
#include "world/objects_fixture.h"

using namespace objfix;

namespace {

constexpr int32_t kW = 64, kH = 48;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

// An 8 x 8 square of one colour with a black mark in its top-left corner and a white one in its
// top-right: each of the eight turns and mirrors puts the two marks in different corners.
void PaintMarked(std::vector<uint32_t>* page, int32_t pageWidth, int32_t left, int32_t top, uint32_t colour) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      uint32_t c = colour;
      if (y < 3 && x < 3) c = 0xFF000000u;
      if (y < 2 && x >= 6) c = 0xFFFFFFFFu;
      (*page)[static_cast<size_t>((top + y) * pageWidth + left + x)] = c;
    }
  }
}

lumarc::TextureRegionSpec Region(uint16_t sx, uint16_t sy, uint16_t w, uint16_t h, int16_t page, uint16_t frameW,
                                 uint16_t frameH) {
  lumarc::TextureRegionSpec r;
  const uint16_t f[10] = {sx, sy, w, h, 0, 0, w, h, frameW, frameH};
  std::copy(f, f + 10, r.fields);
  r.page = page;
  return r;
}

bool ReadChunk(const lumarc::BuiltArchive& built, const char* tag,
               bool (*reader)(const uint8_t*, size_t, const uint8_t*, size_t)) {
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == tag) return reader(built.bytes.data() + c.dataOffset, c.size, built.bytes.data(), built.bytes.size());
  }
  return false;
}

template <class Element>
Element* Add(Room* room, RoomLayer* layer, Element* e) {
  Layer_AddElement(room, layer, e, true);
  return e;
}

LayerTilemapElement* Tilemap(Room* room, RoomLayer* layer, int32_t tileset, std::vector<uint32_t>* cells) {
  LayerTilemapElement* t = LayerElementPool_AllocTilemap();
  t->tileset = tileset;
  t->width = 6;
  t->height = 2;
  t->cells = cells->data();
  t->ownsCells = false;
  t->mask = 0x7FFFFFFF;
  t->animationFrame = 1.5f;  // frame 1
  return Add(room, layer, t);
}

TEST(layer_draw, layer_GoldenOfALayeredRoom) {
  ASSERT_TRUE(GLTest_Open(kW, kH));
  RoomDrawHooks_Reset();
  g_Draw.surfaceTargetsEmptied = &RoomDraw_SurfaceTargetsEmptied;
  g_RoomDraw = RoomDrawState{};
  g_ApplicationSurface = ApplicationSurfaceState{};
  g_ApplicationSurface.width = kW;
  g_ApplicationSurface.height = kH;
  g_DrawState = DrawState{};
  Frame_Begin();
  GoldenImage got;
  {
    GameScope game;
    ArchiveImage image;
    ASSERT_TRUE(LoadObjects(image, {Object("obj_plain")}));

    // The page: the two frames of spr_block, spr_sky, and the tile set's row of four 8 x 8 tiles
    // (the first empty).
    std::vector<uint32_t> pixels(64 * 32, 0);
    PaintMarked(&pixels, 64, 0, 0, 0xFFE02020u);
    PaintMarked(&pixels, 64, 8, 0, 0xFF20C020u);
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) pixels[static_cast<size_t>(y * 64 + 16 + x)] = x < 4 && y < 4 ? 0xFF80C0FFu : 0xFF102060u;
    }
    PaintMarked(&pixels, 64, 8, 16, 0xFFFF9020u);
    PaintMarked(&pixels, 64, 16, 16, 0xFF20E0E0u);
    PaintMarked(&pixels, 64, 24, 16, 0xFFE020E0u);
    const int32_t page = Texture_Create(64, 32, reinterpret_cast<uint8_t*>(pixels.data()), 64 * 32 * 4);
    ASSERT_GE(page, 0);

    lumarc::ArchiveWriter w;
    const auto p = static_cast<int16_t>(page);
    // The second tile-set region was trimmed of an empty column: its tiles are drawn one by one.
    w.TexturePages({Region(0, 0, 8, 8, p, 8, 8), Region(8, 0, 8, 8, p, 8, 8), Region(16, 0, 16, 16, p, 16, 16),
                    Region(0, 16, 32, 8, p, 32, 8), Region(0, 16, 32, 8, p, 33, 8)});
    lumarc::SpriteSpec block;
    block.name = "spr_block";
    block.width = block.height = 8;
    block.xOrigin = block.yOrigin = 4;
    block.frames = {0, 1};
    lumarc::SpriteSpec sky;
    sky.name = "spr_sky";
    sky.xOrigin = sky.yOrigin = 8;  // set aside by the background draw
    sky.frames = {2};
    w.Sprites({block, sky});
    // Two frames per tile: index 1 shows tile 2 at frame 1, index 2 nothing (entry 0), index 3 tile 3.
    std::vector<lumarc::BackgroundSpec> sets(2);
    for (int32_t k = 0; k < 2; ++k) {
      sets[k].name = k == 0 ? "ts_batched" : "ts_trimmed";
      sets[k].region = 3 + k;
      sets[k].tileSetVersion = 2;
      const int32_t words[7] = {8, 8, 0, 0, 4, 2, 4};
      std::copy(words, words + 7, sets[k].tileSet);
      sets[k].tileFrames = {0, 0, 1, 2, 2, 0, 1, 3};
    }
    w.Backgrounds(sets);
    lumarc::BuiltArchive built;
    std::string error;
    ASSERT_TRUE(w.Build(&built, &error)) << error;
    ASSERT_TRUE(ReadChunk(built, "SPRT", &Sprite_LoadChunk));
    // Tile sets are read in layer games only.
    const bool savedVersion2 = Version2Mode;
    Version2Mode = true;
    ASSERT_TRUE(ReadChunk(built, "BGND", &Background_LoadChunk));
    Version2Mode = savedVersion2;
    const InstanceHooks savedHooks = g_InstanceHooks;
    g_InstanceHooks.spriteExists = &Sprite_Exists;

    Room* room = game.StartRoom(kW, kH);
    // Filled over the whole target, then a strip of the sky repeated across at the layer's offset.
    RoomLayer* fill = Layer_Create(room, 400, "Fill");
    LayerBackgroundElement* colour = LayerElementPool_AllocBackground();
    colour->data = new LayerBackground{};
    colour->data->blend = 0x303030;
    Add(room, fill, colour);
    RoomLayer* skyLayer = Layer_Create(room, 300, "Sky");
    skyLayer->x = 2;
    skyLayer->y = 40;
    LayerBackgroundElement* strip = LayerElementPool_AllocBackground();
    strip->data = new LayerBackground{};
    strip->data->sprite = 1;
    strip->data->htiled = true;
    strip->data->blend = -1;
    Add(room, skyLayer, strip);

    // The same words in both tilemaps; 9 lies beyond the tile set and bit 19 is no part of the index.
    std::vector<uint32_t> cells = {1,          1 | kMirror, 1 | kFlip, 1 | kRotate, 1 | kMirror | kFlip | kRotate, 3,
                                   3 | kRotate | kMirror, 9, 0x80000 | 3, 3 | kFlip, 2, 3 | kFlip | kRotate};
    RoomLayer* batched = Layer_Create(room, 200, "Batched");
    batched->x = 4;
    batched->y = 4;
    Tilemap(room, batched, 0, &cells);
    RoomLayer* trimmed = Layer_Create(room, 150, "Trimmed");
    trimmed->x = 4;
    trimmed->y = 22;
    Tilemap(room, trimmed, 1, &cells);

    // In list order: a tile, a sprite, an instance, a deactivated instance and, after it, a sprite
    // that is never reached.
    RoomLayer* things = Layer_Create(room, 100, "Things");
    things->x = 2;
    CInstance* awake = room->AddInstance(56, 30, 0);
    awake->m_spriteIndex = 0;
    awake->m_imageIndex = 1.7f;  // frame 1
    Layer_AddInstanceToLayer(room, things, awake);
    LayerSpriteElement* sprite = LayerElementPool_AllocSprite();
    sprite->sprite = 0;
    sprite->x = 56;
    sprite->y = 8;
    sprite->angle = 90;
    sprite->blend = 0xFFFF00;
    Add(room, things, sprite);
    LayerTileElement* tile = LayerElementPool_AllocTile();
    tile->visible = true;
    tile->sprite = 0;
    tile->left = 0;
    tile->top = 0;
    tile->width = 6;
    tile->height = 4;
    tile->x = 50;
    tile->y = 16;
    tile->xscale = 2;
    tile->yscale = 1;
    Add(room, things, tile);
    CInstance* asleep = room->AddInstance(56, 42, 0);
    asleep->m_spriteIndex = 0;
    Layer_AddInstanceToLayer(room, things, asleep);
    SetActive(asleep, false);
    Layer_UpdateInstanceActivation(room, asleep);  // to the end of its layer
    LayerSpriteElement* unreached = LayerElementPool_AllocSprite();
    unreached->id = Layer_NextElementId();
    unreached->sprite = 0;
    unreached->x = 56;
    unreached->y = 42;
    Layer_LinkElement(room, things, unreached, true);
    ASSERT_EQ(things->elements.last, unreached);
    ASSERT_EQ(static_cast<LayerInstanceElement*>(unreached->previous)->instance, asleep);

    DrawRoom();
    GraphicsFlush();
    ASSERT_TRUE(GLTest_ReadBack(kW, kH, &got));
    Frame_End(true);
    Frame_Begin();

    // Both tile-set paths draw the same picture.
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 4; x < 52; ++x) {
        ASSERT_EQ(got.pixels[static_cast<size_t>((4 + y) * kW + x)], got.pixels[static_cast<size_t>((22 + y) * kW + x)])
            << "cell pixel " << x - 4 << ", " << y;
      }
    }
    SetActive(asleep, true);
    room->DeleteActiveInstances();
    Layer_FreeRoomLayers(room);
    g_InstanceHooks = savedHooks;
    Sprite_ClearAll();
    Background_FreeAll();
  }
  Frame_End(false);
  FreeAllSurfaces();
  RoomDrawHooks_Reset();
  DrawInterface_Reset();
  GLTest_Close();
  Layer_FreePools();
  EXPECT_EQ(Golden_Compare("layer_room", got), "");
}

}  // namespace

// Tilemap cells and single tiles as they reach the device: only the cells in view, every filled
// cell once whatever the batched runs leave unused, and nothing for a cell whose index or
// frame falls outside the tile set's frame table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "draw/background.h"
#include "draw/layer_draw.h"
#include "draw/room_draw.h"
#include "room/layers.h"
#include "room/running_room.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "sprite_support.h"
#include "world/objects_fixture.h"

using spritetest::SpriteTest;

namespace {

constexpr uint32_t kMirror = 0x10000000;

// Tile set 0: four 8 x 8 tiles in a row of the white page, two frames per tile. Index 1 shows tile
// 1 then tile 2, index 2 tile 0 (nothing) then tile 3, index 3 tile 3 then tile 1.
class LayerTilemap : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Background_ResetTable();
    lumarc::ArchiveWriter w;
    w.SetFormat(16, 2);
    w.TexturePages({spritetest::Region(0, 8, 32, 8, static_cast<int16_t>(page_))});
    lumarc::BackgroundSpec set;
    set.name = "ts";
    set.region = 0;
    set.tileSetVersion = 2;
    const int32_t words[7] = {8, 8, 0, 0, 4, 2, 4};
    std::copy(words, words + 7, set.tileSet);
    set.tileFrames = {0, 0, 1, 2, 0, 3, 3, 1};
    w.Backgrounds({set});
    std::string error;
    ASSERT_TRUE(w.Build(&built_, &error)) << error;
    const bool saved = Version2Mode;
    Version2Mode = true;  // tile sets are read in layer games
    bool read = false;
    for (const lumarc::ChunkPlacement& c : built_.chunks) {
      if (c.tag == "BGND") {
        read = Background_LoadChunk(built_.bytes.data() + c.dataOffset, c.size, built_.bytes.data(),
                                    built_.bytes.size());
      }
    }
    Version2Mode = saved;
    ASSERT_TRUE(read);
    g_LayerState.tileMask = 0x7FFFFFFF;
    View(-100000, -100000, 100000, 100000);
  }
  void TearDown() override {
    Background_FreeAll();
    g_LayerState.tileMask = 0x7FFFFFFF;
    SpriteTest::TearDown();
  }
  static void View(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    g_Transform.visibleLeft = left;
    g_Transform.visibleTop = top;
    g_Transform.visibleRight = right;
    g_Transform.visibleBottom = bottom;
  }
  // The triangles of every draw call that reached the device.
  std::vector<int32_t> Triangles() {
    std::vector<int32_t> out;
    for (const std::string& d : Draws()) {
      int32_t kind = 0, count = 0;
      if (std::sscanf(d.c_str(), "DrawPrimitiveUP %d %d", &kind, &count) == 2) out.push_back(count);
    }
    return out;
  }
  int32_t DrawnQuads(const std::vector<uint32_t>& cells, int32_t width, float frame, uint32_t mask = 0x7FFFFFFF) {
    LayerDraw_Tilemap(nullptr, 0, cells.data(), width, static_cast<int32_t>(cells.size()) / width, mask, frame, 0, 0);
    int32_t triangles = 0;
    for (int32_t t : Triangles()) triangles += t;
    return triangles / 2;
  }
};

TEST_F(LayerTilemap, layer_BigMapsDrawEveryFilledCellOnceWhateverTheRunsLeaveUnused) {
  // 200 x 100 cells, every third one empty: runs are asked for by the cells left to visit, so part
  // of each run's room is given back, and nothing of it may reach the device.
  constexpr int32_t kWidth = 200, kHeight = 100;
  std::vector<uint32_t> cells(kWidth * kHeight);
  int32_t filled = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i] = i % 3 == 0 ? 0 : 1;
    filled += cells[i] != 0 ? 1 : 0;
  }
  EXPECT_EQ(DrawnQuads(cells, kWidth, 0), filled);
}

TEST_F(LayerTilemap, layer_OnlyCellsThatMeetTheViewAreVisited) {
  const std::vector<uint32_t> cells(10 * 10, 1);
  struct Case {
    int32_t left, top, right, bottom;
    int32_t quads;
  };
  const Case cases[] = {
      {0, 0, 15, 7, 2 * 1},        // columns up to (15 + 8) / 8, rows up to (7 + 8) / 8
      {16, 16, 31, 31, 2 * 2},
      {-50, -50, -1, -1, 0},       // before the map
      {79, 79, 200, 200, 1 * 1},   // the last cell only
      {-100, 0, 1000, 7, 10 * 1},
  };
  for (const Case& c : cases) {
    View(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(DrawnQuads(cells, 10, 0), c.quads) << c.left << "," << c.top << " - " << c.right << "," << c.bottom;
  }
}

TEST_F(LayerTilemap, layer_WordsOrFramesOutsideTheFrameTableDrawNothing) {
  struct Case {
    uint32_t word;
    float frame;
    uint32_t mask;
    int32_t quads;
  };
  const Case cases[] = {
      {1, 0, 0x7FFFFFFF, 1},
      {1 | kMirror | 0x80000, 1.9f, 0x7FFFFFFF, 1},  // bits 19-27 are no part of the index
      {2, 0, 0x7FFFFFFF, 0},                         // a table entry of 0
      {2, 1, 0x7FFFFFFF, 1},
      {0, 0, 0x7FFFFFFF, 0},
      {4, 0, 0x7FFFFFFF, 0},        // the tile count
      {0x7FFFF, 1, 0x7FFFFFFF, 0},  // far beyond it
      {0x7FFFF, 1, 0x3, 1},         // masked down to 3 by the element's mask
      {1, 2, 0x7FFFFFFF, 0},        // a frame the table has not
      {1, -1, 0x7FFFFFFF, 0},
      {1, NAN, 0x7FFFFFFF, 0},
      {1, 3e9f, 0x7FFFFFFF, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawnQuads({c.word}, 1, c.frame, c.mask), c.quads) << std::hex << c.word << " " << c.frame;
  }
  // The global mask too.
  g_LayerState.tileMask = 0x7FFFFFFC;
  EXPECT_EQ(DrawnQuads({3}, 1, 0), 0);
}

TEST_F(LayerTilemap, layer_DrawTileTakesItsFrameModuloTheFramesPerTile) {
  // Tile n starts at u = n x 8 / 64 on the page; mirrored, the top-left corner takes the right edge.
  struct Case {
    uint32_t word;
    int32_t frame;
    float u;
  };
  const Case cases[] = {
      {1, 0, 8 / 64.0f}, {1, 3, 16 / 64.0f}, {1, -1, 16 / 64.0f}, {3, 4, 24 / 64.0f}, {3 | kMirror, 1, 16 / 64.0f},
  };
  for (const Case& c : cases) {
    LayerDraw_Tile(nullptr, 0, c.word, c.frame, 10, 20);
    ASSERT_EQ(Triangles(), std::vector<int32_t>{2}) << c.word << " " << c.frame;
    const std::vector<spritetest::TV> v = Last();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].u, c.u) << c.word << " " << c.frame;
    EXPECT_EQ(v[0].x, 10);
    EXPECT_EQ(v[5].y, 28);
  }
  LayerDraw_Tile(nullptr, 0, 2, 0, 0, 0);  // entry 0
  LayerDraw_Tile(nullptr, 7, 1, 0, 0, 0);  // no tile set
  EXPECT_EQ(Triangles(), std::vector<int32_t>{});
}

// What the layer scripts saw: the script, self, the event context and the drawing depth.
struct Seen {
  int32_t script;
  CInstance* self;
  int32_t layer, type, number;
  float depth;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
int32_t g_doomedElement = -1;
int32_t g_doomedLayer = -1;

template <int32_t kScript>
void RecordingScript(CInstance* self, CInstance*, RValue*, int32_t, RValue**) {
  g_seen.push_back({kScript, self, g_EventContext.objectIndex, g_EventContext.eventType, g_EventContext.eventNumber,
                    g_TextureDrawState.depth});
  // Script 1 frees an element of the layer being drawn, script 2 the next layer.
  if (kScript == 1) Layer_DestroyElement(g_RunRoom, g_doomedElement, false, false);
  if (kScript == 2) Layer_Destroy(g_RunRoom, g_doomedLayer);
}

TEST_F(SpriteTest, layer_ScriptsRunAroundTheirLayersElementsAndMayFreeWhatComesNext) {
  ASSERT_TRUE(Load({[] {
                     lumarc::SpriteSpec s;
                     s.width = s.height = 8;
                     s.frames = {0};
                     return s;
                   }()},
                   {spritetest::Region(0, 0, 8, 8, static_cast<int16_t>(page_))}));
  static const CompiledFunction kScripts[3] = {{"rzl_Script_a", &RecordingScript<0>},
                                               {"rzl_Script_b", &RecordingScript<1>},
                                               {"rzl_Script_c", &RecordingScript<2>}};
  CScript scripts[3];
  CScript* table[3];
  for (int32_t k = 0; k < 3; ++k) {
    scripts[k].m_compiled = &kScripts[k];
    table[k] = &scripts[k];
  }
  const ScriptTableRecord savedTable = ScriptTable;
  ScriptTable.scripts = table;
  ScriptTable.count = 3;
  const bool savedVersion2 = Version2Mode;
  Version2Mode = true;  // drawing depths follow the layers
  {
    objfix::GameScope game;
    Room* room = game.StartRoom(64, 48);
    Layer_InitRoomElements(room);
    auto layerWithSprite = [room](int32_t depth) {
      RoomLayer* l = Layer_Create(room, depth, nullptr);
      LayerSpriteElement* s = LayerElementPool_AllocSprite();
      s->sprite = 0;
      s->x = 8;
      s->y = 8;
      Layer_AddElement(room, l, s, true);
      return std::make_pair(l->id, s->id);
    };
    const auto [a, aSprite] = layerWithSprite(10);
    const auto [b, bSprite] = layerWithSprite(5);
    const auto [c, cSprite] = layerWithSprite(0);
    (void)bSprite;
    (void)cSprite;
    Room_FindLayerById(room, a)->beginScript = 1;
    Room_FindLayerById(room, a)->endScript = 2;
    Room_FindLayerById(room, c)->beginScript = 0;
    Room_FindLayerById(room, c)->endScript = 0;
    g_doomedElement = aSprite;
    g_doomedLayer = b;
    g_seen.clear();
    const EventContext before{7, 3, 2};
    g_EventContext = before;
    CInstance* self = g_LayerState.scriptInstance;
    ASSERT_NE(self, nullptr);

    LayerDraw_DrawLayers(RoomDrawRect{0, 0, 64, 48});
    const std::vector<Seen> expected = {{1, self, a, 8, 0, 10}, {2, self, a, 8, 0, 10}, {0, self, c, 8, 0, 0},
                                        {0, self, c, 8, 0, 0}};
    EXPECT_EQ(g_seen, expected);
    EXPECT_EQ(g_EventContext.objectIndex, 7);
    EXPECT_EQ(g_EventContext.eventType, 3);
    // Only the last layer's sprite is left to draw.
    EXPECT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Room_FindLayerById(room, b), nullptr);

    // A forced depth holds for every layer.
    g_LayerState.forceDrawDepth = true;
    g_LayerState.forcedDrawDepth = 33;
    g_seen.clear();
    LayerDraw_DrawLayers(RoomDrawRect{0, 0, 64, 48});
    ASSERT_EQ(g_seen.size(), 4u);
    for (const Seen& s : g_seen) EXPECT_EQ(s.depth, 33.0f);
    g_LayerState.forceDrawDepth = false;
    g_LayerState.forcedDrawDepth = 0;
    Layer_ResetRoomElements(room);
    Layer_FreeRoomLayers(room);
  }
  Version2Mode = savedVersion2;
  ScriptTable = savedTable;
  for (CScript& s : scripts) s.m_compiled = nullptr;
  Layer_FreePools();
}

}  // namespace

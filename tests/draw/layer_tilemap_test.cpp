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
#include "room/layers.h"
#include "runtime/console.h"
#include "sprite_support.h"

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

}  // namespace

// The world map's cursor over the map: a golden with its corners over white, blue and black rooms,
// and every corner of every animation frame standing out over each kind of map in palettes the
// palette editor can make, down to ones where two of the four colours are the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/explore_scene_support.h"

namespace {

using exploretest::ExploreTest;
using exploretest::Rgb;

constexpr int32_t kCursorX = 9, kCursorY = 8;

// The map codes of the nine rooms around and under the cursor, rows top to bottom; "" unvisited.
struct Layout {
  const char* codes[3][3];
};

class map_cursor_Draw : public ExploreTest {
 protected:
  // The map screen drawn with the cursor on (x, y), without a step.
  std::vector<uint32_t> MapWithCursorAt(int32_t x, int32_t y) {
    g.state = "worldmap";
    g.phase = 0;
    g.cursor_x = x;
    g.cursor_y = y;
    g.transition = 0;
    g.transbloom = 0;
    h_.Call(script::scr_scene_explore, {"draw"});
    return h_.SurfacePixels();
  }
  // Steps the game clock on to the cursor's animation frame `f` (one every 10 frames of 3).
  void OnFrame(int32_t f) {
    for (int32_t i = 0; i < 40; ++i) {
      const int64_t t = static_cast<int64_t>(h_.Call(script::get_game_time).Real());
      if ((t / 10) % 3 == f) return;
      h_.Step();
    }
    FAIL() << "the clock never reached frame " << f;
  }
  // Every room unvisited but the nine of the layout; the cursor's room is the current one.
  void Around(const Layout& layout) {
    ClearMap("000000");
    for (int32_t j = 0; j < 3; ++j) {
      for (int32_t i = 0; i < 3; ++i) {
        const char* code = layout.codes[j][i];
        if (code[0] != '\0') SetMapCode(kCursorX - 1 + i, kCursorY - 1 + j, code);
      }
    }
    g.exp_x = kCursorX;
    g.exp_y = kCursorY;
  }
};

// The cursor's room is the current one (red); above it a room closed at the bottom, right of it one
// closed at the left, below it one closed at the top (blue lines); open rooms (black) and unvisited
// ones (white) at the other corners.
const Layout kMixed = {{{"", "110110", "111110"}, {"111110", "111110", "111010"}, {"", "101110", ""}}};

TEST_F(map_cursor_Draw, CornersOverWhiteBlueAndBlackRooms) {
  Around(kMixed);
  OnFrame(0);
  MapWithCursorAt(kCursorX, kCursorY);
  EXPECT_EQ(h_.SurfaceMatchesGolden("map_cursor_rooms"), "");
}

TEST_F(map_cursor_Draw, EveryCornerStandsOutOverEveryKindOfMapInEveryPalette) {
  struct Palette {
    const char* what;
    int32_t pal[4];
    int32_t least;  // pixels a corner must change
  };
  const Palette palettes[] = {
      {"default", {Rgb(0, 0, 0), Rgb(120, 190, 255), Rgb(255, 160, 220), Rgb(255, 255, 255)}, 8},
      {"the random draw's greys", {Rgb(10, 10, 10), Rgb(100, 100, 100), Rgb(170, 170, 170), Rgb(250, 250, 250)}, 8},
      {"black as white", {Rgb(255, 255, 255), Rgb(120, 190, 255), Rgb(255, 160, 220), Rgb(255, 255, 255)}, 3},
      {"blue as white", {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 160, 220), Rgb(255, 255, 255)}, 3},
      {"blue as black", {Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(255, 160, 220), Rgb(255, 255, 255)}, 3},
      {"red as white", {Rgb(0, 0, 0), Rgb(120, 190, 255), Rgb(255, 255, 255), Rgb(255, 255, 255)}, 3},
  };
  const Layout unvisited = {{{"", "", ""}, {"", "", ""}, {"", "", ""}}};
  const Layout open = {
      {{"111110", "111110", "111110"}, {"111110", "111110", "111110"}, {"111110", "111110", "111110"}}};
  const Layout closed = {
      {{"100000", "100000", "100000"}, {"100000", "100000", "100000"}, {"100000", "100000", "100000"}}};
  const struct {
    const char* what;
    const Layout& layout;
  } maps[] = {{"white", unvisited}, {"black floors", open}, {"blue walls", closed}, {"mixed", kMixed}};

  for (int32_t f = 0; f < 3; ++f) {
    OnFrame(f);
    for (const Palette& p : palettes) {
      for (int32_t k = 0; k < 4; ++k) g.pal[k] = p.pal[k];
      for (const auto& m : maps) {
        Around(m.layout);
        const std::vector<uint32_t> with = MapWithCursorAt(kCursorX, kCursorY);
        const std::vector<uint32_t> without = MapWithCursorAt(2, 2);
        // The cursor's 16 x 16 picture has its origin at (4, 4): one corner in each 8 x 8 quarter.
        const int32_t left = kCursorX * 8 - 4, top = kCursorY * 8 - 4;
        for (int32_t q = 0; q < 4; ++q) {
          int32_t changed = 0;
          for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
              const size_t at = static_cast<size_t>((top + (q / 2) * 8 + y) * 128 + left + (q % 2) * 8 + x);
              changed += with[at] != without[at] ? 1 : 0;
            }
          }
          EXPECT_GE(changed, p.least) << "frame " << f << ", corner " << q << ", " << m.what << " map, " << p.what;
        }
      }
    }
  }
}

// The cursor of an edge room is drawn half off the map: the part of each corner on the map must
// still show, in every frame, over white (unvisited) and black (open) rooms alike.
TEST_F(map_cursor_Draw, EveryCornerShowsOnTheMapsEdges) {
  const struct {
    int32_t x, y;
  } edges[] = {{0, 8}, {15, 8}, {8, 0}, {8, 15}, {0, 0}, {15, 15}};
  for (const char* code : {"000000", "111110"}) {
    for (int32_t f = 0; f < 3; ++f) {
      OnFrame(f);
      for (const auto& e : edges) {
        ClearMap(code);
        g.exp_x = 4;
        g.exp_y = 4;
        const std::vector<uint32_t> with = MapWithCursorAt(e.x, e.y);
        const std::vector<uint32_t> without = MapWithCursorAt(4, 4);
        for (int32_t q = 0; q < 4; ++q) {
          int32_t changed = 0;
          for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
              const int32_t sx = e.x * 8 - 4 + (q % 2) * 8 + x, sy = e.y * 8 - 4 + (q / 2) * 8 + y;
              if (sx < 0 || sy < 0 || sx >= 128 || sy >= 128) continue;
              const size_t at = static_cast<size_t>(sy * 128 + sx);
              changed += with[at] != without[at] ? 1 : 0;
            }
          }
          EXPECT_GE(changed, 5) << "frame " << f << ", cursor on " << e.x << " " << e.y << ", corner " << q
                                << ", rooms " << code;
        }
      }
    }
  }
}

}  // namespace

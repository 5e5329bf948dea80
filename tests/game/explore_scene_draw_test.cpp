// What the exploration scene draws: the set-up's black frame, the treasure list with found and
// unfound treasures, the pause window with its menu and map over the room, the treasure screen and
// the world map, against exact goldens of the render surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/explore_scene_support.h"

namespace {

using exploretest::ExploreTest;
using gapi::Value;

constexpr uint32_t kPal0 = 0xFF181428, kPal3 = 0xFFFAF6E4;

class explore_scene_Draw : public ExploreTest {
 protected:
  // One frame of the scene's drawing, without a step.
  std::vector<uint32_t> Draw() {
    h_.Call(script::scr_scene_explore, {"draw"});
    return h_.SurfacePixels();
  }
  void Collected(std::initializer_list<int32_t> items) {
    for (int32_t i = 0; i < 12; ++i) g.pdata_item[i] = 0;
    for (const int32_t i : items) g.pdata_item[i] = 1;
  }
  // The 32 x 32 slot of treasure i in the list.
  static std::vector<uint32_t> Slot(const std::vector<uint32_t>& px, int32_t i) {
    std::vector<uint32_t> out;
    const int32_t x0 = (i % 4) * 32, y0 = 16 + (i / 4) * 32;
    for (int32_t y = y0; y < y0 + 32; ++y) {
      for (int32_t x = x0; x < x0 + 32; ++x) out.push_back(px[y * 128 + x]);
    }
    return out;
  }
};

TEST_F(explore_scene_Draw, TheRoomSetUpIsOneBlackFrame) {
  RoomFile({{8, 8, exploretest::Walled(), 0}});
  Enter("explore", 0);
  g.transition = 0;
  g.transbloom = 0;
  std::vector<uint32_t> px = Draw();
  ASSERT_EQ(px.size(), 128u * 128u);
  for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], kPal0) << i;
  // The next step builds the room and the frame shows it, under the full bloom.
  h_.Step();
  EXPECT_EQ(Phase(), "explore 1");
  g.transition = 0;
  g.transbloom = 0;
  px = Draw();
  EXPECT_EQ(px[64 * 128 + 2], kPal3);  // the white around the room
}

TEST_F(explore_scene_Draw, TheTreasureListShowsTheUnfoundPictureForEveryTreasureNotCollected) {
  Playing();
  g.phase = 4;
  Collected({});
  std::vector<uint32_t> px = Draw();
  for (int32_t i = 1; i < 12; ++i) EXPECT_EQ(Slot(px, i), Slot(px, 0)) << i;
  // The black bands over the top and bottom (corners inclusive).
  for (const int32_t y : {0, 8, 120, 127}) EXPECT_EQ(px[y * 128 + 64], kPal0) << y;
  for (const int32_t y : {9, 119}) EXPECT_EQ(px[y * 128 + 64], kPal3) << y;

  Collected({0, 5, 11});
  px = Draw();
  for (int32_t i = 0; i < 12; ++i) {
    const bool found = i == 0 || i == 5 || i == 11;
    EXPECT_EQ(Slot(px, i) == Slot(px, 1), !found) << i;
  }
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_treasure_list"), "");
}

// A room of every kind of cell, played until its fade and bloom are gone, then paused.
TEST_F(explore_scene_Draw, ARoomAndThePauseWindowFramedUnderTheMap) {
  exploretest::Cells cells = exploretest::Walled({{4, 1, 4}, {2, 2, 3}, {4, 4, 3}, {5, 2, 5}});
  for (int32_t x = 1; x <= 5; ++x) {
    for (int32_t y = 3; y <= 5; ++y) cells.push_back({x, y, 1});
  }
  RoomFile({{8, 8, cells, 6, 2}});
  g.exp_px = 2;
  g.exp_py = 4;
  ClearMap("100000");
  Enter("explore", 0);
  h_.Step(41);
  ASSERT_EQ(Phase(), "explore 1");
  ASSERT_EQ(g.transition.real(), 0);
  ASSERT_EQ(g.transbloom.real(), 0);
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_room"), "");

  h_.Press(exploretest::kStart);
  h_.Step(2);
  ASSERT_EQ(g.phase.real(), 5);
  const std::vector<uint32_t> px = h_.SurfacePixels();
  auto at = [&](int32_t x, int32_t y) { return px[y * 128 + x]; };
  for (const auto& [x, y] : {std::pair{2, 74}, {125, 74}, {2, 125}, {125, 125}, {64, 74}, {2, 100}}) {
    EXPECT_EQ(at(x, y), kPal0) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{3, 75}, {124, 75}, {3, 124}, {124, 124}}) {
    EXPECT_EQ(at(x, y), kPal3) << x << "," << y;
  }
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_pause"), "");
}

TEST_F(explore_scene_Draw, TheTreasureScreenAndTheWorldMapMatchTheirGoldens) {
  Enter("treasure", 3, 0.5);
  g.transition = 0;
  g.exp_treasure = 3;
  Draw();
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_treasure_rising"), "");

  ClearMap("000000");
  for (int32_t x = 6; x <= 9; ++x) SetMapCode(x, 8, "111111");
  SetMapCode(9, 8, "111112");
  g.state = "worldmap";
  g.phase = 0;
  g.cursor_x = 9;
  g.cursor_y = 8;
  Draw();
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_worldmap"), "");
}

}  // namespace

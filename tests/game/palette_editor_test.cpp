// The palette editor: opening and closing, rows and channels that wrap, holding a change button,
// the random spread and the default palette, the wait for the change buttons after opening, and the
// overlay over a scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kKeyA = 90, kKeyB = 88, kStart = 13, kTwo = 50;

int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r | g << 8 | b << 16; }
std::vector<int32_t> Channels(const Value& colour) {
  const int32_t c = colour.Int();
  return {c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF};
}

class palette_Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    h_.Step();
    h_.Press(kTwo);
    h_.Step();
    ASSERT_TRUE(g.palediting.truth());
    h_.Step();  // no change button down: ready
    ASSERT_TRUE(g.paledit_ready.truth());
  }
  // One step with a key pressed in it (down for that step only).
  void Tap(int32_t key) {
    h_.Press(key);
    h_.Step();
  }
  GameHarness h_;
};

TEST_F(palette_Editor, RowsAndChannelsWrap) {
  const struct {
    double row, channel;
    int32_t key;
    double wantRow, wantChannel;
  } cases[] = {
      {0, 0, kUp, 5, 0},    {5, 0, kDown, 0, 0},   {2, 1, kDown, 3, 1},  {0, 3, kRight, 0, 0},
      {0, 0, kLeft, 0, 3},  {3, 1, kRight, 3, 2},  {4, 2, kRight, 4, 2}, {5, 2, kLeft, 5, 2},
  };
  for (const auto& c : cases) {
    g.paledit_i = c.row;
    g.paledit_v = c.channel;
    Tap(c.key);
    EXPECT_EQ(g.paledit_i.real(), c.wantRow) << "from row " << c.row << " key " << c.key;
    EXPECT_EQ(g.paledit_v.real(), c.wantChannel) << "from row " << c.row << " key " << c.key;
  }
  // A row change and a channel change in one step: the channel moves on the new row.
  g.paledit_i = 4;
  g.paledit_v = 1;
  h_.KeyDown(kDown);
  h_.KeyDown(kRight);
  h_.Step();
  h_.KeyUp(kDown);
  h_.KeyUp(kRight);
  EXPECT_EQ(g.paledit_i.real(), 5);
  EXPECT_EQ(g.paledit_v.real(), 1);
}

TEST_F(palette_Editor, TheSpreadMovesByFiveWithinItsRange) {
  g.paledit_i = 4;
  const struct {
    double from;
    int32_t key;
    double want;
  } cases[] = {{30, kRight, 35}, {30, kLeft, 25}, {253, kRight, 255}, {255, kRight, 255}, {3, kLeft, 0}, {0, kLeft, 0}};
  for (const auto& c : cases) {
    g.paledit_r = c.from;
    Tap(c.key);
    EXPECT_EQ(g.paledit_r.real(), c.want) << c.from;
  }
}

TEST_F(palette_Editor, HoldingAOneSecondOnAllChannelsRaisesEachBySixty) {
  g.pal[1] = Rgb(250, 100, 0);
  g.paledit_i = 1;
  g.paledit_v = 3;
  h_.KeyDown(kKeyA);
  h_.Step(60);
  h_.KeyUp(kKeyA);
  h_.Step();
  EXPECT_EQ(Channels(g.pal[1]), (std::vector<int32_t>{255, 160, 60}));

  // B lowers one channel, and wins when both are held.
  g.paledit_v = 1;
  h_.KeyDown(kKeyA);
  h_.KeyDown(kKeyB);
  h_.Step(10);
  h_.KeyUp(kKeyA);
  h_.KeyUp(kKeyB);
  h_.Step();
  EXPECT_EQ(Channels(g.pal[1]), (std::vector<int32_t>{255, 150, 60}));

  // The scene behind follows at once: the step that changes pal[0] draws the new colour.
  g.pal[0] = Rgb(40, 50, 60);
  g.paledit_i = 0;
  g.paledit_v = 0;
  h_.KeyDown(kKeyA);
  h_.Step();
  h_.KeyUp(kKeyA);
  const std::vector<uint32_t> surface = h_.SurfacePixels();
  ASSERT_FALSE(surface.empty());
  EXPECT_EQ(surface[64 * 128 + 64], 0xFF29323Cu);
}

TEST_F(palette_Editor, TheRandomRowAtSpreadZeroGivesTheFourGreysAndDefaultGivesThePalette) {
  g.paledit_i = 4;
  g.paledit_r = 0;
  Tap(kKeyA);
  const int32_t greys[4] = {10, 100, 170, 250};
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(g.pal[k].get().Int(), Rgb(greys[k], greys[k], greys[k])) << k;

  g.paledit_i = 5;
  Tap(kKeyA);
  const int32_t want[4] = {Rgb(0, 0, 0), Rgb(120, 190, 255), Rgb(255, 160, 220), Rgb(255, 255, 255)};
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(g.pal[k].get().Int(), want[k]) << k;
}

TEST_F(palette_Editor, OpenedFromAMenuWithAStillHeldItWaitsForTheRelease) {
  Tap(kTwo);  // closed again
  ASSERT_FALSE(g.palediting.truth());
  g.pal[0] = Rgb(10, 10, 10);
  g.paledit_i = 0;
  g.paledit_v = 0;
  h_.KeyDown(kKeyA);
  h_.Step();
  // The options entry opens it as the key does, with A down.
  g.paledit_ready = false;
  g.palediting = true;
  h_.Step(5);
  EXPECT_EQ(Channels(g.pal[0]), (std::vector<int32_t>{10, 10, 10}));
  EXPECT_FALSE(g.paledit_ready.truth());
  // Rows still move at once.
  Tap(kDown);
  EXPECT_EQ(g.paledit_i.real(), 1);
  h_.KeyUp(kKeyA);
  h_.Step();
  EXPECT_TRUE(g.paledit_ready.truth());
  g.paledit_i = 0;
  h_.KeyDown(kKeyA);
  h_.Step(3);
  h_.KeyUp(kKeyA);
  EXPECT_EQ(Channels(g.pal[0]), (std::vector<int32_t>{13, 10, 10}));
}

TEST_F(palette_Editor, TwoOrStartClosesItSavesAndTheSceneStepsAgain) {
  for (int32_t key : {kTwo, kStart}) {
    if (!g.palediting.truth()) Tap(kTwo);
    ASSERT_TRUE(g.palediting.truth());
    h_.RecordCalls();
    Tap(key);
    std::vector<game::CallRecord> calls = h_.TakeCalls();
    EXPECT_FALSE(g.palediting.truth()) << key;
    bool saved = false, sceneStepped = false;
    for (const game::CallRecord& c : calls) {
      saved = saved || c.call == "scr_pdata_save()";
      sceneStepped = sceneStepped || c.call == "scr_scene_splash(\"step\")";
    }
    EXPECT_TRUE(saved) << key;
    EXPECT_FALSE(sceneStepped) << "the closing step still belongs to the editor";
    // Not opened again by the same press, and the scene has its step back.
    h_.RecordCalls();
    h_.Step();
    calls = h_.TakeCalls();
    EXPECT_FALSE(g.palediting.truth()) << key;
    sceneStepped = false;
    for (const game::CallRecord& c : calls) sceneStepped = sceneStepped || c.call == "scr_scene_splash(\"step\")";
    EXPECT_TRUE(sceneStepped) << key;
  }
}

TEST_F(palette_Editor, TheOverlayOverAScene) {
  const int32_t pal[4] = {Rgb(24, 20, 40), Rgb(120, 190, 255), Rgb(255, 160, 220), Rgb(250, 250, 230)};
  for (int32_t k = 0; k < 4; ++k) g.pal[k] = pal[k];
  g.paledit_i = 1;
  g.paledit_v = 2;
  g.paledit_r = 45;
  h_.Step();
  EXPECT_EQ(h_.WindowMatchesGolden("palette_editor_overlay"), "");
}

}  // namespace

// The credits: the fade-in before page 1, the blank pause and its cue after every turn, START to the
// last page and back to the title; and the goldens of a monster page with and without a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kA = 90, kB = 88, kStart = 13;

int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r | g << 8 | b << 16; }

bool Has(const std::vector<game::CallRecord>& calls, const std::string& call) {
  for (const game::CallRecord& c : calls) {
    if (c.call == call) return true;
  }
  return false;
}

class title_Credits : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    const int32_t pal[4] = {Rgb(24, 20, 40), Rgb(120, 190, 255), Rgb(255, 110, 150), Rgb(250, 246, 228)};
    for (int32_t k = 0; k < 4; ++k) g.pal[k] = pal[k];
    // The shipped monster table with a record for monster 1 only.
    for (int32_t i = 0; i < 20; ++i) g.mondata_best[i] = 9999;
    g.mondata_best[1] = 7;
    h_.Step();
    h_.Call(script::scr_game_scene, {137, "main", 0, 90, 1, 1});
  }
  std::vector<game::CallRecord> StepCalls(int32_t frames = 1) {
    h_.RecordCalls();
    h_.Step(frames);
    return h_.TakeCalls();
  }
  std::vector<game::CallRecord> PressCalls(int32_t key) {
    h_.Press(key);
    return StepCalls();
  }
  GameHarness h_;
};

TEST_F(title_Credits, PageOneBeginsAfterTheFadeAndEveryTurnBlanksThirtySteps) {
  h_.Press(kA);
  h_.Step(188);
  EXPECT_EQ(g.phase.real(), 0);
  EXPECT_TRUE(Has(StepCalls(), "scr_caudio_play_music(15, 1, 0.5)"));
  EXPECT_EQ(g.phase.real(), 1);
  EXPECT_EQ(g.transition.real(), 0);

  // B turns like A; during the blank a press is lost.
  EXPECT_TRUE(Has(PressCalls(kB), "scr_caudio_play_sound(\"SWAP\", 1, 0.5)"));
  EXPECT_EQ(g.phase.real(), 2);
  EXPECT_EQ(g.timer.real(), 30);
  h_.Step(10);
  h_.Press(kA);
  h_.Step(19);
  EXPECT_EQ(g.timer.real(), 1);
  EXPECT_TRUE(Has(StepCalls(), "scr_caudio_play_sound(\"PLACE\", 1, 0.5)"));
  EXPECT_EQ(g.phase.real(), 2);
  h_.Step();
  PressCalls(kA);
  EXPECT_EQ(g.phase.real(), 3);
}

TEST_F(title_Credits, StartSkipsToTheLastPageAndAnyButtonThereReturnsToTheTitle) {
  h_.Step(189);
  ASSERT_EQ(g.phase.real(), 1);
  PressCalls(kStart);
  EXPECT_EQ(g.phase.real(), 32);
  h_.Step(29);
  EXPECT_TRUE(Has(StepCalls(), "scr_caudio_play_sound(\"COMBAT\", 1, 1.5)"));
  h_.Step();
  const std::vector<game::CallRecord> calls = PressCalls(kStart);
  EXPECT_TRUE(Has(calls, "scr_caudio_stop_music()"));
  EXPECT_EQ(g.scene.real(), 136);
  EXPECT_EQ(g.state, Value("main"));
  EXPECT_EQ(g.phase.real(), 0);
}

TEST_F(title_Credits, MonsterPagesFollowTheTableAndHideTheUnbeaten) {
  h_.Step(189);
  g.phase = 13;  // monster 1
  g.timer = 0;
  h_.Step();
  EXPECT_EQ(h_.SurfaceMatchesGolden("credits_monster"), "");
  g.phase = 14;  // monster 2, never beaten
  h_.Step();
  EXPECT_EQ(h_.SurfaceMatchesGolden("credits_unknown"), "");
  g.phase = 9;
  h_.Step();
  EXPECT_EQ(h_.SurfaceMatchesGolden("credits_credit"), "");

  // A smaller table moves the last page.
  g.mondata_max = 2;
  g.phase = 14;
  PressCalls(kA);
  EXPECT_EQ(g.phase.real(), 15);
  h_.Step(30);
  h_.Step();
  PressCalls(kA);
  EXPECT_EQ(g.scene.real(), 136);
}

}  // namespace

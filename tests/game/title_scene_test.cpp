// The title scene played through the keyboard: the wait for the fade-in, the options and their
// volumes, B over A, the repeat list and its refusals, the progress reset, the fade into the game
// and EXIT; and the goldens of the title menu, the options and the repeat list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 90, kB = 88;

int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r | g << 8 | b << 16; }

bool Has(const std::vector<game::CallRecord>& calls, const std::string& call) {
  for (const game::CallRecord& c : calls) {
    if (c.call == call) return true;
  }
  return false;
}

class title_Scene : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    const int32_t pal[4] = {Rgb(24, 20, 40), Rgb(120, 190, 255), Rgb(255, 110, 150), Rgb(250, 246, 228)};
    for (int32_t k = 0; k < 4; ++k) g.pal[k] = pal[k];
    // The shipped monster table with records for monsters 1 and 4.
    for (int32_t i = 0; i < 20; ++i) g.mondata_best[i] = 9999;
    g.mondata_best[1] = 7;
    g.mondata_best[4] = 12;
  }
  // A press in one step, then a quiet step so the next press of the same key is a new one.
  void Tap(int32_t key) {
    h_.Press(key);
    h_.Step();
    h_.Step();
  }
  // A press, with the script calls of its step.
  std::vector<game::CallRecord> TapCalls(int32_t key) {
    h_.RecordCalls();
    h_.Press(key);
    h_.Step();
    std::vector<game::CallRecord> calls = h_.TakeCalls();
    h_.Step();
    return calls;
  }
  void FadeIn() { h_.Step(20); }
  void ToRow(int32_t row) {
    while (g.menu_choice.i() != row) Tap(kDown);
  }
  void Options() {
    FadeIn();
    ToRow(2);
    Tap(kA);
    ASSERT_EQ(g.phase.real(), 1);
  }
  GameHarness h_;
};

TEST_F(title_Scene, TheMenuTakesInputFromTheTwentiethStepOfTheFadeIn) {
  h_.Step(18);
  // Step 19: the menu is up, but neither the cursor nor A work.
  h_.Press(kUp);
  h_.Press(kA);
  h_.Step();
  EXPECT_EQ(g.menu_choice.real(), 0);
  EXPECT_EQ(g.phase.real(), 0);
  EXPECT_TRUE(g.menu_draw.truth());
  EXPECT_GT(g.transition.real(), 0);
  // Step 20.
  h_.Press(kDown);
  h_.Step();
  EXPECT_EQ(g.transition.real(), 0);
  EXPECT_EQ(g.menu_choice.real(), 1);
}

TEST_F(title_Scene, VolumesStepByATenthAndStayWithinTheirBounds) {
  Options();
  ToRow(3);
  g.volume_bgm = 0;
  const char* const want[] = {"10", "20", "30", "40", "50", "60", "70", "80", "89", "99", "100"};
  for (const char* shown : want) {
    Tap(kRight);
    EXPECT_EQ(h_.Var("menu_val", 3), Value(shown));
  }
  EXPECT_TRUE(Has(TapCalls(kRight), "scr_caudio_play_sound(\"SWAP\", 1, 1.5)"));
  EXPECT_EQ(g.volume_bgm.real(), 1);
  EXPECT_EQ(h_.Var("menu_val", 3), Value("100"));

  ToRow(4);
  g.volume_sfx = 0.05;
  const std::vector<game::CallRecord> calls = TapCalls(kLeft);
  EXPECT_EQ(g.volume_sfx.real(), 0);
  EXPECT_TRUE(Has(calls, "scr_caudio_play_sound(\"BLIP\", 0.5, 1)"));
  h_.Step();
  EXPECT_EQ(h_.Var("menu_val", 4), Value("0"));
  // A does nothing on a volume row.
  Tap(kA);
  EXPECT_EQ(g.phase.real(), 1);
}

TEST_F(title_Scene, BBeatsAAndEachListReturnsToItsOwnRow) {
  Options();
  ToRow(5);  // RESET PROGRESS: A would open the confirmation
  h_.RecordCalls();
  h_.Press(kA);
  h_.Press(kB);
  h_.Step();
  const std::vector<game::CallRecord> calls = h_.TakeCalls();
  EXPECT_EQ(g.phase.real(), 0);
  EXPECT_EQ(g.menu_choice.real(), 2);  // OPTION
  EXPECT_TRUE(Has(calls, "scr_caudio_play_sound(\"SWAP\", 1, 0.5)"));
  EXPECT_TRUE(Has(calls, "scr_pdata_save()"));

  h_.Step();
  ToRow(1);
  Tap(kA);
  ASSERT_EQ(g.phase.real(), 4);
  Tap(kB);
  EXPECT_EQ(g.phase.real(), 0);
  EXPECT_EQ(g.menu_choice.real(), 3);  // EXIT
}

TEST_F(title_Scene, TheRepeatListRefusesMonstersWithoutARecordAndTheResetClearsEveryRecord) {
  FadeIn();
  ToRow(1);
  Tap(kA);
  ASSERT_EQ(g.phase.real(), 4);
  EXPECT_EQ(g.menu_choices.real(), 19);
  EXPECT_EQ(h_.Var("menu_text", 0), Value("?????"));
  EXPECT_EQ(h_.Var("menu_text", 1), Value("LONGLEGS"));
  EXPECT_EQ(h_.Var("menu_val", 1), Value("7"));
  const std::vector<game::CallRecord> calls = TapCalls(kA);
  EXPECT_TRUE(Has(calls, "scr_caudio_play_sound(\"MOVE\", 1, 0.5)"));
  EXPECT_EQ(g.phase.real(), 4);

  // To the options and through the confirmation, which opens on "Nevermind".
  Tap(kB);
  ToRow(2);
  Tap(kA);
  Tap(kUp);
  ASSERT_EQ(g.menu_choice.real(), 5);
  Tap(kA);
  ASSERT_EQ(g.phase.real(), 2);
  EXPECT_EQ(g.menu_choice.real(), 1);
  Tap(kUp);
  const std::vector<game::CallRecord> reset = TapCalls(kA);
  EXPECT_TRUE(Has(reset, "scr_caudio_play_sound(\"CLEAR-D\", 1, 1)"));
  EXPECT_TRUE(Has(reset, "scr_pdata_reset_progress(\"FILEA\")"));
  EXPECT_EQ(g.phase.real(), 1);
  EXPECT_EQ(g.menu_choice.real(), 5);

  Tap(kB);
  ToRow(1);
  Tap(kA);
  ASSERT_EQ(g.phase.real(), 4);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(h_.Var("menu_text", i), Value("?????")) << i;
}

TEST_F(title_Scene, ARepeatFightFadesInAHundredStepsAndComesBackToTheList) {
  FadeIn();
  ToRow(1);
  Tap(kA);
  Tap(kDown);
  EXPECT_TRUE(Has(TapCalls(kA), "scr_caudio_play_sound(\"COMBAT\", 1, 1)"));
  ASSERT_EQ(g.phase.real(), 5);
  h_.Step(98);  // the press's own quiet step ran one already
  EXPECT_EQ(g.scene.real(), 136);
  h_.Step();
  EXPECT_EQ(g.scene.real(), 140);
  EXPECT_EQ(g.cb_monster.real(), 1);
  EXPECT_EQ(g.cb_from_menu.real(), 1);
  EXPECT_EQ(g.transbloom.real(), 0);
}

TEST_F(title_Scene, EscapeFadesIntoTheExplorationInFileA) {
  FadeIn();
  EXPECT_TRUE(Has(TapCalls(kA), "scr_pdata_load_progress(\"FILEA\")"));
  EXPECT_EQ(g.pdata_file, Value("FILEA"));
  ASSERT_EQ(g.phase.real(), 3);
  h_.Step(98);  // the press's own quiet step ran one already
  EXPECT_EQ(g.scene.real(), 136);
  h_.Step();
  EXPECT_EQ(g.scene.real(), 138);
  EXPECT_EQ(g.state, Value("intro"));
  EXPECT_EQ(g.phase.real(), 0);
  EXPECT_EQ(g.timer.real(), 120);
}

TEST_F(title_Scene, ExitEndsTheGameWithCodeZero) {
  FadeIn();
  Tap(kUp);
  ASSERT_EQ(g.menu_choice.real(), 3);
  EXPECT_FALSE(h_.GameEnded());
  h_.Press(kA);
  h_.Step();
  h_.Step();
  EXPECT_TRUE(h_.GameEnded());
  EXPECT_EQ(h_.Stop(), 0);
}

TEST_F(title_Scene, Goldens) {
  FadeIn();
  EXPECT_EQ(h_.SurfaceMatchesGolden("title_menu"), "");
  Tap(kDown);
  Tap(kDown);
  Tap(kA);
  Tap(kDown);
  Tap(kDown);
  EXPECT_EQ(h_.SurfaceMatchesGolden("title_options"), "");
  Tap(kB);
  Tap(kUp);
  Tap(kA);
  Tap(kDown);
  EXPECT_EQ(h_.SurfaceMatchesGolden("title_repeat"), "");
}

}  // namespace

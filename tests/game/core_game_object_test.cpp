// obj_game: the start-up order with the values it sets, and the work of one step and one draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/surface.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

// The calls at one depth, without the colour helpers of the palette.
std::vector<std::string> CallsAt(const std::vector<game::CallRecord>& calls, int32_t depth) {
  std::vector<std::string> out;
  for (const game::CallRecord& c : calls) {
    // rfind with start position 0 can match only at the beginning, so it works as a starts-with
    // test. The colour helpers are dropped so that the expected lists hold just the calls whose
    // order matters.
    if (c.depth != depth || c.call.rfind("MRGB(", 0) == 0 || c.call.rfind("color_random(", 0) == 0) continue;
    out.push_back(c.call);
  }
  return out;
}

// The calls the first call at depth 1 that starts with `prefix` made itself.
std::vector<std::string> CallsUnder(const std::vector<game::CallRecord>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  bool inside = false;
  for (const game::CallRecord& c : calls) {
    // Records come in call order, each caller ahead of the calls it makes, so a block runs until
    // the next record at depth 1 or less. With depths 1 (match), 2, 3, 2, 1 the two records at
    // depth 2 are returned, the one at depth 3 is passed over, and the last record ends the
    // search.
    if (c.depth <= 1) {
      if (inside) break;
      inside = c.depth == 1 && c.call.rfind(prefix, 0) == 0;
    } else if (inside && c.depth == 2) {
      out.push_back(c.call);
    }
  }
  return out;
}

// Matches the whole recorded text, arguments included, at any depth.
bool Contains(const std::vector<game::CallRecord>& calls, const std::string& call) {
  for (const game::CallRecord& c : calls) {
    if (c.call == call) return true;
  }
  return false;
}

TEST(core_StartUp, RunsTheSetUpScriptsInOrderThenEntersTheTitle) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const std::vector<game::CallRecord>& calls = h.StartupCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().call, "scr_game_init()");
  // Comparing whole lists fixes both order and membership: an added, missing or moved set-up call
  // fails here. The scene switch comes last, after all the set-up scripts have run.
  EXPECT_EQ(CallsAt(calls, 1), (std::vector<std::string>{
                                   "tr3d_init()", "scr_menu_init()", "scr_input_init()", "scr_cam3d_init()",
                                   "scr_caudio_init()", "scr_caudio_setup()", "scr_caudio_sync_ost()",
                                   "scr_paledit_init()", "scr_monsterdata_init()", "scr_explore_init()",
                                   "scr_ccombat_init()", "scr_pdata_init()", "scr_pdata_load()",
                                   "scr_pdata_load_progress(\"\")", "scr_game_scene(136, \"\", 0, 1, 1, 1)"}));
  // No scene before: "start" alone reaches the title, then its state, phase and timer.
  EXPECT_EQ(CallsUnder(calls, "scr_game_scene("),
            (std::vector<std::string>{"scr_scene_splash(\"start\")", "scr_game_state(\"\", 0, 1)"}));
  // The "end" mode goes to the scene being left, and at start-up there is none.
  EXPECT_FALSE(Contains(calls, "scr_scene_splash(\"end\")"));

  // A scene is held as the index of its script; 136 is scr_scene_splash, as the calls above show.
  EXPECT_EQ(h.Var("scene").Real(), 136);
  EXPECT_STREQ(h.Var("state").Text(), "");
  EXPECT_EQ(h.Var("phase").Real(), 0);
  EXPECT_EQ(h.Var("timer").Real(), 1);
  // The frame test below uses the same -4 in scene to mean that no scene runs.
  EXPECT_EQ(h.Var("goto_scene").Real(), -4);
  EXPECT_EQ(h.Var("mousex").Real(), -1);
  EXPECT_EQ(h.Var("width").Real(), 128);
  EXPECT_EQ(h.Var("height").Real(), 128);
  EXPECT_TRUE(Surface_Exists(h.Var("surface").Int()));
  EXPECT_EQ(Surface_GetWidth(h.Var("surface").Int()), 128);
  EXPECT_EQ(h.Var("split_surface", 1).Real(), -4);
  EXPECT_EQ(h.Var("secret_surface").Real(), -4);
  EXPECT_GE(h.Var("draw_order").Real(), 0);
  EXPECT_FALSE(h.Var("camera_on").True());

  // Three distinct sprite fonts; four greys near 10, 100, 170 and 250.
  const double fonts[3] = {h.Global("font_main").Real(), h.Global("font_thin").Real(), h.Global("font_tiny").Real()};
  EXPECT_GE(fonts[0], 0);
  EXPECT_NE(fonts[0], fonts[1]);
  EXPECT_NE(fonts[1], fonts[2]);
  const int32_t greys[4] = {10, 100, 170, 250};
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t c = h.Var("pal", i).Int();
    for (int32_t shift : {0, 8, 16}) {
      const int32_t channel = (c >> shift) & 0xFF;
      // The allowed band is 30 either way, cut off at the ends of a byte: grey 10 may give 0 to
      // 40, and grey 250 may give 220 to 255. All three channels share one band, so their byte
      // order does not matter here.
      EXPECT_GE(channel, std::max(0, greys[i] - 30)) << "pal[" << i << "]";
      EXPECT_LE(channel, std::min(255, greys[i] + 30)) << "pal[" << i << "]";
    }
  }
}

TEST(core_StartUp, TheSeedIsFixedSoStartUpsAgree) {
  std::vector<double> palettes[2];
  // Each pass builds and destroys its own harness, so the second start-up cannot inherit the first
  // one's random state. The palette goes through color_random, so equal values mean the same
  // random sequence was drawn.
  for (std::vector<double>& pal : palettes) {
    GameHarness h;
    ASSERT_TRUE(h.Start()) << h.Error();
    for (int32_t i = 0; i < 4; ++i) pal.push_back(h.Var("pal", i).Real());
  }
  EXPECT_EQ(palettes[0], palettes[1]);
}

// The harness is a plain member, so each test gets a freshly started game and may change the
// scene, the window or the pending monster without undoing it.
class core_Frame : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h_.Start()) << h_.Error(); }
  GameHarness h_;
};

TEST_F(core_Frame, TheMouseIsScaledToTheSurface) {
  // A nonzero start value, so that the zero checked below proves the step reset it.
  h_.SetVar("mouselook_x", 5);
  h_.MouseAt(511, 256);
  h_.Step();
  // The scale is a quarter: 511 / 4 = 127.75 and 256 / 4 = 64. The fraction is kept, not rounded
  // to a pixel.
  EXPECT_EQ(h_.Var("mousex").Real(), 127.75);
  EXPECT_EQ(h_.Var("mousey").Real(), 64);
  EXPECT_EQ(h_.Var("mouselook_x").Real(), 0);
}

TEST_F(core_Frame, KeyThreeTogglesFullscreenOnAndOff) {
  auto fullscreen = [&] { return bi::window_get_fullscreen(game::On{game::GameInstance(), game::GameInstance()}).True(); };
  ASSERT_FALSE(fullscreen());
  // 51 is the character code of the digit 3.
  h_.Press(51);
  h_.Step();
  EXPECT_TRUE(fullscreen());
  h_.Step();  // held keys do not toggle again
  EXPECT_TRUE(fullscreen());
  h_.Press(51);
  h_.Step();
  EXPECT_FALSE(fullscreen());
}

TEST_F(core_Frame, TheSceneStepsAndDrawsAndNoSceneIsSkipped) {
  h_.RecordCalls();
  h_.Step();
  std::vector<game::CallRecord> calls = h_.TakeCalls();
  // One harness step covers both events, so the list runs through the step calls first and then
  // the draw calls.
  EXPECT_EQ(CallsAt(calls, 1), (std::vector<std::string>{"scr_update_joysticks()", "scr_keybinding()",
                                                         "scr_paledit_step()", "scr_scene_splash(\"step\")",
                                                         "scr_scene_splash(\"draw\")", "scr_paledit_draw()",
                                                         "scr_keybind_draw()"}));
  h_.SetVar("scene", -4);
  h_.RecordCalls();
  h_.Step();
  calls = h_.TakeCalls();
  EXPECT_FALSE(Contains(calls, "scr_scene_splash(\"step\")"));
  EXPECT_FALSE(Contains(calls, "scr_scene_splash(\"draw\")"));
}

TEST_F(core_Frame, APendingMonsterLoadsInTheDrawAlone) {
  // Only the number -1 means nothing is pending. Monster 0 is a valid request, and the text "-1"
  // does not equal the number, so it loads too.
  const struct {
    Value pending;
    bool loads;
  } cases[] = {{Value(-1), false}, {Value(0), true}, {Value(3), true}, {Value("-1"), true}};
  for (const auto& c : cases) {
    // Set again on every pass, so no case depends on what the step before it left in the variable.
    h_.SetVar("cb_monster_load", c.pending);
    h_.RecordCalls();
    h_.Step();
    EXPECT_EQ(Contains(h_.TakeCalls(), "scr_ccombat_sync_monster()"), c.loads) << gapi::Value(c.pending).Real();
  }
}

}  // namespace

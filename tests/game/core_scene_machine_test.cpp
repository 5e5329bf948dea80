// The scene machine: every switch the game makes, a restart, the state setter and the timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

// Calls the scene, state, timer and goto scripts directly and checks what they leave in the scene,
// state, phase and timer variables. One harness serves the whole suite, so each test first sets
// the variables it depends on and no result relies on test order. Where the modes sent to scene
// scripts matter, the calls are recorded around a single script call and filtered by name. Scenes
// are given as script indices: 136 splash, 137 credits, 138 explore, 140 combat.
class core_SceneMachine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    h_ = new GameHarness;
    ASSERT_TRUE(h_->Start()) << h_->Error();
  }
  static void TearDownTestSuite() {
    delete h_;
    h_ = nullptr;
  }
  // The scene, state, phase and timer as the scene scripts would leave them.
  static void Put(double scene, const char* state, double phase, double timer) {
    // Writing the variables directly sets up a scene without sending any "start" or "end".
    h_->SetVar("scene", scene);
    h_->SetVar("state", state);
    h_->SetVar("phase", phase);
    h_->SetVar("timer", timer);
  }
  // The modes sent to scene scripts during a call, as "name(mode)".
  static std::vector<std::string> Modes(const std::vector<game::CallRecord>& calls) {
    std::vector<std::string> out;
    for (const game::CallRecord& c : calls) {
      // The prefix leaves out scr_game_scene itself and keeps the order of the calls, so a test
      // can see that "end" comes before "start".
      if (c.call.rfind("scr_scene_", 0) == 0) out.push_back(c.call);
    }
    return out;
  }
  static GameHarness* h_;
};
GameHarness* core_SceneMachine::h_ = nullptr;

TEST_F(core_SceneMachine, EverySwitchOfTheGameSendsItsModesAndAppliesItsValues) {
  // The wanted values are separate from the arguments because some arguments mean "keep": an empty
  // state, or -1 for phase or timer, leaves the old value in place.
  struct Case {
    const char* caller;
    double from;
    double to;
    const char* state;
    double phase, timer;
    bool runStart, runEnd;
    std::vector<std::string> modes;
    const char* wantState;
    double wantPhase, wantTimer;
  };
  // runEnd decides whether the old scene gets "end", runStart whether the new one gets "start".
  // Starting a fight skips the end of exploring, and returning from combat skips its start, so
  // each of those rows lists a single mode. The restart row passes "", -1, -1 and so still has the
  // "explore", 3 and 7 that were put there before the call.
  const Case cases[] = {
      {"title: play begins", 136, 138, "intro", 0, 120, true, true,
       {"scr_scene_splash(\"end\")", "scr_scene_explore(\"start\")"}, "intro", 0, 120},
      {"credits end", 137, 136, "main", 0, 0, true, true,
       {"scr_scene_credits(\"end\")", "scr_scene_splash(\"start\")"}, "main", 0, 0},
      {"back to the title", 138, 136, "", 0, 0, true, true,
       {"scr_scene_explore(\"end\")", "scr_scene_splash(\"start\")"}, "explore", 0, 0},
      {"to the credits", 138, 137, "main", 0, 90, true, true,
       {"scr_scene_explore(\"end\")", "scr_scene_credits(\"start\")"}, "main", 0, 90},
      {"combat to the title", 140, 136, "", 4, 0, true, true,
       {"scr_scene_combat(\"end\")", "scr_scene_splash(\"start\")"}, "puzzle", 4, 0},
      {"combat back to exploring", 140, 138, "explore", 0, 0, false, true, {"scr_scene_combat(\"end\")"}, "explore",
       0, 0},
      {"combat back to exploring, phase 1", 140, 138, "explore", 1, 0, false, true, {"scr_scene_combat(\"end\")"},
       "explore", 1, 0},
      {"fight start", 138, 140, "intro", 0, 0, true, false, {"scr_scene_combat(\"start\")"}, "intro", 0, 0},
      {"to the current scene: a restart", 138, 138, "", -1, -1, true, true,
       {"scr_scene_explore(\"end\")", "scr_scene_explore(\"start\")"}, "explore", 3, 7},
  };
  for (const Case& c : cases) {
    // Phase 3 and timer 7 differ from every value passed in the table, so a kept value cannot be
    // mistaken for a set one. The state depends on the old scene, which is why combat to the title
    // expects "puzzle".
    Put(c.from, c.from == 140 ? "puzzle" : "explore", 3, 7);
    h_->RecordCalls();
    h_->Call(script::scr_game_scene, {c.to, c.state, c.phase, c.timer, c.runStart, c.runEnd});
    EXPECT_EQ(Modes(h_->TakeCalls()), c.modes) << c.caller;
    EXPECT_EQ(h_->Var("scene").Real(), c.to) << c.caller;
    EXPECT_STREQ(h_->Var("state").Text(), c.wantState) << c.caller;
    EXPECT_EQ(h_->Var("phase").Real(), c.wantPhase) << c.caller;
    EXPECT_EQ(h_->Var("timer").Real(), c.wantTimer) << c.caller;
  }
}

TEST_F(core_SceneMachine, NoEndIsSentWithoutASceneScript) {
  Put(-4, "", 0, 0);
  h_->RecordCalls();
  // runEnd is true here, yet only the start is expected, since scene -4 has no script to receive
  // the end.
  h_->Call(script::scr_game_scene, {138, "intro", 0, 120, true, true});
  EXPECT_EQ(Modes(h_->TakeCalls()), std::vector<std::string>{"scr_scene_explore(\"start\")"});
}

TEST_F(core_SceneMachine, GameStateKeepsWhatTheKeepValuesName) {
  struct Case {
    Value state, phase, timer;
    const char* wantState;
    double wantPhase, wantTimer;
  };
  // Each argument is kept or set independently of the others. Phase 0 in the third row is a real
  // value and replaces the 3, while its timer of -1 keeps the 7.
  const Case cases[] = {
      {Value(""), Value(-1), Value(-1), "explore", 3, 7},
      {Value("puzzle"), Value(-1), Value(30), "puzzle", 3, 30},
      {Value("dialogue"), Value(0), Value(-1), "dialogue", 0, 7},
      {Value(""), Value(-1 + 1e-11), Value(2.5), "explore", 3, 2.5},  // -1 within the epsilon keeps
  };
  for (const Case& c : cases) {
    // Every case starts from the same values, because the one before may have changed them.
    Put(138, "explore", 3, 7);
    h_->Call(script::scr_game_state, {c.state, c.phase, c.timer});
    EXPECT_STREQ(h_->Var("state").Text(), c.wantState);
    EXPECT_EQ(h_->Var("phase").Real(), c.wantPhase);
    EXPECT_EQ(h_->Var("timer").Real(), c.wantTimer);
  }
}

TEST_F(core_SceneMachine, TheTimerCountsDownToZeroAndSaysWhenItIsThere) {
  const struct {
    double timer, after;
    bool done;
  } cases[] = {{1, 0, true}, {0, 0, true}, {2.5, 1.5, false}, {1e-11, 0, true}, {-3, 0, true}};
  // The count stops at zero: 1 reaches it and reports done in the same call, 0 stays and reports
  // done again, and -3 is lifted to 0. A fraction loses a whole unit, 2.5 to 1.5, and 1e-11 ends
  // at exactly 0 instead of going negative.
  for (const auto& c : cases) {
    h_->SetVar("timer", c.timer);
    const Value done = h_->Call(script::scr_game_timer);
    EXPECT_EQ(h_->Var("timer").Real(), c.after) << c.timer;
    EXPECT_EQ(done.True(), c.done) << c.timer;
  }
}

TEST_F(core_SceneMachine, GotoArmsASceneAndRestartsThePhase) {
  Put(138, "explore", 3, 7);
  h_->Call(script::scr_game_goto, {140, "intro"});
  EXPECT_EQ(h_->Var("goto_scene").Real(), 140);
  EXPECT_STREQ(h_->Var("goto_state").Text(), "intro");
  EXPECT_EQ(h_->Var("phase").Real(), 1);
  EXPECT_EQ(h_->Var("timer").Real(), 0);
  // Arming does not switch: the scene is still 138 after the call, and the target waits in
  // goto_scene and goto_state while the phase counts from 1.
  EXPECT_EQ(h_->Var("scene").Real(), 138);
}

}  // namespace

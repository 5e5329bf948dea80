// The exploration scene played through the keyboard: the intro card from the title, the buttons of
// play and when they wait, the meeting with a monster and a pause in the middle of it, room changes
// and the way out of the world, the treasure list, the treasure screen step by step, the world map's
// cursor and teleport, and the pause menu's options and its way back to the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/explore_scene_support.h"

namespace {

using exploretest::Calls;
using exploretest::Count;
using exploretest::ExploreTest;
using exploretest::Has;
using exploretest::Walled;
using gapi::Value;
using namespace exploretest;

// The calls are matched as text, arguments included. The three SWAP strings differ only in their
// last argument, and that alone tells opening the menu, closing a screen and changing an option
// apart.
const char* const kCombat1 = "scr_caudio_play_sound(\"COMBAT\", 1, 1)";
const char* const kSwapOpen = "scr_caudio_play_sound(\"SWAP\", 1, 2)";
const char* const kSwapClose = "scr_caudio_play_sound(\"SWAP\", 1, 0.5)";
const char* const kSwapOption = "scr_caudio_play_sound(\"SWAP\", 1, 1.5)";
const char* const kMoveOpen = "scr_caudio_play_sound(\"MOVE\", 1, 2)";
const char* const kPlace = "scr_caudio_play_sound(\"PLACE\", 1, 1)";

// Which intro text a frame's draw asked the environment script for.
std::string CardText(const Calls& calls) {
  // Equal flags mean that neither text or both were asked for, and both cases give "?", so a frame
  // that draws two texts fails like one that draws none.
  const bool zone = Has(calls, "scr_enviro_walk(\"zone\")"), name = Has(calls, "scr_enviro_walk(\"name\")");
  return zone == name ? "?" : zone ? "zone" : "name";
}

using explore_scene_Intro = ExploreTest;

TEST_F(explore_scene_Intro, FromTheTitleTheCardShowsZoneThenNameThenTheFirstRoomFadesIn) {
  h_.Step(20);
  h_.Press(kA);  // ESCAPE
  Calls calls;
  // The limit of 200 steps turns a title that never leaves into a failed assertion instead of an
  // endless loop. The calls of the last step are kept because the step that enters the scene
  // already draws the card.
  for (int32_t i = 0; i < 200 && !(g.scene == Value(kExplore)); ++i) calls = StepWith();
  ASSERT_EQ(g.scene.real(), kExplore);
  ASSERT_EQ(std::string(g.state.text()), "intro");
  // The entering step counts as frame 0 and 239 more follow, so frames 0 to 119 must show the zone
  // and 120 to 239 the name.
  std::vector<std::string> shown = {CardText(calls)};
  for (int32_t i = 1; i < 240; ++i) {
    shown.push_back(CardText(StepWith()));
    EXPECT_EQ(g.transition.real(), 0) << i;
  }
  for (int32_t i = 0; i < 240; ++i) EXPECT_EQ(shown[i], i < 120 ? "zone" : "name") << "frame " << i;
  EXPECT_EQ(Phase(), "intro 1");
  // The 240 frames end with the name still up; only this further step leaves the card, with the
  // timer at 0 and the transition at 1 for the fade-in.
  h_.Step();
  EXPECT_EQ(Phase(), "explore 0");
  EXPECT_EQ(g.timer.real(), 0);
  EXPECT_EQ(g.transition.real(), 1);
}

TEST_F(explore_scene_Intro, WithoutAnEnvironmentScriptBothTextsAreDots) {
  Enter("intro", 0, 120);
  g.exp_enviro = -1;
  for (const int32_t phase : {0, 1}) {
    g.phase = phase;
    // The timer is set again for both phases, so both cards are drawn from the same point and can
    // share one golden.
    g.timer = 50;
    const Calls calls = StepWith();
    EXPECT_EQ(CardText(calls), "?");
    // "?" would also come from a frame that asked for both texts, so the calls are searched for
    // any use of the script at all.
    for (const game::CallRecord& c : calls) EXPECT_EQ(c.call.find("scr_enviro_walk"), std::string::npos) << c.call;
    EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_intro_dots"), "") << phase;
  }
}

TEST_F(explore_scene_Intro, TheTwoCardsMatchTheirGoldens) {
  Enter("intro", 0, 120);
  h_.Step();
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_intro_zone"), "");
  // Setting the phase by hand skips the zone's 120 frames; the next step draws the name card.
  g.phase = 1;
  h_.Step();
  EXPECT_EQ(h_.SurfaceMatchesGolden("explore_scene_intro_name"), "");
}

// Start-up sets the exploration up and starts the environment script once, with nothing to finish.
TEST_F(explore_scene_Intro, StartUpInstallsTheEnvironmentScriptOnAFreshGrid) {
  // Collects scr_explore_init and what it calls in turn: recording starts at that call and stops
  // at the next one of depth 1 or less. The depths 1, 2, 3 in the expected list show the nesting,
  // and the list has no "finish" because no script was there before.
  const std::vector<game::CallRecord>& calls = h_.StartupCalls();
  std::vector<std::string> explore;
  bool inside = false;
  for (const game::CallRecord& c : calls) {
    if (c.call == "scr_explore_init()") inside = true;
    else if (inside && c.depth <= 1) break;
    if (inside) explore.push_back(std::to_string(c.depth) + " " + c.call);
  }
  EXPECT_EQ(explore, (std::vector<std::string>{"1 scr_explore_init()", "2 scr_enviro_new(156)",
                                               "3 scr_enviro_walk(\"start\")"}));
  EXPECT_EQ(std::string(g.exp_layer.text()), "test");
  EXPECT_EQ(g.exp_enviro.real(), script::scr_enviro_walk);
  // -4 is the engine's "noone": no monster has been touched yet.
  EXPECT_EQ(g.exp_trigger.real(), -4);
  EXPECT_EQ(g.exp_pface.real(), 3);  // the script's start turns the explorer
  EXPECT_EQ(vm::Call("ds_grid_width", {vm::Num(g.exp_grid.real())}).Real(), 7);
  EXPECT_EQ(vm::Call("ds_grid_height", {vm::Num(g.exp_grid.real())}).Real(), 7);
}

// The environment script is finished before it is replaced and started after; no script gets neither.
TEST_F(explore_scene_Intro, TheEnvironmentSwitchFinishesTheOldAndStartsTheNew) {
  // Start-up must have left a script installed, or the switch to -1 below would have nothing to
  // finish.
  EXPECT_EQ(g.exp_enviro.real(), script::scr_enviro_walk);
  h_.RecordCalls();
  h_.Call(script::scr_enviro_new, {-1});
  Calls calls = h_.TakeCalls();
  EXPECT_TRUE(Has(calls, "scr_enviro_walk(\"finish\")"));
  EXPECT_FALSE(Has(calls, "scr_enviro_walk(\"start\")"));
  EXPECT_EQ(g.exp_enviro.real(), -1);
  // Recording begins anew for the second switch, so its missing "finish" is judged on its own
  // calls and not on those of the first.
  h_.RecordCalls();
  h_.Call(script::scr_enviro_new, {script::scr_enviro_walk});
  calls = h_.TakeCalls();
  EXPECT_FALSE(Has(calls, "scr_enviro_walk(\"finish\")"));
  EXPECT_TRUE(Has(calls, "scr_enviro_walk(\"start\")"));
  EXPECT_EQ(g.exp_enviro.real(), script::scr_enviro_walk);
}

using explore_scene_Play = ExploreTest;

// Each case first presses the other case's button one step too early. That press must leave no
// trace, and the proper button must work on the very step in which the transition reaches 0.
TEST_F(explore_scene_Play, BAndStartWaitForTheFadeInThenOpenTheListAndTheMenu) {
  const struct {
    int32_t early, key, phase;
    const char* sound;
  } cases[] = {{kStart, kB, 4, kMoveOpen}, {kB, kStart, 5, kSwapOpen}};
  for (const auto& c : cases) {
    Enter("explore", 1);
    g.transbloom = 0;
    // 18 quiet steps, the early press as step 19 and the real one as step 20 make up the whole
    // fade-in.
    h_.Step(18);
    const Calls early = StepWith({c.early});  // step 19: the screen is still fading in
    EXPECT_EQ(Phase(), "explore 1");
    EXPECT_FALSE(Has(early, kMoveOpen) || Has(early, kSwapOpen));
    const Calls calls = StepWith({c.key});  // step 20
    EXPECT_EQ(g.transition.real(), 0);
    EXPECT_EQ(g.phase.real(), c.phase);
    EXPECT_EQ(Count(calls, c.sound), 1);
  }
}

TEST_F(explore_scene_Play, TheButtonsWorkDuringTheBloomOfANewRoom) {
  Playing();
  g.transbloom = 1;
  StepWith({kB});
  EXPECT_EQ(g.phase.real(), 4);
  // The bloom neither blocks the button nor moves on in the step that opens the list.
  EXPECT_EQ(g.transbloom.real(), 1);
}

TEST_F(explore_scene_Play, AMeetingStopsTheMusicBloomsAndStartsTheFightAfterTwentySteps) {
  Playing();
  h_.Call(script::scr_caudio_play_music, {0, 1, 1});
  // Without music playing here, the check for -4 at the end would prove nothing.
  ASSERT_NE(g.cmusic_playing.real(), -4);
  g.exp_trigger = Monster(7);
  int32_t combat = 0;
  for (int32_t step = 1; step <= 20; ++step) {
    const Calls calls = StepWith();
    // The sound is summed over all twenty steps, so a repeat in a later step would show as 2.
    // Stopping the music, by contrast, is expected once in every step.
    combat += Count(calls, kCombat1);
    EXPECT_EQ(Count(calls, "scr_caudio_stop_music()"), 1) << step;
    // The fight starts in step 20 and in no other, with the number that was given to Monster.
    EXPECT_EQ(Has(calls, "scr_ccombat_start(7)"), step == 20) << step;
    if (step == 1) {
      EXPECT_EQ(combat, 1);
    }
  }
  EXPECT_EQ(combat, 1);
  EXPECT_EQ(g.cmusic_playing.real(), -4);
  EXPECT_EQ(g.scene.real(), kCombat);
}

TEST_F(explore_scene_Play, AGoneTriggerIsNoMeeting) {
  Playing();
  const double id = Monster(7);
  vm::Call("instance_destroy", {vm::Num(id)});
  // The trigger holds the id of a destroyed instance. It is not -4, so a test for "noone" alone
  // would take it for a meeting.
  g.exp_trigger = id;
  const Calls calls = StepWith();
  EXPECT_FALSE(Has(calls, kCombat1));
  EXPECT_EQ(g.transbloom.real(), 0);
}

TEST_F(explore_scene_Play, APauseDuringAMeetingResumesTheBloomWhereItStood) {
  Playing();
  h_.Call(script::scr_caudio_play_music, {0, 1, 1});
  g.exp_trigger = Monster(4);
  h_.Step(8);
  // The bloom grows by 0.05 a step, so 8 of its 20 steps give 0.4. The pause must hold this value
  // until the menu closes.
  ASSERT_NEAR(g.transbloom.real(), 0.4, 1e-9);
  EXPECT_EQ(Count(StepWith({kStart}), kSwapOpen), 1);
  ASSERT_EQ(g.phase.real(), 5);
  h_.Step();
  while (std::string(h_.Var("menu_text", g.menu_choice.i()).Text()) != "Music Volume") Tap(kDown);

  // The music is stopped: the change of volume retunes no sound.
  std::vector<double> gains;
  // The gains of sounds 0 to 16 are noted before the change and compared after it, since the
  // meeting has left no playing music whose gain could follow the volume.
  for (int32_t i = 0; i <= 16; ++i) gains.push_back(vm::Call("audio_sound_get_gain", {vm::Num(i)}).Real());
  g.volume_bgm = 0.5;
  // Output is captured around the tap, so anything printed while the volume changes fails the
  // test.
  testing::internal::CaptureStdout();
  const Calls calls = Tap(kRight);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(Has(calls, kSwapOption));
  EXPECT_NEAR(g.volume_bgm.real(), 0.6, 1e-9);
  for (int32_t i = 0; i <= 16; ++i) EXPECT_EQ(vm::Call("audio_sound_get_gain", {vm::Num(i)}).Real(), gains[i]) << i;

  EXPECT_NEAR(g.transbloom.real(), 0.4, 1e-9);
  EXPECT_EQ(Count(StepWith({kB}), kSwapClose), 1);
  EXPECT_EQ(g.phase.real(), 1);
  int32_t steps = 0;
  while (!(g.scene == Value(kCombat)) && steps < 40) {
    // The meeting is resumed, not begun again: its sound was played before the pause and must not
    // come twice.
    EXPECT_FALSE(Has(StepWith(), kCombat1));
    ++steps;
  }
  // The 12 steps left of 20 after the 8 before the pause; the steps in the menu and the one that
  // closes it count for nothing.
  EXPECT_EQ(steps, 12);
}

TEST_F(explore_scene_Play, ARoomChangeInsideTheWorldTakesOneStepAndTheSetUpOneMore) {
  RoomFile({{9, 8, Walled(), 0}});
  Enter("explore", 3);
  g.exp_x = 9;
  g.exp_px = 1;
  // The bloom of 0 and the timer of 30 differ from what the room change must leave, 1 and 0, so
  // the checks can't pass on old values.
  g.transbloom = 0;
  g.timer = 30;
  h_.Step();
  EXPECT_EQ(Phase(), "explore 0");
  EXPECT_EQ(g.transbloom.real(), 1);
  EXPECT_EQ(g.timer.real(), 0);
  h_.Step();
  EXPECT_EQ(Phase(), "explore 1");
  // A cell is 16 pixels wide, so the entry column 1 puts the explorer at x 16.
  EXPECT_EQ(Explorer(), std::make_pair(16.0, 48.0));
}

TEST_F(explore_scene_Play, WalkingOutOfTheWorldAtAnyEdgeFadesToTheCredits) {
  const struct {
    int32_t x, y;
  } edges[] = {{-1, 8}, {16, 8}, {8, -1}, {8, 16}};
  for (const auto& e : edges) {
    Enter("explore", 3);
    g.transition = 0;
    h_.Call(script::scr_caudio_play_music, {0, 1, 1});
    g.exp_x = e.x;
    g.exp_y = e.y;
    const Calls first = StepWith();
    EXPECT_TRUE(Has(first, "scr_caudio_stop_music()"));
    EXPECT_EQ(g.cmusic_playing.real(), -4);
    // With the first step these make 99, and the scene still stands; the hundredth step changes it
    // to the credits.
    h_.Step(98);
    EXPECT_EQ(g.scene.real(), kExplore) << e.x << "," << e.y;
    h_.Step();
    EXPECT_EQ(g.scene.real(), kCredits) << e.x << "," << e.y;
    EXPECT_EQ(std::string(g.state.text()), "main");
  }
}

TEST_F(explore_scene_Play, AnyOfABAndStartClosesTheTreasureList) {
  for (const int32_t key : {kA, kB, kStart}) {
    Playing();
    g.phase = 4;
    // Left is the counter-check: a key outside the three leaves the list open and silent.
    EXPECT_FALSE(Has(StepWith({kLeft}), kSwapClose));
    EXPECT_EQ(g.phase.real(), 4);
    EXPECT_EQ(Count(StepWith({key}), kSwapClose), 1);
    EXPECT_EQ(g.phase.real(), 1);
  }
}

// A treasure screen for treasure 3, not yet collected, in room (8, 8). The room file and the
// cleared map must be there before the map update, which marks the room as still holding a
// treasure; the sixth digit of its map code is then 1.
class explore_scene_Treasure : public ExploreTest {
 protected:
  void SetUp() override {
    ExploreTest::SetUp();
    RoomFile({{8, 8, Walled({{3, 1, 4}}), 3}});
    g.pdata_file = "FILEA";
    ClearMap("100000");
    h_.Call(script::scr_pdata_update_map);
    Enter("treasure", 0, 0);
    g.transition = 0;
    g.exp_treasure = 3;
  }
};

TEST_F(explore_scene_Treasure, OpensRevealsWaitsForAAndSavesTheTreasure) {
  ASSERT_EQ(MapCode(8, 8).substr(5), "1");
  std::vector<int32_t> move, place, combat, phase1;
  // Runs the whole scene without a key and notes when things happen. The phase is read after each
  // step, so phase 1 is seen from step 40 to step 99, which is 60 steps.
  for (int32_t step = 1; step <= 163; ++step) {
    const Calls calls = StepWith({});
    if (Has(calls, "scr_caudio_play_sound(\"MOVE\", 1, 0.5)")) move.push_back(step);
    if (Has(calls, "scr_caudio_play_sound(\"PLACE\", 1, 0.8)")) place.push_back(step);
    if (Has(calls, "scr_caudio_play_sound(\"COMBAT\", 1, 0.5)")) combat.push_back(step);
    if (g.phase == Value(1)) phase1.push_back(step);
  }
  EXPECT_EQ(move, std::vector<int32_t>{15});
  EXPECT_EQ(place, std::vector<int32_t>{25});
  EXPECT_EQ(combat, std::vector<int32_t>{125});
  ASSERT_EQ(phase1.size(), 60u);
  EXPECT_EQ(phase1.front(), 40);
  EXPECT_EQ(phase1.back(), 99);
  // Presses in two neighbouring steps pin the first moment at which A counts: step 164 is ignored
  // and step 165 is taken.
  StepWith({kA});  // step 164: the treasure is still rising
  EXPECT_EQ(g.phase.real(), 3);
  StepWith({kA});  // step 165
  EXPECT_EQ(g.phase.real(), 4);
  h_.RecordCalls();
  h_.Step(19);
  EXPECT_EQ(Phase(), "treasure 4");
  h_.Step();
  const Calls calls = h_.TakeCalls();
  EXPECT_EQ(Phase(), "explore 1");
  EXPECT_TRUE(Has(calls, "scr_pdata_save_progress(\"FILEA\")"));
  EXPECT_EQ(h_.Var("pdata_item", 3).Real(), 1);
  // The item must reach both the memory and the save file, where the number is written with six
  // decimals.
  EXPECT_EQ(pdatatest::ReadIni(SaveArea() / "save.ini").At("FILEA", "ITEM3"), "1.000000");
  EXPECT_EQ(MapCode(8, 8).substr(5), "0");
}

TEST_F(explore_scene_Treasure, ACollectedTreasureOnlyOpensTheChest) {
  // An item already owned ends the screen at step 100, where an uncollected one goes on to be
  // revealed; nothing is sounded for it or saved.
  g.pdata_item[3] = 1;
  h_.RecordCalls();
  h_.Step(99);
  EXPECT_EQ(Phase(), "treasure 1");
  h_.Step();
  const Calls calls = h_.TakeCalls();
  EXPECT_EQ(Phase(), "explore 1");
  EXPECT_FALSE(Has(calls, "scr_caudio_play_sound(\"COMBAT\", 1, 0.5)"));
  EXPECT_FALSE(Has(calls, "scr_pdata_save_progress(\"FILEA\")"));
}

// Two rooms to aim at: (2, 3) has a spot at cell (4, 1), where an accepted teleport sets the
// explorer down, and (5, 3) has none, so a teleport there is refused.
class explore_scene_WorldMap : public ExploreTest {
 protected:
  void SetUp() override {
    ExploreTest::SetUp();
    RoomFile({{2, 3, Walled({{4, 1, 4}}), 12}, {5, 3, Walled(), 12}});
    ClearMap("100000");
    Enter("worldmap", 0);
    g.transition = 0;
  }
  void Cursor(int32_t x, int32_t y) {
    g.cursor_x = x;
    g.cursor_y = y;
  }
};

// The cursor runs from 0 to 15 on both axes, so left or up from 0 gives 15. A diagonal moves both
// axes in one step and plays both pitches, once each.
TEST_F(explore_scene_WorldMap, TheCursorWrapsAndEachDirectionHasItsPitch) {
  const std::string across = "scr_caudio_play_sound(\"MOVE\", 1, 1.5)", down = "scr_caudio_play_sound(\"MOVE\", 1, 1)";
  const struct {
    std::vector<int32_t> keys;
    int32_t x, y, sideways, upright;
  } cases[] = {
      {{kLeft}, 15, 0, 1, 0},   {{kRight}, 1, 0, 1, 0},         {{kUp}, 0, 15, 0, 1},
      {{kDown}, 0, 1, 0, 1},    {{kRight, kDown}, 1, 1, 1, 1},  {{kLeft, kUp}, 15, 15, 1, 1},
  };
  for (const auto& c : cases) {
    Cursor(0, 0);
    for (const int32_t k : c.keys) h_.Press(k);
    h_.RecordCalls();
    h_.Step();
    const Calls calls = h_.TakeCalls();
    // A second step without new presses comes before the cursor is read, so a press that moved it
    // twice would show.
    h_.Step();
    EXPECT_EQ(g.cursor_x.real(), c.x);
    EXPECT_EQ(g.cursor_y.real(), c.y);
    EXPECT_EQ(Count(calls, across), c.sideways);
    EXPECT_EQ(Count(calls, down), c.upright);
    EXPECT_EQ(Phase(), "worldmap 0");
  }
}

TEST_F(explore_scene_WorldMap, BBeatsAAndARefusedTeleportChangesNothing) {
  Cursor(2, 3);
  Calls calls = StepWith({kA, kB});
  EXPECT_TRUE(Has(calls, kSwapClose));
  EXPECT_FALSE(Has(calls, "scr_pdata_teleport_to(2, 3)"));
  EXPECT_EQ(Phase(), "explore 1");

  for (const int32_t key : {kA, kStart}) {
    // Closing the map, or the round before, may have changed the state, so the map is set up again
    // by hand for each key.
    g.state = "worldmap";
    g.phase = 0;
    Cursor(5, 3);
    h_.Step();
    calls = StepWith({key});
    EXPECT_TRUE(Has(calls, "scr_caudio_play_sound(\"MOVE\", 1, 0.5)"));
    EXPECT_EQ(Phase(), "worldmap 0");
    EXPECT_EQ(g.cursor_x.real(), 5);
    EXPECT_EQ(g.cursor_y.real(), 3);
    // The explorer's room is still 8, so the refusal moved neither the cursor nor the explorer.
    EXPECT_EQ(g.exp_x.real(), 8);
  }
}

TEST_F(explore_scene_WorldMap, AnAcceptedTeleportBloomsAndBuildsTheTargetRoom) {
  Cursor(2, 3);
  StepWith({kStart});
  ASSERT_EQ(Phase(), "worldmap 1");
  // The bloom holds the map for 39 steps after the press and ends with the fortieth. From there
  // the teleport takes the same way as a room change: phase 3, then 0 for the set-up, then 1.
  h_.Step(39);
  EXPECT_EQ(Phase(), "worldmap 1");
  h_.Step();
  EXPECT_EQ(Phase(), "explore 3");
  h_.Step();
  EXPECT_EQ(Phase(), "explore 0");
  EXPECT_EQ(g.transbloom.real(), 1);
  EXPECT_EQ(g.exp_x.real(), 2);
  EXPECT_EQ(g.exp_y.real(), 3);
  EXPECT_EQ(g.exp_px.real(), 4);
  EXPECT_EQ(g.exp_py.real(), 1);
  h_.Step();
  EXPECT_EQ(Phase(), "explore 1");
  // Cell (4, 1) at 16 pixels a cell is (64, 16).
  EXPECT_EQ(Explorer(), std::make_pair(64.0, 16.0));
}

class explore_scene_Pause : public ExploreTest {
 protected:
  void SetUp() override {
    ExploreTest::SetUp();
    Playing();
    StepWith({kStart});
    h_.Step();
  }
  // Goes down at most 8 rows, relying on the cursor to wrap when the wanted row lies above. A
  // failed ASSERT leaves only this helper, so the calling test runs on and may report further
  // failures.
  void ToRow(const char* text) {
    for (int32_t i = 0; i < 8 && std::string(h_.Var("menu_text", g.menu_choice.i()).Text()) != text; ++i) Tap(kDown);
    ASSERT_EQ(std::string(h_.Var("menu_text", g.menu_choice.i()).Text()), text);
  }
};

// Each case starts on a bound and pushes outward: the value must stay exactly there, yet the
// option sound is still played.
TEST_F(explore_scene_Pause, VolumesStopAtTheirBoundsAndStillSound) {
  const struct {
    const char* row;
    const char* var;
    double from;
    int32_t key;
  } cases[] = {
      {"Music Volume", "volume_bgm", 1, kRight},
      {"Music Volume", "volume_bgm", 0, kLeft},
      {"Sound Volume", "volume_sfx", 1, kRight},
      {"Sound Volume", "volume_sfx", 0, kLeft},
  };
  for (const auto& c : cases) {
    ToRow(c.row);
    h_.SetVar(c.var, c.from);
    EXPECT_TRUE(Has(Tap(c.key), kSwapOption)) << c.row;
    EXPECT_EQ(h_.Var(c.var).Real(), c.from) << c.row;
  }
  ToRow("Music Volume");
  h_.SetVar("volume_bgm", 0.3);
  Tap(kLeft);
  // 0.3 less one step of 0.1 is 0.2, which the menu shows as the percentage 20.
  EXPECT_EQ(h_.Var("menu_val", 3), Value("20"));
  // Music whose play gave no voice: the new volume is kept, and sound 0 is not retuned in its place.
  g.cmusic_playing = 0;
  g.cmusic_volume = 1;
  Tap(kRight);
  EXPECT_NEAR(g.volume_bgm.real(), 0.3, 1e-9);
  EXPECT_EQ(vm::Call("audio_sound_get_gain", {vm::Num(0)}).Real(), 1);
}

TEST_F(explore_scene_Pause, SidewaysOnlyChangesOptionsAndAOnlyActivatesActions) {
  for (const char* row : {"Edit Controls", "Edit Colors", "BACK TO TITLE"}) {
    ToRow(row);
    for (const int32_t key : {kLeft, kRight}) EXPECT_FALSE(Has(Tap(key), kSwapOption)) << row;
  }
  for (const char* row : {"Fullscreen", "Music Volume", "Sound Volume"}) {
    ToRow(row);
    EXPECT_FALSE(Has(Tap(kA), kPlace)) << row;
    EXPECT_EQ(g.phase.real(), 5);
  }
}

TEST_F(explore_scene_Pause, EditControlsHandsTheFramesToTheKeyBindingScreen) {
  ToRow("Edit Controls");
  EXPECT_TRUE(Has(Tap(kA), kPlace));
  EXPECT_GE(g.keybinding.real(), 0);
}

TEST_F(explore_scene_Pause, ClosingKeepsTheChangedOptionsInTheOptionsFile) {
  ToRow("Sound Volume");
  g.volume_sfx = 0.5;
  Tap(kLeft);
  for (const int32_t key : {kStart, kB}) {
    // The file is removed before each closing, so the second key can't pass on what the first one
    // wrote.
    std::filesystem::remove(SaveArea() / "pdata.ini");
    const Calls calls = StepWith({key});
    EXPECT_TRUE(Has(calls, kSwapClose));
    EXPECT_EQ(g.phase.real(), 1);
    EXPECT_EQ(pdatatest::ReadIni(SaveArea() / "pdata.ini").At("OPTIONS", "SFX VOL"), "0.400000");
    StepWith({kStart});
    h_.Step();
  }
}

TEST_F(explore_scene_Pause, BackToTitleFadesForTwentyStepsAndOpensTheTitleOnItsFirstRow) {
  ToRow("BACK TO TITLE");
  EXPECT_TRUE(Has(Tap(kA), kPlace));
  EXPECT_EQ(g.phase.real(), 6);
  // The tap's quiet step was the first of the fade.
  h_.Step(18);
  EXPECT_EQ(g.scene.real(), kExplore);
  h_.Step();
  EXPECT_EQ(g.scene.real(), kSplash);
  // The walk down to this row left menu_choice away from 0, so the way to the title must reset it.
  EXPECT_EQ(g.menu_choice.real(), 0);
}

}  // namespace

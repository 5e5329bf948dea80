// The fight's logic frame by frame, through the harness: the intro and its music, the typed
// exchange and the answer, the confirmations that lead into the rounds or out of the fight, the
// best record and the ways back, the sealed monster, the mouse over the field and the order in
// which a monster's patterns are used. The combat core's scripts are called, not relied on: where
// the flow needs their results the tests set the record as they would leave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/combat_support.h"
#include "game/pdata_support.h"

namespace {

using combattest::CallsTo;
using combattest::Cell;
using combattest::CombatTest;
using combattest::HasCall;
using gapi::Value;

constexpr int32_t kUp = 38, kDown = 40, kA = 90;

class combat_flow : public CombatTest {};

TEST_F(combat_flow, TheIntroSlidesInForAHundredFramesThenSlowsTheMonstersTrackAndOpensTheExchange) {
  Begin(4);
  At("intro", 0, 0);
  g.transbloom = 1;  // the room's fade into the fight
  H().Step(99);
  EXPECT_EQ(g.phase.real(), 0);
  EXPECT_EQ(g.transbloom.real(), 0);
  std::vector<game::CallRecord> calls = Run();
  EXPECT_EQ(g.phase.real(), 1);
  EXPECT_EQ(g.timer.real(), 30);
  const std::string track = std::to_string(static_cast<int32_t>(g.mondata_music[4].real()));
  EXPECT_TRUE(HasCall(calls, "scr_caudio_stop_music()"));
  EXPECT_TRUE(HasCall(calls, "scr_caudio_play_music(" + track + ", 1, 0.25)"));

  calls = Run(29);
  EXPECT_TRUE(CallsTo(calls, "scr_ccombat_dialogue").empty());
  calls = Run();
  EXPECT_EQ(CallsTo(calls, "scr_ccombat_dialogue"),
            std::vector<std::string>{"scr_ccombat_dialogue(\"\", \"\", \"\", \"DE-VOTE#appears\", \"\", 1)"});
}

TEST_F(combat_flow, TheQuestionOfMonster13IsHandedOverWithItsAnswers) {
  Begin(13);
  At("intro", 1, 1);
  EXPECT_EQ(CallsTo(Run(), "scr_ccombat_dialogue"),
            std::vector<std::string>{
                "scr_ccombat_dialogue(\"TICK#TOCK#TICK#TOCK\", \"TICK\", \"TOCK\", \"TOCK\", \"TICK\", 1)"});
}

TEST_F(combat_flow, ATwentyCharacterQuestionIsTypedOneCharacterEveryFiveFrames) {
  Begin(13);
  const std::string question = "ABCDEFGHIJ#LMNOP QRS";
  ASSERT_EQ(question.size(), 20u);
  At("dialogue", 1, 60);
  g.cb_question = question.c_str();
  std::vector<int32_t> talks;
  int32_t phase2 = -1;
  for (int32_t frame = 1; frame <= 160; ++frame) {
    const std::vector<game::CallRecord> calls = Run();
    const size_t n = CallsTo(calls, "scr_caudio_play_sound(\"TALK\", 0.5, ").size();
    if (n > 0) talks.push_back(frame);
    const std::string typed = g.cb_text_draw.text();
    ASSERT_EQ(question.compare(0, typed.size(), typed), 0) << typed;
    if (phase2 < 0 && g.phase == Value(2)) phase2 = frame;
  }
  ASSERT_EQ(talks.size(), 20u);
  EXPECT_EQ(talks.front(), 60);
  EXPECT_EQ(talks.back(), 155);
  EXPECT_EQ(phase2, 160);
  EXPECT_EQ(g.timer.real(), 30);
  EXPECT_EQ(g.cb_text_draw.text(), question);
}

TEST_F(combat_flow, TheChoiceFlipsWithUpAndDownAndTheConfirmedAnswerBringsItsResponse) {
  struct Case {
    int32_t flips;
    const char* sound;
    const char* response;
  };
  const Case cases[] = {{0, "scr_caudio_play_sound(\"ANSWER-YES\", 1, 1)", "yes then"},
                        {1, "scr_caudio_play_sound(\"ANSWER-NO\", 1, 1)", "no then"},
                        {2, "scr_caudio_play_sound(\"ANSWER-YES\", 1, 1)", "yes then"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flips);
    Begin(13);
    At("dialogue", 2, 30);
    g.cb_question = "Q";
    g.cb_text_draw = "Q";
    g.cb_response_A = "yes then";
    g.cb_response_B = "no then";
    // The prompt shows only once the pause has run out.
    H().Step(29);
    EXPECT_EQ(g.cb_command_A.text(), "");
    H().Step();
    EXPECT_EQ(g.cb_command_A.text(), "TALK");
    for (int32_t k = 0; k < c.flips; ++k) {
      H().Press(k % 2 == 0 ? kDown : kUp);
      const std::vector<game::CallRecord> calls = Run();
      EXPECT_TRUE(HasCall(calls, k % 2 == 0 ? "scr_caudio_play_sound(\"MOVE\", 1, 1)"
                                             : "scr_caudio_play_sound(\"MOVE\", 1, 0.8)"));
      EXPECT_EQ(g.cb_decision.real(), k % 2 == 0 ? 1 : 0);
      H().Step();
    }
    H().Press(kA);
    const std::vector<game::CallRecord> calls = Run();
    EXPECT_TRUE(HasCall(calls, c.sound));
    EXPECT_EQ(g.phase.real(), 3);
    EXPECT_EQ(g.timer.real(), 30);
    EXPECT_EQ(g.cb_text_draw.text(), "");
    // The pause, then a character every five frames, then the prompt.
    H().Step(30 + 5 * static_cast<int32_t>(std::string(c.response).size()));
    EXPECT_EQ(g.cb_text_draw.text(), c.response);
    EXPECT_EQ(g.phase.real(), 4);
  }
}

TEST_F(combat_flow, ConfirmingTheExchangeLosesWinsOrBeginsThePuzzleWithItsMusic) {
  struct Case {
    int32_t monster, items, playerHP, monsterHP;
    const char* state;
    double phase;
    bool restartsMusic;
  };
  const Case cases[] = {
      {4, 12, 0, 3, "dialogue", 5, false},  // the player has lost
      {4, 12, 5, 0, "dialogue", 6, false},  // a monster read with 0 hit points is beaten at once
      {4, 12, 10, 3, "puzzle", 0, true},    {12, 12, 10, 3, "puzzle", 0, false},
      {13, 12, 10, 3, "puzzle", 0, false},  {18, 11, 10, 3, "puzzle", 0, false},
      {18, 12, 10, 3, "puzzle", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monster);
    Begin(c.monster);
    Treasures(c.items);
    At("dialogue", 4, 1);
    g.cb_player_HP = c.playerHP;
    g.cb_monster_HP = c.monsterHP;
    g.cb_text_draw = "words";
    EXPECT_EQ(g.cb_command_A.text(), "");
    H().Step();  // the pause runs out; nothing confirmed yet
    EXPECT_EQ(g.cb_command_A.text(), "NEXT");
    EXPECT_EQ(g.phase.real(), 4);
    H().Press(kA);
    const std::vector<game::CallRecord> calls = Run();
    EXPECT_EQ(g.state.text(), c.state);
    EXPECT_EQ(g.phase.real(), c.phase);
    EXPECT_EQ(g.timer.real(), 0);
    const std::string track = std::to_string(static_cast<int32_t>(g.mondata_music[c.monster].real()));
    EXPECT_EQ(HasCall(calls, "scr_caudio_play_music(" + track + ", 1, 1)"), c.restartsMusic);
    EXPECT_EQ(HasCall(calls, "scr_caudio_stop_music()"), c.restartsMusic);
    if (c.phase == 0) {
      EXPECT_EQ(g.cb_text_draw.text(), "");
    }
  }
}

// A fight won from a room: the best record keeps the fewest placements and is saved, the room
// monster that started it is told and leaves, and the room goes on at phase 1 with its music.
TEST_F(combat_flow, AWinFromARoomKeepsTheSmallerBestAndReturnsToTheRoom) {
  g.mondata_best[4] = 10;
  g.exp_bgm = 3;
  // The room the fight began in, in save file FILEB.
  g.pdata_file = "FILEB";
  g.exp_x = 11;
  g.exp_y = 4;
  g.exp_px = 2;
  g.exp_py = 3;
  g.exp_monster = 4;
  g.pdata_worldmap = vm::Call("ds_grid_create", {vm::Num(16), vm::Num(16)}).Real();
  vm::Call("ds_grid_clear", {vm::Num(g.pdata_worldmap.real()), vm::Str("000000")});
  const int32_t rounds[] = {7, 9};
  for (int32_t r : rounds) {
    SCOPED_TRACE(r);
    Begin(4);
    g.mondata_clear[4] = 0;
    const double monster = vm::Call("instance_create", {vm::Num(64), vm::Num(64), vm::Num(obj::obj_exp_monster)}).Real();
    g.exp_trigger = monster;
    g.cb_rounds = r;
    At("dialogue", 6, 0);
    H().Step(39);
    EXPECT_EQ(g.scene.real(), script::scr_scene_combat);
    EXPECT_EQ(g.mondata_best[4].real(), r == 7 ? 10 : 7);  // nothing kept before the fade is full
    const std::vector<game::CallRecord> calls = Run();
    EXPECT_EQ(g.transbloom.real(), 1);
    EXPECT_EQ(g.mondata_best[4].real(), 7);
    EXPECT_TRUE(HasCall(calls, "scr_pdata_save_progress(\"\")"));
    const pdatatest::IniText saved = pdatatest::ReadIni(std::string(LoadSave_GetSaveRoot()) + "/save.ini");
    EXPECT_EQ(std::stod(saved.At("GLOBAL", "BEST4")), 7);
    // The room monster marks its monster beaten in the save file and leaves.
    EXPECT_EQ(g.mondata_clear[4].real(), 1);
    EXPECT_EQ(std::stod(saved.At("FILEB", "CLEAR4")), 1);
    EXPECT_FALSE((vm::Call("instance_exists", {vm::Num(monster)}).Real() > 0.5));
    EXPECT_EQ(g.exp_trigger.real(), -4);
    EXPECT_EQ(g.scene.real(), script::scr_scene_explore);
    EXPECT_EQ(g.state.text(), "explore");
    EXPECT_EQ(g.phase.real(), 1);
    EXPECT_TRUE(HasCall(calls, "scr_caudio_play_music(3, 1, 1)"));
    EXPECT_FALSE(HasCall(calls, "scr_scene_explore(\"start\")"));
  }
}

TEST_F(combat_flow, ALossFromARoomSavesNothingAndRebuildsTheRoom) {
  Begin(4);
  g.mondata_best[4] = 10;
  const double monster = vm::Call("instance_create", {vm::Num(64), vm::Num(64), vm::Num(obj::obj_exp_monster)}).Real();
  g.exp_trigger = monster;
  g.cb_rounds = 3;
  At("dialogue", 5, 0);
  const std::vector<game::CallRecord> calls = Run(40);
  EXPECT_EQ(g.mondata_best[4].real(), 10);
  EXPECT_TRUE(CallsTo(calls, "scr_pdata_save").empty());
  EXPECT_TRUE(CallsTo(calls, "scr_caudio_play_music").empty());
  EXPECT_TRUE((vm::Call("instance_exists", {vm::Num(monster)}).Real() > 0.5));
  EXPECT_EQ(g.exp_trigger.real(), monster);
  EXPECT_EQ(g.scene.real(), script::scr_scene_explore);
  EXPECT_EQ(g.state.text(), "explore");
  EXPECT_EQ(g.phase.real(), 0);
  // The room is built again and plays on: the trigger still names the old monster, whose id no new
  // instance takes, so no meeting starts.
  const std::vector<game::CallRecord> later = Run(60);
  EXPECT_EQ(g.phase.real(), 1);
  EXPECT_FALSE((vm::Call("instance_exists", {vm::Num(monster)}).Real() > 0.5));
  EXPECT_TRUE(CallsTo(later, "scr_ccombat_start").empty());
  EXPECT_EQ(g.scene.real(), script::scr_scene_explore);
}

TEST_F(combat_flow, AFightFromTheRepeatListReturnsToItAfterEitherOutcome) {
  const double phases[] = {5, 6};
  for (double phase : phases) {
    SCOPED_TRACE(phase);
    Begin(1);
    g.cb_from_menu = 1;
    g.mondata_best[1] = 9999;
    g.exp_trigger = 12345;
    g.cb_rounds = 4;
    At("dialogue", phase, 0);
    const std::vector<game::CallRecord> calls = Run(40);
    EXPECT_EQ(g.scene.real(), script::scr_scene_splash);
    EXPECT_TRUE(HasCall(calls, "scr_scene_splash(\"start\")"));
    EXPECT_EQ(g.phase.real(), 4);
    EXPECT_EQ(g.timer.real(), 0);
    EXPECT_EQ(g.transition.real(), 0);
    EXPECT_EQ(g.exp_trigger.real(), 12345);
    // A win from the list still counts as a record.
    EXPECT_EQ(g.mondata_best[1].real(), phase == 6 ? 4 : 9999);
  }
}

// Monster 18 stays sealed while a treasure is missing: its own words, random pieces, the keys left
// as its last words, and a win that neither keeps a record nor touches the room monster.
TEST_F(combat_flow, TheSealedMonsterSpeaksOfItsSealAndCountsTheKeysLeft) {
  Begin(18);
  Treasures(11);
  At("intro", 1, 1);
  EXPECT_EQ(CallsTo(Run(), "scr_ccombat_dialogue"),
            std::vector<std::string>{
                "scr_ccombat_dialogue(\"\", \"\", \"\", \"YOUR#TRUE#FORM#IS#SEALED#AWAY\", \"\", 1)"});

  At("puzzle", 0, 0.99);
  std::vector<game::CallRecord> calls = Run();
  EXPECT_EQ(CallsTo(calls, "scr_ccombat_random_attack").size(), 2u);
  EXPECT_TRUE(CallsTo(calls, "scr_ccombat_monster_attack").empty());
  EXPECT_EQ(g.cb_monster_using.real(), 0);

  struct End {
    int32_t items;
    double playerHP, monsterHP;
    const char* words;
  };
  const End ends[] = {{11, 0, 2, "1#KEY#LEFT"}, {11, 4, 0, "1#KEY#LEFT"}, {0, 0, 2, "12#KEYS#LEFT"},
                      {9, 4, 0, "3#KEYS#LEFT"}};
  for (const End& e : ends) {
    SCOPED_TRACE(e.words);
    Treasures(e.items);
    g.cb_player_HP = e.playerHP;
    g.cb_monster_HP = e.monsterHP;
    At("puzzle", 3, 1);
    EXPECT_EQ(CallsTo(Run(), "scr_ccombat_dialogue"),
              std::vector<std::string>{std::string("scr_ccombat_dialogue(\"\", \"\", \"\", \"") + e.words + "\", \"\", 0)"});
  }

  Treasures(11);
  g.mondata_best[18] = 9999;
  g.cb_rounds = 5;
  const double monster = vm::Call("instance_create", {vm::Num(64), vm::Num(64), vm::Num(obj::obj_exp_monster)}).Real();
  g.exp_trigger = monster;
  At("dialogue", 6, 0);
  calls = Run(40);
  EXPECT_EQ(g.mondata_best[18].real(), 9999);
  EXPECT_TRUE(CallsTo(calls, "scr_pdata_save").empty());
  EXPECT_TRUE((vm::Call("instance_exists", {vm::Num(monster)}).Real() > 0.5));
  EXPECT_EQ(g.exp_trigger.real(), -4);
  EXPECT_EQ(g.phase.real(), 1);
  vm::Call("instance_destroy", {vm::Num(monster)});
}

TEST_F(combat_flow, TheSealedMonstersPiecesChangeAtRandomDuringTheTurn) {
  Begin(18);
  Treasures(5);
  At("puzzle", 1, 0);
  const std::vector<game::CallRecord> calls = Run(100);
  // Two draws of 5 in 100 a frame, each a fresh random piece; the control runs every frame.
  const size_t pieces = CallsTo(calls, "scr_ccombat_random_attack()").size();
  EXPECT_GT(pieces, 2u);
  EXPECT_LT(pieces, 25u);
  EXPECT_TRUE(CallsTo(calls, "scr_ccombat_monster_attack").empty());
  EXPECT_EQ(CallsTo(calls, "scr_ccombat_control()").size(), 100u);

  // Monster 18 with every treasure found plays its own patterns and never a random piece.
  Treasures(12);
  At("puzzle", 1, 0);
  EXPECT_TRUE(CallsTo(Run(100), "scr_ccombat_random_attack").empty());
}

TEST_F(combat_flow, TheSealedMonstersMosaicIsRerolledAFewCellsAFrame) {
  Begin(18);
  Treasures(0);
  const double grid = g.cb_chaosgrid.real();
  vm::Call("ds_grid_clear", {vm::Num(grid), vm::Num(-1)});
  At("intro", 1, 1000);
  H().Step(10);
  int32_t changed = 0;
  for (int32_t x = 0; x < 9; ++x) {
    for (int32_t y = 0; y < 8; ++y) {
      const double v = vm::Call("ds_grid_get", {vm::Num(grid), vm::Num(x), vm::Num(y)}).Real();
      if (v == -1) continue;
      ++changed;
      EXPECT_TRUE(v >= 0 && v <= 19 && v == static_cast<int32_t>(v)) << v;
    }
  }
  // About 5 in 100 of 72 cells a frame: ten frames change some but far from all.
  EXPECT_GT(changed, 5);
  EXPECT_LT(changed, 60);

  // Any other monster, or monster 18 with every treasure, leaves the grid alone.
  Treasures(12);
  vm::Call("ds_grid_clear", {vm::Num(grid), vm::Num(-1)});
  H().Step(10);
  EXPECT_EQ(vm::Call("ds_grid_get", {vm::Num(grid), vm::Num(0), vm::Num(0)}).Real(), -1);
  EXPECT_TRUE((vm::Call("ds_grid_value_exists", {vm::Num(grid), vm::Num(0), vm::Num(0), vm::Num(8), vm::Num(7), vm::Num(-1)}).Real() > 0.5));
}

TEST_F(combat_flow, TheMouseIsOverAFieldCellOnlyInsideTheField) {
  struct Case {
    int32_t x, y, cellX, cellY;
  };
  const Case cases[] = {{44, 28, 0, 0}, {83, 67, 4, 4}, {84, 28, -1, -1}, {43, 28, -1, -1},
                        {44, 68, -1, -1}, {60, 40, 2, 1}};
  Begin(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    At("puzzle", 2, 1000);
    // The window is four times the surface.
    H().MouseAt(c.x * 4, c.y * 4);
    H().Step();
    ASSERT_EQ(g.mousex.real(), c.x);
    ASSERT_EQ(g.mousey.real(), c.y);
    EXPECT_EQ(g.cb_mouse_x.real(), c.cellX);
    EXPECT_EQ(g.cb_mouse_y.real(), c.cellY);
  }
  // Outside the puzzle the mouse names no cell.
  At("dialogue", 1, 1000);
  H().MouseAt(60 * 4, 40 * 4);
  H().Step();
  EXPECT_EQ(g.cb_mouse_x.real(), -1);
  EXPECT_EQ(g.cb_mouse_y.real(), -1);
}

TEST_F(combat_flow, PatternsAreUsedInOrderAndStartAgainAfterTheLastOneSet) {
  struct Case {
    const char* set;  // '1' where a pattern is set
    std::vector<int32_t> used;
  };
  const Case cases[] = {
      {"111000000", {0, 1, 2, 0, 1, 2, 0}},
      {"101000010", {0, 2, 7, 0, 2, 7, 0}},
      {"000000000", {0, 0, 0, 0}},  // nothing set: the search ends at 0
      {"011000000", {0, 1, 2, 0, 1, 2}},
  };
  const std::string pattern(25, '1');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Begin(4);
    for (int32_t k = 0; k < 9; ++k) g.cb_monster_pattern[k] = c.set[k] == '1' ? pattern.c_str() : "";
    At("puzzle", 0, 0.99);
    std::vector<game::CallRecord> calls = Run();
    std::vector<std::string> want = {"scr_ccombat_monster_attack(0)",
                                     "scr_ccombat_monster_attack(" + std::to_string(c.used[1]) + ")"};
    EXPECT_EQ(CallsTo(calls, "scr_ccombat_monster_attack"), want);
    EXPECT_EQ(g.phase.real(), 1);
    EXPECT_EQ(g.timer.real(), 0);
    EXPECT_EQ(g.cb_clock.real(), 1);
    for (size_t r = 2; r < c.used.size(); ++r) {
      g.cb_next[Cell(0, 0)] = 1;  // the coming piece as the core makes it
      At("puzzle", 3, 1);
      calls = Run();
      EXPECT_EQ(CallsTo(calls, "scr_ccombat_monster_attack"),
                std::vector<std::string>{"scr_ccombat_monster_attack(" + std::to_string(c.used[r]) + ")"});
      EXPECT_EQ(g.cb_monster_using.real(), c.used[r]);
    }
  }
}

TEST_F(combat_flow, ANewRoundTakesTheComingPieceAndARoundEndsWithItsLineCheck) {
  Begin(4);
  g.cb_monster_pattern[0] = "1111111111111111111111111";
  for (int32_t i = 0; i < 5; ++i) g.cb_next[Cell(i, 4 - i)] = 1;
  g.cb_clock = 0.3;
  At("puzzle", 3, 1);
  g.cb_now[Cell(2, 2)] = 1;
  H().Step();
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(g.cb_now[Cell(i, j)].real(), i + j == 4 ? 1 : 0) << i << "," << j;
  }
  EXPECT_EQ(g.cb_clock.real(), 1);
  EXPECT_EQ(g.phase.real(), 1);

  At("puzzle", 2, 2);
  EXPECT_TRUE(CallsTo(Run(), "scr_ccombat_check_actions").empty());
  const std::vector<game::CallRecord> calls = Run();
  EXPECT_EQ(CallsTo(calls, "scr_ccombat_"), (std::vector<std::string>{"scr_ccombat_step()", "scr_ccombat_reset_actions()",
                                                                        "scr_ccombat_check_actions()", "scr_ccombat_draw()"}));
  EXPECT_EQ(g.phase.real(), 3);
}

TEST_F(combat_flow, HighlightsAndHurtFlashesFadeEveryFrameOfThePuzzle) {
  Begin(4);
  g.cb_click[Cell(1, 3)] = 2;
  g.cb_click[Cell(4, 0)] = 0.1;
  g.cb_player_dmg = 1;
  g.cb_monster_dmg = 0.05;
  At("puzzle", 2, 1000);
  H().Step();
  EXPECT_DOUBLE_EQ(g.cb_click[Cell(1, 3)].real(), 1.8);
  EXPECT_EQ(g.cb_click[Cell(4, 0)].real(), 0);
  EXPECT_DOUBLE_EQ(g.cb_player_dmg.real(), 0.9);
  EXPECT_EQ(g.cb_monster_dmg.real(), 0);
  H().Step(9);
  EXPECT_NEAR(g.cb_click[Cell(1, 3)].real(), 0, 1e-9);
  EXPECT_NEAR(g.cb_player_dmg.real(), 0, 1e-9);
}

}  // namespace

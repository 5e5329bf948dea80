// The fight record, the board and the player's turn, the line check, the pieces, the reading of
// the monsters' frames and the dialogue exchange, run in the game through the harness. The fights
// are parked in the combat scene in a state of no phase, so the steps only carry input and draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/assets.h"
#include "game/support/shared_game_test.h"
#include "game/world/combat_board.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gameworld::Cell;
using gapi::Value;

constexpr int32_t kKeyA = 90;  // the keyboard's default A: Z
constexpr int32_t kKeyB = 88;  // and B: X
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// A board as five rows from top to bottom separated by '/', each row's cells from left to right:
// '#' filled or solid, '.' empty or a hole.
void PutBoard(game::Var& board, const char* rows) {
  // A row takes six characters, its five cells and the separator, so cell (x, y) sits at y * 6 +
  // x: cell (1, 2) is character 13. The last index read is 28, so the string must hold 29
  // characters; nothing checks its length.
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 5; ++x) board[Cell(x, y)] = rows[y * 6 + x] == '#' ? 1 : 0;
  }
}

// A board read back the same way; a cell other than 0 or 1 shows as '?'.
std::string BoardOf(game::Var& board) {
  std::string rows;
  for (int32_t y = 0; y < 5; ++y) {
    if (y > 0) rows += '/';
    for (int32_t x = 0; x < 5; ++x) {
      const Value v = board[Cell(x, y)];
      // A cell holding 2 or 0.5 turns into '?' and so fails the comparison with a literal, where a
      // plain truth test would let it pass as filled.
      rows += v == Value(0) ? '.' : v == Value(1) ? '#' : '?';
    }
  }
  return rows;
}

// The same cells column by column as "0" and "1", the order the monsters' patterns are kept in.
std::string ColumnsOf(const char* rows) {
  // With x outside, the first five characters are column 0 from top to bottom. A filled left
  // column, "#..../#..../#..../#..../#....", gives 11111 followed by twenty zeros.
  std::string out;
  for (int32_t x = 0; x < 5; ++x) {
    for (int32_t y = 0; y < 5; ++y) out += rows[y * 6 + x] == '#' ? '1' : '0';
  }
  return out;
}

constexpr const char* kEmpty = "...../...../...../...../.....";
constexpr const char* kCentre = "...../...../..#../...../.....";

struct Sound {
  std::string tag;
  double volume, pitch;
};

// The sounds the recorded calls played, in order.
std::vector<Sound> SoundsOf(const std::vector<game::CallRecord>& calls) {
  std::vector<Sound> out;
  const char* prefix = "scr_caudio_play_sound(\"";
  for (const game::CallRecord& c : calls) {
    // rfind with position 0 matches only at the start of the text, so a record that merely
    // mentions the script among its arguments is passed over.
    if (c.call.rfind(prefix, 0) != 0) continue;
    // The search starts behind the opening quote, which makes this the quote that closes the tag.
    // A tag that held a quote itself would be cut short.
    const size_t close = c.call.find('"', std::strlen(prefix));
    Sound s{c.call.substr(std::strlen(prefix), close - std::strlen(prefix)), 0, 0};
    // Parsing resumes right after the closing quote. From scr_caudio_play_sound("MOVE", 1, 0.8) it
    // reads volume 1 and pitch 0.8; a number that does not parse leaves the 0 set above.
    std::sscanf(c.call.c_str() + close + 1, ", %lf, %lf", &s.volume, &s.pitch);
    out.push_back(s);
  }
  return out;
}

// Comparing the whole list of tags checks the order of the sounds and the absence of further ones
// in a single expectation.
std::vector<std::string> TagsOf(const std::vector<game::CallRecord>& calls) {
  std::vector<std::string> tags;
  for (const Sound& s : SoundsOf(calls)) tags.push_back(s.tag);
  return tags;
}

// The recorded calls of one script, with their arguments as recorded.
std::vector<std::string> CallsTo(const std::vector<game::CallRecord>& calls, const char* script) {
  std::vector<std::string> out;
  // The opening parenthesis belongs to the prefix so that a script whose longer name begins with
  // this one does not match.
  const std::string prefix = std::string(script) + "(";
  for (const game::CallRecord& c : calls) {
    // The final minus one drops the closing parenthesis. For "f(1, 2)" the prefix is 2 of 7
    // characters, so 4 are kept: "1, 2".
    if (c.call.rfind(prefix, 0) == 0) out.push_back(c.call.substr(prefix.size(), c.call.size() - prefix.size() - 1));
  }
  return out;
}

class CombatTest : public gametest::SharedGameTest {
 protected:
  // A fight against monster 0 parked in the combat scene, its turn ready: empty field, no piece,
  // the centre piece held, the cursor in the middle, a full clock, no input held.
  void SetUp() override {
    // The start only requests monster 0; the draw within the following step reads it and fills the
    // pieces. The boards are therefore emptied after that step, as the read would overwrite them
    // if they were emptied before. cb_hold is left alone, which is how the centre piece comes to
    // be held. Tests with a table of cases call SetUp again to get this state back for each case.
    harness_->Call(script::scr_ccombat_start, {0});
    harness_->Step();
    Park();
    PutBoard(g.cb_field, kEmpty);
    PutBoard(g.cb_now, kEmpty);
    PutBoard(g.cb_click, kEmpty);
    g.cb_clock = 1;
    g.cb_monster_SPD = 1;
  }
  static void Park() {
    // The name matches no phase of a fight, so a step leaves phase and timer to the test. Phase 1
    // is the player's turn, which the tests see end when the phase becomes 2, or 3 after a fatal
    // hit.
    harness_->SetVar("state", "parked");
    harness_->SetVar("phase", 1);
    harness_->SetVar("timer", 0);
  }
  // One frame of the turn with these keys pressed in the step before it.
  static std::vector<game::CallRecord> Turn(std::initializer_list<int32_t> keys = {}) {
    for (int32_t k : keys) harness_->Press(k);
    harness_->Step();
    // Recording starts after the step, so the list holds the calls of the turn and not those of
    // the step's own drawing. The step must come after the presses, since it turns them into the
    // input the control script reads, and the script is called by hand because the parked state
    // does not run it.
    harness_->RecordCalls();
    harness_->Call(script::scr_ccombat_control);
    return harness_->TakeCalls();
  }
  static double Num(const char* name) { return harness_->Var(name).Real(); }
};

// ---------------------------------------------------------------------------------------------
// The record and the start of a fight.

class combat_core_Record : public CombatTest {};

TEST_F(combat_core_Record, StartUpLeavesNoMonsterToReadAndAGridForTheSealedFight) {
  harness_->Call(script::scr_ccombat_init);
  EXPECT_EQ(Num("cb_monster_load"), -1);
  EXPECT_EQ(Num("cb_player_HP"), 10);
  EXPECT_EQ(Num("cb_monster_HP"), 1);
  EXPECT_EQ(bi::array_length_1d(g.cb_monster_pattern.get()).Real(), 9);
  for (int32_t p = 0; p < 9; ++p) EXPECT_STREQ(harness_->Var("cb_monster_pattern", p).Text(), "") << p;
  EXPECT_EQ(bi::ds_grid_width(g.cb_chaosgrid.get()).Real(), 9);
  EXPECT_EQ(bi::ds_grid_height(g.cb_chaosgrid.get()).Real(), 8);
  EXPECT_EQ(Num("cb_mouse_x"), -1);
  EXPECT_EQ(Num("cb_cursor_x"), 2);

  // With cb_monster_load at -1 there is nothing to fetch, so a whole step, its draw included, must
  // pass without the sync script.
  harness_->RecordCalls();
  harness_->Step();
  EXPECT_TRUE(CallsTo(harness_->TakeCalls(), "scr_ccombat_sync_monster").empty());
}

TEST_F(combat_core_Record, AStartSwitchesToTheIntroAndTheNextDrawReadsTheMonster) {
  // The fixture is already in the combat scene; moving to another one first makes the switch
  // visible.
  harness_->SetVar("scene", script::scr_scene_explore);
  harness_->Call(script::scr_ccombat_start, {7});
  EXPECT_EQ(Num("cb_monster"), 7);
  EXPECT_EQ(Num("cb_monster_load"), 7);
  EXPECT_EQ(Num("scene"), script::scr_scene_combat);
  EXPECT_STREQ(harness_->Var("state").Text(), "intro");
  EXPECT_EQ(Num("phase"), 0);
  EXPECT_EQ(Num("timer"), 0);
  EXPECT_EQ(Num("cb_monster_HP"), 1);  // a placeholder until the read

  // Here the recording has to begin before the step, because the sync script runs inside it.
  harness_->RecordCalls();
  harness_->Step();
  EXPECT_EQ(CallsTo(harness_->TakeCalls(), "scr_ccombat_sync_monster").size(), 1u);
  EXPECT_EQ(Num("cb_monster_load"), -1);
  EXPECT_EQ(Num("cb_monster"), 7);
  // Equals the hit points listed for entry 7 of kMonsters; the placeholder 1 is gone.
  EXPECT_EQ(Num("cb_monster_HP"), 10);

  // A second step proves that the read happens once per request: the first one put cb_monster_load
  // back to -1.
  harness_->RecordCalls();
  harness_->Step();
  EXPECT_TRUE(CallsTo(harness_->TakeCalls(), "scr_ccombat_sync_monster").empty());
}

TEST_F(combat_core_Record, ASecondFightStartsFreshButKeepsTheLastExchange) {
  // The earlier fight ended halfway through a round.
  const Value grid = g.cb_chaosgrid;
  // These values differ from what a fresh fight holds, so a field the start script forgets, or one
  // it resets although it should stay, shows up below.
  g.cb_player_HP = 3;
  g.cb_player_dmg = 0.5;
  g.cb_monster_dmg = 0.7;
  g.cb_rounds = 5;
  g.cb_from_menu = 1;
  g.cb_cursor_x = 4;
  g.cb_cursor_y = 0;
  g.cb_monster_using = 2;
  g.cb_clock = 0.25;
  g.cb_question = "TICK";
  g.cb_text_draw = "TI";
  g.cb_decision = 1;
  g.cb_action[Cell(1, 1)] = "clear";
  PutBoard(g.cb_field, "##.../#..../....#/...../.....");
  PutBoard(g.cb_now, kCentre);
  PutBoard(g.cb_next, kCentre);
  PutBoard(g.cb_hold, "#..../...../...../...../.....");
  PutBoard(g.cb_click, "#..../...../...../...../.....");

  // No step follows, so the checks see what the start script itself wrote, before monster 3 is
  // read. That is why the hit points are 1, the speed 0 and the patterns empty, and why even the
  // held piece is empty: the centre piece arrives with the read.
  harness_->Call(script::scr_ccombat_start, {3});
  EXPECT_EQ(Num("cb_player_HP"), 10);
  EXPECT_EQ(Num("cb_player_dmg"), 0);
  EXPECT_EQ(Num("cb_monster_dmg"), 0);
  EXPECT_EQ(Num("cb_rounds"), 0);
  EXPECT_EQ(Num("cb_from_menu"), 0);
  EXPECT_EQ(Num("cb_cursor_x"), 2);
  EXPECT_EQ(Num("cb_cursor_y"), 2);
  EXPECT_EQ(Num("cb_monster_HP"), 1);
  EXPECT_EQ(Num("cb_monster_SPD"), 0);
  for (int32_t p = 0; p < 9; ++p) EXPECT_STREQ(harness_->Var("cb_monster_pattern", p).Text(), "") << p;
  EXPECT_EQ(BoardOf(g.cb_field), kEmpty);
  EXPECT_EQ(BoardOf(g.cb_now), kEmpty);
  EXPECT_EQ(BoardOf(g.cb_next), kEmpty);
  EXPECT_EQ(BoardOf(g.cb_hold), kEmpty);
  EXPECT_STREQ(g.cb_action[Cell(1, 1)].get().Text(), "");
  // Left for the new fight to set.
  EXPECT_STREQ(harness_->Var("cb_question").Text(), "TICK");
  EXPECT_STREQ(harness_->Var("cb_text_draw").Text(), "TI");
  EXPECT_EQ(Num("cb_decision"), 1);
  EXPECT_EQ(Num("cb_monster_using"), 2);
  EXPECT_EQ(Num("cb_clock"), 0.25);
  EXPECT_EQ(BoardOf(g.cb_click), "#..../...../...../...../.....");
  // The same grid must survive the restart; a different value would mean that the script had made
  // another one.
  EXPECT_TRUE(g.cb_chaosgrid.get() == grid);
}

// ---------------------------------------------------------------------------------------------
// The player's turn.

class combat_core_Board : public CombatTest {};

TEST_F(combat_core_Board, APieceLandsCentredOnTheCursorAndWrapsRoundTheField) {
  struct Case {
    int32_t cx, cy, i, j;  // the cursor, the piece's solid cell
    int32_t x, y;          // the field cell it lands on
  };
  // The target is (cursor + cell - 2) modulo 5 on each axis, 2 being the middle of the piece.
  // Cursor 0 with piece cell 0 gives -2, which wraps to 3; cursor 4 with cell 4 gives 6, which
  // wraps to 1.
  const Case cases[] = {
      {2, 2, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 2}, {0, 2, 0, 0, 3, 0}, {0, 2, 4, 1, 2, 1},
      {4, 4, 4, 4, 1, 1}, {4, 4, 0, 0, 2, 2}, {1, 3, 3, 4, 2, 0}, {0, 0, 1, 1, 4, 4},
  };
  for (const Case& c : cases) {
    // The case before has filled a cell and moved on to phase 2, so the turn has to be set up
    // anew.
    SetUp();
    g.cb_cursor_x = c.cx;
    g.cb_cursor_y = c.cy;
    g.cb_now[Cell(c.i, c.j)] = 1;
    // At speed 1 a full clock lasts 500 frames, about 0.002 a frame, so 0.0015 is used up by the
    // single call in Turn.
    g.cb_clock = 0.0015;  // runs out on this frame: the piece goes down where the cursor is
    const auto calls = Turn();
    std::string want = kEmpty;
    want[c.y * 6 + c.x] = '#';
    const std::string where = "cursor " + std::to_string(c.cx) + "," + std::to_string(c.cy);
    EXPECT_EQ(BoardOf(g.cb_field), want) << where;
    EXPECT_EQ(BoardOf(g.cb_now), kEmpty) << where;
    EXPECT_EQ(g.cb_click[Cell(0, 0)].real(), 2) << where;  // every cell was empty
    EXPECT_EQ(g.cb_click[Cell(4, 3)].real(), 2) << where;
    EXPECT_EQ(Num("cb_clock"), 0) << where;
    EXPECT_EQ(Num("cb_rounds"), 1) << where;
    EXPECT_EQ(Num("phase"), 2) << where;
    // Ten is the short wait of a round in which nobody was hurt; a hit makes it 30 and a death
    // 120, as the tests below show.
    EXPECT_EQ(Num("timer"), 10) << where;
    const auto sounds = SoundsOf(calls);
    ASSERT_EQ(sounds.size(), 1u) << where;
    // The sound tells how the piece went down: ALARM when the clock ran out, PLACE when the key
    // did it.
    EXPECT_EQ(sounds[0].tag, "ALARM");
    EXPECT_EQ(sounds[0].pitch, 0.8);
  }
}

TEST_F(combat_core_Board, SolidCellsOverFilledOnesBreakThemAndHurtThePlayer) {
  // The cursor is in the middle, so piece and field cells coincide. Filled cells (0,0), (1,0) and
  // (0,1) meet solid ones and break, (2,0) and (2,3) get filled, and (4,2) lies under a hole.
  PutBoard(g.cb_field, "##.../#..../....#/...../.....");
  PutBoard(g.cb_now, "###../#..../...../..#../.....");
  // A starting value of 0.5 tells an untouched mark from one set to 2. k / 5 and k % 5 walk
  // through the 25 cells column by column.
  for (int32_t k = 0; k < 25; ++k) g.cb_click[Cell(k / 5, k % 5)] = 0.5;
  const auto calls = Turn({kKeyA});

  // Three breaks; the piece's other solid cells fill empty ones; a hole keeps a filled cell.
  EXPECT_EQ(BoardOf(g.cb_field), "..#../...../....#/..#../.....");
  EXPECT_EQ(g.cb_click[Cell(2, 0)].real(), 2);
  EXPECT_EQ(g.cb_click[Cell(3, 3)].real(), 2);   // an empty cell under a hole is marked too
  EXPECT_EQ(g.cb_click[Cell(0, 0)].real(), 0.5);  // a filled one is not
  EXPECT_EQ(g.cb_click[Cell(4, 2)].real(), 0.5);
  // One hit point per broken cell: 10 - 3 = 7.
  EXPECT_EQ(Num("cb_player_HP"), 7);
  EXPECT_EQ(Num("cb_player_dmg"), 1);
  EXPECT_EQ(Num("phase"), 2);
  EXPECT_EQ(Num("timer"), 30);
  const auto sounds = SoundsOf(calls);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].tag, "PLACE");
  // The pitch varies from one placement to the next, so the test can check only its range.
  EXPECT_GE(sounds[0].pitch, 0.9);
  EXPECT_LE(sounds[0].pitch, 1.1);
  EXPECT_EQ(sounds[1].tag, "HURT-PLAYER");
  EXPECT_EQ(sounds[1].pitch, 1);
  const auto texts = CallsTo(calls, "scr_effect_create_text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("20, 80, 0, \"-3\", 16777215, 0,", 0), 0u) << texts[0];
  // The three breaks share one number and one physics effect; neither is made per cell.
  ASSERT_EQ(CallsTo(calls, "scr_effect_physics").size(), 1u);
  EXPECT_TRUE(CallsTo(calls, "scr_caudio_stop_music").empty());
}

TEST_F(combat_core_Board, TheFatalHitStopsAtZeroAndEndsTheRoundWithoutALineCheck) {
  // Three breaks against 2 hit points would leave -1. The total is held at 0, while the number
  // shown still counts all three.
  g.cb_player_HP = 2;
  PutBoard(g.cb_field, "##.../#..../...../...../.....");
  PutBoard(g.cb_now, "##.../#..../...../...../.....");
  const auto calls = Turn({kKeyA});
  EXPECT_EQ(Num("cb_player_HP"), 0);
  EXPECT_EQ(Num("cb_player_dmg"), 4);
  // Phase 3 in place of 2, together with the timer of 120, marks the end by death. A surviving
  // player would get phase 2 and 30.
  EXPECT_EQ(Num("phase"), 3);
  EXPECT_EQ(Num("timer"), 120);
  EXPECT_EQ(CallsTo(calls, "scr_caudio_stop_music").size(), 1u);
  const auto sounds = SoundsOf(calls);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[1].tag, "KILL-PLAYER");
  EXPECT_EQ(sounds[1].pitch, 0.5);
  EXPECT_EQ(CallsTo(calls, "scr_effect_create_text")[0].rfind("20, 80, 0, \"-3\"", 0), 0u);
}

TEST_F(combat_core_Board, AMoveOrASwapEndsTheFrameBeforeAPlacement) {
  PutBoard(g.cb_now, kCentre);
  // Both keys arrive in the same frame. The move is handled first and ends the turn's work, so the
  // placement key is lost and the round count stays 0.
  auto calls = Turn({kRight, kKeyA});
  EXPECT_EQ(Num("cb_cursor_x"), 3);
  EXPECT_EQ(Num("cb_rounds"), 0);
  EXPECT_EQ(BoardOf(g.cb_field), kEmpty);
  ASSERT_EQ(TagsOf(calls), std::vector<std::string>{"MOVE"});
  EXPECT_GE(SoundsOf(calls)[0].pitch, 0.7);
  EXPECT_LE(SoundsOf(calls)[0].pitch, 0.9);

  // A press counts for one step. Without this idle frame the next part could not tell a new press
  // from an old one.
  calls = Turn();  // the press is over: nothing happens
  EXPECT_TRUE(TagsOf(calls).empty());
  EXPECT_EQ(Num("cb_rounds"), 0);

  PutBoard(g.cb_hold, "...../...../.###./...../.....");
  calls = Turn({kKeyB, kKeyA});
  EXPECT_EQ(TagsOf(calls), std::vector<std::string>{"SWAP"});
  EXPECT_EQ(Num("cb_rounds"), 0);
  EXPECT_EQ(BoardOf(g.cb_now), "...../...../.###./...../.....");
  EXPECT_EQ(BoardOf(g.cb_hold), kCentre);

  // The swap brought the bar of three into play, and the cursor still stands at x = 3 from the
  // move. Its cells 1, 2 and 3 therefore shift one to the right and land on 2, 3 and 4.
  calls = Turn({kKeyA});
  EXPECT_EQ(Num("cb_rounds"), 1);
  EXPECT_EQ(BoardOf(g.cb_field), "...../...../..###/...../.....");
  EXPECT_EQ(Num("phase"), 2);
}

TEST_F(combat_core_Board, TheKeysMoveTheCursorRoundTheEdges) {
  struct Case {
    int32_t key, x, y, wantX, wantY;
    double low, high;  // the pitch of the move
  };
  // Sideways moves sound lower than vertical ones, 0.7 to 0.9 against 0.9 to 1.1. The first four
  // cases step over an edge, such as left from 0 to 4; the last stays inside the field.
  const Case cases[] = {
      {kLeft, 0, 2, 4, 2, 0.7, 0.9}, {kRight, 4, 2, 0, 2, 0.7, 0.9}, {kUp, 2, 0, 2, 4, 0.9, 1.1},
      {kDown, 1, 4, 1, 0, 0.9, 1.1}, {kRight, 1, 1, 2, 1, 0.7, 0.9},
  };
  for (const Case& c : cases) {
    SetUp();
    g.cb_cursor_x = c.x;
    g.cb_cursor_y = c.y;
    const auto sounds = SoundsOf(Turn({c.key}));
    EXPECT_EQ(Num("cb_cursor_x"), c.wantX) << c.key << " from " << c.x << "," << c.y;
    EXPECT_EQ(Num("cb_cursor_y"), c.wantY) << c.key << " from " << c.x << "," << c.y;
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_GE(sounds[0].pitch, c.low);
    EXPECT_LE(sounds[0].pitch, c.high);
  }
}

TEST_F(combat_core_Board, OverTheFieldTheCursorFollowsTheMouseAndNotTheKeys) {
  // Start-up leaves the mouse cell at -1, meaning off the field. Values of 0 and up put the
  // pointer on a cell, and the cursor jumps there from the middle.
  g.cb_mouse_x = 3;
  g.cb_mouse_y = 1;
  harness_->RecordCalls();
  harness_->Call(script::scr_ccombat_control);
  EXPECT_EQ(TagsOf(harness_->TakeCalls()), std::vector<std::string>{"MOVE"});
  EXPECT_EQ(Num("cb_cursor_x"), 3);
  EXPECT_EQ(Num("cb_cursor_y"), 1);

  // Within the same cell no sound; a key press neither moves it nor ends the frame.
  harness_->Press(kLeft);
  harness_->Press(kKeyA);
  harness_->Step();
  // The mouse cell is written again after the step, right before the control call, so that the
  // call does not depend on what the step did with it.
  g.cb_mouse_x = 3;
  g.cb_mouse_y = 1;
  PutBoard(g.cb_now, kCentre);
  harness_->RecordCalls();
  harness_->Call(script::scr_ccombat_control);
  // With the left key ignored, PLACE is the only sound and the piece goes down in the same frame,
  // unlike in the test of moves above.
  EXPECT_EQ(TagsOf(harness_->TakeCalls()), std::vector<std::string>{"PLACE"});
  EXPECT_EQ(Num("cb_cursor_x"), 3);
  EXPECT_EQ(BoardOf(g.cb_field), "...../...#./...../...../.....");
}

TEST_F(combat_core_Board, TwoSwapsRestoreBothPieces) {
  const char* now = "#..../.#.../...../...../....#";
  const char* hold = "...../...../.###./...../.....";
  PutBoard(g.cb_now, now);
  PutBoard(g.cb_hold, hold);
  harness_->Call(script::scr_ccombat_swap_hold);
  // Checking both boards after a single swap matters: a swap that copied one piece over the other
  // would leave two equal boards here.
  EXPECT_EQ(BoardOf(g.cb_now), hold);
  EXPECT_EQ(BoardOf(g.cb_hold), now);
  harness_->Call(script::scr_ccombat_swap_hold);
  EXPECT_EQ(BoardOf(g.cb_now), now);
  EXPECT_EQ(BoardOf(g.cb_hold), hold);
}

TEST_F(combat_core_Board, TheClockRunsOutAndPlacesOnTheFrameOfTheMonstersSpeed) {
  // The counts fit a clock that loses (speed + 1) / 1000 per frame. At speed 2, 333 frames use up
  // 0.999 and the 334th finishes it; at speed 5, 166 frames use 0.996 and the 167th ends the turn.
  const int32_t frames[] = {1000, 500, 334, 250, 200, 167};
  for (int32_t speed = 0; speed <= 5; ++speed) {
    SetUp();
    g.cb_monster_SPD = speed;
    // Clears any input still pending, so that only the clock can place the piece.
    harness_->Step();  // no key held
    int32_t frame = 0;
    std::vector<game::CallRecord> last;
    // The limit of 2000, twice the longest wait in the table, keeps a clock that never runs out
    // from hanging the test.
    while (Num("phase") == 1 && frame < 2000) {
      ++frame;
      harness_->RecordCalls();
      harness_->Call(script::scr_ccombat_control);
      // Overwritten on each pass, so after the loop it holds the calls of the frame that placed
      // the piece.
      last = harness_->TakeCalls();
      ASSERT_GE(Num("cb_clock"), 0);
    }
    EXPECT_EQ(frame, frames[speed]) << "speed " << speed;
    const auto sounds = SoundsOf(last);
    ASSERT_EQ(sounds.size(), 1u) << "speed " << speed;
    EXPECT_EQ(sounds[0].tag, "ALARM");
    EXPECT_EQ(sounds[0].pitch, 0.8);
    EXPECT_EQ(Num("cb_rounds"), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// The line check.

class combat_core_Lines : public CombatTest {};

TEST_F(combat_core_Lines, FullRowsAndColumnsClearAndHurtTheMonster) {
  struct Case {
    const char* what;
    const char* field;
    double hp;
    const char* fieldAfter;
    size_t smoke;
    std::vector<std::string> sounds;
    const char* damage;  // the number shown, "" for none
    double hpAfter, dmgAfter, timer;
  };
  // Damage counts lines while smoke counts cells. Row 0 and column 4 share a corner: 2 damage but
  // 5 + 5 - 1 = 9 puffs. A full field has 5 rows and 5 columns, so 10 damage from 25 cells. One
  // line sounds CLEAR-C, several sound CLEAR-D. In the last case no line is complete, so the
  // field, the hit points and the earlier dmg value stay.
  const Case cases[] = {
      {"row 2", "...../...../#####/...../.....", 5, kEmpty, 5, {"CLEAR-C", "HURT-MONSTER"}, "-1", 4, 1, 30},
      {"row 0 and column 4", "#####/....#/....#/#...#/....#", 5, "...../...../...../#..../.....", 9,
       {"CLEAR-D", "HURT-MONSTER"}, "-2", 3, 1, 30},
      {"two rows", "#####/#####/..#../...../.....", 8, "...../...../..#../...../.....", 10,
       {"CLEAR-D", "HURT-MONSTER"}, "-2", 6, 1, 30},
      {"a full field", "#####/#####/#####/#####/#####", 10, kEmpty, 25, {"CLEAR-D", "KILL-MONSTER"}, "-10", 0, 4,
       120},
      {"the last hit point", "..#../..#../..#../..#../..#..", 1, kEmpty, 5, {"CLEAR-C", "KILL-MONSTER"}, "-1", 0, 4,
       120},
      {"four of five", "####./#.#.#/#...#/#..../.##.#", 5, "####./#.#.#/#...#/#..../.##.#", 0, {}, "", 5, 0.5, 10},
  };
  for (const Case& c : cases) {
    SetUp();
    PutBoard(g.cb_field, c.field);
    g.cb_monster_HP = c.hp;
    // A value the script does not itself produce here: it becomes 1 on a hit and 4 on a kill, and
    // has to remain 0.5 when no line is complete.
    g.cb_monster_dmg = 0.5;
    harness_->RecordCalls();
    // The marks are wiped before the check sets its own, because the check clears cells by their
    // marks and old ones would be cleared along with the lines.
    harness_->Call(script::scr_ccombat_reset_actions);
    harness_->Call(script::scr_ccombat_check_actions);
    const auto calls = harness_->TakeCalls();
    EXPECT_EQ(BoardOf(g.cb_field), c.fieldAfter) << c.what;
    EXPECT_EQ(CallsTo(calls, "scr_effect_create_sprite").size(), c.smoke) << c.what;
    EXPECT_EQ(TagsOf(calls), c.sounds) << c.what;
    const auto texts = CallsTo(calls, "scr_effect_create_text");
    if (*c.damage == '\0') {
      EXPECT_TRUE(texts.empty()) << c.what;
    } else {
      ASSERT_EQ(texts.size(), 1u) << c.what;
      // Only the leading arguments are compared, up to the position, the text and its colour; the
      // rest of the record is left open.
      const std::string want = std::string("108, 32, 0, \"") + c.damage + "\", 16777215, 0, ";
      EXPECT_EQ(texts[0].rfind(want, 0), 0u) << c.what << ": " << texts[0];
    }
    EXPECT_EQ(Num("cb_monster_HP"), c.hpAfter) << c.what;
    EXPECT_EQ(Num("cb_monster_dmg"), c.dmgAfter) << c.what;
    EXPECT_EQ(Num("timer"), c.timer) << c.what;
    EXPECT_EQ(CallsTo(calls, "scr_caudio_stop_music").size(), c.hpAfter == 0 ? 1u : 0u) << c.what;
    // The marks must be gone after the check too, whether or not a line was cleared, so none is
    // carried into the next round.
    for (int32_t k = 0; k < 25; ++k) EXPECT_STREQ(g.cb_action[Cell(k / 5, k % 5)].get().Text(), "") << c.what;
  }
}

TEST_F(combat_core_Lines, TheSmokeRisesRedFromEachClearedCell) {
  PutBoard(g.cb_field, "...../...../#####/...../.....");
  harness_->RecordCalls();
  harness_->Call(script::scr_ccombat_check_actions);
  const auto smoke = CallsTo(harness_->TakeCalls(), "scr_effect_create_sprite");
  ASSERT_EQ(smoke.size(), 5u);
  for (int32_t x = 0; x < 5; ++x) {
    // Cells are 8 pixels wide with column 0 at x = 48, so the row's puffs start at 48, 56, 64, 72
    // and 80, all at y = 48. The colour 255 has only its lowest byte set, which is red, as in kRed
    // below.
    const std::string want = std::to_string(48 + 8 * x) + ", 48, 0, " + std::to_string(spr::spr_fx_smoke) +
                             ", 0, 0.25, 255, -1, 1, 1, 1, 1, 0, 0, 0, -1";
    EXPECT_EQ(smoke[x], want);
  }
}

TEST_F(combat_core_Lines, AMarkLeftFromElsewhereClearsNothing) {
  PutBoard(g.cb_field, "...../.#.../...../...../.....");
  g.cb_action[Cell(1, 1)] = "clear";
  // Without this call the mark on (1,1) would look like one set by the line check, and a lone
  // filled cell would vanish. The timer of 10 confirms that no line was counted.
  harness_->Call(script::scr_ccombat_reset_actions);
  harness_->Call(script::scr_ccombat_check_actions);
  EXPECT_EQ(BoardOf(g.cb_field), "...../.#.../...../...../.....");
  EXPECT_EQ(Num("timer"), 10);
}

// ---------------------------------------------------------------------------------------------
// The pieces.

class combat_core_Pieces : public CombatTest {};

TEST_F(combat_core_Pieces, APatternFillsThePieceColumnByColumn) {
  struct Case {
    const char* pattern;
    const char* piece;
  };
  // Character k fills cell (k / 5, k % 5), so the lone 1 at position 12 is the centre, (2, 2). The
  // third pattern stops after 20 characters: columns 0 to 3 are filled and column 4 stays empty.
  // An empty pattern gives an empty piece.
  const Case cases[] = {
      {"1111100000000000000000000", "#..../#..../#..../#..../#...."},
      {"0000000000001000000000000", kCentre},
      {"11111111111111111111", "####./####./####./####./####."},
      {"0000001110010100111000000", "...../.###./.#.#./.###./....."},
      {"", kEmpty},
  };
  for (const Case& c : cases) {
    g.cb_monster_pattern[4] = c.pattern;
    // Set to 0 so that the 4 found afterwards must come from the call. The script returns the
    // piece and leaves it to the caller to store it.
    g.cb_monster_using = 0;
    g.cb_next = harness_->Call(script::scr_ccombat_monster_attack, {4});
    EXPECT_EQ(BoardOf(g.cb_next), c.piece) << c.pattern;
    EXPECT_EQ(Num("cb_monster_using"), 4);
  }
  g.cb_next = harness_->Call(script::scr_ccombat_default_attack);
  EXPECT_EQ(BoardOf(g.cb_next), kCentre);
}

TEST_F(combat_core_Pieces, EachPieceIsAnArrayOfItsOwn) {
  g.cb_monster_pattern[0] = "1111100000000000000000000";
  g.cb_now = harness_->Call(script::scr_ccombat_monster_attack, {0});
  g.cb_next = harness_->Call(script::scr_ccombat_monster_attack, {0});
  // Both pieces come from the same pattern. If they shared storage, emptying a cell of the piece
  // in play would also change the one coming next.
  g.cb_now[Cell(0, 0)] = 0;
  EXPECT_EQ(g.cb_next[Cell(0, 0)].real(), 1);
}

TEST_F(combat_core_Pieces, RandomPiecesKeepTheOuterRingEmpty) {
  int32_t solid[5][5] = {};
  const int32_t kPieces = 200;
  for (int32_t n = 0; n < kPieces; ++n) {
    g.cb_next = harness_->Call(script::scr_ccombat_random_attack);
    for (int32_t x = 0; x < 5; ++x) {
      // Counts only cells equal to 1, so another value would lower the count of an inner cell and
      // not pass as solid.
      for (int32_t y = 0; y < 5; ++y) solid[x][y] += g.cb_next[Cell(x, y)].real() == 1 ? 1 : 0;
    }
  }
  for (int32_t x = 0; x < 5; ++x) {
    for (int32_t y = 0; y < 5; ++y) {
      const bool ring = x == 0 || y == 0 || x == 4 || y == 4;
      if (ring) {
        EXPECT_EQ(solid[x][y], 0) << x << "," << y;
      } else {  // about half of the time
        // Each inner cell should be solid in about 100 of 200 pieces. The limits of 50 and 150 lie
        // some seven standard deviations (about 7.1 each) away for an even chance, so random
        // variation alone practically cannot fail the test.
        EXPECT_GT(solid[x][y], kPieces / 4) << x << "," << y;
        EXPECT_LT(solid[x][y], kPieces * 3 / 4) << x << "," << y;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reading the shipped monsters' frames.

struct MonsterData {
  // An entry's place in kMonsters is the monster's number, and a pattern's place in the list is
  // its slot in cb_monster_pattern. The patterns are written as rows here, for reading, and go
  // through ColumnsOf before they are compared.
  int32_t speed, hp;
  std::vector<const char*> patterns;
};

// The fighting data the twenty frames carry.
const MonsterData kMonsters[] = {
    {1, 6, {"...../..#../..#../..#../.....", "...../...../.###./...../....."}},
    {1, 6, {"...../.#.#./..#../.#.#./....."}},
    {1, 4, {"...../.#.#./.###./..#../....."}},
    {1, 6,
     {"...../..#../.#.#./..#../.....", "...../.#.#./.###./.###./.....", "...../.###./.#.../.###./.....",
      "...../.#.#./.###./.#.#./....."}},
    {1, 6, {"...../...#./..#../..##./.....", "...../.##../..#../.#.../....."}},
    {1, 10,
     {"...../...../.###./...../.....", "...../.#.../..#../...#./.....", "...../..#../..#../..#../.....",
      "...../...#./..#../.#.../....."}},
    {2, 4, {"...../.###./..#../..#../....."}},
    {2, 10, {"...../.###./.###./.#.#./.....", "...../..#../.###./..#../....."}},
    {2, 6, {"...../..##./..#../.##../.....", "...../.##../..#../..##./....."}},
    {2, 10, {"...../.#.#./.#.#./.###./.....", "...../...../.###./...../.....", "...../.#.#./..#../...../....."}},
    {3, 6, {"...../.#.../.#.#./..#../.....", "..#../.#.#./.#.#./..#../.#.#."}},
    {3, 10, {"...../..#../.##../..#../.#...", "...../..#../..##./..#../...#."}},
    {3, 8, {"...../.###./.#.#./.###./....."}},
    {3, 10, {"...../...../..#../...../.....", "...../..#../.###./..#../.....", "..#../.#.#./#...#/.#.#./..#.."}},
    {3, 6, {"..#../.###./...../.###./..#.."}},
    {4, 6, {"...../..##./.##../.#.../....."}},
    {4, 10,
     {"...../..##./.##../.#.../.....", "...../.##../..##./...#./.....", "...../...#./..##./.##../.....",
      "...../.#.../.##../..##./....."}},
    {4, 10, {"...../.##../.#.#./..##./.....", "...../..##./.#.#./.##../....."}},
    {5, 10,
     {"...../..#../.###./..#../.#.#.", "...../..#../.###./..#../.#.#.", "...../.#.../..#../...#./.....",
      "...../..#../.###./..#../.#.#.", "...../..#../.###./..#../.#.#.", "...../...#./..#../.#.../....."}},
    {1, 2, {".###./#.#.#/##.##/#.#.#/.###."}},
};

class combat_core_Reading : public CombatTest {};

TEST_F(combat_core_Reading, TheShippedFramesCarryEveryMonstersFightingData) {
  // Checks the helper against a constant written out by hand, since the pattern comparisons below
  // rely on it. Column 0 of that piece reads 01110 and column 1 reads 10101, the first ten
  // characters.
  ASSERT_EQ(ColumnsOf(kMonsters[19].patterns[0]), "0111010101110111010101110");
  for (int32_t m = 0; m < 20; ++m) {
    const MonsterData& want = kMonsters[m];
    // Setting the request directly leaves out the start script; the step's draw does the rest. The
    // fixture's parked state keeps the fight from moving on between monsters.
    harness_->SetVar("cb_monster_load", m);
    harness_->Step();
    EXPECT_EQ(Num("cb_monster_load"), -1) << m;
    EXPECT_EQ(Num("cb_monster"), m);
    EXPECT_EQ(Num("cb_monster_SPD"), want.speed) << "monster " << m;
    EXPECT_EQ(Num("cb_monster_HP"), want.hp) << "monster " << m;
    for (int32_t p = 0; p < 9; ++p) {
      // Slots beyond the monster's own patterns must be empty, which also shows that nothing is
      // left over from the monster read before it.
      const std::string pattern = p < static_cast<int32_t>(want.patterns.size()) ? ColumnsOf(want.patterns[p]) : "";
      EXPECT_EQ(harness_->Var("cb_monster_pattern", p).Text(), pattern) << "monster " << m << " pattern " << p;
    }
    // The first pieces: pattern 0 in play, the centre held, the next pattern coming.
    EXPECT_EQ(BoardOf(g.cb_now), want.patterns[0]) << m;
    EXPECT_EQ(BoardOf(g.cb_hold), kCentre) << m;
    // A monster with a single pattern has no slot 1 to go on to, so slot 0 comes round again.
    const size_t next = want.patterns.size() > 1 ? 1 : 0;
    EXPECT_EQ(BoardOf(g.cb_next), want.patterns[next]) << m;
    EXPECT_EQ(Num("cb_monster_using"), next) << m;
  }
}

// ---------------------------------------------------------------------------------------------
// Frames made up for the test: the reading counts only white dots, and a pattern cell only in blue
// or white. Each case swaps its frame in for the monsters' sprite, so the suite has its own game.

constexpr double kWhite = 0xFFFFFF, kBlue = 0xFF0000, kRed = 0x0000FF, kMagenta = 0xFF00FF, kBlack = 0;

// The colour is a number with blue in its highest byte and red in its lowest, which is why kBlue
// is 0xFF0000.
struct Dot {
  int32_t x, y;
  double colour;
};

// Dots of a pattern block: '#' white, '.' blue.
void AddPattern(std::vector<Dot>* dots, int32_t block, const char* rows) {
  // Blocks are 8 pixels apart and use 5 of them, so block 8 spans x = 120 to 124 and still fits
  // the 128 wide frame. Dots are added row by row, which puts cell (x, y) of the first block at
  // index y * 5 + x; a test below relies on that order.
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 5; ++x) dots->push_back({56 + 8 * block + x, 64 + y, rows[y * 6 + x] == '#' ? kWhite : kBlue});
  }
}

class combat_core_Synthetic : public testing::Test {
 protected:
  // One game serves the whole suite. It is put in the combat scene, where the monster is drawn and
  // so can be read, and parked so that no phase interferes.
  static void SetUpTestSuite() {
    harness_ = new gametest::GameHarness;
    ASSERT_TRUE(harness_->Start()) << harness_->Error();
    harness_->SetVar("scene", script::scr_scene_combat);
    harness_->SetVar("state", "parked");
    // Makes the game's instance the caller of the built-in functions until the end of the scope.
    gapi::Frame in("test", game::GameInstance(), game::GameInstance());
    // The duplicate is taken before a test replaces the sprite; TearDown assigns it back after
    // each test.
    shipped_ = vm::Call("sprite_duplicate", {vm::Num(spr::spr_monsters)}).Real();
  }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  void TearDown() override {
    gapi::Frame in("test", game::GameInstance(), game::GameInstance());
    vm::Call("sprite_assign", {vm::Num(spr::spr_monsters), vm::Num(shipped_)});
  }

  // Reads a frame of 128 x 72 that holds only these dots on a transparent ground.
  static void Read(const std::vector<Dot>& dots) {
    gapi::Frame in("test", game::GameInstance(), game::GameInstance());
    const double surface = vm::Call("surface_create", {vm::Num(128), vm::Num(72)}).Real();
    vm::Call("surface_set_target", {vm::Num(surface)});
    // The dots must replace what is there. With ordinary blending the rectangle of alpha 0 below
    // would draw nothing, and the new surface would keep whatever contents it started with.
    vm::Call("draw_set_blend_mode_ext", {vm::Num(2), vm::Num(1)});  // source one, destination zero
    vm::Call("draw_set_alpha", {vm::Num(0)});
    // The corners are inclusive, so 127 and 71 cover the full 128 x 72, and the last argument 0
    // asks for a filled rectangle. Equal corners, as used for the dots, give a single pixel.
    vm::Call("draw_rectangle", {vm::Num(0), vm::Num(0), vm::Num(127), vm::Num(71), vm::Num(0)});
    vm::Call("draw_set_alpha", {vm::Num(1)});
    for (const Dot& d : dots) {
      vm::Call("draw_set_colour", {vm::Num(d.colour)});
      vm::Call("draw_rectangle", {vm::Num(d.x), vm::Num(d.y), vm::Num(d.x), vm::Num(d.y), vm::Num(0)});
    }
    // Back to normal blending before the game draws again, since the mode is shared state that
    // would otherwise carry over into the step.
    vm::Call("draw_set_blend_mode", {vm::Num(0)});
    vm::Call("surface_reset_target", {});
    for (const Dot& d : dots) {
      // Reads each dot back first, so a pixel drawn in the wrong place or colour is reported as a
      // fault of the made-up frame and not of the reading.
      ASSERT_EQ(vm::Call("surface_getpixel", {vm::Num(surface), vm::Num(d.x), vm::Num(d.y)}).Real(), d.colour)
          << "the made-up frame at " << d.x << "," << d.y;
    }
    // The first 0 after the size turns background removal off; with it on, pixels of the
    // background colour would become transparent and dots could disappear.
    const double sprite = vm::Call("sprite_create_from_surface", {vm::Num(surface), vm::Num(0), vm::Num(0),
                                                                  vm::Num(128), vm::Num(72), vm::Num(0), vm::Num(0),
                                                                  vm::Num(0), vm::Num(0)})
                              .Real();
    vm::Call("surface_free", {vm::Num(surface)});
    // The new sprite has a single frame, so monster 0 is the one to request below.
    vm::Call("sprite_assign", {vm::Num(spr::spr_monsters), vm::Num(sprite)});
    harness_->SetVar("cb_monster_load", 0);
    harness_->Step();
    // Back at -1 the request has been served; otherwise the checks that follow would look at
    // values from an earlier read.
    ASSERT_EQ(harness_->Var("cb_monster_load").Real(), -1);
  }
  static double Num(const char* name) { return harness_->Var(name).Real(); }
  static std::string Pattern(int32_t p) { return harness_->Var("cb_monster_pattern", p).Text(); }

  // Static because the test framework builds a new fixture object for each test, while the game
  // and the saved sprite have to last for the whole suite.
  static inline gametest::GameHarness* harness_ = nullptr;
  static inline double shipped_ = -1;
};

TEST_F(combat_core_Synthetic, OnlyWhiteDotsCount) {
  std::vector<Dot> dots;
  // The five speed dots lie at x = 20, 28, 36, 44 and 52 on y = 52. The ten hit point dots use the
  // same columns on y = 60 and 68. Here the speed dots are white and the others coloured, so the
  // speed is 5 and the hit points 0.
  for (int32_t i = 0; i < 5; ++i) dots.push_back({20 + 8 * i, 52, kWhite});
  const double others[] = {kBlue, kRed, kMagenta, kBlack};
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 2; ++j) dots.push_back({20 + 8 * i, 60 + 8 * j, others[(i + j) % 4]});
  }
  Read(dots);
  EXPECT_EQ(Num("cb_monster_SPD"), 5);
  EXPECT_EQ(Num("cb_monster_HP"), 0);

  // The reverse: full hit points, and speed places that are coloured or transparent.
  dots.clear();
  for (int32_t i = 0; i < 4; ++i) dots.push_back({20 + 8 * i, 52, others[i]});  // the fifth transparent
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 2; ++j) dots.push_back({20 + 8 * i, 60 + 8 * j, kWhite});
  }
  dots.push_back({21, 52, kWhite});  // beside a dot's place counts nothing
  Read(dots);
  EXPECT_EQ(Num("cb_monster_SPD"), 0);
  EXPECT_EQ(Num("cb_monster_HP"), 10);
  // The pattern blocks were left transparent, neither blue nor white, so they yield no characters
  // at all and not a string of zeros.
  for (int32_t p = 0; p < 9; ++p) EXPECT_EQ(Pattern(p), "") << p;
}

TEST_F(combat_core_Synthetic, TheFirstPiecesFollowTheBlocksThatHoldPatterns) {
  const char* a = "...../.###./...../...../.....";
  const char* b = "#..../.#.../..#../...#./....#";
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, const char*>> blocks;
    const char* now;
    const char* next;
    double using_;
  };
  // The piece in play comes from slot 0 even when that slot is empty. The coming one takes the
  // next slot that holds a pattern, skipping gaps: from 0 to 8 in the last case. With block 0
  // alone the search ends at 0 again.
  const Case cases[] = {
      {"blocks 0 and 1", {{0, a}, {1, b}}, a, b, 1},
      {"block 0 alone", {{0, a}}, a, a, 0},
      {"block 3 alone", {{3, b}}, kEmpty, b, 3},
      {"blocks 0 and 8", {{0, a}, {8, b}}, a, b, 8},
  };
  for (const Case& c : cases) {
    std::vector<Dot> dots;
    for (const auto& [block, rows] : c.blocks) AddPattern(&dots, block, rows);
    Read(dots);
    for (const auto& [block, rows] : c.blocks) EXPECT_EQ(Pattern(block), ColumnsOf(rows)) << c.what;
    EXPECT_EQ(BoardOf(g.cb_now), c.now) << c.what;
    EXPECT_EQ(BoardOf(g.cb_next), c.next) << c.what;
    EXPECT_EQ(BoardOf(g.cb_hold), kCentre) << c.what;
    EXPECT_EQ(Num("cb_monster_using"), c.using_) << c.what;
  }
}

TEST_F(combat_core_Synthetic, ACellOfAnotherColourShortensThePattern) {
  std::vector<Dot> dots;
  AddPattern(&dots, 0, ".#.../...../...../...../.....");
  // Index 10 is the first dot of the third row. Red is neither of the two colours a cell may have,
  // so this cell adds no character.
  dots[2 * 5 + 0].colour = kRed;  // cell [0, 2]
  Read(dots);
  // 24 characters remain of 25. Four zeros are left of column 0, so the 1 that opened column 1 is
  // now the fifth character.
  EXPECT_EQ(Pattern(0), "000010000000000000000000");
  // The later cells move one place up: column 1's solid top cell lands at the foot of column 0.
  EXPECT_EQ(BoardOf(g.cb_now), "...../...../...../...../#....");
}

// ---------------------------------------------------------------------------------------------
// The dialogue exchange.

class combat_core_Dialogue : public CombatTest {};

TEST_F(combat_core_Dialogue, TextsAreWrappedAtEightAndThePhaseFollowsTheStartFlag) {
  struct Case {
    const char *question, *answerA, *answerB, *responseA, *responseB;
    double start;
    const char *wantQuestion, *wantResponseA, *wantResponseB;
    double phase, timer;
  };
  // '#' is a line break. "needs to rest" breaks after the eight characters of "needs to", and a
  // single longer word such as EVERLASTING stays whole. The start flag counts as raised above 0.5:
  // 0.5 gives phase 0, 0.6 does not. When raised, an exchange with a question opens in phase 1 and
  // one without goes to phase 3, both with a timer of 60.
  const Case cases[] = {
      {"", "", "", "EXHAUST#needs to rest", "", 1, "", "EXHAUST#needs to#rest", "", 3, 60},
      {"", "", "", "OLDBONES#is the#future", "", 1, "", "OLDBONES#is the#future", "", 3, 60},
      {"TICK#TOCK#TICK#TOCK", "TICK", "TOCK", "TOCK", "TICK", 1, "TICK#TOCK#TICK#TOCK", "TOCK", "TICK", 1, 60},
      {"", "", "", "you know,#you are#allowed#to change", "", 0, "", "you#know,#you are#allowed#to change", "", 0, 0},
      {"will you stay", "a long answer", "no", "EVERLASTING words", "fine then", 0, "will you#stay",
       "EVERLASTING#words", "fine#then", 0, 0},
      {"why", "", "", "", "", 0.5, "why", "", "", 0, 0},
      {"", "", "", "YOUR#TRUE#FORM#IS#SEALED#AWAY", "", 0.6, "", "YOUR#TRUE#FORM#IS#SEALED#AWAY", "", 3, 60},
  };
  for (const Case& c : cases) {
    // Leftovers of an earlier exchange, so the empty text and the decision 0 checked below must
    // come from the script.
    g.cb_text_draw = "typed";
    g.cb_decision = 1;
    harness_->Call(script::scr_ccombat_dialogue,
                   {c.question, c.answerA, c.answerB, c.responseA, c.responseB, c.start});
    EXPECT_STREQ(harness_->Var("cb_question").Text(), c.wantQuestion) << c.responseA;
    // Answers are kept as given: "a long answer" has 13 characters and is still expected without a
    // break, unlike the question and the responses.
    EXPECT_STREQ(harness_->Var("cb_answer_A").Text(), c.answerA);
    EXPECT_STREQ(harness_->Var("cb_answer_B").Text(), c.answerB);
    EXPECT_STREQ(harness_->Var("cb_response_A").Text(), c.wantResponseA);
    EXPECT_STREQ(harness_->Var("cb_response_B").Text(), c.wantResponseB);
    EXPECT_STREQ(harness_->Var("cb_text_draw").Text(), "");
    EXPECT_EQ(Num("cb_decision"), 0);
    EXPECT_STREQ(harness_->Var("state").Text(), "dialogue");
    EXPECT_EQ(Num("phase"), c.phase) << c.responseA;
    EXPECT_EQ(Num("timer"), c.timer) << c.responseA;
  }
}

}  // namespace

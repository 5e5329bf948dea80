// The rounds of a fight: the lead-in, the player's turn, the line check, and after each round the
// next piece from the monster's patterns in order (random pieces for the sealed monster) or the end
// message once either side has no hit points left.
#include <algorithm>
#include <string>

#include "game/world/combat_board.h"
#include "game/world/combat_flow.h"
#include "game_link.h"

using gapi::Value;
using gameworld::Cell;
using gameworld::kBoard;
using gameworld::CombatSealed;

namespace {

constexpr int32_t kTreasures = 12;
// The field's pixels on the 128 x 128 screen: 5 x 5 cells of 8 x 8 from (44, 28).
constexpr int32_t kFieldLeft = 44, kFieldTop = 28, kFieldRight = 83, kFieldBottom = 67, kCellSize = 8;

bool CountedDown() {
  g.timer = std::max(g.timer.real() - 1, 0.0);
  return !gapi::Greater(g.timer.real(), 0);
}

bool Chance5() { return gapi::Less(bi::random(100).Real(), 5); }

// The patterns are used in index order and start again at 0 after the last one that is set; the
// search stops at 0 even when that one is empty.
void AdvancePattern() {
  g.cb_monster_using = sc::wrap(g.cb_monster_using.real() + 1, 0, gameworld::kPatterns - 1);
  for (;;) {
    const Value pattern = g.cb_monster_pattern[g.cb_monster_using.i()];
    if (!(pattern.IsString() && pattern.Text()[0] == '\0') || g.cb_monster_using == Value(0)) break;
    g.cb_monster_using = sc::wrap(g.cb_monster_using.real() + 1, 0, gameworld::kPatterns - 1);
  }
}

void NextFromPatterns() {
  AdvancePattern();
  g.cb_next = sc::scr_ccombat_monster_attack(g.cb_monster_using);
}

void FirstRound() {
  g.cb_clock = 1;
  g.phase = 1;
  g.timer = 0;
  g.cb_monster_using = 0;
  if (CombatSealed()) {
    g.cb_now = sc::scr_ccombat_random_attack();
    g.cb_monster_using = 0;
    g.cb_next = sc::scr_ccombat_random_attack();
  } else {
    g.cb_now = sc::scr_ccombat_monster_attack(g.cb_monster_using);
    NextFromPatterns();
  }
}

void NextRound() {
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) g.cb_now[Cell(i, j)] = g.cb_next[Cell(i, j)].get();
  }
  if (CombatSealed()) {
    g.cb_monster_using = 0;
    g.cb_next = sc::scr_ccombat_random_attack();
  } else {
    NextFromPatterns();
  }
  g.cb_clock = 1;
  g.phase = 1;
  g.timer = 0;
}

// The monster's last words; the sealed one only counts the keys still missing.
void EndMessage(int32_t row) {
  if (CombatSealed()) {
    int32_t found = 0;
    for (int32_t i = 0; i < kTreasures; ++i) {
      if (gapi::Greater(g.pdata_item[i].real(), 0.5)) ++found;
    }
    const std::string text = std::string(bi::string(kTreasures - found).Text()) + (found == 11 ? "#KEY#LEFT" : "#KEYS#LEFT");
    sc::scr_ccombat_dialogue("", "", "", text.c_str(), "", 0);
    return;
  }
  const int32_t at = g.cb_monster.i() * gapi::kRowStride + row;
  sc::scr_ccombat_dialogue(g.mondata_question[at], g.mondata_answerA[at], g.mondata_answerB[at],
                           g.mondata_responseA[at], g.mondata_responseB[at], 0);
}

void Fade() {
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) {
      game::Element click = g.cb_click[Cell(i, j)];
      click = std::max(click.real() - 0.2, 0.0);
    }
  }
  g.cb_player_dmg = std::max(g.cb_player_dmg.real() - 0.1, 0.0);
  g.cb_monster_dmg = std::max(g.cb_monster_dmg.real() - 0.1, 0.0);
}

void MouseCell() {
  const double mx = g.mousex.real(), my = g.mousey.real();
  if (!bi::point_in_rectangle(mx, my, kFieldLeft, kFieldTop, kFieldRight, kFieldBottom).True()) return;
  g.cb_mouse_x = gapi::Floor((mx - kFieldLeft) / kCellSize);
  g.cb_mouse_y = gapi::Floor((my - kFieldTop) / kCellSize);
}

}  // namespace

void gameworld::CombatPuzzleStep() {
  Fade();
  MouseCell();
  const double phase = g.phase.real();
  if (Value(phase) == Value(0)) {
    g.timer = std::min(g.timer.real() + 0.025, 1.0);
    if (g.timer == Value(1)) FirstRound();
  } else if (Value(phase) == Value(1)) {
    if (!CountedDown()) return;
    if (CombatSealed()) {
      if (Chance5()) g.cb_now = sc::scr_ccombat_random_attack();
      if (Chance5()) g.cb_next = sc::scr_ccombat_random_attack();
    }
    sc::scr_ccombat_control();
  } else if (Value(phase) == Value(2)) {
    if (!CountedDown()) return;
    sc::scr_ccombat_reset_actions();
    sc::scr_ccombat_check_actions();
    g.phase = 3;
  } else if (Value(phase) == Value(3)) {
    if (!CountedDown()) return;
    if (g.cb_player_HP == Value(0)) {
      EndMessage(1);
    } else if (g.cb_monster_HP == Value(0)) {
      EndMessage(2);
    } else {
      NextRound();
    }
  }
}

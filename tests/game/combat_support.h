// What the fight tests share: one started game, a fight begun against a monster and put into a
// given state, the record's boards by cell, and the script calls of the frames run.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/assets.h"
#include "game/support/shared_game_test.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace combattest {

using gapi::Value;

inline int32_t Cell(int32_t i, int32_t j) { return i * gapi::kRowStride + j; }

inline bool HasCall(const std::vector<game::CallRecord>& calls, const std::string& call) {
  for (const game::CallRecord& c : calls) {
    if (c.call == call) return true;
  }
  return false;
}

// The calls whose text begins with `prefix`, in order.
inline std::vector<std::string> CallsTo(const std::vector<game::CallRecord>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const game::CallRecord& c : calls) {
    if (c.call.compare(0, prefix.size(), prefix) == 0) out.push_back(c.call);
  }
  return out;
}

class CombatTest : public gametest::SharedGameTest {
 protected:
  gametest::GameHarness& H() { return *harness_; }

  // A fight against monster `m` just begun (its sprite read on the first frame), then the record
  // put into a known state: 10 against 3 hit points, empty boards, every treasure found.
  void Begin(int32_t m) {
    g.cb_command_C = "";  // the record's start-up values
    const Value grid = g.cb_chaosgrid;
    if (!grid.IsNumber() || !(vm::Call("ds_exists", {vm::Num(grid.Real()), vm::Num(5)}).Real() > 0.5)) {
      g.cb_chaosgrid = vm::Call("ds_grid_create", {vm::Num(9), vm::Num(8)}).Real();
    }
    Treasures(12);
    H().Call(script::scr_ccombat_start, {m});
    H().Step();
    g.cb_player_HP = 10;
    g.cb_monster_HP = 3;
    g.cb_player_dmg = 0;
    g.cb_monster_dmg = 0;
    g.cb_rounds = 0;
    g.cb_decision = 0;
    g.cb_clock = 1;
    g.cb_cursor_x = 2;
    g.cb_cursor_y = 2;
    g.cb_text_draw = "";
    g.cb_question = "";
    g.cb_answer_A = "";
    g.cb_answer_B = "";
    g.cb_response_A = "";
    g.cb_response_B = "";
    g.cb_command_C = "";
    g.transbloom = 0;
    g.mousex = -1;
    g.mousey = -1;
    for (int32_t k = 0; k < 9; ++k) g.cb_monster_pattern[k] = "";
    for (int32_t i = 0; i < 5; ++i) {
      for (int32_t j = 0; j < 5; ++j) {
        g.cb_now[Cell(i, j)] = 0;
        g.cb_next[Cell(i, j)] = 0;
        g.cb_hold[Cell(i, j)] = 0;
        g.cb_field[Cell(i, j)] = 0;
        g.cb_click[Cell(i, j)] = 0;
        g.cb_action[Cell(i, j)] = "";
      }
    }
    Treasures(12);
  }
  // The first `n` treasures of the save file found, the rest missing.
  void Treasures(int32_t n) {
    for (int32_t i = 0; i < 12; ++i) g.pdata_item[i] = i < n ? 1 : 0;
  }
  void At(const char* state, double phase, double timer) {
    g.state = state;
    g.phase = phase;
    g.timer = timer;
  }
  // Runs `frames` frames and answers the script calls they made.
  std::vector<game::CallRecord> Run(int32_t frames = 1) {
    H().RecordCalls();
    H().Step(frames);
    return H().TakeCalls();
  }
};

}  // namespace combattest

// The fight record: its set-up at start-up and at the start of every fight, and the dialogue
// exchange that the flow opens.
#include "game/world/combat_board.h"
#include "game_link.h"

using gapi::Value;

namespace {

// What a fresh fight needs of its record, shared by the start-up and every start.
void ResetFight() {
  g.cb_from_menu = 0;
  g.cb_rounds = 0;
  g.cb_player_HP = 10;
  g.cb_player_dmg = 0;
  g.cb_cursor_x = 2;
  g.cb_cursor_y = 2;
}

void ResetMonster(const Value& monster, const Value& load) {
  g.cb_monster = monster;
  g.cb_monster_load = load;
  g.cb_monster_HP = 1;
  g.cb_monster_SPD = 0;
  for (int32_t p = 0; p < gameworld::kPatterns; ++p) g.cb_monster_pattern[p] = "";
  g.cb_monster_dmg = 0;
}

// The pieces, the field and the clearing marks; the landing marks only when asked, since a start
// leaves them to fade out.
void ResetBoard(bool clicks) {
  for (int32_t i = 0; i < gameworld::kBoard; ++i) {
    for (int32_t j = 0; j < gameworld::kBoard; ++j) {
      const int32_t c = gameworld::Cell(i, j);
      g.cb_now[c] = 0;
      g.cb_next[c] = 0;
      g.cb_hold[c] = 0;
      g.cb_field[c] = 0;
      g.cb_action[c] = "";
      if (clicks) g.cb_click[c] = 0;
    }
  }
}

// A dialogue text broken into lines that fit the fight's speech box.
Value Wrapped(const Value& text) { return sc::string_wordwrap(text, 8, "#", 0); }

}  // namespace

GAME_SCRIPT(scr_ccombat_init) {
  ResetFight();
  g.cb_text_draw = "";
  g.cb_question = "";
  g.cb_answer_A = "";
  g.cb_answer_B = "";
  g.cb_response_A = "";
  g.cb_response_B = "";
  g.cb_decision = 0;
  g.cb_command_A = "";
  g.cb_command_B = "";
  g.cb_command_C = "";
  g.cb_mouse_x = -1;
  g.cb_mouse_y = -1;
  g.cb_clock = 0;
  ResetMonster(0, -1);
  ResetBoard(true);
  g.cb_chaosgrid = bi::ds_grid_create(9, 8);
  s.ret(0);
}

// The dialogue texts, the decision, the mouse cell, the clock, the landing marks, the pattern in use
// and the chaos grid keep the earlier fight's values until the new fight sets them.
GAME_SCRIPT(scr_ccombat_start) {
  const Value m = s.arg(0);
  ResetFight();
  ResetMonster(m, m);
  ResetBoard(false);
  sc::scr_game_scene(script::scr_scene_combat, "intro", 0, 0, 1, 0);
  s.ret(0);
}

GAME_SCRIPT(scr_ccombat_dialogue) {
  s.ret(0);
  g.cb_text_draw = "";
  g.cb_question = Wrapped(s.arg(0));
  g.cb_answer_A = s.arg(1);
  g.cb_answer_B = s.arg(2);
  g.cb_response_A = Wrapped(s.arg(3));
  g.cb_response_B = Wrapped(s.arg(4));
  g.cb_decision = 0;
  g.state = "dialogue";
  if (s.arg(5).True()) {
    // Begins at once: without a question the response is typed straight away.
    g.phase = g.cb_question == Value("") ? 3 : 1;
    g.timer = 60;
  } else {
    g.phase = 0;
    g.timer = 0;
  }
}

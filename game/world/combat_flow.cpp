// A fight frame by frame: the intro, the opening exchange typed letter by letter with its answer,
// the end message and the way back to the room or to the title's repeat list. The rounds of the
// puzzle are in combat_flow_puzzle.cpp.
#include "game/world/combat_flow.h"

#include <algorithm>
#include <string>

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr int32_t kSealedMonster = 18;
constexpr int32_t kChaosColumns = 9, kChaosRows = 8;

bool Pressed(const char* button) { return sc::scr_input(0, button) == Value(2); }
bool Confirmed() { return Pressed("A") || bi::mouse_check_button_pressed(1).True(); }

// Counts `timer` down by a frame; true once it has run out.
bool CountedDown() {
  g.timer = std::max(g.timer.real() - 1, 0.0);
  return !gapi::Greater(g.timer.real(), 0);
}

// Counts `timer` up to 1; true once it is there.
bool CountedUp(double step) {
  g.timer = std::min(g.timer.real() + step, 1.0);
  return g.timer == Value(1);
}

// Raises the fade to light; true once it is full.
bool Bloomed() {
  g.transbloom = std::min(g.transbloom.real() + 0.025, 1.0);
  return g.transbloom == Value(1);
}

bool IsEmptyText(const Value& v) { return v.IsString() && v.Text()[0] == '\0'; }

// Adds the next character of `target` to the typed text, one every five frames.
void TypeStep(const Value& target) {
  sc::scr_caudio_play_sound("TALK", 0.5, bi::random_range(0.8, 1.2));
  const Value typed = g.cb_text_draw;
  const Value next = bi::string_char_at(target, bi::string_length(typed).Real() + 1);
  g.cb_text_draw = Value((std::string(typed.Text()) + next.Text()).c_str());
  g.timer = 5;
}

// Types toward `target`; true once it is all there.
bool Typed(const Value& target) {
  if (g.cb_text_draw == target) return true;
  TypeStep(target);
  return false;
}

void RerollChaos() {
  for (int32_t x = 0; x < kChaosColumns; ++x) {
    for (int32_t y = 0; y < kChaosRows; ++y) {
      if (gapi::Less(bi::random(100).Real(), 5)) bi::ds_grid_set(g.cb_chaosgrid, x, y, bi::irandom(g.mondata_max));
    }
  }
}

void Intro() {
  if (g.phase == Value(0)) {
    g.transbloom = 0;
    if (!CountedUp(0.01)) return;
    sc::scr_caudio_stop_music();
    sc::scr_caudio_play_music(g.mondata_music[g.cb_monster.i()], 1, 0.25);
    g.phase = 1;
    g.timer = 30;
  } else if (g.phase == Value(1)) {
    if (!CountedDown()) return;
    if (gameworld::CombatSealed()) {
      sc::scr_ccombat_dialogue("", "", "", "YOUR#TRUE#FORM#IS#SEALED#AWAY", "", 1);
    } else {
      const int32_t at = g.cb_monster.i() * gapi::kRowStride;  // dialogue row 0, the intro
      sc::scr_ccombat_dialogue(g.mondata_question[at], g.mondata_answerA[at], g.mondata_answerB[at],
                               g.mondata_responseA[at], g.mondata_responseB[at], 1);
    }
  }
}

// Back to the title's repeat list, or into the room: rebuilt after a loss, as it was after a win.
void LeaveTo(bool won) {
  if (gapi::Greater(g.cb_from_menu.real(), 0.5)) {
    sc::scr_game_scene(script::scr_scene_splash, "", 4, 0, 1, 1);
    g.transition = 0;
  } else if (!won) {
    sc::scr_game_scene(script::scr_scene_explore, "explore", 0, 0, 0, 1);
  } else {
    if (!gameworld::CombatSealed()) {
      for (game::With w(g.exp_trigger.i()); w.Next();) bi::event_user(4);
    }
    g.exp_trigger = noone;
    sc::scr_game_scene(script::scr_scene_explore, "explore", 1, 0, 0, 1);
    sc::scr_caudio_play_music(g.exp_bgm, 1, 1);
  }
}

void BeginPuzzle() {
  g.cb_text_draw = "";
  g.state = "puzzle";
  g.phase = 0;
  g.timer = 0;
  const int32_t m = g.cb_monster.i();
  // Two monsters and the sealed one keep the slowed intro track through the rounds.
  if (m != 12 && m != 13 && !gameworld::CombatSealed()) {
    sc::scr_caudio_stop_music();
    sc::scr_caudio_play_music(g.mondata_music[m], 1, 1);
  }
}

void Dialogue() {
  const double phase = g.phase.real();
  if (Value(phase) == Value(0)) {
    if (!CountedUp(0.025)) return;
    g.phase = IsEmptyText(g.cb_question) ? 3 : 1;
    g.timer = 60;
  } else if (Value(phase) == Value(1)) {
    if (!CountedDown()) return;
    if (!Typed(g.cb_question)) return;
    g.phase = 2;
    g.timer = 30;
  } else if (Value(phase) == Value(2)) {
    if (!CountedDown()) return;
    g.cb_command_A = "TALK";
    if (Value(gapi::Abs(sc::scr_input(0, "Y").Real())) == Value(2)) {
      sc::scr_caudio_play_sound("MOVE", 1, 1 - g.cb_decision.real() * 0.2);
      g.cb_decision = gapi::Greater(g.cb_decision.real(), 0.5) ? 0 : 1;
    }
    if (Confirmed()) {
      if (g.cb_decision == Value(0)) sc::scr_caudio_play_sound("ANSWER-YES", 1, 1);
      if (g.cb_decision == Value(1)) sc::scr_caudio_play_sound("ANSWER-NO", 1, 1);
      g.cb_text_draw = "";
      g.phase = 3;
      g.timer = 30;
    }
  } else if (Value(phase) == Value(3)) {
    if (!CountedDown()) return;
    const Value target = gapi::Greater(g.cb_decision.real(), 0.5) ? g.cb_response_B.get() : g.cb_response_A.get();
    if (!Typed(target)) return;
    g.phase = 4;
    g.timer = 30;
  } else if (Value(phase) == Value(4)) {
    if (!CountedDown()) return;
    g.cb_command_A = "NEXT";
    if (!Confirmed()) return;
    if (g.cb_player_HP == Value(0)) {
      g.phase = 5;
      g.timer = 0;
    } else if (g.cb_monster_HP == Value(0)) {
      g.phase = 6;
      g.timer = 0;
    } else {
      BeginPuzzle();
    }
  } else if (Value(phase) == Value(5)) {
    if (Bloomed()) LeaveTo(false);
  } else if (Value(phase) == Value(6)) {
    if (!Bloomed()) return;
    if (!gameworld::CombatSealed()) {
      const int32_t m = g.cb_monster.i();
      g.mondata_best[m] = std::min(g.mondata_best[m].real(), g.cb_rounds.real());
      sc::scr_pdata_save_progress("");
    }
    LeaveTo(true);
  }
}

}  // namespace

namespace gameworld {

bool CombatSealed() { return g.cb_monster == Value(kSealedMonster) && !sc::scr_pdata_all_items().True(); }

}  // namespace gameworld

GAME_SCRIPT(scr_ccombat_step) {
  g.cb_command_A = "";
  g.cb_command_B = "";
  for (game::With w(obj::obj_effect); w.Next();) bi::event_user(0);
  for (game::With w(obj::obj_effect); w.Next();) bi::event_user(1);
  g.cb_mouse_x = -1;
  g.cb_mouse_y = -1;
  if (gameworld::CombatSealed()) RerollChaos();
  const Value state = g.state;
  if (state == Value("intro")) {
    Intro();
  } else if (state == Value("dialogue")) {
    Dialogue();
  } else if (state == Value("puzzle")) {
    gameworld::CombatPuzzleStep();
  }
  s.ret(0);
}

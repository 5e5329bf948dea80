// The player's turn on the board (the clock, the cursor, the swap with the held piece, the
// placement) and the line check that follows it.
#include <algorithm>
#include <string>

#include "game/core/assets.h"
#include "game/world/combat_board.h"
#include "game_link.h"

using gameworld::Cell;
using gameworld::kBoard;
using gapi::Value;

namespace {

bool Is(const Value& v, double n) { return v == Value(n); }

// A damage number rising from (x, y): white, outlined in black, for a second.
void DamageNumber(double x, double y, int32_t amount) {
  const std::string text = std::string("-") + bi::string(amount).Text();
  const Value id = sc::scr_effect_create_text(x, y, 0, text.c_str(), 0xFFFFFF, 0, 1, 1, 1, 1, 0, 0, 0, 60);
  sc::scr_effect_physics(id, bi::random_range(-0.5, 0.5), -1, 0, 0.95, 0.95, 0, 0, 0.01, 0);
}

// Moves the cursor with the keys; true when it moved, which ends the frame.
bool KeyMove() {
  const Value x = sc::scr_input(0, "X");
  if (Is(x, -2) || Is(x, 2)) {
    sc::scr_caudio_play_sound("MOVE", 1, bi::random_range(0.7, 0.9));
    g.cb_cursor_x = sc::wrap(g.cb_cursor_x.real() + (Is(x, -2) ? -1 : 1), 0, 4);
    return true;
  }
  const Value y = sc::scr_input(0, "Y");
  if (Is(y, -2) || Is(y, 2)) {
    sc::scr_caudio_play_sound("MOVE", 1, bi::random_range(0.9, 1.1));
    g.cb_cursor_y = sc::wrap(g.cb_cursor_y.real() + (Is(y, -2) ? -1 : 1), 0, 4);
    return true;
  }
  return false;
}

void FollowMouse() {
  const Value oldX = g.cb_cursor_x, oldY = g.cb_cursor_y;
  g.cb_cursor_x = g.cb_mouse_x.get();
  g.cb_cursor_y = g.cb_mouse_y.get();
  if (g.cb_cursor_x != oldX || g.cb_cursor_y != oldY) {
    sc::scr_caudio_play_sound("MOVE", 1, bi::random_range(0.7, 0.9));
  }
}

// Lays the piece in play over the whole field, its centre on the cursor, wrapping round the edges:
// an empty cell takes the piece's cell, a solid cell over a filled one breaks it. Answers the breaks.
int32_t Place() {
  const double cx = g.cb_cursor_x.real(), cy = g.cb_cursor_y.real();
  int32_t hits = 0;
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) {
      const int32_t x = sc::wrap(cx - 2 + i, 0, 4).Int();
      const int32_t y = sc::wrap(cy - 2 + j, 0, 4).Int();
      const Value piece = g.cb_now[Cell(i, j)];
      if (Is(g.cb_field[Cell(x, y)], 0)) {
        g.cb_field[Cell(x, y)] = piece;
        g.cb_click[Cell(x, y)] = 2;
      } else if (Is(piece, 1)) {
        g.cb_field[Cell(x, y)] = 0;
        ++hits;
      }
    }
  }
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) g.cb_now[Cell(i, j)] = 0;
  }
  return hits;
}

void HurtPlayer(int32_t hits) {
  DamageNumber(20, 80, hits);
  g.cb_player_HP = std::max(0.0, g.cb_player_HP.real() - hits);
  g.cb_player_dmg = 1;
  if (Is(g.cb_player_HP, 0)) {
    sc::scr_caudio_stop_music();
    sc::scr_caudio_play_sound("KILL-PLAYER", 1, 0.5);
    g.cb_player_dmg = 4;
    g.timer = 120;
    g.phase = 3;
  } else {
    sc::scr_caudio_play_sound("HURT-PLAYER", 1, 1);
    g.phase = 2;
    g.timer = 30;
  }
}

bool Full(int32_t x0, int32_t y0, int32_t dx, int32_t dy) {
  for (int32_t k = 0; k < kBoard; ++k) {
    if (Is(g.cb_field[Cell(x0 + k * dx, y0 + k * dy)], 0)) return false;
  }
  return true;
}

void Mark(int32_t x0, int32_t y0, int32_t dx, int32_t dy) {
  for (int32_t k = 0; k < kBoard; ++k) g.cb_action[Cell(x0 + k * dx, y0 + k * dy)] = "clear";
}

}  // namespace

GAME_SCRIPT(scr_ccombat_control) {
  s.ret(0);
  // The clock runs on every frame of the turn, also on frames a move or a swap ends early.
  const double tick = 0.001 + 0.001 * g.cb_monster_SPD.real();
  g.cb_clock = std::max(0.0, g.cb_clock.real() - tick);

  if (Is(g.cb_mouse_x, -1) || Is(g.cb_mouse_y, -1)) {
    if (KeyMove()) return;
  } else {
    FollowMouse();
  }

  if (Is(sc::scr_input(0, "B"), 2) || bi::mouse_check_button_pressed(2).True()) {
    sc::scr_caudio_play_sound("SWAP", 1, bi::random_range(0.9, 1.1));
    sc::scr_ccombat_swap_hold();
    return;
  }

  const bool timeUp = Is(g.cb_clock, 0);
  if (!(Is(sc::scr_input(0, "A"), 2) || bi::mouse_check_button_pressed(1).True() || timeUp)) return;
  g.cb_rounds = g.cb_rounds.real() + 1;
  if (timeUp) {
    sc::scr_caudio_play_sound("ALARM", 1, 0.8);
  } else {
    sc::scr_caudio_play_sound("PLACE", 1, bi::random_range(0.9, 1.1));
  }
  const int32_t hits = Place();
  if (hits == 0) {
    g.phase = 2;
    g.timer = 10;
    return;
  }
  HurtPlayer(hits);
}

GAME_SCRIPT(scr_ccombat_swap_hold) {
  s.ret(0);
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) {
      const Value now = g.cb_now[Cell(i, j)];
      g.cb_now[Cell(i, j)] = g.cb_hold[Cell(i, j)].get();
      g.cb_hold[Cell(i, j)] = now;
    }
  }
}

GAME_SCRIPT(scr_ccombat_reset_actions) {
  s.ret(0);
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) g.cb_action[Cell(i, j)] = "";
  }
}

GAME_SCRIPT(scr_ccombat_check_actions) {
  s.ret(0);
  int32_t lines = 0;
  for (int32_t y = 0; y < kBoard; ++y) {
    if (Full(0, y, 1, 0)) {
      Mark(0, y, 1, 0);
      ++lines;
    }
  }
  for (int32_t x = 0; x < kBoard; ++x) {
    if (Full(x, 0, 0, 1)) {
      Mark(x, 0, 0, 1);
      ++lines;
    }
  }

  // A cell where a full row crosses a full column is cleared once.
  int32_t cells = 0;
  const Value clear("clear");
  for (int32_t x = 0; x < kBoard; ++x) {
    for (int32_t y = 0; y < kBoard; ++y) {
      if (g.cb_action[Cell(x, y)].get() == clear) {
        sc::scr_effect_create_sprite(44 + 8 * x + 4, 28 + 8 * y + 4, 0, spr::spr_fx_smoke, 0, 0.25, 0x0000FF, -1, 1, 1,
                                     1, 1, 0, 0, 0, -1);
        g.cb_field[Cell(x, y)] = 0;
        ++cells;
      }
      g.cb_action[Cell(x, y)] = "";
    }
  }
  if (cells >= 7) {
    sc::scr_caudio_play_sound("CLEAR-D", 1, 1);
  } else if (cells >= 5) {
    sc::scr_caudio_play_sound("CLEAR-C", 1, 1);
  }

  if (lines == 0) {
    g.timer = 10;
    return;
  }
  DamageNumber(108, 32, lines);
  g.cb_monster_HP = std::max(0.0, g.cb_monster_HP.real() - lines);
  g.cb_monster_dmg = 1;
  if (Is(g.cb_monster_HP, 0)) {
    sc::scr_caudio_stop_music();
    sc::scr_caudio_play_sound("KILL-MONSTER", 1, 1);
    g.cb_monster_dmg = 4;
    g.timer = 120;
  } else {
    sc::scr_caudio_play_sound("HURT-MONSTER", 1, 1);
    g.timer = 30;
  }
}

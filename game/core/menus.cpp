// The list menu on obj_game: built row by row every step by its scene, scrolled with the Y axis,
// drawn with a blinking cursor and values right-aligned in blue; and the two option cyclers.
#include <cmath>

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr int32_t kClearedRows = 10;

void ClearRows() {
  for (int32_t i = 0; i < kClearedRows; ++i) {
    g.menu_text[i] = "";
    g.menu_val[i] = "";
  }
}

// The fewest whole rows that bring the chosen row into the window; closed form of the one-row
// loops, so a wild menu_top cannot make them run long.
void KeepChoiceVisible() {
  const double choice = g.menu_choice.real();
  const double show = g.menu_show.real();
  double top = g.menu_top.real();
  if (!std::isfinite(choice) || !std::isfinite(show) || !std::isfinite(top)) return;
  if (gapi::Less(top + show, choice)) {
    double k = std::ceil(choice - show - top);
    if (k < 1) k = 1;
    top += k;
    if (gapi::Less(top + show, choice)) top += 1;
    if (k > 1 && !gapi::Less(top - 1 + show, choice)) top -= 1;
  }
  if (gapi::Greater(top, choice)) {
    double k = std::ceil(top - choice);
    if (k < 1) k = 1;
    top -= k;
    if (gapi::Greater(top, choice)) top -= 1;
    if (k > 1 && !gapi::Greater(top + 1, choice)) top += 1;
  }
  g.menu_top = top;
}

// Missing options count as the empty string.
bool IsEmptyOption(const Value& v) { return v.IsUndefined() || (v.IsString() && v.Text()[0] == '\0'); }

}  // namespace

GAME_SCRIPT(scr_menu_init) {
  g.menu_choice = 0;
  g.menu_choices = 0;
  ClearRows();
  g.menu_top = 0;
  g.menu_show = 0;
  g.menu_draw = false;
}

GAME_SCRIPT(scr_menu_start) {
  g.menu_show = s.arg(0);
  g.menu_choices = 0;
  ClearRows();
}

GAME_SCRIPT(scr_menu_add) {
  const int32_t i = g.menu_choices.i();
  g.menu_text[i] = s.arg(0);
  g.menu_val[i] = s.arg(1);
  g.menu_choices = i + 1;
}

GAME_SCRIPT(scr_menu_end) {
  g.menu_choices = g.menu_choices.real() - 1;
  g.menu_choice = bi::clamp(g.menu_choice, 0, g.menu_choices);
  KeepChoiceVisible();
  g.menu_draw = true;
}

GAME_SCRIPT(scr_menu_reset) {
  sc::scr_menu_init();
  g.menu_choice = s.arg(0);
  g.menu_top = 0;
  g.menu_draw = false;
}

// A press of the Y axis moves one row and wraps at both ends; a held axis does nothing.
GAME_SCRIPT(scr_menu_scroll) {
  Value v = sc::scr_input(0, "Y");
  if (v.IsNumber() && v == Value(0)) v = sc::scr_input(1, "Y");
  if (!(Value(gapi::Abs(v.Real())) == Value(2))) return;
  sc::scr_caudio_play_sound("MOVE", 1, bi::random_range(0.9, 1.1));
  g.menu_choice = sc::wrap(g.menu_choice.real() + gapi::Sign(v.Real()), 0, g.menu_choices);
  KeepChoiceVisible();
}

GAME_SCRIPT(scr_menu_draw) {
  if (!g.menu_draw.truth()) return;
  const double x = s.arg(0).Real();
  const double y = s.arg(1).Real();
  const double w = s.arg(2).Real();
  const double top = g.menu_top.real();
  const double show = g.menu_show.real();
  const Value choice = g.menu_choice;
  if (!(choice == Value(-1))) {
    const double frame = std::trunc(sc::get_game_time().Real() * 0.1);
    bi::draw_sprite_ext(spr::spr_cursor_menu, frame, x, y + 8 * (choice.Real() - top), 1, 1, 0, 255, 1);
  }
  const double last = g.menu_choices.real();
  for (int32_t i = 0; !gapi::Greater(i, last); ++i) {
    const double r = i - top;
    if (gapi::Less(r, 0)) continue;
    if (gapi::Greater(r, show)) break;
    const int32_t colour = choice == Value(i) ? 255 : 0;
    const Value value = g.menu_val[i];
    const double rowY = y + 8 * r;
    if (value.IsString() && value.Text()[0] == '\0') {
      sc::draw_setup(global.font_main, 0, 0, colour, 1);
      bi::draw_text(x + 8, rowY, g.menu_text[i]);
    } else {
      sc::draw_setup(global.font_thin, 0, 0, colour, 1);
      bi::draw_text(x + 8, rowY, g.menu_text[i]);
      sc::draw_setup(global.font_thin, 2, 0, 0xFF0000, 1);
      bi::draw_text(x + w - 1, rowY, value);
    }
  }
  sc::draw_reset();
}

// scroll_options(current, step, option 0, ..., option 9): the option `step` places on from the
// last option equal to current, over empty ones; option 0 when current is none of them.
GAME_SCRIPT(scroll_options) {
  const Value current = s.arg(0);
  const double step = s.arg(1).Real();
  Value options[10];
  int32_t k = -1;
  for (int32_t i = 0; i < 10; ++i) {
    options[i] = s.arg(2 + i);
    if (options[i] == current) k = i;
  }
  if (k == -1) {
    s.ret(options[0]);
    return;
  }
  double at = sc::wrap(k + step, 0, 9).Real();
  for (int32_t tries = 10; tries > 0; --tries) {
    const int32_t idx = static_cast<int32_t>(at);
    if (idx < 0 || idx > 9 || !IsEmptyOption(options[idx])) break;
    at = sc::wrap(at + step, 0, 9).Real();
  }
  const int32_t idx = static_cast<int32_t>(at);
  s.ret(idx >= 0 && idx <= 9 && !IsEmptyOption(options[idx]) ? options[idx] : Value(""));
}

// scroll_options_list(current, step, list): the entry `step` places on from current, wrapping; the
// first entry when current is not in the list.
GAME_SCRIPT(scroll_options_list) {
  const Value list = s.arg(2);
  const Value p = bi::ds_list_find_index(list, s.arg(0));
  if (p == Value(-1)) {
    s.ret(bi::ds_list_find_value(list, 0));
    return;
  }
  const double last = bi::ds_list_size(list).Real() - 1;
  s.ret(bi::ds_list_find_value(list, sc::wrap(p.Real() + s.arg(1).Real(), 0, last)));
}

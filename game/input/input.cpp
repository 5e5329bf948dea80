// Input bindings, device polling and the key-binding screen; the player's files. Each script answers
// as its callers expect (the key-binding screen does not own the step) until its body lands.
#include <cstring>

#include "game_link.h"

namespace {

// The keyboard's default keys of player 0, until the bindings and the other devices land.
struct StandInKey {
  const char* name;
  int32_t key;
};
constexpr StandInKey kButtons[] = {{"A", 90}, {"B", 88}, {"START", 13}};

// 2 in the step the key went down, 1 while it is held, 0 otherwise.
double KeyState(int32_t key) {
  if (bi::keyboard_check_pressed(key).True()) return 2;
  return bi::keyboard_check(key).True() ? 1 : 0;
}

// An axis from its negative and positive keys: a press wins over a hold, and of two presses or two
// holds the positive side.
double AxisState(int32_t negative, int32_t positive) {
  const double n = KeyState(negative), p = KeyState(positive);
  if (p == 2) return 2;
  if (n == 2) return -2;
  if (p == 1) return 1;
  return n == 1 ? -1 : 0;
}

}  // namespace

GAME_SCRIPT(scr_input_init) {}
GAME_SCRIPT(scr_update_joysticks) {}
GAME_SCRIPT(scr_keybinding) { s.ret(false); }
GAME_SCRIPT(scr_keybind_draw) {}
GAME_SCRIPT(scr_pdata_init) {}
GAME_SCRIPT(scr_pdata_load) {}
GAME_SCRIPT(scr_pdata_load_progress) {}
GAME_SCRIPT(scr_pdata_save) {}

// Player 0 on the keyboard's default keys only (arrows, Z, X, Enter), so the palette editor can be
// driven before the virtual buttons land.
GAME_SCRIPT(scr_input) {
  s.ret(0);
  if (!(s.arg(0) == gapi::Value(0)) || !s.arg(1).IsString()) return;
  const char* name = s.arg(1).Text();
  if (std::strcmp(name, "X") == 0) {
    s.ret(AxisState(37, 39));
    return;
  }
  if (std::strcmp(name, "Y") == 0) {
    s.ret(AxisState(38, 40));
    return;
  }
  for (const StandInKey& b : kButtons) {
    if (std::strcmp(name, b.name) == 0) s.ret(KeyState(b.key));
  }
}

// Seams until player data lands: saving the progress does nothing, a map code stays as it is.
GAME_SCRIPT(scr_pdata_save_progress) {}
GAME_SCRIPT(scr_mapkey) { s.ret(s.arg(0)); }

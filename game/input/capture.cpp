// Capturing a key or button for a binding, and whether a player's binding set can be used.
#include "game/input/bindings.h"

using gapi::Value;
using namespace input;

namespace {

// Only keys with a name can be bound; the first pressed in this order wins.
constexpr int32_t kCapturedKeys[] = {
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,
    vk_backspace, vk_space, vk_shift, vk_control, vk_alt, vk_enter, vk_up, vk_down, vk_left, vk_right};

constexpr int32_t kCapturedButtons[] = {gp_padu,   gp_padd,      gp_padl,       gp_padr,      gp_face1,     gp_face2,
                                        gp_face3,  gp_face4,     gp_start,      gp_select,    gp_shoulderlb, gp_shoulderrb,
                                        gp_shoulderl, gp_shoulderr, gp_stickl,  gp_stickr};

// The directions, A, B and START: the buttons no two of which may share a key.
constexpr int32_t kViable[] = {kUp, kDn, kLf, kRt, kA, kB, kS};

}  // namespace

// -2 when Escape went down in this step (it never binds), the first accepted key that did, else -1.
GAME_SCRIPT(input_register_keyboard) {
  if (Down(bi::keyboard_check_pressed(vk_escape))) {
    s.ret(-2);
    return;
  }
  for (int32_t key : kCapturedKeys) {
    if (Down(bi::keyboard_check_pressed(key))) {
      s.ret(key);
      return;
    }
  }
  s.ret(-1);
}

// input_register_gamepad(slot): -2 without a pad there, the first accepted button pressed in this
// step, else -1.
GAME_SCRIPT(input_register_gamepad) {
  const Value slot = s.arg(0);
  if (!Down(bi::gamepad_is_connected(slot))) {
    s.ret(-2);
    return;
  }
  for (int32_t button : kCapturedButtons) {
    if (Down(bi::gamepad_button_check_pressed(slot, button))) {
      s.ret(button);
      return;
    }
  }
  s.ret(-1);
}

// input_register_joystick(id): -2 without that joystick, the lowest binding number whose button is
// down (held, not only pressed), else -1. Bindings count from 0, the device's buttons from 1.
GAME_SCRIPT(input_register_joystick) {
  const Value id = s.arg(0);
  if (!Down(bi::joystick_exists(id))) {
    s.ret(-2);
    return;
  }
  const double count = bi::joystick_buttons(id).Real();
  for (int32_t b = 0; gapi::Less(b, count); ++b) {
    if (Down(bi::joystick_check_button(id, b + 1))) {
      s.ret(b);
      return;
    }
  }
  s.ret(-1);
}

// scr_input_viable(player, mode): 1 when the seven main bindings of the keyboard (mode 0) or the
// gamepad (mode 1) are all different; 0 otherwise and for any other mode.
GAME_SCRIPT(scr_input_viable) {
  const int32_t p = s.arg(0).Int();
  const Value mode = s.arg(1);
  const game::Var& (*family)(int32_t) = nullptr;
  if (IsMode(mode, 0)) {
    family = &Kbind;
  } else if (IsMode(mode, 1)) {
    family = &Pbind;
  } else {
    s.ret(0);
    return;
  }
  Value bindings[7];
  for (int32_t i = 0; i < 7; ++i) bindings[i] = family(kViable[i])[p].get();
  for (int32_t i = 0; i < 7; ++i) {
    for (int32_t j = 0; j < 7; ++j) {
      if (i != j && bindings[i] == bindings[j]) {
        s.ret(0);
        return;
      }
    }
  }
  s.ret(1);
}

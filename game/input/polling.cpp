// Device polling, once a step before anything reads input: a player whose gamepad or joystick is
// gone goes back to the keyboard, and the sticks, the joystick's position and its buttons become
// press states on obj_game. Also mouse look, which nothing turns on yet.
#include "game/input/bindings.h"

using gapi::Value;
using namespace input;

namespace {

// 2 * sign in the first step a reading points a new way, sign while it keeps pointing there, 0 at
// once when it lets go.
double NextAxisState(double stored, double reading) {
  const double sign = gapi::Sign(reading);
  if (!(Value(reading) == Value(0)) && gapi::Sign(stored) != sign) return 2 * sign;
  return sign;
}

// Each axis of a stick by itself: inside the dead zone counts as centred (a square dead zone).
void PollStick(int32_t p, int32_t slot, int32_t stick, const game::Var& deadZone) {
  const double zone = deadZone[p].real() - 2 * gapi::Epsilon();
  for (int32_t axis = 0; axis < 2; ++axis) {
    double v = bi::gamepad_axis_value(slot, gp_axislh + 2 * stick + axis).Real();
    if (gapi::Abs(v) < zone) v = 0;
    const game::Var& state = Pstick(stick, axis);
    state[p] = NextAxisState(state[p].real(), v);
  }
}

void PollJoystick(int32_t p, int32_t device) {
  const double x = bi::joystick_xpos(device).Real();
  const double y = bi::joystick_ypos(device).Real();
  g.jstick_x[p] = NextAxisState(g.jstick_x[p].real(), x);
  g.jstick_y[p] = NextAxisState(g.jstick_y[p].real(), y);
  for (int32_t b = 0; b < kJoyButtons; ++b) {
    const Value binding = Jbind(b)[p];
    double down = 0;
    // Bindings count buttons from 0, the device from 1.
    if (binding.IsNumber() && !(binding == Value(-1))) {
      down = bi::joystick_check_button(device, gapi::TruncInt32(binding.Real()) + 1).Real();
    }
    const game::Var& state = Jstick(b);
    if (gapi::TruncInt32(down) > 0 && state[p].get() == Value(0)) {
      state[p] = 2;
    } else {
      state[p] = down;
    }
  }
}

}  // namespace

GAME_SCRIPT(scr_update_joysticks) {
  for (int32_t p = 0; p < 2; ++p) {
    // Player 1 takes the second device while player 0 uses a pad or joystick.
    const int32_t device = (p == 1 && gapi::Greater(g.inputmode[0].real(), 0)) ? 2 : 1;
    if (IsMode(g.inputmode[p], 1) && !Down(bi::gamepad_is_connected(device - 1))) g.inputmode[p] = 0;
    if (IsMode(g.inputmode[p], 2) && !Down(bi::joystick_exists(device))) g.inputmode[p] = 0;

    const Value mode = g.inputmode[p];
    if (!IsMode(mode, 1)) {
      for (int32_t stick = 0; stick < 2; ++stick) {
        Pstick(stick, 0)[p] = 0;
        Pstick(stick, 1)[p] = 0;
      }
    }
    if (!IsMode(mode, 2)) {
      g.jstick_x[p] = 0;
      g.jstick_y[p] = 0;
      for (int32_t b = 0; b < kJoyButtons; ++b) Jstick(b)[p] = 0;
    }
    if (IsMode(mode, 1)) {
      PollStick(p, device - 1, 0, g.pbind_dedL);
      PollStick(p, device - 1, 1, g.pbind_dedR);
    } else if (IsMode(mode, 2)) {
      PollJoystick(p, device);
    }
  }
}

// Keeps the cursor at the display's centre and turns its movement into deltas of at most 2 a step;
// the 2 key switches it.
GAME_SCRIPT(scr_input_mouselook) {
  g.mouselook_x = 0;
  g.mouselook_y = 0;
  const double cx = bi::display_get_width().Real() * 0.5;
  const double cy = bi::display_get_height().Real() * 0.5;
  const bool toggle = Down(bi::keyboard_check_pressed(50));
  if (g.kbind_mouse.truth()) {
    if (toggle) {
      g.kbind_mouse = 0;
      return;
    }
    const double dx = bi::display_mouse_get_x().Real() - cx;
    const double dy = bi::display_mouse_get_y().Real() - cy;
    bi::display_mouse_set(cx, cy);
    g.mouselook_x = bi::clamp(dx / 32, -2, 2);
    g.mouselook_y = bi::clamp(dy / 32, -2, 2);
  } else if (toggle) {
    g.kbind_mouse = 1;
    bi::display_mouse_set(cx, cy);
  }
}

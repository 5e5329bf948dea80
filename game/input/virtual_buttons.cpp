// The twenty virtual buttons of each player, read from the player's device family: the keyboard
// through its bindings, a gamepad through its bindings, its stick states and its live sticks, a
// joystick through the states device polling keeps.
#include <cstring>

#include "game/input/bindings.h"

using gapi::Value;
using namespace input;

namespace {

enum class Kind { kPressAxis, kHeldAxis, kButton };

// An axis reads the pair (neg, pos) on the keyboard and the gamepad's direction buttons; stick 0
// is the left stick (and the joystick), 1 the right one; axis 0 horizontal, 1 vertical. A button
// reads the suffix in `neg`.
struct VirtualButton {
  const char* name;
  Kind kind;
  int32_t neg;
  int32_t pos;
  int32_t stick;
  int32_t axis;
};

constexpr VirtualButton kButtons[] = {
    {"X", Kind::kPressAxis, kLf, kRt, 0, 0},   {"Y", Kind::kPressAxis, kUp, kDn, 0, 1},
    {"rX", Kind::kHeldAxis, kLf, kRt, 0, 0},   {"rY", Kind::kHeldAxis, kUp, kDn, 0, 1},
    {"X2", Kind::kPressAxis, kL, kR, 1, 0},    {"Y2", Kind::kPressAxis, kL2, kR2, 1, 1},
    {"rX2", Kind::kHeldAxis, kL, kR, 1, 0},    {"rY2", Kind::kHeldAxis, kL2, kR2, 1, 1},
    {"A", Kind::kButton, kA, 0, 0, 0},         {"B", Kind::kButton, kB, 0, 0, 0},
    {"C", Kind::kButton, kC, 0, 0, 0},         {"D", Kind::kButton, kD, 0, 0, 0},
    {"L", Kind::kButton, kL, 0, 0, 0},         {"R", Kind::kButton, kR, 0, 0, 0},
    {"L2", Kind::kButton, kL2, 0, 0, 0},       {"R2", Kind::kButton, kR2, 0, 0, 0},
    {"L3", Kind::kButton, kL3, 0, 0, 0},       {"R3", Kind::kButton, kR3, 0, 0, 0},
    {"START", Kind::kButton, kS, 0, 0, 0},     {"SELECT", Kind::kButton, kSel, 0, 0, 0},
};

const VirtualButton* Find(const Value& name) {
  if (!name.IsString()) return nullptr;
  for (const VirtualButton& b : kButtons) {
    if (std::strcmp(b.name, name.Text()) == 0) return &b;
  }
  return nullptr;
}

// The press form over two inputs: a press of either beats a hold of either, the negative side first.
template <typename Pressed, typename Held>
double PressAxis(int32_t neg, int32_t pos, Pressed pressed, Held held, bool* found) {
  *found = true;
  if (pressed(neg)) return -2;
  if (pressed(pos)) return 2;
  if (held(neg)) return -1;
  if (held(pos)) return 1;
  *found = false;
  return 0;
}

double Keyboard(const VirtualButton& b, int32_t p) {
  auto pressed = [p](int32_t k) { return Down(bi::keyboard_check_pressed(Kbind(k)[p].get().Int())); };
  auto held = [p](int32_t k) { return Down(bi::keyboard_check(Kbind(k)[p].get().Int())); };
  bool found = false;
  switch (b.kind) {
    case Kind::kPressAxis: return PressAxis(b.neg, b.pos, pressed, held, &found);
    case Kind::kHeldAxis:
      if (held(b.neg)) return -1;
      return held(b.pos) ? 1 : 0;
    case Kind::kButton:
      if (pressed(b.neg)) return 2;
      return held(b.neg) ? 1 : 0;
  }
  return 0;
}

// The stick's own reading once it reaches the dead zone, else nothing.
bool AxisTest(int32_t slot, const VirtualButton& b, int32_t p, double* out) {
  const double v = bi::gamepad_axis_value(slot, gp_axislh + 2 * b.stick + b.axis).Real();
  const double deadZone = (b.stick == 0 ? g.pbind_dedL : g.pbind_dedR)[p].real();
  if (gapi::Abs(v) < deadZone - 2 * gapi::Epsilon()) return false;
  *out = v;
  return true;
}

double Gamepad(const VirtualButton& b, int32_t p, int32_t slot) {
  auto pressed = [p, slot](int32_t k) { return Down(bi::gamepad_button_check_pressed(slot, Pbind(k)[p].get().Int())); };
  auto held = [p, slot](int32_t k) { return Down(bi::gamepad_button_check(slot, Pbind(k)[p].get().Int())); };
  switch (b.kind) {
    case Kind::kPressAxis: {
      // The right stick's pair has no buttons on the pad: only its state counts.
      if (b.stick == 0) {
        bool found = false;
        const double r = PressAxis(b.neg, b.pos, pressed, held, &found);
        if (found) return r;
      }
      return Pstick(b.stick, b.axis)[p].real();
    }
    case Kind::kHeldAxis: {
      if (b.stick == 0) {
        if (held(b.neg)) return -1;
        if (held(b.pos)) return 1;
      }
      double v = 0;
      return AxisTest(slot, b, p, &v) ? v : 0;
    }
    case Kind::kButton:
      if (pressed(b.neg)) return 2;
      return held(b.neg) ? 1 : 0;
  }
  return 0;
}

double Joystick(const VirtualButton& b, int32_t p) {
  if (b.kind == Kind::kButton) return Jstick(b.neg - kA)[p].real();
  if (b.stick != 0) return 0;
  const double state = (b.axis == 0 ? g.jstick_x : g.jstick_y)[p].real();
  return b.kind == Kind::kPressAxis ? state : gapi::Sign(state);
}

}  // namespace

// scr_input(player, name): the virtual button `name` of player 0 or 1; 0 for anything it cannot
// answer. It reads the game object's variables from whichever instance calls it.
GAME_SCRIPT(scr_input) {
  const Value player(s.arg(0).Real());
  const Value name = s.arg(1);
  double result = 0;
  if (gapi::Less(player.Real(), 0) || gapi::Greater(player.Real(), 1)) {
    s.ret(0);
    return;
  }
  const int32_t p = gapi::TruncInt32(player.Real());
  for (game::With w(obj::obj_game); w.Next();) {
    const Value mode = g.inputmode[p];
    if (IsMode(mode, 0)) {
      // Player 1 gets no keyboard while player 0 is on it.
      if (gapi::Greater(player.Real(), 0) && IsMode(g.inputmode[0], 0)) continue;
      if (const VirtualButton* b = Find(name)) result = Keyboard(*b, p);
    } else if (IsMode(mode, 1)) {
      const int32_t slot = (player == Value(1) && IsMode(g.inputmode[0], 1)) ? 1 : 0;
      if (!Down(bi::gamepad_is_connected(slot))) continue;
      if (const VirtualButton* b = Find(name)) result = Gamepad(*b, p, slot);
    } else if (IsMode(mode, 2)) {
      if (const VirtualButton* b = Find(name)) result = Joystick(*b, p);
    }
  }
  s.ret(result);
}

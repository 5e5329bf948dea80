// The input bindings of both players and their start values.
#include "game/input/bindings.h"

using gapi::Value;

namespace input {

namespace {

// The position in each table is the Suffix value: kA is 4, so entry 4 must be the variable for A.
// Reordering the enum or a table alone would silently swap bindings, and an entry left out would
// leave a null pointer at the end.
const game::Var* const kKbind[kSuffixes] = {
    &g.kbind_up, &g.kbind_dn, &g.kbind_lf, &g.kbind_rt, &g.kbind_a,  &g.kbind_b,  &g.kbind_c, &g.kbind_d,
    &g.kbind_l,  &g.kbind_r,  &g.kbind_l2, &g.kbind_r2, &g.kbind_l3, &g.kbind_r3, &g.kbind_s, &g.kbind_sel};
const game::Var* const kPbind[kSuffixes] = {
    &g.pbind_up, &g.pbind_dn, &g.pbind_lf, &g.pbind_rt, &g.pbind_a,  &g.pbind_b,  &g.pbind_c, &g.pbind_d,
    &g.pbind_l,  &g.pbind_r,  &g.pbind_l2, &g.pbind_r2, &g.pbind_l3, &g.pbind_r3, &g.pbind_s, &g.pbind_sel};
// Indexed by suffix - kA, as the directions have no joystick binding: kS is 14, so it sits at 10.
const game::Var* const kJbind[kJoyButtons] = {&g.jbind_a,  &g.jbind_b,  &g.jbind_c,  &g.jbind_d,
                                              &g.jbind_l,  &g.jbind_r,  &g.jbind_l2, &g.jbind_r2,
                                              &g.jbind_l3, &g.jbind_r3, &g.jbind_s,  &g.jbind_sel};
const game::Var* const kJstick[kJoyButtons] = {&g.jstick_a,  &g.jstick_b,  &g.jstick_c,  &g.jstick_d,
                                               &g.jstick_l,  &g.jstick_r,  &g.jstick_l2, &g.jstick_r2,
                                               &g.jstick_l3, &g.jstick_r3, &g.jstick_s,  &g.jstick_sel};
// The stick comes first, then the axis: [1][0] is pstick_x2.
const game::Var* const kPstick[2][2] = {{&g.pstick_x1, &g.pstick_y1}, {&g.pstick_x2, &g.pstick_y2}};

// Arrows for the directions, Z X C V for the face buttons, A D W S for the shoulders (so they also
// make the second pair of axes), R F for the stick clicks, Enter and Ctrl.
constexpr int32_t kKeyboardDefaults[kSuffixes] = {vk_up, vk_down, vk_left, vk_right, 90, 88, 67, 86,
                                                  65,    68,      87,      83,       82, 70, vk_enter, vk_control};
// In suffix order, not by code: gp_start stands before gp_select although its code is the higher
// one.
constexpr int32_t kGamepadDefaults[kSuffixes] = {gp_padu,       gp_padd,       gp_padl,      gp_padr,
                                                 gp_face1,      gp_face2,      gp_face3,     gp_face4,
                                                 gp_shoulderl,  gp_shoulderr,  gp_shoulderlb, gp_shoulderrb,
                                                 gp_stickl,     gp_stickr,     gp_start,     gp_select};
// START and SELECT share a button.
constexpr int32_t kJoystickDefaults[kJoyButtons] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};

}  // namespace

// These accessors do not check their index. Each returns a variable holding the values of both
// players, so the caller still picks one with [p].
const game::Var& Kbind(int32_t suffix) { return *kKbind[suffix]; }
const game::Var& Pbind(int32_t suffix) { return *kPbind[suffix]; }
const game::Var& Jbind(int32_t button) { return *kJbind[button]; }
const game::Var& Jstick(int32_t button) { return *kJstick[button]; }
const game::Var& Pstick(int32_t stick, int32_t axis) { return *kPstick[stick][axis]; }

}  // namespace input

using namespace input;

// Both players get the same defaults for all three device families, so a change of device finds a
// filled set. The seven main keyboard and gamepad defaults all differ, which scr_input_viable
// demands before the key-binding screen may close.
GAME_SCRIPT(scr_input_init) {
  for (int32_t p = 0; p < 2; ++p) {
    g.inputmode[p] = 0;
    for (int32_t k = 0; k < kSuffixes; ++k) Kbind(k)[p] = kKeyboardDefaults[k];
    for (int32_t k = 0; k < kSuffixes; ++k) Pbind(k)[p] = kGamepadDefaults[k];
    g.pbind_dedL[p] = 0.25;
    g.pbind_dedR[p] = 0.25;
    for (int32_t stick = 0; stick < 2; ++stick) {
      Pstick(stick, 0)[p] = 0;
      Pstick(stick, 1)[p] = 0;
    }
    for (int32_t b = 0; b < kJoyButtons; ++b) Jbind(b)[p] = kJoystickDefaults[b];
    g.jstick_x[p] = 0;
    g.jstick_y[p] = 0;
    for (int32_t b = 0; b < kJoyButtons; ++b) Jstick(b)[p] = 0;
  }
  g.kbind_mouse = 0;
  // Any value below 0 means the key-binding screen is closed; 0 would open its overview and 1 or
  // more a capture.
  g.keybinding = -1;
  // The player whose bindings that screen edits, used there as the index into the binding
  // variables.
  g.keybindslot = 0;
  g.mouselook_x = 0;
  g.mouselook_y = 0;
}

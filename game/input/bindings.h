// The players' input bindings on obj_game: the key and button codes the scripts name, the binding
// variables of each device family by suffix, and the comparisons every input script shares.
#pragma once
#include <cstdint>

#include "game/core/assets.h"
#include "game_link.h"

namespace input {

// Keyboard keys by their virtual-key codes.
constexpr int32_t vk_backspace = 8;
constexpr int32_t vk_enter = 13;
constexpr int32_t vk_shift = 16;
constexpr int32_t vk_control = 17;
constexpr int32_t vk_alt = 18;
constexpr int32_t vk_escape = 27;
constexpr int32_t vk_space = 32;
constexpr int32_t vk_left = 37;
constexpr int32_t vk_up = 38;
constexpr int32_t vk_right = 39;
constexpr int32_t vk_down = 40;

// The runner's gamepad buttons and axes.
constexpr int32_t gp_face1 = 32769;
constexpr int32_t gp_face2 = 32770;
constexpr int32_t gp_face3 = 32771;
constexpr int32_t gp_face4 = 32772;
constexpr int32_t gp_shoulderl = 32773;
constexpr int32_t gp_shoulderr = 32774;
constexpr int32_t gp_shoulderlb = 32775;
constexpr int32_t gp_shoulderrb = 32776;
constexpr int32_t gp_select = 32777;
constexpr int32_t gp_start = 32778;
constexpr int32_t gp_stickl = 32779;
constexpr int32_t gp_stickr = 32780;
constexpr int32_t gp_padu = 32781;
constexpr int32_t gp_padd = 32782;
constexpr int32_t gp_padl = 32783;
constexpr int32_t gp_padr = 32784;
constexpr int32_t gp_axislh = 32785;
constexpr int32_t gp_axislv = 32786;
constexpr int32_t gp_axisrh = 32787;
constexpr int32_t gp_axisrv = 32788;

// The sixteen binding suffixes; the joystick has the twelve buttons from kA on.
enum Suffix : int32_t { kUp, kDn, kLf, kRt, kA, kB, kC, kD, kL, kR, kL2, kR2, kL3, kR3, kS, kSel, kSuffixes };
constexpr int32_t kJoyButtons = kSuffixes - kA;

// The binding variables of obj_game by suffix: keyboard and gamepad all sixteen, the joystick's
// bindings and button states by suffix - kA.
const game::Var& Kbind(int32_t suffix);
const game::Var& Pbind(int32_t suffix);
const game::Var& Jbind(int32_t button);
const game::Var& Jstick(int32_t button);
// The gamepad's stick states: stick 0 left, 1 right; axis 0 horizontal, 1 vertical.
const game::Var& Pstick(int32_t stick, int32_t axis);

// A mode value is that mode only when it holds a number equal to it.
inline bool IsMode(const gapi::Value& v, int32_t mode) { return v.IsNumber() && v == gapi::Value(mode); }
// Whether a builtin reports its key or button down.
inline bool Down(const gapi::Value& v) { return v.True(); }

}  // namespace input

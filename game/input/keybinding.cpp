// The key-binding screen: an overview of player keybindslot's main bindings on the keyboard, a
// gamepad or a joystick, Control to change the device, Enter to capture the bindings one slot after
// another (Escape skips a slot), Escape to leave once the bindings are usable. While it is open it
// owns the whole step, so no press reaches the palette editor or the scene behind it.
#include "game/input/bindings.h"

using gapi::Value;
using namespace input;

namespace {

constexpr int32_t kOne = 49;
constexpr int32_t kClosed = -1;

struct Slot {
  const char* label;
  int32_t suffix;
};
// Keyboard and gamepad capture order; the joystick has the last three.
constexpr Slot kSlots[] = {{"UP", kUp},     {"DOWN", kDn}, {"LEFT", kLf}, {"RIGHT", kRt},
                           {"PLACE", kA},   {"HOLD", kB},  {"PAUSE", kS}};
constexpr int32_t kPadSlots = 7;
constexpr int32_t kJoySlots = 3;
constexpr int32_t kJoyFirst = 4;  // PLACE

int32_t Player() { return g.keybindslot.i(); }

// Player 1 takes the second device when player 0 is on a gamepad or joystick.
int32_t Device(int32_t p) { return p == 1 && gapi::Greater(g.inputmode[0].real(), 0) ? 2 : 1; }

int32_t Mode(int32_t p) {
  const Value m = g.inputmode[p];
  if (IsMode(m, 1)) return 1;
  if (IsMode(m, 2)) return 2;
  return 0;
}

int32_t LastSlot(int32_t mode) { return mode == 2 ? kJoySlots : kPadSlots; }

// The binding variable behind slot k (from 1) of a device family.
const game::Var& SlotBinding(int32_t mode, int32_t k) {
  if (mode == 2) return Jbind(kSlots[kJoyFirst + k - 1].suffix - kA);
  return mode == 1 ? Pbind(kSlots[k - 1].suffix) : Kbind(kSlots[k - 1].suffix);
}

bool KeyPressed(int32_t key) { return Down(bi::keyboard_check_pressed(key)); }

void Sound(const char* tag, const Value& pitch) { sc::scr_caudio_play_sound(tag, 1, pitch); }

bool Viable(int32_t p, int32_t mode) { return mode == 2 || sc::scr_input_viable(p, mode).True(); }

void Overview(int32_t p, int32_t gamepad, int32_t joystick) {
  const int32_t mode = Mode(p);
  if (KeyPressed(vk_escape)) {
    // Unusable bindings keep the screen open, and it keeps the step.
    if (!Viable(p, mode)) return;
    sc::scr_pdata_save();
    g.keybinding = kClosed;
  } else if (KeyPressed(vk_control)) {
    double next = sc::wrap(g.inputmode[p].real() + 1, 0, 2).Real();
    if (Value(next) == Value(1) && !Down(bi::gamepad_is_connected(gamepad))) next = 2;
    if (Value(next) == Value(2) && !Down(bi::joystick_exists(joystick))) next = 0;
    g.inputmode[p] = next;
  } else if (KeyPressed(vk_enter)) {
    if (mode == 2) {
      for (int32_t b = 0; b < kJoyButtons; ++b) Jbind(b)[p] = -1;
    }
    g.keybinding = 1;
  }
}

void Capture(int32_t p, int32_t gamepad, int32_t joystick) {
  const int32_t mode = Mode(p);
  const int32_t last = LastSlot(mode);
  Value key(-1);
  if (mode == 0) {
    key = sc::input_register_keyboard();
  } else if (mode == 1) {
    key = sc::input_register_gamepad(gamepad);
  } else {
    key = sc::input_register_joystick(joystick);
  }
  if (KeyPressed(vk_escape)) {
    g.keybinding = sc::wrap(g.keybinding.real() + 1, 0, last);
    Sound("SWAP", 0.5);
    return;
  }
  if (gapi::Less(key.Real(), 0) || !key.IsNumber()) return;
  const int32_t k = g.keybinding.i();
  if (k < 1 || k > last) {
    // A device change in the middle of a capture can leave a slot the new device lacks.
    g.keybinding = 0;
    return;
  }
  if (mode == 2) {
    // A button already on PLACE, HOLD or PAUSE is refused; the slot keeps waiting.
    for (int32_t s = 1; s <= kJoySlots; ++s) {
      if (SlotBinding(2, s)[p].get() == key) return;
    }
  }
  SlotBinding(mode, k)[p] = key;
  if (k < last) {
    g.keybinding = k + 1;
    Sound("MOVE", bi::random_range(0.9, 1.1));
  } else {
    g.keybinding = 0;
    Sound("PLACE", 1);
  }
}

Value BindingText(int32_t mode, const Value& binding) {
  if (mode == 0) return sc::input_string_keyboard(binding);
  if (mode == 1) return sc::input_string_gamepad(binding);
  return bi::string(binding);
}

}  // namespace

// True when the screen took the step: it was open, or "1" opened it.
GAME_SCRIPT(scr_keybinding) {
  const int32_t p = Player();
  const int32_t device = Device(p);
  const int32_t gamepad = device - 1;
  if (IsMode(g.inputmode[p], 1) && !Down(bi::gamepad_is_connected(gamepad))) g.inputmode[p] = 0;

  const double state = g.keybinding.real();
  if (gapi::Less(state, 0)) {
    if (!KeyPressed(kOne)) {
      s.ret(false);
      return;
    }
    g.keybinding = 0;
  } else if (Value(state) == Value(0)) {
    Overview(p, gamepad, device);
  } else {
    Capture(p, gamepad, device);
  }
  s.ret(true);
}

GAME_SCRIPT(scr_keybind_draw) {
  if (gapi::Less(g.keybinding.real(), 0)) return;
  const int32_t p = Player();
  const int32_t mode = Mode(p);
  const bool capturing = gapi::Greater(g.keybinding.real(), 0);

  bi::d3d_transform_set_identity();
  bi::d3d_transform_add_scaling(bv.room_width.real() / g.width.real(), bv.room_height.real() / g.height.real(), 1);

  bi::draw_set_colour(0);
  bi::draw_set_alpha(1);
  bi::draw_rectangle(0, 0, g.width, g.height, false);
  sc::draw_reset();

  if (!capturing) {
    static const char* const kHeaders[] = {"[CTRL] KEYBOARD", "[CTRL] GAMEPAD", "[CTRL] JOYSTICK"};
    sc::draw_setup(global.font_main, 0, 0, 16777215, 1);
    bi::draw_text(4, 4, kHeaders[mode]);
  }

  sc::draw_setup(global.font_main, 0, 0, 255, 1);
  const char* message;
  if (capturing) {
    message = mode == 0 ? "Press the KEY you wish to use.#Press ESC to SKIP a key."
                        : "Press the BUTTON you wish to use.#Press ESC to SKIP a button.";
    bi::draw_set_font(global.font_tiny);
  } else if (mode != 2 && !sc::scr_input_viable(p, mode).True()) {
    message = "KEYBINDS INVALID#[ENTER] REDO";
  } else {
    message = "[ESC] EXIT#[ENTER] KEYBIND";
  }
  bi::draw_text_ext(4, 12, message, 8, 9999);
  sc::draw_reset();

  const int32_t x1 = 4, x2 = x1 + 120;
  const int32_t rows = LastSlot(mode);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t y = 32 + 12 * i;
    const Slot& slot = kSlots[mode == 2 ? kJoyFirst + i : i];
    const Value binding = SlotBinding(mode, i + 1)[p];
    bi::draw_set_colour(g.keybinding == Value(i + 1) ? 16711680 : 255);
    bi::draw_rectangle(x1, y, x2 - 1, y + 11, false);
    bi::draw_set_colour(0);
    bi::draw_rectangle(x1 + 1, y + 1, x2 - 2, y + 11, false);
    sc::draw_reset();
    sc::draw_setup(global.font_main, 0, 0, 16777215, 1);
    bi::draw_text(x1 + 2, y + 2, slot.label);
    sc::draw_setup(global.font_main, 2, 0, 16776960, 1);
    bi::draw_text(x2 - 2, y + 2, BindingText(mode, binding));
    sc::draw_reset();
  }

  bi::d3d_transform_set_identity();
  sc::draw_reset();
}

/*
 * Answers script queries about keys, mouse buttons, the wheel and the legacy joysticks, and adds
 * builtins that clear input or block until something is pressed. Ordinary checks read the frame
 * state, so a press arriving in the middle of a step does not change their answer;
 * keyboard_check_direct and the two waits look at the live state instead. The joystick builtins
 * ask the platform afresh on each call. The clearing builtins run ProcessMessages first, so events
 * already waiting are handled before the clear rather than after it. Keyboard_RegisterFunctions
 * adds the rows that connect these functions to their script names.
 */
#include "input/keyboard_builtins.h"

#include "platform/gamepad_sdl.h"
#include "platform/input_sdl.h"
#include "platform/timing.h"
#include "input/io_state.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/services.h"

namespace keyboard_builtins {

// The pause between two polls of a wait: it keeps the loop from spinning, at the price of noticing
// a press up to about 50 ms late.
constexpr int32_t kWaitSleepMs = 50;

bool ButtonState(MouseArray which, int32_t button, int32_t device) {
  switch (which) {
    case MouseArray::kDown: return Input_GetMouseButtonState(button, device);
    case MouseArray::kPressed: return IO_MousePressed(button, device);
    case MouseArray::kReleased: return IO_MouseReleased(button, device);
  }
  // Reached only with a value outside the enumerators, which a cast could produce.
  return false;
}

// Joystick id 2 is the second joystick; every other id the first.
bool Joystick(const RValue* args, PlatformLegacyJoystick* out) {
  // A false result means out must not be read; the callers declare it without initial values and
  // test the result first.
  return PlatformJoystick_Get(Arg_GetInt32(args, 0) == 2 ? 1 : 0, out);
}

// Maps 0 to -1 and 32767 to 0. The divisor is just under half the range, so 65535 gives slightly
// more than 1 (about 1.00003).
double Position(uint32_t p) { return static_cast<double>(static_cast<float>(p) / 32767.0f - 1.0f); }

// Stops a wait once the program is asked to end, so a closed window never hangs in it.
bool Ending() { return RunState_Ending(); }

RZL_BUILTIN(F_KeyboardGetNumlock) { Result_Bool(result, PlatformInput_GetNumLock()); }

RZL_BUILTIN(F_KeyboardSetNumlock) {
  const bool on = Arg_GetBool(args, 0);
  // The lock is touched only when the wanted state differs from the present one, so repeated calls
  // with the same value do nothing.
  if (on != PlatformInput_GetNumLock()) PlatformInput_SetNumLock(on);
}

// Synthetic keys reach only the program's own keyboard state, never other programs.
RZL_BUILTIN(F_KeyboardKeyPress) { IO_LiveKeyDown(Arg_GetInt32(args, 0) & 0xFF, 0, false); }
// The mask keeps the code inside the 256-entry key arrays: 256 becomes 0 and -1 becomes 255.
RZL_BUILTIN(F_KeyboardKeyRelease) { IO_LiveKeyUp(Arg_GetInt32(args, 0) & 0xFF, 0); }

// Key 0: no key 0-255 is in the state; key 1: any is; keys 2-255: that key is; anything else: 0.
bool CheckKeyRule(bool (*state)(int32_t), int32_t key) {
  // Both special keys share one scan, which stops at the first key found. With one key held, key 0
  // gives false and key 1 gives true.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k <= 255 && !any; ++k) any = state(k);
    return key == 0 ? !any : any;
  }
  return key >= 2 && key <= 255 && state(key);
}

// One body serves the held, pressed and released checks; the accessor is a template argument, so
// each instance is a plain function that fits a registration row.
template <bool (*State)(int32_t)>
RZL_BUILTIN(F_KeyboardCheck) {
  Result_Bool(result, CheckKeyRule(State, Arg_GetInt32(args, 0)));
}

RZL_BUILTIN(F_KeyboardSetMap) { IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_KeyboardGetMap) { Result_Real(result, IO_GetKeyMap(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_KeyboardUnsetMap) {
  // Restores the identity map, in which each key stands for itself.
  for (int32_t k = 0; k <= 255; ++k) IO_SetKeyMap(k, k);
}

RZL_BUILTIN(F_KeyboardClear) {
  const int32_t key = Arg_GetInt32(args, 0);
  ProcessMessages();
  IO_ClearKey(key);
}

RZL_BUILTIN(F_MouseClear) {
  const int32_t button = Arg_GetInt32(args, 0);
  ProcessMessages();
  // -1 clears buttons 1 to 3 one by one; another value goes to IO_ClearMouseButton as it is,
  // without a range test here.
  if (button == -1) {
    for (int32_t b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(button, 0);
  }
}

RZL_BUILTIN(F_IoClear) {
  ProcessMessages();
  IO_ClearState();
}

RZL_BUILTIN(F_IoHandle) { ProcessMessages(); }
RZL_BUILTIN(F_MouseWheelUp) { Result_Bool(result, IO_WheelUp(0)); }
RZL_BUILTIN(F_MouseWheelDown) { Result_Bool(result, IO_WheelDown(0)); }

// Kept for the game to set; nothing on this platform tells double clicks apart.
bool g_doubleClickEnabled = true;
RZL_BUILTIN(F_DeviceMouseDbclickEnable) { g_doubleClickEnabled = Arg_GetBool(args, 0); }

// Browser capture and the GPIO pins do not exist here.
RZL_BUILTIN(F_InputNothing) {}

RZL_BUILTIN(F_KeyboardCheckDirect) {
  const int32_t key = Arg_GetInt32(args, 0);
  // The range test must come first because the key indexes the array directly. Keys 0 and 1 have
  // no special meaning here, unlike in CheckKeyRule.
  Result_Bool(result, key >= 0 && key <= 255 && g_IOLive.keyDown[key] != 0);
}

RZL_BUILTIN(F_MouseCheckButton) { Result_Bool(result, MouseButton_Check(MouseArray::kDown, Arg_GetInt32(args, 0), 0)); }
RZL_BUILTIN(F_MouseCheckButtonPressed) {
  Result_Bool(result, MouseButton_Check(MouseArray::kPressed, Arg_GetInt32(args, 0), 0));
}
RZL_BUILTIN(F_MouseCheckButtonReleased) {
  Result_Bool(result, MouseButton_Check(MouseArray::kReleased, Arg_GetInt32(args, 0), 0));
}

RZL_BUILTIN(F_JoystickExists) {
  PlatformLegacyJoystick j;
  Result_Bool(result, Joystick(args, &j));
}

RZL_BUILTIN(F_JoystickName) {
  PlatformLegacyJoystick j;
  Result_String(result, Joystick(args, &j) ? j.name : "");
}

RZL_BUILTIN(F_JoystickAxes) {
  PlatformLegacyJoystick j;
  Result_Real(result, Joystick(args, &j) ? j.axes : 0);
}

RZL_BUILTIN(F_JoystickButtons) {
  PlatformLegacyJoystick j;
  Result_Real(result, Joystick(args, &j) ? j.buttons : 0);
}

RZL_BUILTIN(F_JoystickHasPov) {
  PlatformLegacyJoystick j;
  // The && order matters: j is filled in only when Joystick succeeds.
  Result_Bool(result, Joystick(args, &j) && j.hasPov);
}

RZL_BUILTIN(F_JoystickCheckButton) {
  PlatformLegacyJoystick j;
  const int32_t button = Arg_GetInt32(args, 1);
  const bool ok = Joystick(args, &j);
  // Buttons count from 1 and mask bits from 0, so button 3 tests bit 2. The range test before the
  // shift keeps the shift count within 0 to 31.
  Result_Bool(result, ok && button >= 1 && button <= 32 && (j.buttonMask >> (button - 1) & 1u) != 0);
}

template <int Axis>
RZL_BUILTIN(F_JoystickPos) {
  PlatformLegacyJoystick j;
  Result_Real(result, Joystick(args, &j) ? Position(j.position[Axis]) : 0);
}

RZL_BUILTIN(F_JoystickPov) {
  PlatformLegacyJoystick j;
  double pov = -1;
  if (Joystick(args, &j)) {
    // The hat angle arrives in hundredths of a degree: 9000 gives 90. A reading such as 65535
    // comes out above 360 and is reported as -1, the same as no joystick.
    pov = j.pov / 100;
    if (pov > 360) pov = -1;
  }
  Result_Real(result, pov);
}

RZL_BUILTIN(F_JoystickDirection) {
  PlatformLegacyJoystick j;
  if (!Joystick(args, &j)) {
    // 101 is also the centred result, so a missing joystick reads as one at rest.
    Result_Real(result, 101);
    return;
  }
  const uint32_t x = j.position[0];
  const uint32_t y = j.position[1];
  // The sum is a numeric keypad key code, 97 to 105 for keypad 1 to 9. Low y picks the row 7 8 9
  // and low x the left column: x 10000 and y 10000 give 6 + 97 = 103, keypad 7.
  const int32_t row = y < 20000 ? 6 : (y <= 44000 ? 3 : 0);
  const int32_t column = x < 20000 ? 97 : (x <= 44000 ? 98 : 99);
  Result_Real(result, row + column);
}

// Both waits return at once without a window: nothing could ever end them.
RZL_BUILTIN(F_KeyboardWait) {
  Input_SetLastKey(0);
  if (g_ConsoleSettings.headless) return;
  for (;;) {
    ProcessMessages();
    // The live value is tested because the frame state is rebuilt by IO_Update once per step and
    // would not show a press that arrives during this loop.
    if (g_IOLive.lastKey != 0 || Ending()) return;
    Timing_SleepMs(kWaitSleepMs);
  }
}

RZL_BUILTIN(F_MouseWait) {
  // Both copies are zeroed: the loop tests the live one, and scripts read the frame one.
  g_IOFrame.mouseLastButton[0] = 0;
  g_IOLive.mouseLastButton = 0;
  if (g_ConsoleSettings.headless) return;
  for (;;) {
    ProcessMessages();
    if (g_IOLive.mouseLastButton != 0 || Ending()) return;
    Timing_SleepMs(kWaitSleepMs);
  }
}

}  // namespace keyboard_builtins

using namespace keyboard_builtins;

bool MouseButton_Check(MouseArray which, int32_t button, int32_t device) {
  // 0 is the exact opposite of -1 over the same three buttons, so for one device and array exactly
  // one of the two is true.
  if (button == -1 || button == 0) {
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) any = any || ButtonState(which, b, device);
    return button == -1 ? any : !any;
  }
  if (button < 1 || button > 3) return false;
  return ButtonState(which, button, device);
}

bool Keyboard_Check(int32_t key) { return CheckKeyRule(&IO_KeyDown, key); }

void Keyboard_RegisterFunctions() {
  static const BuiltinRow kKeyboard[] = {
      {"keyboard_get_numlock", &F_KeyboardGetNumlock, 0, 0},
      {"keyboard_set_numlock", &F_KeyboardSetNumlock, 1, 0},
      {"keyboard_key_press", &F_KeyboardKeyPress, 1, 0},
      {"keyboard_key_release", &F_KeyboardKeyRelease, 1, 0},
      {"keyboard_set_map", &F_KeyboardSetMap, 2, 0},
      {"keyboard_get_map", &F_KeyboardGetMap, 1, 0},
      {"keyboard_unset_map", &F_KeyboardUnsetMap, 0, 0},
      {"keyboard_check", &F_KeyboardCheck<&IO_KeyDown>, 1, 0},
      {"keyboard_check_pressed", &F_KeyboardCheck<&IO_KeyPressed>, 1, 0},
      {"keyboard_check_released", &F_KeyboardCheck<&IO_KeyReleased>, 1, 0},
      {"keyboard_check_direct", &F_KeyboardCheckDirect, 1, 0},
      {"mouse_check_button", &F_MouseCheckButton, 1, 0},
      {"mouse_check_button_pressed", &F_MouseCheckButtonPressed, 1, 0},
      {"mouse_check_button_released", &F_MouseCheckButtonReleased, 1, 0},
      {"mouse_wheel_up", &F_MouseWheelUp, 0, 0},
      {"mouse_wheel_down", &F_MouseWheelDown, 0, 0},
  };
  // The axis builtins are instances of one template: 0 to 5 pick the entry of the position array.
  static const BuiltinRow kJoystick[] = {
      {"joystick_exists", &F_JoystickExists, 1, 0},
      {"joystick_direction", &F_JoystickDirection, 1, 0},
      {"joystick_name", &F_JoystickName, 1, 0},
      {"joystick_axes", &F_JoystickAxes, 1, 0},
      {"joystick_buttons", &F_JoystickButtons, 1, 0},
      {"joystick_has_pov", &F_JoystickHasPov, 1, 0},
      {"joystick_check_button", &F_JoystickCheckButton, 2, 0},
      {"joystick_xpos", &F_JoystickPos<0>, 1, 0},
      {"joystick_ypos", &F_JoystickPos<1>, 1, 0},
      {"joystick_zpos", &F_JoystickPos<2>, 1, 0},
      {"joystick_rpos", &F_JoystickPos<3>, 1, 0},
      {"joystick_upos", &F_JoystickPos<4>, 1, 0},
      {"joystick_vpos", &F_JoystickPos<5>, 1, 0},
      {"joystick_pov", &F_JoystickPov, 1, 0},
  };
  // Kept apart from the first table because the optional joystick rows are registered between
  // them.
  static const BuiltinRow kTail[] = {
      {"keyboard_clear", &F_KeyboardClear, 1, 0},
      {"mouse_clear", &F_MouseClear, 1, 0},
      {"io_clear", &F_IoClear, 0, 0},
      {"io_handle", &F_IoHandle, 0, 0},
      {"device_mouse_dbclick_enable", &F_DeviceMouseDbclickEnable, 1, 0},
      {"keyboard_wait", &F_KeyboardWait, 0, 0},
      {"mouse_wait", &F_MouseWait, 0, 0},
      {"browser_input_capture", &F_InputNothing, 1, 0},
      {"gpio_set", &F_InputNothing, 2, 0},
      {"gpio_clear", &F_InputNothing, 1, 0},
      {"gpio_get", &F_InputNothing, 1, 0},
      {"gpio_set_mode", &F_InputNothing, 2, 0},
      {"F_GPIO_Set_Function", &F_InputNothing, 2, 0},
  };
  Builtin_AddRows(kKeyboard);
  if (!Version2Mode) Builtin_AddRows(kJoystick);
  Builtin_AddRows(kTail);
}

/*
 * Script-facing functions that read and adjust gamepads and load hardware mappings. A handler
 * turns its first argument into a slot, looks the pad up with Gamepad_Get and answers false, 0 or
 * an empty string when there is no pad. Button and axis queries first translate the script's gp_*
 * constant into the raw number used by that slot's layout, then ask the device.
 * RegisterGamepadFunctions has to run first: it adds the rows, re-arms the one-time warning and
 * starts the controller layer whose state the handlers report.
 */
#include "input/gamepad_builtins.h"

#include <string>

#include "input/gamepad.h"
#include "input/gamepad_mapping.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"

namespace {

bool g_warned = false;

// Scripts tend to poll buttons each step, so the flag keeps the console to one message per
// registration. While the layer is loaded the flag stays untouched, so a later failure could still
// be reported once.
void GamepadWarnNoXInput() {
  if (Gamepad_XInputLoaded() || g_warned) return;
  g_warned = true;
  DebugConsole.Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// The result is null for a slot outside the table and for an empty one, so callers test it before
// touching the device.
GamepadDevice* Pad(const RValue* args) { return Gamepad_Get(Arg_GetInt32(args, 0)); }

RZL_BUILTIN(F_GamepadIsSupported) { Result_Bool(result, Gamepad_XInputLoaded()); }
RZL_BUILTIN(F_GamepadGetDeviceCount) { Result_Real(result, Gamepad_Count()); }

RZL_BUILTIN(F_GamepadIsConnected) {
  GamepadDevice* pad = Pad(args);
  // False covers two cases: no device in the slot, and a device object that is still there but
  // marked disconnected.
  Result_Bool(result, pad != nullptr && pad->connected);
}

RZL_BUILTIN(F_GamepadGetDescription) {
  GamepadDevice* pad = Pad(args);
  Result_String(result, pad != nullptr ? pad->description : "");
}

RZL_BUILTIN(F_GamepadGetButtonThreshold) {
  GamepadDevice* pad = Pad(args);
  // An absent pad answers 0, which is also a threshold a script may set, so 0 alone does not tell
  // whether a pad exists.
  Result_Real(result, pad != nullptr ? pad->buttonThreshold : 0);
}

RZL_BUILTIN(F_GamepadSetButtonThreshold) {
  GamepadDevice* pad = Pad(args);
  const float v = Arg_GetFloat(args, 1);
  // The result is set before the early returns, so a missing pad, a rejected value and a stored
  // one all answer 0.
  Result_Real(result, 0);
  if (pad == nullptr) return;
  // Both ends are accepted: 0 and 1 are stored, while 1.5 shows the error and leaves the old
  // threshold in place.
  if (v < 0 || v > 1) {
    Error_Display("Button threshold is outside the accepted range", false);
    return;
  }
  pad->buttonThreshold = v;
}

RZL_BUILTIN(F_GamepadGetAxisDeadzone) {
  GamepadDevice* pad = Pad(args);
  Result_Real(result, pad != nullptr ? pad->axisDeadZone : 0);
}

RZL_BUILTIN(F_GamepadSetAxisDeadzone) {
  GamepadDevice* pad = Pad(args);
  const float v = Arg_GetFloat(args, 1);
  Result_Real(result, 0);
  if (pad == nullptr) return;
  // Same inclusive range as the button threshold; a rejected value leaves the previous dead zone
  // in force.
  if (v < 0 || v > 1) {
    Error_Display("Axis dead zone is outside the accepted range", false);
    return;
  }
  pad->axisDeadZone = v;
}

RZL_BUILTIN(F_GamepadButtonCount) {
  GamepadDevice* pad = Pad(args);
  Result_Real(result, pad != nullptr ? pad->ButtonCount() : 0);
}

RZL_BUILTIN(F_GamepadAxisCount) {
  GamepadDevice* pad = Pad(args);
  Result_Real(result, pad != nullptr ? pad->AxisCount() : 0);
}

// The pad and the raw button of a (pad, gp_*) pair; null for a pad outside the table.
GamepadDevice* PadButton(const RValue* args, int32_t* button) {
  // Sits in the shared helper so that the four button queries warn alike when the controller layer
  // is missing.
  GamepadWarnNoXInput();
  const int32_t slot = Arg_GetInt32(args, 0);
  *button = GamepadMapButton(slot, Arg_GetInt32(args, 1));
  // The button number is already written when this returns null, so callers must let the pad test
  // come first in their condition.
  return Gamepad_Get(slot);
}

RZL_BUILTIN(F_GamepadButtonCheck) {
  int32_t b = 0;
  GamepadDevice* pad = PadButton(args, &b);
  // The null test short-circuits, so ButtonDown is reached only with a device.
  Result_Bool(result, pad != nullptr && pad->ButtonDown(b));
}

RZL_BUILTIN(F_GamepadButtonCheckPressed) {
  int32_t b = 0;
  GamepadDevice* pad = PadButton(args, &b);
  Result_Bool(result, pad != nullptr && pad->ButtonPressed(b));
}

RZL_BUILTIN(F_GamepadButtonCheckReleased) {
  int32_t b = 0;
  GamepadDevice* pad = PadButton(args, &b);
  Result_Bool(result, pad != nullptr && pad->ButtonReleased(b));
}

RZL_BUILTIN(F_GamepadButtonValue) {
  int32_t b = 0;
  GamepadDevice* pad = PadButton(args, &b);
  Result_Real(result, pad != nullptr ? pad->ButtonValue(b) : 0);
}

RZL_BUILTIN(F_GamepadAxisValue) {
  // Follows the same steps as PadButton, but inline, because axes go through their own mapping
  // function.
  GamepadWarnNoXInput();
  const int32_t slot = Arg_GetInt32(args, 0);
  const int32_t a = GamepadMapAxis(slot, Arg_GetInt32(args, 1));
  GamepadDevice* pad = Gamepad_Get(slot);
  Result_Real(result, pad != nullptr ? pad->AxisValue(a) : 0);
}

RZL_BUILTIN(F_GamepadSetVibration) {
  GamepadWarnNoXInput();
  GamepadDevice* pad = Pad(args);
  const float left = Arg_GetFloat(args, 1);
  const float right = Arg_GetFloat(args, 2);
  // Both strengths are passed on as given; a call for an absent pad does nothing and still answers
  // 0.
  if (pad != nullptr) pad->SetVibration(left, right);
  Result_Real(result, 0);
}

RZL_BUILTIN(F_GamepadSetColour) {
  GamepadWarnNoXInput();
  const uint32_t c = Arg_GetUInt32(args, 1);
  // Exchanges the lowest and third bytes and keeps the other two: 0x00112233 becomes 0x00332211,
  // which the next line prints as 0x1332211.
  const uint32_t swapped = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
  DebugConsole.Output("setting pad color to 0x%x\n", 0x01000000u | swapped);
  Result_Real(result, 0);
}

RZL_BUILTIN(F_GamepadAddMappingFromString) {
  const char* text = Arg_GetString(args, 0);
  // Null comes back only for a null string or one with fewer than two commas. A line with a bad
  // entry still counts as parsed, and GamepadMapping_Parse logs that entry itself.
  if (GamepadMapping_Parse(text) == nullptr) {
    OutputConsole.Output("Unable to parse mapping string - %s\n", text != nullptr ? text : "");
  }
}

// Answers how many lines were parsed, so a missing file and a file holding nothing but comments
// both give 0.
RZL_BUILTIN(F_GamepadAddMappingFromFile) { Result_Real(result, GamepadMapping_LoadFile(Arg_GetString(args, 0))); }

RZL_BUILTIN(F_GamepadGetHardwareMappings) { Result_String(result, GamepadMapping_ListText().c_str()); }

}  // namespace

void RegisterGamepadFunctions() {
  // The third column is one more than the highest argument index the handler reads; keep the two
  // in step when a handler changes. Both spellings of the colour function share one handler.
  static const BuiltinRow kRows[] = {
      {"gamepad_is_supported", &F_GamepadIsSupported, 0, 1},
      {"gamepad_get_device_count", &F_GamepadGetDeviceCount, 0, 1},
      {"gamepad_is_connected", &F_GamepadIsConnected, 1, 1},
      {"gamepad_get_description", &F_GamepadGetDescription, 1, 1},
      {"gamepad_get_button_threshold", &F_GamepadGetButtonThreshold, 1, 1},
      {"gamepad_set_button_threshold", &F_GamepadSetButtonThreshold, 2, 1},
      {"gamepad_get_axis_deadzone", &F_GamepadGetAxisDeadzone, 1, 1},
      {"gamepad_set_axis_deadzone", &F_GamepadSetAxisDeadzone, 2, 1},
      {"gamepad_button_count", &F_GamepadButtonCount, 1, 1},
      {"gamepad_button_check", &F_GamepadButtonCheck, 2, 1},
      {"gamepad_button_check_pressed", &F_GamepadButtonCheckPressed, 2, 1},
      {"gamepad_button_check_released", &F_GamepadButtonCheckReleased, 2, 1},
      {"gamepad_button_value", &F_GamepadButtonValue, 2, 1},
      {"gamepad_axis_count", &F_GamepadAxisCount, 1, 1},
      {"gamepad_axis_value", &F_GamepadAxisValue, 2, 1},
      {"gamepad_set_vibration", &F_GamepadSetVibration, 3, 1},
      {"gamepad_set_color", &F_GamepadSetColour, 2, 1},
      {"gamepad_set_colour", &F_GamepadSetColour, 2, 1},
      {"gamepad_add_hardware_mapping_from_string", &F_GamepadAddMappingFromString, 1, 1},
      {"gamepad_add_hardware_mapping_from_file", &F_GamepadAddMappingFromFile, 1, 1},
      {"gamepad_get_hardware_mappings", &F_GamepadGetHardwareMappings, 0, 1},
  };
  Builtin_AddRows(kRows);
  // Cleared so that registering again allows one fresh warning.
  g_warned = false;
  // The return value is not needed here: handlers ask Gamepad_XInputLoaded when they run.
  Gamepad_LoadXInput();
}

/*
 * Lets scripts read and change the touch gesture settings held in g_GestureSettings. Times are
 * seconds on the script side and whole microseconds in the settings, while distances, speeds and
 * angles pass through as floats. Small templates take the settings field as a parameter, so a
 * setter and getter pair is made for each field by naming it in the table. The functions exist for
 * scripts only if Version2Mode is already set when Gesture_RegisterFunctions runs.
 */
#include "input/gesture_builtins.h"

#include <cstdint>

#include "input/touch_gestures.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"

namespace {

constexpr double kMicrosPerSecond = 1000000.0;
// Seconds beyond this would not fit the microsecond count.
constexpr double kLongestSeconds = 9.0e12;

// Limits the size before converting, because casting a double that does not fit int64_t is
// undefined; 9.0e12 seconds gives 9.0e18, just under the limit of about 9.22e18. Negative times
// keep their sign. The cast drops fractions of a microsecond: 0.25 becomes 250000.
int64_t Micros(double seconds) {
  if (seconds > kLongestSeconds) seconds = kLongestSeconds;
  if (seconds < -kLongestSeconds) seconds = -kLongestSeconds;
  return static_cast<int64_t>(seconds * kMicrosPerSecond);
}

// The member pointer is a template argument rather than a runtime one, so each field gets a plain
// function whose address fits in a table row.
template <int64_t GestureSettings::*Field>
RZL_BUILTIN(F_GestureSetTime) {
  g_GestureSettings.*Field = Micros(Arg_GetReal(args, 0));
}
template <int64_t GestureSettings::*Field>
RZL_BUILTIN(F_GestureGetTime) {
  // Converts to double before dividing; integer division would turn 250000 into 0 instead of 0.25.
  Result_Real(result, static_cast<double>(g_GestureSettings.*Field) / kMicrosPerSecond);
}
template <float GestureSettings::*Field>
RZL_BUILTIN(F_GestureSetFloat) {
  // Stored in single precision, so a script that sets 0.1 reads back the nearest float, not
  // exactly 0.1.
  g_GestureSettings.*Field = Arg_GetFloat(args, 0);
}
template <float GestureSettings::*Field>
RZL_BUILTIN(F_GestureGetFloat) {
  Result_Real(result, g_GestureSettings.*Field);
}
// Despite the name, this is an on/off setting: the argument is read as a bool, not as a number of
// taps.
RZL_BUILTIN(F_GestureSetTapCount) { g_GestureSettings.tapCount = Arg_GetBool(args, 0); }
RZL_BUILTIN(F_GestureGetTapCount) { Result_Bool(result, g_GestureSettings.tapCount); }

using S = GestureSettings;

}  // namespace

void Gesture_RegisterFunctions() {
  // Leaves before adding a row, so outside this mode none of the gesture functions are registered.
  if (!Version2Mode) return;
  static const BuiltinRow kRows[] = {
      {"gesture_drag_time", &F_GestureSetTime<&S::dragTime>, 1, 0},
      {"gesture_get_drag_time", &F_GestureGetTime<&S::dragTime>, 0, 0},
      {"gesture_drag_distance", &F_GestureSetFloat<&S::dragDistance>, 1, 0},
      {"gesture_get_drag_distance", &F_GestureGetFloat<&S::dragDistance>, 0, 0},
      {"gesture_flick_speed", &F_GestureSetFloat<&S::flickSpeed>, 1, 0},
      {"gesture_get_flick_speed", &F_GestureGetFloat<&S::flickSpeed>, 0, 0},
      {"gesture_double_tap_time", &F_GestureSetTime<&S::doubleTapTime>, 1, 0},
      {"gesture_get_double_tap_time", &F_GestureGetTime<&S::doubleTapTime>, 0, 0},
      {"gesture_double_tap_distance", &F_GestureSetFloat<&S::doubleTapDistance>, 1, 0},
      {"gesture_get_double_tap_distance", &F_GestureGetFloat<&S::doubleTapDistance>, 0, 0},
      {"gesture_pinch_distance", &F_GestureSetFloat<&S::pinchDistance>, 1, 0},
      {"gesture_get_pinch_distance", &F_GestureGetFloat<&S::pinchDistance>, 0, 0},
      {"gesture_pinch_angle_towards", &F_GestureSetFloat<&S::pinchAngleTowards>, 1, 0},
      {"gesture_get_pinch_angle_towards", &F_GestureGetFloat<&S::pinchAngleTowards>, 0, 0},
      {"gesture_pinch_angle_away", &F_GestureSetFloat<&S::pinchAngleAway>, 1, 0},
      {"gesture_get_pinch_angle_away", &F_GestureGetFloat<&S::pinchAngleAway>, 0, 0},
      {"gesture_rotate_time", &F_GestureSetTime<&S::rotateTime>, 1, 0},
      {"gesture_get_rotate_time", &F_GestureGetTime<&S::rotateTime>, 0, 0},
      {"gesture_rotate_angle", &F_GestureSetFloat<&S::rotateAngle>, 1, 0},
      {"gesture_get_rotate_angle", &F_GestureGetFloat<&S::rotateAngle>, 0, 0},
      {"gesture_tap_count", &F_GestureSetTapCount, 1, 0},
      {"gesture_get_tap_count", &F_GestureGetTapCount, 0, 0},
  };
  // A time field must use the Time templates and a float field the Float ones; a mismatch does not
  // compile, because the member pointer types differ.
  Builtin_AddRows(kRows);
}

#include "input/window_builtins.h"

#include <vector>

#include "gfx/display.h"
#include "gfx/frame.h"
#include "input/window_mapping.h"
#include "input/window_record.h"
#include "runtime/console.h"
#include "runtime/convert.h"

namespace window_builtins {

namespace {
// The next frame resets the device (the main loop's countdown at 1).
void RequestDeviceReset() { g_MainWindow.sizeCountdown = 1; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Display settings the device takes at its next reset

RZL_BUILTIN(F_DisplayReset) {
  Display_SetAntialias(Arg_GetInt32(args, 0) & 0xFF);
  Display_SetVSync(Arg_GetBool(args, 1));
  RequestDeviceReset();
}
RZL_BUILTIN(F_DisplaySetAlternateSync) {
  Result_Real(result, 0);
  const bool on = Arg_GetBool(args, 0);
  if (on && g_Display.plainInterface) {
    DebugConsole.Output("Alternate Vsync not supported on Windows XP\n");
    return;
  }
  g_Display.manualVSync = on;
  RequestDeviceReset();
}

// ---------------------------------------------------------------------------------------------
// Window

RZL_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_WindowGetFullscreen) { Result_Bool(result, Window_GetFullscreen()); }
RZL_BUILTIN(F_WindowGetVisible) { Result_Bool(result, Window_Exists() && !g_Frame.windowNotShown); }
RZL_BUILTIN(F_WindowSetCaption) { Window_SetCaption(Arg_GetString(args, 0)); }
RZL_BUILTIN(F_WindowGetCaption) { Result_String(result, Window_GetCaption()); }
RZL_BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_WindowSetCursor) { Window_SetCursor(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_WindowGetCursor) { Result_Real(result, Window_GetCursor()); }
RZL_BUILTIN(F_WindowSetColour) { Window_SetColour(Arg_GetUInt32(args, 0)); }
RZL_BUILTIN(F_WindowGetColour) { Result_Real(result, Window_GetColour()); }
RZL_BUILTIN(F_WindowSetPosition) { Window_SetPosition(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_WindowSetSize) { Window_SetSize(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_WindowSetRectangle) {
  Window_SetRectangle(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
RZL_BUILTIN(F_WindowCenter) {
  Window_SetPosition((Display_GetWidth() - Window_GetWidth()) / 2, (Display_GetHeight() - Window_GetHeight()) / 2);
}
RZL_BUILTIN(F_WindowGetX) { Result_Real(result, Window_GetX()); }
RZL_BUILTIN(F_WindowGetY) { Result_Real(result, Window_GetY()); }
RZL_BUILTIN(F_WindowGetWidth) { Result_Real(result, Window_GetWidth()); }
RZL_BUILTIN(F_WindowGetHeight) { Result_Real(result, Window_GetHeight()); }
RZL_BUILTIN(F_WindowGetVisibleRects) {
  constexpr int32_t kMaxDisplays = 16;
  std::vector<double> values(kMaxDisplays * 8);
  const int32_t n = Window_GetVisibleRects(static_cast<int32_t>(Arg_GetReal(args, 0)),
                                           static_cast<int32_t>(Arg_GetReal(args, 1)),
                                           static_cast<int32_t>(Arg_GetReal(args, 2)),
                                           static_cast<int32_t>(Arg_GetReal(args, 3)), values.data(), kMaxDisplays);
  Result_RealArray(result, values.data(), n * 8);
}
RZL_BUILTIN(F_WindowMouseGetX) { Result_Real(result, Window_MouseGetX()); }
RZL_BUILTIN(F_WindowMouseGetY) { Result_Real(result, Window_MouseGetY()); }
RZL_BUILTIN(F_WindowMouseSet) { Window_SetMouse(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_WindowViewMouseGetX) { Result_Real(result, Window_ViewMouseGetX(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_WindowViewMouseGetY) { Result_Real(result, Window_ViewMouseGetY(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_WindowViewsMouseGetX) { Result_Real(result, IO_DeviceMouseX(0)); }
RZL_BUILTIN(F_WindowViewsMouseGetY) { Result_Real(result, IO_DeviceMouseY(0)); }
// Kept for old games: they do nothing, and the getters answer 0.
RZL_BUILTIN(F_WindowNothing) {}
RZL_BUILTIN(F_WindowZero) { Result_Real(result, 0); }

}  // namespace window_builtins

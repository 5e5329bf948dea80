/*
 * Functions a script calls for the window and for two display settings. They read their arguments,
 * call into the window, display or mouse code and write any result, so range checks and the window
 * record's rules live with the functions they call. Changes that the device must take up set the
 * countdown in g_MainWindow and return at once. The table at the end ties the script names to the
 * functions.
 */
#include "input/window_builtins.h"

#include <vector>

#include "gfx/display.h"
#include "gfx/frame.h"
#include "input/input_install.h"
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
  // Only the low 8 bits count: 260 becomes 4. Both settings are stored before the reset that takes
  // them is asked for.
  Display_SetAntialias(Arg_GetInt32(args, 0) & 0xFF);
  Display_SetVSync(Arg_GetBool(args, 1));
  RequestDeviceReset();
}
RZL_BUILTIN(F_DisplaySetAlternateSync) {
  // Written first, so that the early return below also leaves a number as the result.
  Result_Real(result, 0);
  const bool on = Arg_GetBool(args, 0);
  // Only turning it on is refused; turning it off goes on and still asks for a reset.
  if (on && g_Display.plainInterface) {
    DebugConsole.Output("Alternate Vsync not supported on Windows XP\n");
    return;
  }
  Graphics_SetManualVSync(on);
  RequestDeviceReset();
}

// ---------------------------------------------------------------------------------------------
// Window

RZL_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_WindowGetFullscreen) { Result_Bool(result, Window_GetFullscreen()); }
// False without a desktop window, as under -headless, whatever the frame's flag says.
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
// Asks for a size rather than setting it: the window is resized when the countdown runs out, so
// window_get_width just after can still give the old width.
RZL_BUILTIN(F_WindowSetSize) { Window_SetSize(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_WindowSetRectangle) {
  Window_SetRectangle(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
RZL_BUILTIN(F_WindowCenter) {
  // Halves the space left over, from the present client size: 1280 by 720 on 1920 by 1080 goes to
  // 320, 180. A window larger than the display gets a negative position. A size asked for just
  // before is not counted yet.
  Window_SetPosition((Display_GetWidth() - Window_GetWidth()) / 2, (Display_GetHeight() - Window_GetHeight()) / 2);
}
RZL_BUILTIN(F_WindowGetX) { Result_Real(result, Window_GetX()); }
RZL_BUILTIN(F_WindowGetY) { Result_Real(result, Window_GetY()); }
RZL_BUILTIN(F_WindowGetWidth) { Result_Real(result, Window_GetWidth()); }
RZL_BUILTIN(F_WindowGetHeight) { Result_Real(result, Window_GetHeight()); }
RZL_BUILTIN(F_WindowGetVisibleRects) {
  constexpr int32_t kMaxDisplays = 16;
  // Eight numbers for each display, 128 in all; Window_GetVisibleRects stops at kMaxDisplays, so
  // it cannot write past the end.
  std::vector<double> values(kMaxDisplays * 8);
  const int32_t n = Window_GetVisibleRects(static_cast<int32_t>(Arg_GetReal(args, 0)),
                                           static_cast<int32_t>(Arg_GetReal(args, 1)),
                                           static_cast<int32_t>(Arg_GetReal(args, 2)),
                                           static_cast<int32_t>(Arg_GetReal(args, 3)), values.data(), kMaxDisplays);
  // Only the displays found are handed back: two give 16 numbers.
  Result_RealArray(result, values.data(), n * 8);
}
RZL_BUILTIN(F_WindowMouseGetX) { Result_Real(result, Window_MouseGetX()); }
RZL_BUILTIN(F_WindowMouseGetY) { Result_Real(result, Window_MouseGetY()); }
RZL_BUILTIN(F_WindowMouseSet) { Window_SetMouse(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
// Converts through the given port alone, even when the pointer is outside it; a port that cannot
// convert gives the window position.
RZL_BUILTIN(F_WindowViewMouseGetX) { Result_Real(result, Window_ViewMouseGetX(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_WindowViewMouseGetY) { Result_Real(result, Window_ViewMouseGetY(Arg_GetInt32(args, 0))); }
// Looks for the port under the pointer itself, and uses the whole room when no port shows on the
// screen.
RZL_BUILTIN(F_WindowViewsMouseGetX) { Result_Real(result, IO_DeviceMouseX(0)); }
RZL_BUILTIN(F_WindowViewsMouseGetY) { Result_Real(result, IO_DeviceMouseY(0)); }
// Kept for old games: they do nothing, and the getters answer 0.
RZL_BUILTIN(F_WindowNothing) {}
RZL_BUILTIN(F_WindowZero) { Result_Real(result, 0); }

}  // namespace window_builtins

// The window's rows of the window group; the runner keeps the group's order.
namespace {
using namespace window_builtins;
// The fields begin with the script name, the function and the argument count. The count must cover
// each argument the function reads: window_set_rectangle has 4 and reads 0 to 3. F_WindowNothing
// reads none, so it can stand in rows of 0 to 3 arguments.
const BuiltinRow kWindowGroupRows[] = {
    {"display_reset", &F_DisplayReset, 2, 1},
    {"display_set_windows_alternate_sync", &F_DisplaySetAlternateSync, 1, 0},
    {"window_set_fullscreen", &F_WindowSetFullscreen, 1, 0},
    {"window_get_fullscreen", &F_WindowGetFullscreen, 0, 0},
    {"window_get_visible", &F_WindowGetVisible, 0, 0},
    {"window_set_caption", &F_WindowSetCaption, 1, 0},
    {"window_get_caption", &F_WindowGetCaption, 0, 0},
    {"window_set_min_width", &F_WindowSetMinWidth, 1, 0},
    {"window_set_max_width", &F_WindowSetMaxWidth, 1, 0},
    {"window_set_min_height", &F_WindowSetMinHeight, 1, 0},
    {"window_set_max_height", &F_WindowSetMaxHeight, 1, 0},
    {"window_set_cursor", &F_WindowSetCursor, 1, 0},
    {"window_get_cursor", &F_WindowGetCursor, 0, 0},
    {"window_set_colour", &F_WindowSetColour, 1, 0},
    {"window_set_color", &F_WindowSetColour, 1, 0},
    {"window_get_colour", &F_WindowGetColour, 0, 0},
    {"window_get_color", &F_WindowGetColour, 0, 0},
    {"window_set_position", &F_WindowSetPosition, 2, 0},
    {"window_set_size", &F_WindowSetSize, 2, 0},
    {"window_set_rectangle", &F_WindowSetRectangle, 4, 0},
    {"window_center", &F_WindowCenter, 0, 0},
    {"window_get_x", &F_WindowGetX, 0, 0},
    {"window_get_y", &F_WindowGetY, 0, 0},
    {"window_get_width", &F_WindowGetWidth, 0, 0},
    {"window_get_height", &F_WindowGetHeight, 0, 0},
    {"window_get_visible_rects", &F_WindowGetVisibleRects, 4, 0},
    {"window_mouse_get_x", &F_WindowMouseGetX, 0, 0},
    {"window_mouse_get_y", &F_WindowMouseGetY, 0, 0},
    {"window_mouse_set", &F_WindowMouseSet, 2, 0},
    {"window_view_mouse_get_x", &F_WindowViewMouseGetX, 1, 0},
    {"window_view_mouse_get_y", &F_WindowViewMouseGetY, 1, 0},
    {"window_views_mouse_get_x", &F_WindowViewsMouseGetX, 0, 0},
    {"window_views_mouse_get_y", &F_WindowViewsMouseGetY, 0, 0},
    {"window_set_visible", &F_WindowNothing, 1, 0},
    {"window_set_showborder", &F_WindowNothing, 1, 0},
    {"window_set_showicons", &F_WindowNothing, 1, 0},
    {"window_set_stayontop", &F_WindowNothing, 1, 0},
    {"window_set_sizeable", &F_WindowNothing, 1, 0},
    {"window_get_showborder", &F_WindowZero, 0, 0},
    {"window_get_showicons", &F_WindowZero, 0, 0},
    {"window_get_stayontop", &F_WindowZero, 0, 0},
    {"window_get_sizeable", &F_WindowZero, 0, 0},
    {"window_default", &F_WindowNothing, 0, 0},
    {"window_view_mouse_set", &F_WindowNothing, 3, 0},
    {"window_views_mouse_set", &F_WindowNothing, 2, 0},
};
}  // namespace
// Takes the length from the table, so a row added above needs no count changed here.
const BuiltinRowSpan kInputWindowRows = BuiltinRowSpan_Of(kWindowGroupRows);

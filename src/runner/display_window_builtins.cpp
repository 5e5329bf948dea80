#include "runner/display_window_builtins.h"

#include "draw/room_draw.h"
#include "gfx/display_builtins.h"
#include "gfx/surface.h"
#include "input/window_builtins.h"
#include "input/window_record.h"
#include "runner/main_loop.h"
#include "input/window.h"
#include "input/window_mapping.h"
#include "runtime/builtin_kit.h"

namespace {

using namespace display_builtins;
using namespace window_builtins;

RZL_BUILTIN(F_DisplaySetSleepMargin) { g_RunState.sleepMargin = Arg_GetInt32(args, 0); }
RZL_BUILTIN(F_DisplayGetSleepMargin) { Result_Real(result, static_cast<uint32_t>(g_RunState.sleepMargin)); }

constexpr BuiltinRow kRows[] = {
    {"display_get_width", &F_DisplayGetWidth, 0, 0},
    {"display_get_height", &F_DisplayGetHeight, 0, 0},
    {"display_get_colordepth", &F_DisplayGetColourDepth, 0, 0},
    {"display_get_frequency", &F_DisplayGetFrequency, 0, 0},
    {"display_get_orientation", &F_DisplayGetOrientation, 0, 0},
    {"display_set_size", &F_DisplaySetSize, 2, 1},
    {"display_set_colordepth", &F_DisplaySetColourDepth, 1, 1},
    {"display_set_frequency", &F_DisplaySetFrequency, 1, 1},
    {"display_set_all", &F_DisplaySetAll, 4, 1},
    {"display_test_all", &F_DisplayTestAll, 4, 1},
    {"display_reset", &F_DisplayReset, 2, 1},
    {"display_mouse_get_x", &F_DisplayMouseGetX, 0, 0},
    {"display_mouse_get_y", &F_DisplayMouseGetY, 0, 0},
    {"display_mouse_set", &F_DisplayMouseSet, 2, 0},
    {"display_get_windows_vertex_buffer_method", &F_DisplayGetVertexBufferMethod, 0, 0},
    {"display_set_windows_vertex_buffer_method", &F_DisplaySetVertexBufferMethod, 1, 0},
    {"display_get_windows_alternate_sync", &F_DisplayGetAlternateSync, 0, 0},
    {"display_set_windows_alternate_sync", &F_DisplaySetAlternateSync, 1, 0},
    {"display_set_ui_visibility", &F_DisplaySetUiVisibility, 1, 0},
    {"display_set_timing_method", &F_DisplaySetTimingMethod, 1, 0},
    {"display_get_timing_method", &F_DisplayGetTimingMethod, 0, 0},
    {"display_set_sleep_margin", &F_DisplaySetSleepMargin, 1, 0},
    {"display_get_sleep_margin", &F_DisplayGetSleepMargin, 0, 0},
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

// The room drawer's hooks.
uint32_t WindowColour() { return Window_GetColour(); }
void SurfaceSwitches(bool* enabled, bool* drawEnabled) {
  *enabled = g_AppSurface.enabled;
  *drawEnabled = g_AppSurface.autoDraw;
}
void Mouse(int32_t* x, int32_t* y) {
  *x = Window_MouseGetX();
  *y = Window_MouseGetY();
}
int32_t CursorSprite() { return g_RunState.cursorSprite; }
int32_t StepCount() { return g_RunState.stepCount; }
RoomDrawRect SurfaceRect() {
  const IntRect r = Window_GetAppSurfaceRect();
  return RoomDrawRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void WindowBuiltins_RegisterFunctions() { Builtin_AddRows(kRows); }

void WindowBuiltins_FillTables() {
  g_DisplayBuiltins = DisplayBuiltinState{};
  g_RoomDrawHooks.windowColour = &WindowColour;
  g_RoomDrawHooks.appSurfaceSwitches = &SurfaceSwitches;
  g_RoomDrawHooks.mouse = &Mouse;
  g_RoomDrawHooks.cursorSprite = &CursorSprite;
  g_RoomDrawHooks.stepCount = &StepCount;
  g_RoomDrawHooks.appSurfaceRect = &SurfaceRect;
  g_RoomDrawHooks.viewRegister = &ViewPort_Register;
  g_RoomDrawHooks.viewUnregister = &ViewPort_Unregister;
}

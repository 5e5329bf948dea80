/*
 * Brings the display and window builtins together and connects the room drawer to the window and
 * run state. The builtin functions come from three row tables, belonging to graphics, input and
 * the runner, and one name list sets the order in which they are registered. The drawer gets
 * function pointers instead, so it asks for the cursor, mouse, surface and step values at the time
 * it needs them.
 */
#include "runner/display_window_builtins.h"

#include "draw/room_draw.h"
#include "gfx/gfx_install.h"
#include "gfx/surface.h"
#include "input/input_install.h"
#include "input/window_record.h"
#include "runner/main_loop.h"
#include "input/window.h"
#include "input/window_mapping.h"
#include "runtime/builtin_kit.h"

namespace {

// Setter and getter share one field of the run state, so a script reads back what was last stored
// there.
RZL_BUILTIN(F_DisplaySetSleepMargin) { g_RunState.sleepMargin = Arg_GetInt32(args, 0); }
RZL_BUILTIN(F_DisplayGetSleepMargin) { Result_Real(result, static_cast<uint32_t>(g_RunState.sleepMargin)); }

// The setter reads argument 0 and is listed with one argument; the getter is listed with none.
constexpr BuiltinRow kRunnerRows[] = {
    {"display_set_sleep_margin", &F_DisplaySetSleepMargin, 1, 0},
    {"display_get_sleep_margin", &F_DisplayGetSleepMargin, 0, 0},
};

// Holds names only. The functions come from the rows handed over in
// WindowBuiltins_RegisterFunctions, so a new builtin needs a row in one of those tables as well as
// its place here. Both spellings, colour and color, are separate entries.
constexpr const char* kOrder[] = {
    "display_get_width",
    "display_get_height",
    "display_get_colordepth",
    "display_get_frequency",
    "display_get_orientation",
    "display_set_size",
    "display_set_colordepth",
    "display_set_frequency",
    "display_set_all",
    "display_test_all",
    "display_reset",
    "display_mouse_get_x",
    "display_mouse_get_y",
    "display_mouse_set",
    "display_get_windows_vertex_buffer_method",
    "display_set_windows_vertex_buffer_method",
    "display_get_windows_alternate_sync",
    "display_set_windows_alternate_sync",
    "display_set_ui_visibility",
    "display_set_timing_method",
    "display_get_timing_method",
    "display_set_sleep_margin",
    "display_get_sleep_margin",
    "window_set_fullscreen",
    "window_get_fullscreen",
    "window_get_visible",
    "window_set_caption",
    "window_get_caption",
    "window_set_min_width",
    "window_set_max_width",
    "window_set_min_height",
    "window_set_max_height",
    "window_set_cursor",
    "window_get_cursor",
    "window_set_colour",
    "window_set_color",
    "window_get_colour",
    "window_get_color",
    "window_set_position",
    "window_set_size",
    "window_set_rectangle",
    "window_center",
    "window_get_x",
    "window_get_y",
    "window_get_width",
    "window_get_height",
    "window_get_visible_rects",
    "window_mouse_get_x",
    "window_mouse_get_y",
    "window_mouse_set",
    "window_view_mouse_get_x",
    "window_view_mouse_get_y",
    "window_views_mouse_get_x",
    "window_views_mouse_get_y",
    "window_set_visible",
    "window_set_showborder",
    "window_set_showicons",
    "window_set_stayontop",
    "window_set_sizeable",
    "window_get_showborder",
    "window_get_showicons",
    "window_get_stayontop",
    "window_get_sizeable",
    "window_default",
    "window_view_mouse_set",
    "window_views_mouse_set",
};

// The room drawer's hooks.
uint32_t WindowColour() { return Window_GetColour(); }
// Both outputs are written without a check, so the caller has to pass two valid pointers. The
// values are read at each call, so a changed switch shows at the next one.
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
  // Filled by position with four edges, not a width and height; reordering the fields of
  // RoomDrawRect would mix them up without an error.
  return RoomDrawRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void WindowBuiltins_RegisterFunctions() {
  // The runner's own rows are a plain array and are wrapped as a span to stand beside the other
  // two tables.
  Builtin_AddRowsInOrder(kOrder, {kGfxWindowRows, kInputWindowRows, BuiltinRowSpan_Of(kRunnerRows)});
}

void WindowBuiltins_FillTables() {
  // Six hooks go through the small adapters above, which read globals or convert types; the two
  // view hooks point straight at the viewport functions.
  g_RoomDrawHooks.windowColour = &WindowColour;
  g_RoomDrawHooks.appSurfaceSwitches = &SurfaceSwitches;
  g_RoomDrawHooks.mouse = &Mouse;
  g_RoomDrawHooks.cursorSprite = &CursorSprite;
  g_RoomDrawHooks.stepCount = &StepCount;
  g_RoomDrawHooks.appSurfaceRect = &SurfaceRect;
  g_RoomDrawHooks.viewRegister = &ViewPort_Register;
  g_RoomDrawHooks.viewUnregister = &ViewPort_Unregister;
}

/*
 * Exposes the display layer to scripts: each builtin reads its arguments by index, calls a
 * Display_ function or touches shared state, and may store a result. The mode setters all go
 * through SetMode, which also resets the device. The vertex buffer pair works on flags in g_Batch,
 * while the timing method lives in g_DisplayBuiltins. The table at the end ties script names to
 * the functions, and kGfxWindowRows hands it on.
 */
#include "gfx/display_builtins.h"

#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gfx_install.h"
#include "runtime/convert.h"

DisplayBuiltinState g_DisplayBuiltins;

namespace display_builtins {

RZL_BUILTIN(F_DisplayGetWidth) { Result_Real(result, Display_GetWidth()); }
RZL_BUILTIN(F_DisplayGetHeight) { Result_Real(result, Display_GetHeight()); }
RZL_BUILTIN(F_DisplayGetColourDepth) { Result_Real(result, Display_GetColourDepth()); }
RZL_BUILTIN(F_DisplayGetFrequency) { Result_Real(result, Display_GetFrequency()); }
RZL_BUILTIN(F_DisplayGetOrientation) { Result_Real(result, 0); }

// The desktop mode is never changed here, so each setter answers 0; the device is reset all the same,
// as a script that changes the mode expects its surfaces to be lost.
void SetMode(RValue& result, int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  // The answer is true only if the platform lists the exact mode and accepts it. The reset below
  // runs whatever the answer.
  Result_Bool(result, Display_SetMode(width, height, frequency, bits));
  Graphics_ResetDevice();
}
RZL_BUILTIN(F_DisplaySetSize) {
  SetMode(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Display_GetFrequency(), Display_GetColourDepth());
}
RZL_BUILTIN(F_DisplaySetColourDepth) {
  // If the desktop size cannot be read, both sizes arrive as INT32_MAX, which matches no real
  // mode, so the answer is false.
  SetMode(result, Display_GetWidth(), Display_GetHeight(), Display_GetFrequency(), Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_DisplaySetFrequency) {
  SetMode(result, Display_GetWidth(), Display_GetHeight(), Arg_GetInt32(args, 0), Display_GetColourDepth());
}
RZL_BUILTIN(F_DisplaySetAll) {
  SetMode(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
RZL_BUILTIN(F_DisplayTestAll) {
  Result_Bool(result,
              Display_TestAll(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3)));
}
RZL_BUILTIN(F_DisplayMouseGetX) { Result_Real(result, Display_GetMouseX()); }
RZL_BUILTIN(F_DisplayMouseGetY) { Result_Real(result, Display_GetMouseY()); }
// Stores nothing in result, so whatever the caller put there stands.
RZL_BUILTIN(F_DisplayMouseSet) { Display_SetMouse(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

RZL_BUILTIN(F_DisplayGetVertexBufferMethod) {
  int32_t method = 0;
  // singleVertexBuffer takes precedence: noVertexBuffer counts only while it is false, giving 2
  // when set and 1 when not.
  if (!g_Batch.singleVertexBuffer) method = g_Batch.noVertexBuffer ? 2 : 1;
  Result_Real(result, method);
}
RZL_BUILTIN(F_DisplaySetVertexBufferMethod) {
  // Flushing comes before the switch so that geometry already batched is not left to be drawn
  // under different flags.
  GraphicsFlush();
  switch (Arg_GetInt32(args, 0)) {
    case 0: g_Batch.singleVertexBuffer = true; g_Batch.noVertexBuffer = false; break;
    case 1: g_Batch.singleVertexBuffer = false; g_Batch.noVertexBuffer = false; break;
    case 2: g_Batch.singleVertexBuffer = false; g_Batch.noVertexBuffer = true; break;
    // An unknown method keeps both flags as they were, though the flush has already happened and
    // the result is still 0.
    default: break;
  }
  Result_Real(result, 0);
}
RZL_BUILTIN(F_DisplayGetAlternateSync) { Result_Bool(result, g_Display.manualVSync); }
RZL_BUILTIN(F_DisplaySetUiVisibility) { Result_Real(result, 0); }
RZL_BUILTIN(F_DisplaySetTimingMethod) {
  const int32_t method = Arg_GetInt32(args, 0);
  // Values other than 0 and 1 are ignored, so the getter goes on reporting the last accepted
  // method.
  if (method == 0 || method == 1) g_DisplayBuiltins.timingMethod = method;
}
RZL_BUILTIN(F_DisplayGetTimingMethod) { Result_Real(result, g_DisplayBuiltins.timingMethod); }

}  // namespace display_builtins

// The display's rows of the window group; the runner keeps the group's order.
namespace {
using namespace display_builtins;
// The functions index args without checking a count, so the first number in a row must cover the
// highest index read: F_DisplaySetAll reads 0 to 3 and has 4. Change the two together.
const BuiltinRow kWindowGroupRows[] = {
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
    {"display_mouse_get_x", &F_DisplayMouseGetX, 0, 0},
    {"display_mouse_get_y", &F_DisplayMouseGetY, 0, 0},
    {"display_mouse_set", &F_DisplayMouseSet, 2, 0},
    {"display_get_windows_vertex_buffer_method", &F_DisplayGetVertexBufferMethod, 0, 0},
    {"display_set_windows_vertex_buffer_method", &F_DisplaySetVertexBufferMethod, 1, 0},
    {"display_get_windows_alternate_sync", &F_DisplayGetAlternateSync, 0, 0},
    {"display_set_ui_visibility", &F_DisplaySetUiVisibility, 1, 0},
    {"display_set_timing_method", &F_DisplaySetTimingMethod, 1, 0},
    {"display_get_timing_method", &F_DisplayGetTimingMethod, 0, 0},
};
}  // namespace
// The table has internal linkage, so other files reach its rows through this span.
const BuiltinRowSpan kGfxWindowRows = BuiltinRowSpan_Of(kWindowGroupRows);

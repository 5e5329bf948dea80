/*
 * Lets scripts set and read the size and transform of the GUI layer, all of it held in g_RoomDraw.
 * The two setters exclude each other: a fixed size ends maximising, and maximising stores -1 as
 * the size, which makes the getters answer with the screen's size. Both refresh the view at once
 * if the GUI pass is already running.
 */
#include "draw/gui_builtins.h"

#include "draw/draw_install.h"
#include "draw/room_draw.h"
#include "gfx/transform.h"
#include "runtime/convert.h"

namespace gui_builtins {

namespace {

// This is 2 to the power 31, which a float holds exactly, so the marker survives a conversion.
constexpr double kNoOffset = 2147483648.0;

// The screen's size, the GUI layer's size while none is set.
double ScreenWidth() {
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  return w;
}
double ScreenHeight() {
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  return h;
}

// Both setters start here, so a scale or offset from an earlier maximise does not linger.
void ResetGuiTransform() {
  g_RoomDraw.guiMaxOffsetX = kNoOffset;
  g_RoomDraw.guiMaxOffsetY = kNoOffset;
  g_RoomDraw.guiMaxScaleX = 1.0f;
  g_RoomDraw.guiMaxScaleY = 1.0f;
}

}  // namespace

RZL_BUILTIN(F_DisplaySetGuiSize) {
  g_RoomDraw.guiWidth = Arg_GetInt32(args, 0);
  g_RoomDraw.guiHeight = Arg_GetInt32(args, 1);
  ResetGuiTransform();
  g_RoomDraw.guiMaximise = false;
  if (g_RoomDraw.inGuiPass) Graphics_SetGUIView();
  Result_Real(result, 0);
}
RZL_BUILTIN(F_DisplaySetGuiMaximise) {
  // The reset has to come before the arguments are read: those left out keep scale 1 and no
  // offset.
  ResetGuiTransform();
  g_RoomDraw.guiMaximise = true;
  g_RoomDraw.guiWidth = -1;
  g_RoomDraw.guiHeight = -1;
  if (argc > 0) g_RoomDraw.guiMaxScaleX = static_cast<float>(Arg_GetReal(args, 0));
  if (argc > 1) g_RoomDraw.guiMaxScaleY = static_cast<float>(Arg_GetReal(args, 1));
  if (argc > 2) g_RoomDraw.guiMaxOffsetX = static_cast<float>(Arg_GetReal(args, 2));
  if (argc > 3) g_RoomDraw.guiMaxOffsetY = static_cast<float>(Arg_GetReal(args, 3));
  if (g_RoomDraw.inGuiPass) Graphics_SetGUIView();
}
RZL_BUILTIN(F_DisplayGetGuiWidth) {
  // Zero counts as a set width; only a negative one falls back to the screen.
  Result_Real(result, g_RoomDraw.guiWidth >= 0 ? g_RoomDraw.guiWidth : ScreenWidth());
}
RZL_BUILTIN(F_DisplayGetGuiHeight) {
  Result_Real(result, g_RoomDraw.guiHeight >= 0 ? g_RoomDraw.guiHeight : ScreenHeight());
}

}  // namespace gui_builtins

// The GUI layer's rows of the platform group; the runner keeps the group's order.
namespace {
using namespace gui_builtins;
const BuiltinRow kPlatformGroupRows[] = {
    {"display_set_gui_size", &F_DisplaySetGuiSize, 2, 0},
    {"display_set_gui_maximise", &F_DisplaySetGuiMaximise, 2, 0},
    {"display_get_gui_width", &F_DisplayGetGuiWidth, 0, 0},
    {"display_get_gui_height", &F_DisplayGetGuiHeight, 0, 0},
};
}  // namespace
const BuiltinRowSpan kDrawPlatformRows = BuiltinRowSpan_Of(kPlatformGroupRows);

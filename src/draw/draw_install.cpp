#include "draw/draw_install.h"

#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/room_draw.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/draw_interface.h"

namespace {
// Layer games start the 3-D group with an opaque white draw colour.
void WhiteDrawColourForLayerGames() {
  if (!Version2Mode) return;
  g_DrawState.alpha = 255;
  g_DrawState.colour = 0xFFFFFFFFu;
}
}  // namespace

void Draw_Install() {
  g_Draw.drawResetCirclePrecision = &Draw_ResetCirclePrecision;
  g_Draw.drawRoom = &DrawRoom;
  g_Draw.roomApplyScreenSize = &Room_ApplyScreenSize;
  g_Draw.applicationSurfaceReset = &AppSurface_Reset;
  RZLFunctions_AddRegistrar(kRZLGraphic, &RegisterGraphicFunctions);
  RZLFunctions_AddRegistrar(kRZL3D, &WhiteDrawColourForLayerGames);
}

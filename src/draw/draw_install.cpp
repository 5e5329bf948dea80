#include "draw/draw_install.h"

#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/room_draw.h"
#include "runtime/builtin_kit.h"
#include "runtime/draw_interface.h"

void Draw_Install() {
  g_Draw.drawResetCirclePrecision = &Draw_ResetCirclePrecision;
  g_Draw.drawRoom = &DrawRoom;
  g_Draw.roomApplyScreenSize = &Room_ApplyScreenSize;
  g_Draw.applicationSurfaceReset = &AppSurface_Reset;
  RZLFunctions_AddRegistrar(kRZLGraphic, &RegisterGraphicFunctions);
}

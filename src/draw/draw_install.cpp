#include "draw/draw_install.h"

#include "draw/asset_builtins.h"
#include "draw/background.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/sprite_builtins.h"
#include "runtime/builtin_kit.h"
#include "runtime/draw_interface.h"

void Draw_Install() {
  g_Draw.drawResetCirclePrecision = &Draw_ResetCirclePrecision;
  RZLFunctions_AddRegistrar(kRZLGraphic, &RegisterGraphicFunctions);
  Sprite_Install();
  Background_Install();
  RZLFunctions_AddRegistrar(kRZLResource, &RegisterAssetFunctions);
}

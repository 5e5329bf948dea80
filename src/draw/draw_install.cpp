#include "draw/draw_install.h"

#include "archive/archive.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/text.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/draw_interface.h"

namespace {
void FontShutdown() {
  Font_Shutdown();
  Font_DeleteDefault();
}
}  // namespace

void Draw_Install() {
  g_Draw.drawResetCirclePrecision = &Draw_ResetCirclePrecision;
  g_Draw.textStateReset = &Text_ResetDrawState;
  g_Draw.fontShutdown = &FontShutdown;
  g_Draw.fontInitTextures = &Font_InitTextures;
  Archive_SetChunkReader("FONT", &Font_LoadChunk);
  g_ArchiveHooks.resets[kArchiveResetFonts] = &Font_ResetTable;
  Constant_SetAssetLookup(kAssetFont, &Font_Find);
  RZLFunctions_AddRegistrar(kRZLGraphic, &RegisterGraphicFunctions);
  RZLFunctions_AddRegistrar(kRZLGraphic, &Text_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLResource, &Font_RegisterFunctions);
}

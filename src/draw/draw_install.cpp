#include "draw/draw_install.h"

#include "draw/skeleton_sprite.h"

#include "archive/archive.h"
#include "archive/options.h"
#include "draw/background.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/effects.h"
#include "draw/font.h"
#include "draw/font_sprites.h"
#include "draw/layer_draw.h"
#include "draw/particles.h"
#include "draw/room_draw.h"
#include "draw/skeleton_sprite.h"
#include "draw/splash.h"
#include "draw/sprite_builtins.h"
#include "draw/text.h"
#include "draw/tile_builtins.h"
#include "gfx/gfx_install.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/draw_interface.h"

namespace {
// Layer games start the 3-D group with an opaque white draw colour.
void WhiteDrawColourForLayerGames() {
  if (!Version2Mode) return;
  g_DrawState.alpha = 255;
  g_DrawState.colour = 0xFFFFFFFFu;
  g_TextureDrawState.colour = g_DrawState.colour;
}

// The named images of the archive, then the particle shapes they replace.
bool NamedImagesAndParticleShapes(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  const bool ok = Gfx_NamedImageChunk(data, size, image, imageSize);
  ParticleShapes_Find();
  return ok;
}

// A layer game starts each run in the colour the options name ("@@DrawColour": alpha in the top
// byte, then blue, green, red), opaque white without one.
void RestoreDrawColour() {
  const uint32_t word = g_Options.hasDrawColour ? g_Options.drawColour : 0xFFFFFFFFu;
  Draw_SetAlpha(static_cast<float>(word >> 24) / 255.0f);
  Draw_SetColour(static_cast<int32_t>(word & 0xFFFFFFu));
}

void FontShutdown() {
  Font_Shutdown();
  Font_DeleteDefault();
}
}  // namespace

void Draw_Install() {
  g_Draw.drawResetCirclePrecision = &Draw_ResetCirclePrecision;
  g_Draw.drawRoom = &DrawRoom;
  g_Draw.restoreDrawColour = &RestoreDrawColour;
  g_Draw.splashShow = &Splash_Show;
  g_Draw.drawVirtualKeys = &RoomDraw_VirtualKeys;
  g_Draw.mouseToGui = &RoomDraw_MouseToGui;
  g_Draw.drawRectangleColour = &Draw_RectangleColour;
  g_Draw.drawHealthbar = &Draw_Healthbar;
  g_Draw.roomApplyScreenSize = &Room_ApplyScreenSize;
  g_Draw.applicationSurfaceReset = &AppSurface_Reset;
  g_Draw.textStateReset = &Text_ResetDrawState;
  g_Draw.fontShutdown = &FontShutdown;
  g_Draw.fontInitTextures = &Font_InitTextures;
  g_Draw.surfaceTargetsEmptied = &RoomDraw_SurfaceTargetsEmptied;
  Archive_SetChunkReader("FONT", &Font_LoadChunk);
  Archive_SetResetStep(kArchiveResetFonts, &Font_ResetTable);
  Constant_SetAssetLookup(kAssetFont, &Font_Find);
  RZLFunctions_AddRegistrar(kRZLGraphic, &RegisterGraphicFunctions);
  RZLFunctions_AddRegistrar(kRZLGraphic, &Text_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZL3D, &WhiteDrawColourForLayerGames);
  Sprite_Install();
  Background_Install();
  FontSprites_Install();

  g_Draw.particleInitTables = &Particle_InitTables;
  g_Draw.particleCreateTextures = &ParticleShapes_CreateTextures;
  g_Draw.particleUpdateAll = &ParticleSystem_UpdateAll;
  g_Draw.particleFreeAll = &Particle_FreeAll;
  g_Draw.particleLayersDetach = &ParticleSystem_RemoveFromRoomLayers;
  g_Draw.particleLayersAttach = &ParticleSystem_AddToRoomLayers;
  g_Draw.effectClear = &Effect_Clear;
  g_RoomDrawSlots.particleMaxDepth = &ParticleSystem_MaxDepth;
  g_RoomDrawSlots.particleNextDepthBelow = &ParticleSystem_NextDepthBelow;
  g_RoomDrawSlots.particleDrawAtDepth = &ParticleSystem_DrawAtDepth;
  g_RoomDrawSlots.roomHasLayers = &LayerDraw_RoomHasLayers;
  g_RoomDrawSlots.layerDrawEvent = &LayerDraw_PerformDrawEvent;
  g_RoomDrawSlots.drawLayers = &LayerDraw_DrawLayers;
  g_Draw.drawTilemap = &LayerDraw_Tilemap;
  g_Draw.drawTile = &LayerDraw_Tile;
  Archive_SetChunkReader("EMBI", &NamedImagesAndParticleShapes);
  RZLFunctions_AddRegistrar(kRZLParticle, &Particle_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLGraphic, &Tile_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLGraphic, &Skeleton_RegisterFunctions);
}

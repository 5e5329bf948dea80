/*
 * Plugs the drawing code into the runtime through one record of tables. kDrawSubsystem hands over
 * function pointers, chunk readers, reset steps, builtin groups, asset lookups and a start routine
 * for the runtime to use. Two table entries are local wrappers: one reads the image chunk and then
 * looks up the particle shapes, the other sets the draw colour from within the builtin list. The
 * options' colour is applied separately, through the setters of the draw state.
 */
#include "draw/draw_install.h"

#include "archive/archive.h"
#include "archive/options.h"
#include "draw/background.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/effects.h"
#include "draw/font.h"
#include "draw/layer_draw.h"
#include "draw/particles.h"
#include "draw/room_draw.h"
#include "draw/skeleton_sprite.h"
#include "draw/splash.h"
#include "draw/sprite_builtins.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "draw/tile_builtins.h"
#include "gfx/gfx_install.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/draw_interface.h"
#include "world/instance.h"

namespace {
// Layer games start the 3-D group with an opaque white draw colour.
void WhiteDrawColourForLayerGames() {
  // Sits in kBuiltins like a registration function, so its place among the rows decides when the
  // colour is set.
  if (!Version2Mode) return;
  // The alpha is stored beside the packed colour because Draw_SetColour later takes its top byte
  // from here.
  g_DrawState.alpha = 255;
  g_DrawState.colour = 0xFFFFFFFFu;
  Graphics_SetDrawColour(g_DrawState.colour);
}

// The named images of the archive, then the particle shapes they replace.
bool NamedImagesAndParticleShapes(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  // The shapes are looked up even when the chunk fails, but the result reports the chunk alone.
  const bool ok = Graphics_NamedImageChunk(data, size, image, imageSize);
  ParticleShapes_Find();
  return ok;
}

}  // namespace

// A layer game starts each run in the colour the options name ("@@DrawColour": alpha in the top
// byte, then blue, green, red), opaque white without one.
void Draw_RestoreOptionsColour() {
  // 0xFF0000FF, for example, gives alpha 1.0 and colour 0x0000FF, which is red because red is the
  // low byte.
  const uint32_t word = g_Options.hasDrawColour ? g_Options.drawColour : 0xFFFFFFFFu;
  Draw_SetAlpha(static_cast<float>(word >> 24) / 255.0f);
  Draw_SetColour(static_cast<int32_t>(word & 0xFFFFFFu));
}

namespace {

// Has to run before other code calls through these g_Draw and g_InstanceHooks entries, since it is
// what points them at the drawing functions.
void Draw_FillTables() {
  g_Draw.drawVirtualKeys = &RoomDraw_VirtualKeys;
  g_Draw.mouseToGui = &RoomDraw_MouseToGui;
  g_InstanceHooks.drawRectangleColour = &Draw_RectangleColour;
  g_Draw.roomApplyScreenSize = &Room_ApplyScreenSize;
  g_Draw.surfaceTargetsEmptied = &RoomDraw_SurfaceTargetsEmptied;
  Sprite_FillTables();
  Background_FillTables();
  g_Draw.drawTilemap = &LayerDraw_Tilemap;
  g_Draw.drawTile = &LayerDraw_Tile;
}

constexpr ChunkReaderRow kChunks[] = {
    {"FONT", &Font_LoadChunk},
    {"SPRT", &Sprite_LoadChunk},
    {"BGND", &Background_LoadChunk},
    {"EMBI", &NamedImagesAndParticleShapes},
};
constexpr ResetStepRow kResets[] = {
    {kArchiveResetFonts, &Font_ResetTable},
    {kArchiveResetSprites, &Sprite_ClearAll},
    {kArchiveResetBackgrounds, &Background_ResetTable},
};
// In the order of their groups' builtin tables.
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLGraphic, &RegisterGraphicFunctions},    {kRZLGraphic, &Text_RegisterFunctions},
    {kRZL3D, &WhiteDrawColourForLayerGames},     {kRZLGraphic, &RegisterSpriteFunctions},
    {kRZLGraphic, &RegisterBackgroundFunctions}, {kRZLParticle, &Particle_RegisterFunctions},
    {kRZLGraphic, &Tile_RegisterFunctions},      {kRZLGraphic, &Skeleton_RegisterFunctions},
};
constexpr AssetRow kAssets[] = {
    {kAssetFont, &Font_Find, {&Font_GetCount, &Font_Exists, &Font_GetName}},
    {kAssetSprite, &Sprite_Find, {&Sprite_GetCount, &Sprite_Exists, &Sprite_GetName}},
    {kAssetBackground, &Background_Find, {&Background_GetCount, &Background_Exists, &Background_GetName}},
};

}  // namespace

const SubsystemRecord kDrawSubsystem = {
    .name = "draw",
    .fillTables = &Draw_FillTables,
    .chunkReaders = kChunks,
    .resetSteps = kResets,
    .builtins = kBuiltins,
    .assets = kAssets,
    .start = &Sprite_InitTable,
};

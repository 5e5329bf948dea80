/*
 * Connects the graphics back end to the rest of the runner through one constant record: a function
 * that fills the g_Gfx table, plus rows for the shader chunk, the builtin groups and the shader
 * assets. The functions put into g_Gfx are thin adapters that reshape arguments for the texture,
 * transform and vertex-buffer code. Start-up changes the display mode before the device is
 * created, and shutdown releases what lives on the device before the device itself.
 */
#include "gfx/gfx_install.h"

#include "archive/archive.h"
#include "archive/options.h"
#include "gfx/d3d_builtins.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/display_builtins.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/image_pack.h"
#include "gfx/lights.h"
#include "gfx/matrix_builtins.h"
#include "gfx/model.h"
#include "gfx/shader.h"
#include "gfx/screen_snapshot.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "platform/window_sdl.h"
#include "runtime/builtin_kit.h"
#include "runtime/gfx_interface.h"

namespace {
// The options' display mode, their codes mapped to a mode; a code out of range keeps that part of
// the desktop's mode (-1).
void ApplyOptionsDisplayMode() {
  // Option codes count from 1, hence the index minus 1: resolution code 4 picks 1024x768 and
  // frequency code 3 picks 85. Code 0 or one past the end gives -1.
  static const int32_t kSizes[6][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  static const int32_t kRates[5] = {60, 70, 85, 100, 120};
  const int32_t depth = g_Options.colourDepthCode == 1 ? 16 : g_Options.colourDepthCode == 2 ? 32 : -1;
  const int32_t r = g_Options.resolutionCode, f = g_Options.frequencyCode;
  const bool sized = r >= 1 && r <= 6;
  Display_SetMode(sized ? kSizes[r - 1][0] : -1, sized ? kSizes[r - 1][1] : -1, f >= 1 && f <= 5 ? kRates[f - 1] : -1,
                  depth);
}
}  // namespace

bool Graphics_StartUp(int32_t width, int32_t height, uint32_t headerFlags) {
  // The mode is changed first, so that the device is created on the desktop as it will stay.
  if (g_Options.changeDisplayMode) ApplyOptionsDisplayMode();
  return Graphics_Init(PlatformWindow_Handle(), width, height, headerFlags);
}

namespace {
void SetTextureExtra(int32_t texture, uint32_t extra) {
  // An id without a device texture is ignored. The flag is set even for an extra of 0, so the flag
  // and not the value tells that one was given.
  if (DeviceTexture* t = Texture_GetDeviceTexture(texture)) {
    t->extra = extra;
    t->flags |= kTextureHasExtra;
  }
}
void SetViewProjection(const float view[16], const float projection[16]) {
  Matrix m;
  for (int32_t i = 0; i < 16; ++i) m.m[i] = view[i];
  Transform_SetMatrix(kMatrixView, m);
  for (int32_t i = 0; i < 16; ++i) m.m[i] = projection[i];
  Transform_SetMatrix(kMatrixProjection, m);
}
}  // namespace

void Graphics_SetViewAreaAndBounds(float x, float y, float width, float height, float angle) {
  Graphics_SetViewArea(x, y, width, height, angle);
  Graphics_SetViewBounds(x, y, width, height, angle);
}

// Shader programs belong to the device: they go before it.
void Graphics_ShutdownAll() {
  Shader_FreeAll();
  Model_ReleaseDeviceBuffers();
  VertexBuffer_ReleaseFrozenAll();
  VertexFormat_ReleaseDeclarations();
  Graphics_Shutdown();
}

int32_t Graphics_TextureFromArchive(const uint8_t* data, size_t size, int32_t, int32_t) {
  // The loader below takes a signed 32-bit size; without the cap a larger one would not survive
  // the cast.
  if (size > INT32_MAX) size = INT32_MAX;
  // The loader keeps the archive image writable: "RAW " pixels are put in device order in place.
  return Texture_AddFromImageData(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
}

bool Graphics_TexturePageSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* limit) {
  *limit = DeviceTexture_MaxSize();
  return Graphics_Texture_DeclaredSize(data, size, width, height);
}

bool Graphics_NamedImageChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  // The argument pairs swap places: the chunk loader passes the chunk first, the named images take
  // the whole archive image first.
  return NamedImage_LoadChunk(image, imageSize, data, size);
}

namespace {

void Graphics_FillTables() {
  // Filling the tables also puts the display builtins' own settings back, so the timing method
  // returns to 0.
  g_DisplayBuiltins = DisplayBuiltinState{};
  g_Gfx.textureSetExtra = &SetTextureExtra;
  g_Gfx.vertexBufferView = &VertexBuffer_View;
  g_Gfx.textureAddFromImageData = &Graphics_TextureFromArchive;
  g_Gfx.texturePageSize = &Graphics_TexturePageSize;
  g_Gfx.setViewProjection = &SetViewProjection;
  g_Gfx.setViewBounds = &Graphics_SetViewAreaAndBounds;
}

constexpr ChunkReaderRow kChunks[] = {{"SHDR", &Shader_LoadChunk}};
// The shader group appears twice because its functions come from two modules, the shaders and the
// vertex formats.
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLGraphic, &Surface_RegisterFunctions},        {kRZL3D, &D3D_RegisterFunctions},
    {kRZLBuffers, &VertexBuffer_RegisterFunctions},   {kRZLShaders, &Shader_RegisterFunctions},
    {kRZLShaders, &VertexFormat_RegisterFunctions},
};
constexpr AssetRow kAssets[] = {{kAssetShader, &Shader_FindByName, {&Shader_Count, &Shader_Exists, &Shader_NameOf}}};

}  // namespace

const SubsystemRecord kGfxSubsystem = {
    .name = "gfx",
    .fillTables = &Graphics_FillTables,
    .chunkReaders = kChunks,
    .builtins = kBuiltins,
    .assets = kAssets,
};

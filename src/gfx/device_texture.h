// Device textures: the device side of every texture the runner draws with (texture pages, run-time
// sprites, glyph pages, render targets), with a CPU copy of their pixels, creation on first use,
// binding, and the render-target stack.
#pragma once
#include <cstddef>
#include <cstdint>

// Format indices: 6 is 32-bit ARGB, 11 is 16-bit ARGB (4 bits each).
constexpr int32_t kTextureFormatARGB = 6;
constexpr int32_t kTextureFormatARGB4444 = 11;

// Texture flags.
constexpr uint32_t kTextureTargetChanged = 0x1;
constexpr uint32_t kTextureHasExtra = 0x10;  // the archive's page carried an extra value (layer games)
constexpr uint32_t kTexturePoolDefault = 0x10000;
constexpr uint32_t kTexturePoolManaged = 0x20000;

struct DeviceTexture {
  int32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t mipLevels = 0;
  uint32_t flags = 0;
  uint32_t extra = 0;       // with kTextureHasExtra: the archive page's extra value, kept as read
  uint32_t texture = 0;     // the device's texture, 0 while not created
  bool renderTarget = false;
  uint8_t* pixelBlock = nullptr;
  uint32_t* pixels = nullptr;  // 16-byte aligned inside the block, rows tightly packed
  // On demand, an encoded page (PNG, JPEG, GIF) keeps its image here instead of pixels: it is
  // decoded when the texture is first needed (SetupD3DTexture) and again after a flush. Data that
  // lies in the archive image is kept by reference; anything else is copied and owned
  // (ownsSource), and freed with the record. Decoding keeps no pixel copy.
  const uint8_t* source = nullptr;
  int32_t sourceSize = 0;
  bool ownsSource = false;
  bool sourceFailed = false;  // the image did not decode: not tried again, binds no texture
  DeviceTexture* next = nullptr;
};

struct TextureInfo {
  int32_t width = 0, height = 0, depth = 0, mipLevels = 0, format = 0, resourceType = 0, imageFileFormat = 0;
};

// Creation on first use (options.ini CreateTexturesOnDemand).
extern bool g_TexturesOnDemand;
void Graphics_SetTexturesOnDemand(bool on);
// The list of every live record, newest first.
extern DeviceTexture* g_DeviceTextures;

int32_t DeviceTexture_MaxSize();
// flags bit 1 (value 2): a render target, which keeps the requested size.
DeviceTexture* Graphics_Texture_Create(int32_t width, int32_t height, uint32_t flags, int32_t format);
DeviceTexture* Graphics_Texture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, TextureInfo* info);
// A "RAW " block: magic, width, height, pixel kind (0 32-bit RGBA bytes, 1 16-bit), then the pixels,
// which are converted in place to the device's order. A block shorter than its header says, or a
// size that does not fit 32 bits, gives null.
// Encoded data (PNG, JPEG, GIF) is decoded at once, except on demand: then only its size is read
// (a PNG whose header does not read prints "an error occured" and stays a 1 x 1 record of format
// 0) and the record keeps the data as its source until it is first bound.
DeviceTexture* Graphics_Texture_CreateFromData(uint8_t* data, int32_t size, TextureInfo* info, int32_t format);
// The width and height an image's header declares, nothing decoded: a "RAW " block's or a PNG's;
// false for other data and for a header that does not read.
bool Graphics_Texture_DeclaredSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// On demand: a PNG source's size into the record (width, height, format 32-bit); false, with
// "an error occured" on the debug console, when its header does not read.
bool Graphics_Texture_ReadPNGSize(DeviceTexture* t);
bool Graphics_Texture_Upload(DeviceTexture* t, int32_t level, int32_t width, int32_t height, const void* pixels);
bool Graphics_Texture_UpdateRect(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height);
void SetupD3DTexture(DeviceTexture* t);
void Graphics_Texture_EnsureCreated(DeviceTexture* t);
void Graphics_Texture_Flush(DeviceTexture* t);
void Graphics_Texture_Free(DeviceTexture* t);

void DeviceTexture_Bind(int32_t stage, DeviceTexture* t);
void DeviceTexture_SetStageMode(bool textured);

// The render-target stack: at most 8 saved bindings.
constexpr int32_t kRenderTargetStackDepth = 8;
bool Graphics_RenderTarget_Push();
bool Graphics_RenderTarget_Set(int32_t index, DeviceTexture* t);
bool Graphics_RenderTarget_Pop();
void Graphics_RenderTarget_PopAll();
int32_t Graphics_RenderTarget_Depth();
// Forgets every saved binding without restoring any (a frame that ends with nested targets).
void Graphics_RenderTarget_Abandon();
DeviceTexture* Graphics_RenderTarget_Current(int32_t index);

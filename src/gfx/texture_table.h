// The texture table: ids handed to the rest of the runner, each pairing a device texture with the
// size of the image it holds and the texel size that turns pixels into texture coordinates; the
// drawers that turn whole textures and texture regions into quads for the batcher; the named
// images of the archive.
#pragma once
#include <cstddef>
#include <cstdint>

struct DeviceTexture;

struct TextureEntry {
  DeviceTexture* texture;
  int16_t width, height;  // the image, not the power-of-two device texture
  float texelWidth, texelHeight;
  bool valid;
};

// The archive's 22-byte texture-page record, read in place.
#pragma pack(push, 1)
struct TextureRegion {
  int16_t sourceX, sourceY, sourceWidth, sourceHeight;
  int16_t targetX, targetY, targetWidth, targetHeight;
  int16_t frameWidth, frameHeight;
  int16_t page;  // a texture id once the pages are loaded
};
#pragma pack(pop)
static_assert(sizeof(TextureRegion) == 22);

// What the drawers read of the draw state: the depth of 2-D vertices, the draw alpha, the draw colour
// (device ARGB, the 3-D primitives' default vertex colour) and the corner id switch (the drawing
// layer writes them).
struct TextureDrawState {
  float depth = 0.0f;
  float alpha = 1.0f;
  uint32_t colour = 0xFF000000u;
  bool cornerIds = false;
};
extern TextureDrawState g_TextureDrawState;
void Graphics_SetDrawColour(uint32_t argb);
void Graphics_SetDrawAlpha(float alpha);
void Graphics_SetCornerIds(bool on);
// The depth for a span (a caller's, for one draw call) by the rule of Graphics_SetDepth; the pop
// puts back the depth as it was.
float Graphics_PushDepth(float z);
void Graphics_PopDepth(float saved);

int32_t Texture_AllocSlot();
int32_t Texture_CreateForSurface(int32_t width, int32_t height, bool renderTarget, int32_t kind);
int32_t Texture_AddDeviceTexture(DeviceTexture* texture, int32_t width, int32_t height);
int32_t Texture_Create(int32_t width, int32_t height, uint8_t* data, int32_t size);
int32_t Texture_AddFromImageData(uint8_t* data, int32_t size);
int32_t Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* coverage);
void Texture_Free(int32_t id);
void Texture_FreeAll();
void Texture_ClearTable();
bool Texture_Exists(int32_t id);
int32_t Texture_Count();
TextureEntry* Texture_Entry(int32_t id);  // null for a bad id or an invalid entry
DeviceTexture* Texture_GetDeviceTexture(int32_t id);
float Texture_GetWidth(int32_t id);
float Texture_GetHeight(int32_t id);
void Texture_FlushAll();

// Script values that stand for a region are handles checked against the regions the runner handed
// out, never addresses.
int64_t TextureRegion_Handle(const TextureRegion* region);
const TextureRegion* TextureRegion_FromHandle(int64_t value);
void TextureRegion_ForgetHandles();
// The region's rectangle on its page as u0, v0, u1, v1 into out; false, out untouched, when there is
// no region or its page is not on the device.
bool TextureRegion_PageUVs(const TextureRegion* region, double out[4]);

bool Texture_Draw(int32_t id, float x, float y);
bool TextureRegion_Draw(TextureRegion* region, float x, float y);
bool TextureRegion_DrawPos(const TextureRegion* region, float x1, float y1, float x2, float y2, float x3, float y3,
                           float x4, float y4, uint32_t colour, float alpha);
bool Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool TextureRegion_DrawExt(TextureRegion* region, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha);
bool TextureRegion_DrawPart(const TextureRegion* region, float left, float top, float width, float height, float x,
                            float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool TextureRegion_DrawGeneral(const TextureRegion* region, float left, float top, float width, float height, float x,
                               float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha);
// A zero-width tile or more tiles than the area can show is refused (false).
bool Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha);
bool TextureRegion_DrawTiled(TextureRegion* region, float xOrigin, float yOrigin, float x, float y, float xScale,
                             float yScale, bool tileX, bool tileY, uint32_t colour, float alpha);

// Colours: 24-bit script colour (red low) and alpha to the device's ARGB.
uint32_t Colour_ToARGBFloatAlpha(uint32_t colour, float alpha);

// The EMBI chunk: named regions of the archive image. Counts and offsets are checked against the
// image; false for another version or anything that points outside.
bool NamedImage_LoadChunk(const uint8_t* image, size_t imageSize, const uint8_t* chunk, size_t chunkSize);
struct NamedImage {
  const char* name;
  const TextureRegion* region;
};
const NamedImage* NamedImage_Find(const char* name, bool substring);
void NamedImage_Free();

// texture_get_texel_width, texture_get_texel_height, texture_set_stage.
void Texture_RegisterFunctions();

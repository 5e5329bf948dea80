/*
 * Keeps the textures by id, hands out numeric handles for texture regions, finds named images, and
 * turns draw calls into textured vertices in the graphics batch. A drawer looks up its entry,
 * works out four corners and a UV rectangle from the entry's texel size, and has the vertices
 * written into space reserved from the batch. Depth and the corner id switch are read from the
 * shared draw state at that moment, so they must be set before the draw. Slots of freed textures
 * are used again, so an id is good only until its texture is freed. Drawers return false when the
 * id or the region's page has no valid entry.
 */
#include "gfx/texture_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "world/world_interface.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/transform.h"
#include "gfx/vertex.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

// The alpha here is used by Texture_Draw and TextureRegion_Draw; the other drawers take theirs as
// an argument.
TextureDrawState g_TextureDrawState;

void Graphics_SetDrawColour(uint32_t argb) { g_TextureDrawState.colour = argb; }
void Graphics_SetDrawAlpha(float alpha) { g_TextureDrawState.alpha = alpha; }
// Takes effect only in drawers that also pass cornerIds as true when they emit.
void Graphics_SetCornerIds(bool on) { g_TextureDrawState.cornerIds = on; }

namespace {

// The index is the texture id. Entries are separate heap blocks, so a TextureEntry pointer stays
// good when the vector grows; a freed slot stays in place with valid false.
std::vector<TextureEntry*> g_entries;
// The index plus kRegionHandleBase is the handle. Regions are not owned, and none is removed
// singly, which keeps the handles given out stable.
std::vector<const TextureRegion*> g_regionHandles;
// Names and regions point into the image given to NamedImage_LoadChunk, so that image must outlive
// this list.
std::vector<NamedImage> g_namedImages;

// Region handles sit far above any texture id.
constexpr int64_t kRegionHandleBase = int64_t{1} << 40;
// The most tiles one tiled draw may emit.
constexpr int64_t kMaxTiles = int64_t{1} << 20;

// One corner index selects the position here as well as the UV, colour and corner id in Write, so
// all of them must keep this order.
struct Quad {
  float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

// Each order cuts the quad into two triangles. The standard one splits it from corner 0 to corner
// 2, the other two from corner 1 to corner 3, which matters where the corners differ in colour.
constexpr int32_t kStandardOrder[6] = {0, 1, 2, 2, 3, 0};
constexpr int32_t kPartOrder[6] = {0, 1, 3, 1, 2, 3};
constexpr int32_t kTiledOrder[6] = {3, 0, 1, 1, 2, 3};

// Truncates, so 0.5 gives 127.5 and then 127. The negated test also sends NaN to 0, which keeps it
// away from the cast.
uint8_t AlphaByte(float alpha) {
  const float a = alpha * 255.0f;
  if (!(a > 0.0f)) return 0;
  return a >= 255.0f ? 255 : static_cast<uint8_t>(a);
}

// Rounds where AlphaByte truncates: 0.5 gives 128 here.
uint8_t AlphaByteRounded(float alpha) {
  const float a = alpha * 255.0f;
  if (!(a > 0.0f)) return 0;
  return a >= 255.0f ? 255 : static_cast<uint8_t>(std::lround(a));
}

// Swaps the low and third bytes, since colours come in with red lowest: 0x0000FF with alpha 255
// becomes 0xFFFF0000. Anything in the top byte of the colour is dropped.
uint32_t Argb(uint32_t colour, uint8_t alpha) {
  return (uint32_t{alpha} << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The edges l, t, r and b are offsets from (x, y), which is also the point the quad turns about.
// The angle is in radians, and a positive one turns counter-clockwise on a screen whose y grows
// downwards: offset (10, 0) at a quarter turn lands at (x, y - 10).
void Place(Quad* q, float x, float y, float l, float t, float r, float b, float angle, float threshold) {
  const float px[4] = {l, r, r, l};
  const float py[4] = {t, t, b, b};
  // Below the threshold the corners are plain sums, so an upright quad picks up no rounding from
  // sine and cosine.
  if (std::fabs(angle) < threshold) {
    for (int32_t i = 0; i < 4; ++i) {
      q->x[i] = x + px[i];
      q->y[i] = y + py[i];
    }
    return;
  }
  const float c = std::cos(angle), s = std::sin(angle);
  for (int32_t i = 0; i < 4; ++i) {
    q->x[i] = x + px[i] * c + py[i] * s;
    q->y[i] = y - px[i] * s + py[i] * c;
  }
}

// The device object is made on first use, so the handle has to be read after
// Graphics_Texture_EnsureCreated. A null texture gives handle 0.
uint32_t DeviceHandle(DeviceTexture* t) {
  if (t == nullptr) return 0;
  if (t->texture == 0) Graphics_Texture_EnsureCreated(t);
  return t->texture;
}

// Fills exactly six vertices, so v must have room for them. Corners shared by both triangles are
// simply written twice, as the order table says.
void Write(TexturedVertex* v, DeviceTexture* texture, const Quad& q, float uL, float vT, float uR, float vB,
           const uint32_t colours[4], const int32_t order[6], bool cornerIds) {
  (void)texture;
  const float u[4] = {uL, uR, uR, uL};
  const float w[4] = {vT, vT, vB, vB};
  // Corner ids: the low bits of red and blue say which corner a vertex lies at.
  constexpr uint32_t kIds[4] = {0x000000, 0x000001, 0x010000, 0x010001};
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t c = order[k];
    uint32_t colour = colours[c];
    // Clears bit 0 and bit 16 before setting the id, so blue and red move by at most one step and
    // the id reads back exactly. This needs both the drawer's flag and the global switch.
    if (cornerIds && g_TextureDrawState.cornerIds) colour = (colour & ~0x010001u) | kIds[c];
    v[k] = TexturedVertex{q.x[c], q.y[c], g_TextureDrawState.depth, colour, u[c], w[c]};
  }
}

// When the batch gives no space the quad is dropped, and the calling drawer still returns true.
void Emit(DeviceTexture* texture, const Quad& q, float uL, float vT, float uR, float vB, const uint32_t colours[4],
          const int32_t order[6], bool cornerIds) {
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleList, DeviceHandle(texture), kVertexFormatTextured, 6));
  if (v == nullptr) return;
  Write(v, texture, q, uL, vT, uR, vB, colours, order, cornerIds);
}

// An upright quad from (x0, y0) to (x1, y1) in the standard corner order, written straight into the
// batch: the same vertices Place and Emit give for no angle, without the corner tables.
void EmitRect(DeviceTexture* texture, float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB,
              uint32_t argb, bool cornerIds) {
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleList, DeviceHandle(texture), kVertexFormatTextured, 6));
  if (v == nullptr) return;
  uint32_t c0 = argb, c1 = argb, c2 = argb, c3 = argb;
  if (cornerIds && g_TextureDrawState.cornerIds) {
    // These ids must match kIds in Write, corner for corner.
    const uint32_t base = argb & ~0x010001u;
    c0 = base;
    c1 = base | 0x000001u;
    c2 = base | 0x010000u;
    c3 = base | 0x010001u;
  }
  const float z = g_TextureDrawState.depth;
  // The sequence is kStandardOrder written out (0, 1, 2, 2, 3, 0), so a change to that table has
  // to be made here too.
  v[0] = TexturedVertex{x0, y0, z, c0, uL, vT};
  v[1] = TexturedVertex{x1, y0, z, c1, uR, vT};
  v[2] = TexturedVertex{x1, y1, z, c2, uR, vB};
  v[3] = v[2];
  v[4] = TexturedVertex{x0, y1, z, c3, uL, vB};
  v[5] = v[0];
}

void OneColour(uint32_t argb, uint32_t out[4]) { out[0] = out[1] = out[2] = out[3] = argb; }

TextureEntry* PageOf(const TextureRegion* region) {
  return region != nullptr ? Texture_Entry(region->page) : nullptr;
}

// Turns the source rectangle from page pixels into UVs. With a texel width of 1/256, a region at
// sourceX 64 that is 32 wide runs from 0.25 to 0.375.
void RegionUV(const TextureRegion* r, const TextureEntry* e, float* uL, float* vT, float* uR, float* vB) {
  *uL = r->sourceX * e->texelWidth;
  *vT = r->sourceY * e->texelHeight;
  *uR = static_cast<float>(r->sourceX + r->sourceWidth) * e->texelWidth;
  *vB = static_cast<float>(r->sourceY + r->sourceHeight) * e->texelHeight;
}

// A zero target size would give a quad without area, so it becomes one pixel. The change is
// written into the region itself and stays, which is why the callers take it non-const.
void FixTargetSize(TextureRegion* r) {
  if (r->targetWidth == 0) r->targetWidth = 1;
  if (r->targetHeight == 0) r->targetHeight = 1;
}

// Wipes the slot so that nothing of an earlier texture survives in it. The id must come from
// Texture_AllocSlot, as it is not checked here.
TextureEntry* NewEntryAt(int32_t id) {
  TextureEntry* e = g_entries[static_cast<size_t>(id)];
  std::memset(e, 0, sizeof *e);
  return e;
}

// The size is narrowed to 16 bits, so a side must not exceed 32767. Texel sizes are passed
// separately because the device texture can have other sides than the image it holds.
void SetEntry(TextureEntry* e, DeviceTexture* t, int32_t width, int32_t height, float texelWidth, float texelHeight) {
  e->texture = t;
  e->width = static_cast<int16_t>(width);
  e->height = static_cast<int16_t>(height);
  e->texelWidth = texelWidth;
  e->texelHeight = texelHeight;
  e->valid = true;
}

}  // namespace

uint32_t Colour_ToARGBFloatAlpha(uint32_t colour, float alpha) { return Argb(colour, AlphaByte(alpha)); }

// ---------------------------------------------------------------------------------------------
// The table

int32_t Texture_AllocSlot() {
  // The lowest free slot is taken first. The slot is not marked as used here, so SetEntry must
  // follow before the next call, or that call returns the same id.
  for (size_t i = 0; i < g_entries.size(); ++i) {
    if (!g_entries[i]->valid) return static_cast<int32_t>(i);
  }
  auto* e = static_cast<TextureEntry*>(Memory_Alloc(sizeof(TextureEntry)));
  std::memset(e, 0, sizeof *e);
  g_entries.push_back(e);
  return static_cast<int32_t>(g_entries.size() - 1);
}

// Counts freed slots too: it is the upper bound for ids, not the number of live textures.
int32_t Texture_Count() { return static_cast<int32_t>(g_entries.size()); }

// Other lookups go through this check, so a freed id and one out of range look the same to them.
TextureEntry* Texture_Entry(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_entries.size()) return nullptr;
  TextureEntry* e = g_entries[static_cast<size_t>(id)];
  return e->valid ? e : nullptr;
}

bool Texture_Exists(int32_t id) { return Texture_Entry(id) != nullptr; }

DeviceTexture* Texture_GetDeviceTexture(int32_t id) {
  TextureEntry* e = Texture_Entry(id);
  return e != nullptr ? e->texture : nullptr;
}

// The result is a share of the texture, not pixels: an image 100 wide with a texel width of 1/128
// gives 0.78125. An invalid id gives 1.0.
float Texture_GetWidth(int32_t id) {
  const TextureEntry* e = Texture_Entry(id);
  return e != nullptr ? e->width * e->texelWidth : 1.0f;
}

float Texture_GetHeight(int32_t id) {
  const TextureEntry* e = Texture_Entry(id);
  return e != nullptr ? e->height * e->texelHeight : 1.0f;
}

int32_t Texture_CreateForSurface(int32_t width, int32_t height, bool renderTarget, int32_t kind) {
  const int32_t format = kind == 1 ? 12 : kind == 2 ? 13 : kTextureFormatARGB;
  DeviceTexture* t = Graphics_Texture_Create(width, height, renderTarget ? 2 : 0, format);
  if (t == nullptr) return -1;  // a failed creation leaves no valid entry
  const int32_t id = Texture_AllocSlot();
  // Texel sizes come from the created texture's sides, which keeps the UVs right if those differ
  // from the sides asked for.
  SetEntry(NewEntryAt(id), t, width, height, 1.0f / static_cast<float>(t->width), 1.0f / static_cast<float>(t->height));
  return id;
}

// The table takes the texture over, and Texture_Free will later free it. Texel sizes come from the
// given width and height, so both must be nonzero and a full draw spans UVs 0 to 1.
int32_t Texture_AddDeviceTexture(DeviceTexture* texture, int32_t width, int32_t height) {
  const int32_t id = Texture_AllocSlot();
  SetEntry(NewEntryAt(id), texture, width, height, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  return id;
}

int32_t Texture_Create(int32_t width, int32_t height, uint8_t* data, int32_t size) {
  TextureInfo info;
  DeviceTexture* t = nullptr;
  // Data of exactly four bytes per pixel is taken as raw pixels, such as 16384 bytes for 64 x 64;
  // any other size goes to the image decoder. The product is formed in 64 bits so that large sides
  // do not overflow.
  if (int64_t{width} * height * 4 == size) {
    t = Graphics_Texture_CreateFromPixels(reinterpret_cast<const uint32_t*>(data), width, height, &info);
  } else {
    t = Graphics_Texture_CreateFromData(data, size, &info, kTextureFormatARGB);
  }
  if (t == nullptr) return -1;
  const int32_t id = Texture_AllocSlot();
  // The entry keeps the caller's size while the texel size follows the real image, so a full draw
  // covers width / info.width of it.
  SetEntry(NewEntryAt(id), t, width, height, 1.0f / static_cast<float>(info.width),
           1.0f / static_cast<float>(info.height));
  return id;
}

int32_t Texture_AddFromImageData(uint8_t* data, int32_t size) {
  TextureInfo info;
  DeviceTexture* t = Graphics_Texture_CreateFromData(data, size, &info, kTextureFormatARGB);
  if (t == nullptr) return -1;
  const int32_t id = Texture_AllocSlot();
  SetEntry(NewEntryAt(id), t, info.width, info.height, 1.0f / static_cast<float>(info.width),
           1.0f / static_cast<float>(info.height));
  return id;
}

int32_t Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* coverage) {
  if (width < 1 || height < 1 || coverage == nullptr) return -1;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(Memory_Alloc(n * 4));
  // White with the coverage as alpha: a coverage of 128 becomes 0x80FFFFFF.
  for (size_t i = 0; i < n; ++i) pixels[i] = (uint32_t{coverage[i]} << 24) | 0xFFFFFFu;
  int32_t id = -1;
  DeviceTexture* t = Graphics_Texture_Create(width, height, 0, kTextureFormatARGB);
  if (t != nullptr) {
    id = Texture_AllocSlot();
    SetEntry(NewEntryAt(id), t, width, height, 1.0f / static_cast<float>(t->width),
             1.0f / static_cast<float>(t->height));
    // A failed upload undoes the entry only while there is a device; without one the entry and its
    // id are kept.
    if (!Graphics_Texture_Upload(t, 0, width, height, pixels) && g_Device != nullptr) {
      Texture_Free(id);
      id = -1;
    }
  }
  Memory_Free(pixels);
  return id;
}

// The slot stays in the table for Texture_AllocSlot to reuse, so other ids do not move. Freeing an
// id that is not valid does nothing.
void Texture_Free(int32_t id) {
  TextureEntry* e = Texture_Entry(id);
  if (e == nullptr) return;
  Graphics_Texture_Free(e->texture);
  e->texture = nullptr;
  e->valid = false;
}

void Texture_FreeAll() {
  for (TextureEntry* e : g_entries) {
    // A slot that is not valid has no texture left to free, but its record still has to be
    // released.
    if (e->valid) Graphics_Texture_Free(e->texture);
    Memory_Free(e);
  }
  g_entries.clear();
  g_entries.shrink_to_fit();
  TextureRegion_ForgetHandles();
}

// Releases only the records. Unlike Texture_FreeAll it does not touch the device textures or the
// region handles.
void Texture_ClearTable() {
  for (TextureEntry* e : g_entries) Memory_Free(e);
  g_entries.clear();
  g_entries.shrink_to_fit();
}

// Walks the global list of device textures rather than the table, so textures without an entry are
// flushed too.
void Texture_FlushAll() {
  for (DeviceTexture* t = g_DeviceTextures; t != nullptr; t = t->next) Graphics_Texture_Flush(t);
}

// Searching first gives the same region the same handle each time. The first one registered gets
// 1099511627776, and null gives -1, which the texture builtins read as no texture.
int64_t TextureRegion_Handle(const TextureRegion* region) {
  if (region == nullptr) return -1;
  for (size_t i = 0; i < g_regionHandles.size(); ++i) {
    if (g_regionHandles[i] == region) return kRegionHandleBase + static_cast<int64_t>(i);
  }
  g_regionHandles.push_back(region);
  return kRegionHandleBase + static_cast<int64_t>(g_regionHandles.size() - 1);
}

// Any number is accepted: one below the base or past the last handle given out yields null.
const TextureRegion* TextureRegion_FromHandle(int64_t value) {
  if (value < kRegionHandleBase) return nullptr;
  const int64_t i = value - kRegionHandleBase;
  return i < static_cast<int64_t>(g_regionHandles.size()) ? g_regionHandles[static_cast<size_t>(i)] : nullptr;
}

// Numbering starts from the base again afterwards, so a handle kept from before may come to name
// another region.
void TextureRegion_ForgetHandles() {
  g_regionHandles.clear();
  g_regionHandles.shrink_to_fit();
}

// Gives left, top, right and bottom, measured against the device texture's sides, with the far
// edges taken from the target size. On false, out is left as it was.
bool TextureRegion_PageUVs(const TextureRegion* region, double out[4]) {
  const DeviceTexture* page = region != nullptr ? Texture_GetDeviceTexture(region->page) : nullptr;
  if (page == nullptr || page->width <= 0 || page->height <= 0) return false;
  const float iw = 1.0f / static_cast<float>(page->width), ih = 1.0f / static_cast<float>(page->height);
  out[0] = region->sourceX * iw;
  out[1] = region->sourceY * ih;
  out[2] = static_cast<float>(region->sourceX + region->targetWidth) * iw;
  out[3] = static_cast<float>(region->sourceY + region->targetHeight) * ih;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawers

bool Texture_Draw(int32_t id, float x, float y) {
  TextureEntry* e = Texture_Entry(id);
  if (e == nullptr) return false;
  // The far UVs cover only the image's own share of the texture, so padding beyond it is not
  // drawn.
  EmitRect(e->texture, x + 0, y + 0, x + e->width, y + e->height, 0, 0, e->texelWidth * e->width,
           e->texelHeight * e->height, Argb(0xFFFFFF, AlphaByte(g_TextureDrawState.alpha)), true);
  return true;
}

bool TextureRegion_Draw(TextureRegion* r, float x, float y) {
  TextureEntry* e = PageOf(r);
  if (e == nullptr) return false;
  FixTargetSize(r);
  // The target offset puts the stored pixels back at their place in the frame: with targetX 3, a
  // draw at x 100 starts at 103.
  const float l = r->targetX, t = r->targetY;
  float uL, vT, uR, vB;
  RegionUV(r, e, &uL, &vT, &uR, &vB);
  EmitRect(e->texture, x + l, y + t, x + (l + r->targetWidth), y + (t + r->targetHeight), uL, vT, uR, vB,
           Argb(0xFFFFFF, AlphaByte(g_TextureDrawState.alpha)), true);
  return true;
}

// The points must come as top-left, top-right, bottom-right, bottom-left, since they go into the
// Quad unchanged and the UVs follow that order.
bool TextureRegion_DrawPos(const TextureRegion* r, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4, uint32_t colour, float alpha) {
  TextureEntry* e = PageOf(r);
  if (e == nullptr) return false;
  const Quad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  float uL, vT, uR, vB;
  RegionUV(r, e, &uL, &vT, &uR, &vB);
  uint32_t colours[4];
  OneColour(Colour_ToARGBFloatAlpha(colour, alpha), colours);
  Emit(e->texture, q, uL, vT, uR, vB, colours, kStandardOrder, true);
  return true;
}

bool Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
  TextureEntry* e = Texture_Entry(id);
  if (e == nullptr) return false;
  // An entry without a size is treated as 8 x 8, and 8 * 0.125 makes the UVs span the whole
  // texture. The values are stored in the entry, so later draws see them too.
  if (e->width == 0 || e->height == 0) {
    e->width = e->height = 8;
    e->texelWidth = e->texelHeight = 0.125f;
  }
  // Offsets are scaled before the turn, so the origin lands on (x, y) and the image turns about
  // it: an origin of 16 at scale 2 puts the left edge at -32.
  const float l = -xScale * xOrigin, t = -yScale * yOrigin;
  Quad q;
  Place(&q, x, y, l, t, l + xScale * e->width, t + yScale * e->height, angle, 0.001f);
  uint32_t colours[4];
  OneColour(Colour_ToARGBFloatAlpha(colour, alpha), colours);
  Emit(e->texture, q, 0, 0, e->texelWidth * e->width, e->texelHeight * e->height, colours, kStandardOrder, false);
  return true;
}

bool TextureRegion_DrawExt(TextureRegion* r, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, float angle, uint32_t colour, float alpha) {
  TextureEntry* e = PageOf(r);
  if (e == nullptr) return false;
  FixTargetSize(r);
  // The origin is counted in the frame, not in the stored pixels: targetX 4 with origin 16 at
  // scale 2 gives a left edge of -24.
  const float l = (r->targetX - xOrigin) * xScale, t = (r->targetY - yOrigin) * yScale;
  const float right = l + r->targetWidth * xScale, bottom = t + r->targetHeight * yScale;
  float uL, vT, uR, vB;
  RegionUV(r, e, &uL, &vT, &uR, &vB);
  const uint32_t argb = Colour_ToARGBFloatAlpha(colour, alpha);
  // Uses the same limit as the Place call below, so both paths agree on which angles count as
  // upright.
  if (std::fabs(angle) < 0.001f) {
    EmitRect(e->texture, x + l, y + t, x + right, y + bottom, uL, vT, uR, vB, argb, true);
    return true;
  }
  Quad q;
  Place(&q, x, y, l, t, right, bottom, angle, 0.001f);
  uint32_t colours[4];
  OneColour(argb, colours);
  Emit(e->texture, q, uL, vT, uR, vB, colours, kStandardOrder, true);
  return true;
}

// The part is given in texture pixels and is not clipped to the image. Its own top left corner
// sits at (x, y) and is the point it turns about.
bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha) {
  TextureEntry* e = Texture_Entry(id);
  if (e == nullptr) return false;
  Quad q;
  Place(&q, x, y, 0, 0, width * xScale, height * yScale, angle, 0.001f);
  uint32_t colours[4];
  OneColour(Colour_ToARGBFloatAlpha(colour, alpha), colours);
  Emit(e->texture, q, left * e->texelWidth, top * e->texelHeight, (left + width) * e->texelWidth,
       (top + height) * e->texelHeight, colours, kStandardOrder, false);
  return true;
}

// The part is given in frame coordinates and clipped to the target rectangle, which is where the
// region has pixels. After the clipping, i and j are the offsets into that rectangle.
bool TextureRegion_DrawPart(const TextureRegion* r, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha) {
  TextureEntry* e = PageOf(r);
  if (e == nullptr) return false;
  const float s = std::sin(angle), c = std::cos(angle);
  float i = 0, j = 0;
  // A part that begins before the pixels skips the gap: with left 0, targetX 10 and width 32, the
  // width becomes 22 and the position moves 10 along the turned x axis, cut to whole pixels. With
  // left 15 nothing moves and i is 5.
  if (r->targetX > left) {
    const float d = r->targetX - left;
    x += std::trunc(d * c * xScale);
    y -= std::trunc(d * s * yScale);
    width -= d;
  } else {
    i = left - r->targetX;
  }
  if (r->targetY > top) {
    const float d = r->targetY - top;
    height -= d;
    x += std::trunc(d * s * xScale);
    y += std::trunc(d * c * yScale);
  } else {
    j = top - r->targetY;
  }
  // Clips the far side: with i at 5, a target 20 wide and a width of 32, 15 remain.
  if (i + width > r->targetWidth) width = r->targetWidth - i;
  if (j + height > r->targetHeight) height = r->targetHeight - j;
  // A part wholly outside the pixels counts as drawn. This return also catches a zero target size
  // before the divisions below.
  if (width <= 0 || height <= 0) return true;
  Quad q;
  Place(&q, x, y, 0, 0, width * xScale, height * yScale, angle, 0.001f);
  // Source pixels per target pixel. A region stored 50 wide for a target of 100 gives 0.5, so 10
  // target pixels read 5 source pixels.
  const float rx = static_cast<float>(r->sourceWidth) / r->targetWidth;
  const float ry = static_cast<float>(r->sourceHeight) / r->targetHeight;
  const float uL = (r->sourceX + rx * i) * e->texelWidth, vT = (r->sourceY + ry * j) * e->texelHeight;
  const float uR = (r->sourceX + rx * i + rx * width) * e->texelWidth;
  const float vB = (r->sourceY + ry * j + ry * height) * e->texelHeight;
  uint32_t colours[4];
  OneColour(Colour_ToARGBFloatAlpha(colour, alpha), colours);
  Emit(e->texture, q, uL, vT, uR, vB, colours, kPartOrder, true);
  return true;
}

// Takes one colour for each corner, clockwise from the top left, with a single alpha for all. Its
// angle limit is tighter than the one in Texture_DrawPart, so an angle of 0.0005 does turn the
// quad here.
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextureEntry* e = Texture_Entry(id);
  if (e == nullptr) return false;
  Quad q;
  Place(&q, x, y, 0, 0, width * xScale, height * yScale, angle, 0.0001f);
  const uint8_t a = AlphaByte(alpha);
  const uint32_t colours[4] = {Argb(c1, a), Argb(c2, a), Argb(c3, a), Argb(c4, a)};
  Emit(e->texture, q, left * e->texelWidth, top * e->texelHeight, (left + width) * e->texelWidth,
       (top + height) * e->texelHeight, colours, kStandardOrder, false);
  return true;
}

bool TextureRegion_DrawGeneral(const TextureRegion* r, float left, float top, float width, float height, float x,
                               float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha) {
  TextureEntry* e = PageOf(r);
  if (e == nullptr) return false;
  // Rounded here, so an alpha of 0.5 gives 128, while Texture_DrawGeneral gives 127.
  const uint8_t a = AlphaByteRounded(alpha);
  const float s = std::sin(angle), c = std::cos(angle);
  float i = 0, j = 0;
  // Moves past the empty margin of the frame in the manner of TextureRegion_DrawPart, again in
  // whole pixels.
  if (r->targetX > left) {
    const float d = r->targetX - left;
    y -= std::trunc(d * s * yScale);
    x += std::trunc(d * c * xScale);
    width -= d;
  } else {
    i = left - r->targetX;
  }
  if (r->targetY > top) {
    const float d = r->targetY - top;
    y += std::trunc(d * c * yScale);
    x += std::trunc(d * s * xScale);
    height -= d;
  } else {
    j = top - r->targetY;
  }
  const float w = std::min(width, static_cast<float>(r->targetWidth));
  const float h = std::min(height, static_cast<float>(r->targetHeight));
  // Nothing left to show is not a failure, so the result is still true.
  if (w <= 0 || h <= 0) return true;
  Quad q;
  Place(&q, x, y, 0, 0, w * xScale, h * yScale, angle, 0.0001f);
  const uint32_t colours[4] = {Argb(c1, a), Argb(c2, a), Argb(c3, a), Argb(c4, a)};
  Emit(e->texture, q, e->texelWidth * (r->sourceX + i), e->texelHeight * (r->sourceY + j),
       (r->sourceX + i + w) * e->texelWidth, (r->sourceY + j + h) * e->texelHeight, colours, kStandardOrder, true);
  return true;
}

bool Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha) {
  TextureEntry* e = Texture_Entry(id);
  if (e == nullptr) return false;
  // Tiles step by whole pixels but keep their exact size: 33 at scale 1.5 is 49.5 wide and steps
  // by 49, so neighbours overlap slightly instead of leaving a gap.
  const int32_t tw = static_cast<int32_t>(e->width * xScale);
  const int32_t th = static_cast<int32_t>(e->height * yScale);
  // The steps are divisors below, so zero or negative ones must be turned away first.
  if (tw <= 0 || th <= 0) return false;
  const uint32_t argb = Argb(colour, AlphaByteRounded(alpha));
  const float el = -xScale * xOrigin, er = e->width * xScale + el;
  const float et = -yScale * yOrigin, eb = e->height * yScale + et;
  // Brings the position into the range from -step + 1 to 0, then walks forward to the tile that
  // reaches the area's start. For 70 with step 32 and an area from 100: 70 % 32 is 6, then -26,
  // and the walk ends at 70, whose tile runs to 102.
  auto start = [](float at, int32_t step, bool tile, float areaStart) {
    int64_t p = std::lround(at);
    if (!tile) return p;
    p %= step;
    if (p > 0) p -= step;
    while (areaStart > static_cast<float>(p + step)) p += step;
    return p;
  };
  const int64_t x0 = start(x, tw, tileX, areaLeft), y0 = start(y, th, tileY, areaTop);
  // Rounds up so the last tile reaches the area's end. From x0 70 with step 32 to an end at 300,
  // 230 / 32 is 7.19, so 8 columns. The lower bound of 0 covers a start beyond the area.
  const int64_t columns = tileX ? std::max<int64_t>(0, static_cast<int64_t>(std::ceil((areaLeft + areaWidth - x0) / tw))) : 1;
  const int64_t rows = tileY ? std::max<int64_t>(0, static_cast<int64_t>(std::ceil((areaTop + areaHeight - y0) / th))) : 1;
  // Refused before anything is queued, so a tiny step over a large area draws nothing rather than
  // part of it.
  if (columns * rows > kMaxTiles) return false;
  const float uR = e->texelWidth * e->width, vB = e->texelHeight * e->height;
  const uint32_t handle = DeviceHandle(e->texture);
  for (int64_t r = 0; r < rows; ++r) {
    const float cy = static_cast<float>(y0 + r * th);
    for (int64_t k = 0; k < columns; ++k) {
      const float cx = static_cast<float>(x0 + k * tw);
      auto* v =
          static_cast<TexturedVertex*>(Graphics_Batch_AllocVerts(kPrimitiveTriangleFan, handle, kVertexFormatTextured, 4));
      // Once the batch gives no more space the rest is skipped; tiles already written stay.
      if (v == nullptr) return true;
      const float z = g_TextureDrawState.depth;
      v[0] = TexturedVertex{cx + el, cy + et, z, argb, 0, 0};
      v[1] = TexturedVertex{cx + er, cy + et, z, argb, uR, 0};
      v[2] = TexturedVertex{cx + er, cy + eb, z, argb, uR, vB};
      v[3] = TexturedVertex{cx + el, cy + eb, z, argb, 0, vB};
    }
  }
  return true;
}

bool TextureRegion_DrawTiled(TextureRegion* r, float xOrigin, float yOrigin, float x, float y, float xScale,
                             float yScale, bool tileX, bool tileY, uint32_t colour, float alpha) {
  // Both scales become divisors through sx and sy, so tiny and negative ones are refused.
  if (xScale < 0.0001f || yScale < 0.0001f) return false;
  TextureEntry* e = PageOf(r);
  if (e == nullptr) return false;
  // Without tiling, or in Version2Mode with a camera that is not 2D, the region is drawn just
  // once.
  if ((Version2Mode && !g_World.activeCameraIs2D()) || (!tileX && !tileY)) {
    TextureRegion_DrawExt(r, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
    return true;
  }
  // A frame without width or height cannot tile.
  if (r->frameWidth <= 0 || r->frameHeight <= 0) return false;
  FixTargetSize(r);
  const GraphicsTransform& view = g_Transform;
  const float left = view.visibleLeft, top = view.visibleTop, right = view.visibleRight, bottom = view.visibleBottom;
  // The step is the full frame size, not the target size, so trimmed margins stay as gaps between
  // tiles.
  const float sx = r->frameWidth * xScale, sy = r->frameHeight * yScale;
  float coveredWidth = sx, coveredHeight = sy;
  if (tileX) {
    // The first column starts less than two steps left of the view: with left 0, x 70 and sx 32,
    // fmod gives 6 and x becomes -26.
    x = left + std::fmod(x - left, sx) - sx;
    // The two extra steps make up for that early start. A view 640 wide with sx 32 gives 671 / 32
    // + 2, about 22.97, which the cast below cuts to 22 columns; from -26 they reach 678.
    coveredWidth = ((right - left) + (sx - 1)) / sx + 2;
    coveredWidth *= sx;
  }
  if (tileY) {
    y = top + std::fmod(y - top, sy) - sy;
    coveredHeight = ((bottom - top) + (sy - 1)) / sy + 2;
    coveredHeight *= sy;
  }
  // A direction that does not tile still has a covered size of one step, so it gives one column or
  // row.
  const int64_t columns = static_cast<int64_t>(coveredWidth / sx);
  const int64_t rows = static_cast<int64_t>(coveredHeight / sy);
  if (columns <= 0 || rows <= 0) return true;
  if (columns * rows > kMaxTiles) return false;
  float uL, vT, uR, vB;
  RegionUV(r, e, &uL, &vT, &uR, &vB);
  uint32_t colours[4];
  OneColour(Colour_ToARGBFloatAlpha(colour, alpha), colours);
  const uint32_t handle = DeviceHandle(e->texture);
  int64_t remaining = columns * rows * 6;
  int64_t tile = 0;
  while (remaining > 0) {
    // Each run is cut to whole tiles of six vertices: a batch limit of 1000 would give runs of
    // 996.
    const int32_t run = static_cast<int32_t>(std::min<int64_t>(remaining, Graphics_Batch_MaxVerts()) / 6 * 6);
    auto* v =
        static_cast<TexturedVertex*>(Graphics_Batch_AllocVerts(kPrimitiveTriangleList, handle, kVertexFormatTextured, run));
    if (v == nullptr) return true;
    for (int32_t n = 0; n < run; n += 6, ++tile) {
      // The tile number carries on across runs, so a row may be split between two allocations.
      // With 22 columns, tile 50 is row 2, column 6.
      const int64_t row = tile / columns, column = tile % columns;
      const float t = y + r->targetY * yScale + static_cast<float>(row) * sy;
      const float b = t + r->targetHeight * yScale;
      const float l = x + r->targetX * xScale + static_cast<float>(column) * sx;
      const float rr = l + r->targetWidth * xScale;
      const Quad q{{l, rr, rr, l}, {t, t, b, b}};
      Write(v + n, e->texture, q, uL, vT, uR, vB, colours, kTiledOrder, true);
    }
    remaining -= run;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Named images (EMBI)

bool NamedImage_LoadChunk(const uint8_t* image, size_t imageSize, const uint8_t* chunk, size_t chunkSize) {
  // The old list goes first, so a chunk that is refused leaves no named images at all.
  g_namedImages.clear();
  if (chunk == nullptr || chunkSize < 8) return false;
  uint32_t version, count;
  std::memcpy(&version, chunk, 4);
  std::memcpy(&count, chunk + 4, 4);
  // Eight header bytes are followed by eight bytes per record. Dividing avoids overflow from a
  // huge count: a chunk of 40 bytes allows at most 4 records.
  if (version != 1 || count > (chunkSize - 8) / 8) return false;
  std::vector<NamedImage> images;
  images.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameAt, regionAt;
    // Copied bytewise because the chunk need not be aligned. Both values are offsets from the
    // start of the image, and 0 means there is none.
    std::memcpy(&nameAt, chunk + 8 + i * 8, 4);
    std::memcpy(&regionAt, chunk + 12 + i * 8, 4);
    NamedImage n{nullptr, nullptr};
    if (nameAt != 0) {
      // The name must end inside the image.
      if (nameAt >= imageSize ||
          std::memchr(image + nameAt, 0, imageSize - nameAt) == nullptr) {
        return false;
      }
      n.name = reinterpret_cast<const char*>(image + nameAt);
    }
    if (regionAt != 0) {
      // Comparing the remaining size, rather than adding to the offset, keeps the check from
      // wrapping around.
      if (regionAt > imageSize || imageSize - regionAt < sizeof(TextureRegion)) return false;
      n.region = reinterpret_cast<const TextureRegion*>(image + regionAt);
    }
    images.push_back(n);
  }
  // The list is replaced only after each record has passed, so a bad record never leaves half a
  // list.
  g_namedImages = std::move(images);
  return true;
}

// The first match in chunk order wins, and images without a name are passed over. The returned
// pointer lasts until the list is loaded again or freed.
const NamedImage* NamedImage_Find(const char* name, bool substring) {
  if (name == nullptr) return nullptr;
  for (const NamedImage& n : g_namedImages) {
    if (n.name == nullptr) continue;
    if (substring ? std::strstr(n.name, name) != nullptr : std::strcmp(n.name, name) == 0) return &n;
  }
  return nullptr;
}

// Drops only the list; the image its pointers refer to is not freed here.
void NamedImage_Free() {
  g_namedImages.clear();
  g_namedImages.shrink_to_fit();
}

/*
 * Keeps the table of background images and does the work on each one: load, create, copy, draw,
 * delete. A Background holds pixels in m_image, a texture made from them, and a region describing
 * what to draw; backgrounds read from the archive start with a region borrowed from the archive
 * image and no pixels of their own. Run-time creation goes from decoded bytes through
 * CreateFromPixels and CreateFromImage to CreateTexture and then BuildOwnedRegion, in that order,
 * because the region records the texture index. The free functions at the end address backgrounds
 * by table index, and web downloads fill their slot later through UrlDone.
 */
#include "draw/background.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/bitmap.h"
#include "gfx/device_texture.h"
#include "gfx/image_decode.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/http_interface.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "world/world_room.h"

namespace {

constexpr uint32_t kEntryBytes = 24;       // name .. tile-set version
constexpr uint32_t kTileSetEntryBytes = 64;  // .. the tile-frame table
constexpr int32_t kImageDownloadEvent = 60;

bool Magic(const uint8_t* data, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

// Picks the decoder by the leading signature bytes, not by a file extension, and returns null when
// none matches or the decoder fails. The png flag must travel with the pixels to Release, since
// PNG pixels are given back through a different call from the other two formats.
uint32_t* Decode(const uint8_t* data, size_t size, int32_t* w, int32_t* h, bool* png) {
  uint32_t* pixels = nullptr;
  *png = false;
  if (Magic(data, size, "\xFF\xD8\xFF", 3)) pixels = JPEG_Decode(data, size, w, h);
  if (pixels == nullptr && Magic(data, size, "GIF8", 4)) pixels = GIF_Decode(data, size, w, h);
  if (pixels == nullptr && Magic(data, size, "\x89PNG", 4)) {
    pixels = ReadPNG_FromMemory(data, size, w, h);
    *png = pixels != nullptr;
  }
  return pixels;
}

void Release(uint32_t* pixels, bool png) {
  if (png) {
    ReadPNG_Release(pixels);
  } else {
    MemoryManager::Release(pixels);
  }
}

}  // namespace

Background::Background() = default;

Background::~Background() { Clear(); }

// A region taken from the archive lies inside the archive image, so it is only forgotten here;
// memory is given back just for regions that BuildOwnedRegion allocated.
void Background::FreeRegion() {
  if (m_ownsRegion) Memory_Free(m_region);
  m_region = nullptr;
  m_ownsRegion = false;
}

// An index of -1 means no texture, while 0 is a valid one, hence the test against zero. Resetting
// to -1 makes a second call harmless.
void Background::FreeTexture() {
  if (m_texture >= 0) Texture_Free(m_texture);
  m_texture = -1;
}

// The flags go back to false too, so the creating methods call this first and store their
// arguments afterwards.
void Background::Clear() {
  delete m_image;
  m_image = nullptr;
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  FreeRegion();
  FreeTexture();
  m_tileWidth = m_tileHeight = m_xBorder = m_yBorder = m_columns = 0;
}

// Reads one archive entry; every offset in it counts from the start of the image, not of the
// chunk. The region and the tile-frame table are pointed to in place rather than copied, so the
// image has to outlive this background. A false return can leave fields partly filled, and
// Background_LoadChunk then deletes the object.
bool Background::LoadFromChunk(const uint8_t* image, size_t imageSize, size_t chunkEnd, uint32_t entry,
                               bool layerGame) {
  Clear();
  const ChunkImage view{image, imageSize};
  const size_t end = std::min(chunkEnd, imageSize);
  // Subtracting after the first test keeps the sum from wrapping. With end 100, an entry at 90 has
  // 10 bytes left, so a length of 24 is refused.
  auto inChunk = [end](uint64_t offset, uint64_t length) { return offset <= end && length <= end - offset; };
  auto word = [&view](uint64_t offset) {
    int32_t v = 0;
    view.I32(offset, &v);
    return v;
  };
  if (!inChunk(entry, kEntryBytes)) return false;
  m_transparent = word(entry + 4) != 0;
  m_smooth = word(entry + 8) != 0;
  m_preload = word(entry + 12) != 0;
  const uint32_t region = static_cast<uint32_t>(word(entry + 16));
  if (region != 0) {
    // The region is checked against the whole image, not the chunk, because its record may lie
    // elsewhere in the file.
    if (!view.Fits(region, sizeof(TextureRegion))) return false;
    m_region = reinterpret_cast<TextureRegion*>(const_cast<uint8_t*>(image) + region);
    m_width = m_region->frameWidth;
    m_height = m_region->frameHeight;
  }
  // The tile-set fields are read only for layer games with a version above 1; other entries may
  // end after 24 bytes, so reading further would run into unrelated data.
  if (layerGame && word(entry + 20) > 1) {
    if (!inChunk(entry, kTileSetEntryBytes)) return false;
    m_tileWidth = word(entry + 24);
    m_tileHeight = word(entry + 28);
    m_xBorder = word(entry + 32);
    m_yBorder = word(entry + 36);
    m_columns = word(entry + 40);
    m_framesPerTile = word(entry + 44);
    m_tileCount = word(entry + 48);
    m_further[0] = word(entry + 56);
    m_further[1] = word(entry + 60);
    // Negative counts are refused before the casts below would turn them into huge unsigned ones.
    // Two counts of at most 2^31 - 1 multiply to less than 2^62, so the byte length cells * 4
    // still fits in 64 bits.
    if (m_framesPerTile < 0 || m_tileCount < 0) return false;
    const uint64_t cells = uint64_t{static_cast<uint32_t>(m_tileCount)} * static_cast<uint32_t>(m_framesPerTile);
    if (!inChunk(uint64_t{entry} + kTileSetEntryBytes, cells * 4)) return false;
    m_tileFrames = reinterpret_cast<const int32_t*>(image + entry + kTileSetEntryBytes);
  }
  return true;
}

// Frees the former texture first, so it can be called again after the pixels change. Without an
// image, as for a background that still uses its archive region, m_texture stays -1.
void Background::CreateTexture() {
  FreeTexture();
  if (m_image == nullptr) return;
  const BitmapData d = m_image->GetData();
  if (d.pixels == nullptr) return;
  m_texture = Texture_Create(m_image->GetWidth(), m_image->GetHeight(), reinterpret_cast<uint8_t*>(d.pixels),
                             d.byteSize);
  // Preloading asks for the device texture now instead of leaving its creation for later.
  if (m_preload && m_texture >= 0) {
    if (DeviceTexture* t = Texture_GetDeviceTexture(m_texture)) Graphics_Texture_EnsureCreated(t);
  }
}

// Describes the whole image as one unscaled region: a 640 by 480 image gets 640 and 480 as source,
// target and frame size alike. It needs m_texture to be current, so CreateTexture comes first. A
// borrowed archive region is left in place, and callers who want it replaced must call FreeRegion
// beforehand.
void Background::BuildOwnedRegion() {
  if (m_region != nullptr && !m_ownsRegion) return;
  FreeRegion();
  if (m_image == nullptr) return;
  auto* r = static_cast<TextureRegion*>(MEMORY_ALLOC(sizeof(TextureRegion), true));
  const auto w = static_cast<int16_t>(m_image->GetWidth()), h = static_cast<int16_t>(m_image->GetHeight());
  r->sourceWidth = r->targetWidth = r->frameWidth = w;
  r->sourceHeight = r->targetHeight = r->frameHeight = h;
  r->page = static_cast<int16_t>(m_texture);
  m_region = r;
  m_ownsRegion = true;
}

void Background::CopyFrom(const Background* source) {
  // Copying onto itself must stop here, because Clear would wipe the very fields about to be read.
  if (source == nullptr || source == this) return;
  Clear();
  m_width = source->m_width;
  m_height = source->m_height;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  // An archive region can be shared by pointer since neither copy frees it. An owned region can't:
  // both destructors would free it, and it names the source's texture, so the copy builds its own
  // from its own image.
  const bool shared = source->m_region != nullptr && !source->m_ownsRegion;
  if (shared) m_region = source->m_region;
  if (source->m_image != nullptr) m_image = CBitmap32::CopyConstruct(source->m_image);
  CreateTexture();
  if (!shared) BuildOwnedRegion();
}

// Turns a background that only borrows an archive region into one with its own pixels, texture and
// region, by reading the texels back from the texture page. Returns false and changes nothing if
// there already is an image, there is no region, or the pixels can't be fetched.
bool Background::MakeOwnImage() {
  if (m_image != nullptr || m_region == nullptr) return false;
  const TextureRegion r = *m_region;
  DeviceTexture* page = Texture_GetDeviceTexture(r.page);
  if (page == nullptr || r.sourceWidth <= 0 || r.sourceHeight <= 0) return false;
  uint32_t* texels = Graphics_Texture_GrabPixels(page, r.sourceX, r.sourceY, r.sourceWidth, r.sourceHeight);
  if (texels == nullptr) return false;
  // g is the whole-number factor between stored texels and drawn size. A source width of 32 drawn
  // at a target width of 64 gives g = 2, so a frame 128 wide becomes an image 64 wide. The factor
  // comes from the widths and is applied to the heights as well; it is at least 1.
  const int32_t g = std::max(1, r.targetWidth / r.sourceWidth);
  const int32_t w = std::max(1, r.frameWidth / g), h = std::max(1, r.frameHeight / g);
  CBitmap32* image = CBitmap32::CreateFilled(w, h, 0);
  if (image == nullptr || !image->IsValid()) {
    delete image;
    Memory_Free(texels);
    return false;
  }
  uint32_t* dst = image->GetData().pixels;
  // Zeroes alpha along with colour, so the margin around the placed texels stays fully
  // transparent.
  std::memset(dst, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const int32_t ox = r.targetX / g, oy = r.targetY / g;
  for (int32_t y = 0; y < r.sourceHeight; ++y) {
    for (int32_t x = 0; x < r.sourceWidth; ++x) {
      // Texels are shifted by the trimmed margin, scaled down by g: a targetX of 10 with g = 2
      // starts at column 5. The bounds test drops texels that fall outside the frame, which would
      // otherwise write past a row or the buffer.
      if (ox + x >= 0 && ox + x < w && oy + y >= 0 && oy + y < h) dst[(oy + y) * w + ox + x] = texels[y * r.sourceWidth + x];
    }
  }
  Memory_Free(texels);
  m_image = image;
  // The borrowed region has to go before BuildOwnedRegion, which returns early while one is set.
  // The values needed from it were copied into r at the top.
  FreeRegion();
  CreateTexture();
  BuildOwnedRegion();
  if (m_region != nullptr) {
    // The new region has the size of the stored pixels, so target and frame are multiplied by g
    // again. In the example above, 64 becomes 128 and the background draws at its former size.
    m_region->targetWidth = static_cast<int16_t>(m_region->targetWidth * g);
    m_region->targetHeight = static_cast<int16_t>(m_region->targetHeight * g);
    m_region->frameWidth = static_cast<int16_t>(m_region->frameWidth * g);
    m_region->frameHeight = static_cast<int16_t>(m_region->frameHeight * g);
  }
  return true;
}

// Wraps the raw pixels in a loader, takes its first bitmap and hands that on; both helpers are
// deleted here, while the pixels stay the caller's to release. If no loader or bitmap comes back,
// the background ends up empty.
void Background::CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool transparent,
                                  bool smooth, bool preload, bool keepAlpha) {
  BitmapLoader* loader = BitmapLoader_Create(pixels, width, height);
  IBitmap* image = loader != nullptr ? loader->GetBitmap(0) : nullptr;
  CreateFromImage(image, transparent, smooth, preload, keepAlpha);
  delete image;
  delete loader;
}

void Background::CreateFromImage(IBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  Clear();
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  if (image == nullptr) return;
  const int32_t most = DeviceTexture_MaxSize();
  // An oversized picture is replaced by a plain filled one, cut to the limit on each side: 5000 by
  // 300 with a limit of 4096 gives 4096 by 300. A limit of zero or less turns the test off.
  if (most > 0 && (image->GetWidth() > most || image->GetHeight() > most)) {
    DebugConsole.Output("Error creating background: image width or height exceeds maximum texture size of %d\n", most);
    m_image = CBitmap32::CreateFilled(std::min(image->GetWidth(), most), std::min(image->GetHeight(), most), 0x0000FF);
  } else {
    m_image = CBitmap32::CreateFromBitmap(image, transparent, smooth, keepAlpha);
  }
  // An invalid bitmap is dropped so that m_image is either null or usable; LoadFromData reports
  // success by that alone.
  if (m_image != nullptr && !m_image->IsValid()) {
    delete m_image;
    m_image = nullptr;
  }
  m_width = m_image != nullptr ? m_image->GetWidth() : 0;
  m_height = m_image != nullptr ? m_image->GetHeight() : 0;
  CreateTexture();
  BuildOwnedRegion();
}

void Background::CreateColour(int32_t width, int32_t height, int32_t colour, bool preload) {
  Clear();
  m_preload = preload;
  m_image = CBitmap32::CreateFilled(width, height, static_cast<uint32_t>(colour));
  m_width = m_image->GetWidth();
  m_height = m_image->GetHeight();
  CreateTexture();
  BuildOwnedRegion();
}

void Background::CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind,
                                bool preload) {
  Clear();
  m_preload = preload;
  m_image = CBitmap32::CreateGradient(width, height, static_cast<uint32_t>(colour1), static_cast<uint32_t>(colour2),
                                      kind);
  m_width = m_image != nullptr ? m_image->GetWidth() : 0;
  m_height = m_image != nullptr ? m_image->GetHeight() : 0;
  CreateTexture();
  BuildOwnedRegion();
}

// Works on pixels in memory, so both backgrounds need an m_image. One fresh from the archive has
// none until MakeOwnImage has run, for instance through Background_Duplicate.
void Background::SetAlphaFromBackground(const Background* source) {
  if (source == nullptr || m_image == nullptr || source->m_image == nullptr) {
    DebugConsole.Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  m_image->AlphaFromIntensity(source->m_image);
  // The changed pixels need a new texture, whose index may differ from the old one, so the region
  // is rebuilt after it.
  CreateTexture();
  BuildOwnedRegion();
  if (m_region != nullptr && m_ownsRegion) m_region->page = static_cast<int16_t>(m_texture);
}

// If the bytes can't be decoded, it returns before CreateFromPixels and the current image is kept.
bool Background::LoadFromData(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload,
                              bool keepAlpha) {
  if (data == nullptr || size == 0) return false;
  int32_t w = 0, h = 0;
  bool png = false;
  uint32_t* pixels = Decode(data, size, &w, &h, &png);
  if (pixels == nullptr) return false;
  CreateFromPixels(pixels, w, h, transparent, smooth, preload, keepAlpha);
  Release(pixels, png);
  return m_image != nullptr;
}

bool Background::LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  int64_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) return false;
  FreeTexture();
  const bool ok = LoadFromData(data, static_cast<size_t>(size), transparent, smooth, preload, keepAlpha);
  if (!ok) DebugConsole.Output("Failed to decode background data in %s\n", path);
  Memory_Free(data);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Drawing: the region when there is one, else the texture; the origin is always (0, 0).

void Background::Draw(float x, float y) {
  if (m_region != nullptr) {
    TextureRegion_Draw(m_region, x, y);
  } else {
    Texture_Draw(m_texture, x, y);
  }
}

void Background::DrawExt(float x, float y, float xScale, float yScale, float angle, int32_t colour, float alpha) {
  // Angles arrive in degrees and the region and texture calls take radians: 90 becomes about
  // 1.5708.
  const float radians = angle * 3.14159265f / 180.0f;
  const auto c = static_cast<uint32_t>(colour);
  if (m_region != nullptr) {
    TextureRegion_DrawExt(m_region, 0, 0, x, y, xScale, yScale, radians, c, alpha);
  } else {
    Texture_DrawExt(m_texture, 0, 0, x, y, xScale, yScale, radians, c, alpha);
  }
}

void Background::DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha) {
  // Written as !(width > 0) so that NaN is refused along with zero and negative sizes. The check
  // on m_width and m_height prevents a division by zero for an empty background.
  if (!(width > 0) || !(height > 0) || m_width < 1 || m_height < 1) return;
  // The wanted size becomes a scale: 320 across a background 64 wide gives 5.
  DrawExt(x, y, width / static_cast<float>(m_width), height / static_cast<float>(m_height), 0, colour, alpha);
}

void Background::DrawPart(float left, float top, float width, float height, float x, float y, float xScale,
                          float yScale, int32_t colour, float alpha) {
  const auto c = static_cast<uint32_t>(colour);
  if (m_region != nullptr) {
    TextureRegion_DrawPart(m_region, left, top, width, height, x, y, xScale, yScale, 0, c, alpha);
  } else {
    Texture_DrawPart(m_texture, left, top, width, height, x, y, xScale, yScale, 0, c, alpha);
  }
}

void Background::DrawGeneral(float left, float top, float width, float height, float x, float y, float xScale,
                             float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
  const float radians = angle * 3.14159265f / 180.0f;
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  if (m_region != nullptr) {
    TextureRegion_DrawGeneral(m_region, left, top, width, height, x, y, xScale, yScale, radians, u(c1), u(c2), u(c3),
                              u(c4), alpha);
  } else {
    Texture_DrawGeneral(m_texture, left, top, width, height, x, y, xScale, yScale, radians, u(c1), u(c2), u(c3),
                        u(c4), alpha);
  }
}

void Background::DrawTiled(float x, float y, float xScale, float yScale, bool htiled, bool vtiled, float left,
                           float top, float width, float height, int32_t colour, float alpha) {
  const auto c = static_cast<uint32_t>(colour);
  // Unlike the other draw methods, an owned region is passed over here in favour of its texture.
  // The left, top, width and height arguments take effect only on that texture path.
  if (m_region != nullptr && !m_ownsRegion) {
    TextureRegion_DrawTiled(m_region, 0, 0, x, y, xScale, yScale, htiled, vtiled, c, alpha);
  } else {
    Texture_DrawTiled(m_texture, 0, 0, x, y, xScale, yScale, htiled, vtiled, left, top, width, height, c, alpha);
  }
}

// ---------------------------------------------------------------------------------------------
// The table

namespace {

// Two vectors kept at equal length, with slot and name sharing an index. That index is the
// background's number, so deletion leaves a null slot behind instead of shifting the later ones.
// The table owns both the objects and the names.
struct BackgroundTable {
  std::vector<Background*> slots;
  std::vector<char*> names;
};
BackgroundTable g_backgrounds;

int32_t Count() { return static_cast<int32_t>(g_backgrounds.slots.size()); }

// New backgrounds go at the end and don't reuse deleted slots. The name comes from the index, so
// slot 12 is called __newbackground12.
int32_t AppendSlot() {
  const int32_t index = Count();
  char name[256];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  g_backgrounds.slots.push_back(new Background());
  g_backgrounds.names.push_back(String_Duplicate(name));
  return index;
}

// Undoes an AppendSlot whose load failed. It is right only while that slot is still the last one.
void DropLast() {
  if (g_backgrounds.slots.empty()) return;
  delete g_backgrounds.slots.back();
  Memory_Free(g_backgrounds.names.back());
  g_backgrounds.slots.pop_back();
  g_backgrounds.names.pop_back();
}

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// Holds the index rather than a pointer, since the background may be deleted or the table changed
// before the download ends. Transparent plus preload, for example, is stored as 1 + 4 = 5.
struct BackgroundUrlRequest {
  int32_t index;
  int32_t options;  // bit 0 transparent, 1 smooth, 2 preload
};

// Runs when a download finishes. ImageUrl_Deliver is called even if the background has gone
// meanwhile, as it stands first in the condition, and the same event number is returned on each
// path. Bodies above kSpriteUrlMaxBytes are not decoded and are reported like undecodable ones.
int32_t UrlDone(const char* url, int32_t status, const uint8_t* body, int64_t size, void* user, int32_t* mapId) {
  const auto* request = static_cast<const BackgroundUrlRequest*>(user);
  Background* b = Background_Get(request->index);
  if (!ImageUrl_Deliver(url, request->index, status, body, size, mapId) || b == nullptr) return kImageDownloadEvent;
  const bool transparent = (request->options & 1) != 0;
  const bool ok = size <= kSpriteUrlMaxBytes &&
                  b->LoadFromData(body, static_cast<size_t>(size), transparent, (request->options & 2) != 0,
                                  (request->options & 4) != 0, !transparent);
  if (!ok) ImageUrl_ReportUndecodable(url);
  return kImageDownloadEvent;
}

void UrlCleanup(void* user) { delete static_cast<BackgroundUrlRequest*>(user); }

// Once httpGet accepts the request, UrlCleanup is responsible for deleting it; if it refuses, the
// request is deleted here.
bool StartUrl(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
  auto* request =
      new BackgroundUrlRequest{index, (transparent ? 1 : 0) | (smooth ? 2 : 0) | (preload ? 4 : 0)};
  if (g_Http.httpGet(url, &UrlDone, &UrlCleanup, request)) return true;
  delete request;
  return false;
}

}  // namespace

void Background_ResetTable() {
  for (Background* b : g_backgrounds.slots) delete b;
  for (char* n : g_backgrounds.names) Memory_Free(n);
  g_backgrounds.slots.clear();
  g_backgrounds.names.clear();
}

// Also gives back the vectors' capacity, which the plain reset keeps for the next load.
void Background_FreeAll() {
  Background_ResetTable();
  g_backgrounds.slots.shrink_to_fit();
  g_backgrounds.names.shrink_to_fit();
}

// The chunk is a count followed by that many 4-byte offsets, each leading to an entry inside the
// chunk. Any earlier table is dropped first, and one bad entry discards the whole new table.
// Textures are not made here; Background_InitTextures handles those.
bool Background_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  Background_ResetTable();
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size) || size < 4) return Archive_Damaged("the BGND chunk has no count");
  uint32_t count = 0;
  view.U32(at, &count);
  // Three entries need 12 bytes after the count, so a size of at least 16. The product is taken in
  // 64 bits because a count of 0x40000000 would wrap to 0 in 32 bits and pass.
  if (uint64_t{count} * 4 > size - 4 || count > INT32_MAX) {
    return Archive_Damaged("%u background entries do not fit their chunk", count);
  }
  g_backgrounds.slots.assign(count, nullptr);
  g_backgrounds.names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    view.U32(at + 4 + uint64_t{i} * 4, &entry);
    // A zero offset marks an unused number; the slot stays null so that later backgrounds keep
    // their indices.
    if (entry == 0) continue;
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    auto* b = new Background();
    if (entry < at || entry >= at + size || !view.U32(entry, &nameOffset) || !view.Text(nameOffset, &name) ||
        !b->LoadFromChunk(image, imageSize, static_cast<size_t>(at + size), entry, LayerGame)) {
      // This object is not in the table yet, so the reset below would not free it.
      delete b;
      Background_ResetTable();
      return Archive_Damaged("background %u (entry at offset %u) does not fit its chunk", i, entry);
    }
    g_backgrounds.slots[i] = b;
    g_backgrounds.names[i] = String_Duplicate(name);
  }
  return true;
}

// Rebuilds texture and region for slots that have pixels. Backgrounds with a borrowed archive
// region keep it, since they have no image to upload.
void Background_InitTextures() {
  for (Background* b : g_backgrounds.slots) {
    if (b == nullptr) continue;
    b->CreateTexture();
    b->BuildOwnedRegion();
  }
}

int32_t Background_GetCount() { return Count(); }
Background* Background_Get(int32_t index) {
  return index >= 0 && index < Count() ? g_backgrounds.slots[static_cast<size_t>(index)] : nullptr;
}
bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index) {
  if (!Background_Exists(index)) return "<undefined>";
  const char* name = g_backgrounds.names[static_cast<size_t>(index)];
  // A deleted slot that was filled again by a replace or an assign has no name, which gives an
  // empty string here.
  return name != nullptr ? name : "";
}

// Searches in index order with exact case, so the first of several equal names wins.
int32_t Background_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < Count(); ++i) {
    const char* n = g_backgrounds.names[static_cast<size_t>(i)];
    if (g_backgrounds.slots[static_cast<size_t>(i)] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

int32_t Background_CreateEmpty() { return AppendSlot(); }

// For a web address the index is returned at once, while the background stays empty until UrlDone
// fills it. For a file the load finishes here, and a failure removes the new slot again and
// returns -1. Alpha from the file is kept only when transparent is off.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  if (name == nullptr) return -1;
  if (IsUrl(name)) {
    const int32_t index = AppendSlot();
    if (!StartUrl(name, index, transparent, smooth, preload)) {
      DropLast();
      return -1;
    }
    return index;
  }
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return -1;
  const int32_t index = AppendSlot();
  if (!Background_Get(index)->LoadFromFile(path.c_str(), transparent, smooth, preload, !transparent)) {
    DropLast();
    return -1;
  }
  return index;
}

// Differs from Background_Add in asking for transparency and keeping the file's alpha together,
// and in having no web download path.
int32_t Background_AddAlpha(const char* name, bool preload) {
  if (name == nullptr) return -1;
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return -1;
  const int32_t index = AppendSlot();
  if (!Background_Get(index)->LoadFromFile(path.c_str(), true, false, preload, true)) {
    DropLast();
    return -1;
  }
  return index;
}

// Any index within the table will do, even a deleted one, which gets a new object. A web address
// returns false even when the download has started, because nothing is loaded yet; the picture
// comes later through UrlDone.
bool Background_ReplaceFromFile(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
  if (index < 0 || index >= Count() || name == nullptr) return false;
  Background*& slot = g_backgrounds.slots[static_cast<size_t>(index)];
  if (IsUrl(name)) {
    if (slot == nullptr) slot = new Background();
    StartUrl(name, index, transparent, smooth, preload);
    return false;
  }
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  if (slot == nullptr) slot = new Background();
  return slot->LoadFromFile(path.c_str(), transparent, smooth, preload, !transparent);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (index < 0 || index >= Count() || name == nullptr) return false;
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  Background*& slot = g_backgrounds.slots[static_cast<size_t>(index)];
  if (slot == nullptr) slot = new Background();
  return slot->LoadFromFile(path.c_str(), true, false, preload, true);
}

bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  delete g_backgrounds.slots[static_cast<size_t>(index)];
  g_backgrounds.slots[static_cast<size_t>(index)] = nullptr;
  Memory_Free(g_backgrounds.names[static_cast<size_t>(index)]);
  g_backgrounds.names[static_cast<size_t>(index)] = nullptr;
  return true;
}

// The source pointer stays valid when AppendSlot grows the table, because the vector holds
// pointers and the objects themselves don't move. MakeOwnImage then gives a copy of an archive
// background its own pixels; for one that already has an image it does nothing.
int32_t Background_Duplicate(int32_t index) {
  Background* source = Background_Get(index);
  if (source == nullptr) return -1;
  const int32_t copy = AppendSlot();
  Background* b = Background_Get(copy);
  b->CopyFrom(source);
  b->MakeOwnImage();
  return copy;
}

// The target may be a deleted slot but must lie within the table. An archive region ends up shared
// with the source, unlike in Background_Duplicate.
bool Background_Assign(int32_t index, int32_t source) {
  if (!Background_Exists(source) || index < 0 || index >= Count()) return false;
  Background*& slot = g_backgrounds.slots[static_cast<size_t>(index)];
  if (slot == nullptr) slot = new Background();
  slot->CopyFrom(Background_Get(source));
  return true;
}

namespace {

bool TilesetOf(int32_t index, TilesetInfo* out) {
  const Background* b = Background_Get(index);
  if (b == nullptr) return false;
  out->tileWidth = b->m_tileWidth;
  out->tileHeight = b->m_tileHeight;
  out->columns = b->m_columns;
  out->framesPerTile = b->m_framesPerTile;
  out->tileCount = b->m_tileCount;
  // Joins two 32-bit words, low one first: 5 and 1 give 2^32 + 5 = 4294967301. The casts through
  // uint32_t keep a negative low word from spreading its sign over the high half.
  out->frameDuration = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(b->m_further[0])) |
                                            (static_cast<uint64_t>(static_cast<uint32_t>(b->m_further[1])) << 32));
  out->frames = b->m_tileFrames;
  return true;
}

// The image size a room's stretched background is scaled by.
bool SizeOf(int32_t index, int32_t* width, int32_t* height) {
  const Background* b = Background_Get(index);
  if (b == nullptr) return false;
  *width = b->m_width;
  *height = b->m_height;
  return true;
}

}  // namespace

// Registers the two lookups in g_Draw, so that callers can reach tile-set data and sizes through
// that table instead of the Background class.
void Background_FillTables() {
  g_Draw.backgroundTileset = &TilesetOf;
  g_Draw.backgroundSize = &SizeOf;
}

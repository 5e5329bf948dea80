/*
 * Loads, edits and draws sprites of three kinds: bitmap, vector and skeletal. A bitmap sprite has
 * its frames either as texture regions lying inside the loaded archive or as bitmaps of its own,
 * from which textures and then regions are built; many methods branch on that difference, because
 * archive regions must not be freed or rebuilt. Loading and editing end by refreshing what is
 * derived from the frames. The draws wrap the frame number, some skip sprites outside the view,
 * and bitmap frames go out through a region first and a plain texture second.
 */
#include "draw/sprite.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite_lookup.h"
#include "draw/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "world/world_interface.h"
#include "archive/chunk_image.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "gfx/bitmap.h"
#include "gfx/device_texture.h"
#include "gfx/image_decode.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/devtools_interface.h"
#include "room/camera.h"

// Turns off the view test in Draw, DrawSimple and DrawGeneral; the other draws make no such test.
bool g_SpriteNoCulling = false;

namespace {

constexpr uint32_t kEntryFixedBytes = 60;  // name .. frame count
constexpr double kMaxVectorTiles = 65536;  // repeats of one tiled vector frame

// A count of zero or less gives null, so callers pair the list with a count that keeps their loops
// from touching it.
template <typename T>
T* AllocArray(int64_t count) {
  return count > 0 ? static_cast<T*>(MEMORY_ALLOC(sizeof(T) * static_cast<size_t>(count), true)) : nullptr;
}

// The size is compared first, so data shorter than the signature is not read past its end.
bool Magic(const uint8_t* data, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

// Clear frees through the members before it sets the defaults, so they must hold null or live
// pointers whenever it runs.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// The pointer list belongs to the sprite in both cases, but its entries only when
// CreateFrameRegions allocated them. Entries of an archive sprite point into the archive image and
// must not be handed to Memory_Free.
void CSprite::FreeRegions() {
  if (m_ownsRegions && m_regions != nullptr) {
    for (int32_t i = 0; i < m_ownedRegionCount; ++i) Memory_Free(m_regions[i]);
  }
  Memory_Free(m_regions);
  m_regions = nullptr;
  m_ownsRegions = false;
  m_ownedRegionCount = 0;
}

void CSprite::FreeBitmaps() {
  for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
  Memory_Free(m_bitmaps);
  m_bitmaps = nullptr;
  m_bitmapCount = 0;
}

// Brings the sprite back to an empty bitmap sprite. The loaders call it before filling the fields,
// so whatever they do not set has these defaults.
void CSprite::Clear() {
  FreeVectorData();
  SkeletonSprite_Delete(m_skeleton);
  m_skeleton = nullptr;
  FreeRegions();
  FreeBitmaps();
  // Must come before the list is freed, because the texture ids are read from it.
  FreeTextures();
  Memory_Free(m_textures);
  m_textures = nullptr;
  m_textureCount = 0;
  FreeMasks();
  m_frameCount = 0;
  m_bboxMode = 0;
  m_bbox = SpriteBox{0, 0, 0, 0};
  m_width = m_height = 1;
  m_transparent = true;
  m_smooth = false;
  m_preload = true;
  m_separateMasks = true;
  m_precise = false;
  m_xOrigin = m_yOrigin = 0;
  m_radius = 0;
  m_packedMaskCount = 0;
  // Packed masks lie inside the archive image, so the pointer is dropped and not freed.
  m_packedMasks = nullptr;
  m_oneMaskPerFrame = true;
  m_kind = kSpriteBitmap;
}

// Maps a frame number onto the sprite's frames, repeating in both directions: with 5 frames, 7
// becomes 2 and -1 becomes 4. Without frames the result is -1, which callers have to test before
// indexing.
int32_t CSprite::WrapFrame(int32_t frame) const {
  if (frame >= 0 && frame < m_frameCount) return frame;  // the usual case, without a division
  if (m_frameCount < 1) return -1;
  int32_t f = frame % m_frameCount;
  // The remainder keeps the sign of the dividend: -1 % 5 is -1, and adding 5 gives 4.
  if (f < 0) f += m_frameCount;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Reading an SPRT entry

bool CSprite::LoadFromChunk(const SpriteChunkView& view, uint32_t entry) {
  // Offsets count from the start of the archive image. A fixed part of 60 bytes comes first, then
  // optional header words, then what the kind needs; "at" moves along as each piece is read, and
  // each piece is checked against the chunk before that.
  Clear();
  const ChunkImage image{view.image, view.imageSize};
  // A chunk end beyond the image is cut to the image's size, so the checks below hold for both
  // limits.
  const size_t end = std::min(view.chunkEnd, view.imageSize);
  // Subtracting instead of adding offset and length avoids a wrapped sum. With end 100 and offset
  // 90, a length of 20 fails because only 10 bytes are left.
  auto inChunk = [end](uint64_t offset, uint64_t length) { return offset <= end && length <= end - offset; };
  auto word = [&image](uint64_t offset) {
    int32_t v = 0;
    image.I32(offset, &v);
    return v;
  };
  if (!inChunk(entry, kEntryFixedBytes)) return false;
  const int32_t width = word(entry + 4), height = word(entry + 8);
  // The product is taken in 64 bits: 70000 x 70000 is 4.9 thousand million, which does not fit in
  // 32.
  if (width < 0 || height < 0 || int64_t{width} * height > kImageMaxBytes) return false;
  m_width = width;
  m_height = height;
  // The entry stores the box as left, right, bottom, top, which is not the member order of
  // SpriteBox, so the fields are set by name.
  m_bbox.left = word(entry + 12);
  m_bbox.right = word(entry + 16);
  m_bbox.bottom = word(entry + 20);
  m_bbox.top = word(entry + 24);
  m_transparent = word(entry + 28) != 0;
  m_smooth = word(entry + 32) != 0;
  m_preload = word(entry + 36) != 0;
  m_bboxMode = word(entry + 40);
  m_separateMasks = word(entry + 44) != 0;
  m_xOrigin = word(entry + 48);
  m_yOrigin = word(entry + 52);
  int32_t frames = word(entry + 56);
  uint64_t at = uint64_t{entry} + kEntryFixedBytes;
  // A count of -1 marks the longer header; other negative counts are refused. The kind is then at
  // entry + 64, and layer games add the playback speed at entry + 68 and its type at entry + 72.
  if (frames < 0) {
    if (frames != -1 || !inChunk(at, 8)) return false;
    m_kind = static_cast<SpriteKind>(word(at + 4));
    at += 8;
    if (view.layerGame) {
      if (!inChunk(at, 8)) return false;
      image.F32(at, &m_playbackSpeed);
      m_speedType = word(at + 4);
      at += 8;
    }
    frames = 0;
  }
  // The kind was cast straight from the file, so unknown values are turned away here before
  // anything branches on it.
  if (m_kind != kSpriteBitmap && m_kind != kSpriteVector && m_kind != kSpriteSkeleton) return false;

  bool readFrames = m_kind == kSpriteBitmap;
  // The marker took the place of the frame count, so layer games store the real count after the
  // playback words, at entry + 76, with the region list following at entry + 80.
  if (m_kind == kSpriteBitmap && view.layerGame && frames == 0 && word(entry + 56) == -1) {
    if (!inChunk(at, 4)) return false;
    frames = word(at);
    at += 4;
    if (frames < 0) return false;
  }
  if (m_kind == kSpriteVector) {
    // The vector data that follows is the vector renderer's; only the region list is read here.
    if (!inChunk(at, 4)) return false;
    const int32_t version = word(at);
    at += 4;
    // From version 8 a counted region list stands before the vector data. With older versions the
    // count stays 0, the region loop does nothing and the vector data starts right here.
    if (version >= 8) {
      if (!inChunk(at, 4)) return false;
      frames = word(at);
      at += 4;
      if (frames < 0) return false;
      readFrames = true;
    }
  }
  if (m_kind == kSpriteSkeleton) {
    // A version word, the text lengths and the page image's size, then the scrambled texts and the page.
    int32_t words[6] = {};
    // Six words make the 24 bytes; the first is not passed on. When they do not fit, or no
    // skeleton can be made, the entry still loads as a skeletal sprite with a null skeleton.
    if (inChunk(at, 24)) {
      for (int32_t i = 0; i < 6; ++i) words[i] = word(at + 4 * static_cast<uint32_t>(i));
      m_skeleton = SkeletonSprite_LoadFromArchive(view.image + at + 24, end - (at + 24), words[1], words[2], words[3],
                                                  words[4], words[5]);
    }
    m_frameCount = kSkeletonFrameCount;
    ComputeRadius();
    return true;
  }
  if (!readFrames && m_kind != kSpriteVector) {
    ComputeRadius();
    return true;
  }

  // The count is widened before multiplying: 1073741824 frames x 4 would wrap to 0 in 32 bits and
  // pass the check.
  if (!inChunk(at, uint64_t{static_cast<uint32_t>(frames)} * 4)) return false;
  m_regions = AllocArray<TextureRegion*>(frames);
  for (int32_t i = 0; i < frames; ++i) {
    const uint32_t region = static_cast<uint32_t>(word(at + uint64_t{static_cast<uint32_t>(i)} * 4));
    // Offset 0 stands for a frame without a region and becomes null. Other offsets must leave room
    // for a whole TextureRegion, since the entry is used in place.
    if (region != 0 && !image.Fits(region, sizeof(TextureRegion))) {
      FreeRegions();
      return false;
    }
    // The regions are not copied, so the archive image has to stay in memory and in place for as
    // long as the sprite uses them.
    m_regions[i] = region != 0 ? reinterpret_cast<TextureRegion*>(const_cast<uint8_t*>(view.image) + region) : nullptr;
  }
  m_frameCount = frames;
  at += uint64_t{static_cast<uint32_t>(frames)} * 4;
  if (m_kind == kSpriteVector) {
    // The vector data runs to the end of the chunk; its own counts say where it stops.
    const int32_t regionCount = m_frameCount;
    if (!VectorSprite_Load(this, view.image + at, end - at, m_xOrigin, m_yOrigin, true, view.vectorBudget)) {
      Clear();
      return false;
    }
    m_vector->regionCount = regionCount;
    return true;
  }
  if (m_kind == kSpriteBitmap) {
    if (!inChunk(at, 4)) {
      Clear();
      return false;
    }
    const int32_t masks = word(at);
    at += 4;
    // Masks hold one bit per pixel in rows padded to whole bytes: a 10 x 4 sprite needs 2 bytes a
    // row, 8 bytes a mask.
    if (masks != 0) {
      // Each mask counts at least a byte, so a sprite of no pixels cannot claim masks without bound.
      const uint64_t maskBytes =
          std::max<uint64_t>(uint64_t{static_cast<uint32_t>(height)} * ((static_cast<uint32_t>(width) + 7) / 8), 1);
      // The sign is tested first; cast to unsigned, a negative count would turn into a huge one.
      if (masks < 0 || !inChunk(at, maskBytes * static_cast<uint32_t>(masks))) {
        Clear();
        return false;
      }
      m_packedMaskCount = masks;
      // Used in place like the regions, with the same need for the image to stay loaded.
      m_packedMasks = view.image + at;
      // Equal counts mean that frame i has mask i. With any other count the masks cannot be
      // matched to frames one by one.
      m_oneMaskPerFrame = masks == m_frameCount;
      m_precise = true;
    }
  }
  // The radius is what the view test in Draw and DrawSimple works with.
  ComputeRadius();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Run-time loading

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frameCount, bool precise,
                             bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  BitmapLoader* loader = BitmapLoader_Create(pixels, width, height);
  // From here on the old content is gone, even if the load fails; a failure leaves an empty
  // sprite.
  Clear();
  m_transparent = transparent;
  m_smooth = smooth;
  if (loader == nullptr) {
    DebugConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  IBitmap* image = loader->GetBitmap(0);
  CBitmap32* whole = image != nullptr ? CBitmap32::CreateFromBitmap(image, transparent, smooth, keepAlpha) : nullptr;
  delete image;
  delete loader;
  if (whole == nullptr || !whole->IsValid()) {
    delete whole;
    DebugConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  // The image is a strip of frames side by side. 100 pixels for 3 frames give 33 each, and the
  // last column is left out. When more frames are asked for than there are columns, as with 5
  // frames in 3 pixels, the result is 3 frames one pixel wide.
  if (frameCount < 1) frameCount = 1;
  const int32_t frameWidth = std::max(1, width / frameCount);
  if (width / frameCount < 1) frameCount = width;
  m_bitmaps = AllocArray<CBitmap32*>(frameCount);
  for (int32_t i = 0; i < frameCount; ++i) {
    m_bitmaps[i] = CBitmap32::CreateSubImage(whole, i * frameWidth, 0, frameWidth, height);
  }
  // The frames were cut out as separate bitmaps, so the strip is no longer needed.
  delete whole;
  m_bitmapCount = m_frameCount = frameCount;
  m_width = frameWidth;
  m_height = height;
  m_xOrigin = xOrigin;
  m_yOrigin = yOrigin;
  m_bboxMode = 0;
  m_preload = true;
  m_precise = precise;
  CreateTextures();
  CreateFrameRegions();
  ComputeBounds();
  BuildMasks();
  return true;
}

bool CSprite::LoadFromData(const uint8_t* data, size_t size, int32_t frameCount, bool precise, bool transparent,
                           bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha, bool pngOnlyByMagic) {
  if (data == nullptr || size == 0) return false;
  int32_t w = 0, h = 0;
  uint32_t* pixels = nullptr;
  bool png = false;
  // Picks the decoder by the leading bytes and goes on to the next one while there are no pixels.
  // JPEG and GIF are tried only on their signature; PNG is the fallback for whatever remains,
  // unless the caller demands its signature as well.
  if (Magic(data, size, "\xFF\xD8\xFF", 3)) pixels = JPEG_Decode(data, size, &w, &h);
  if (pixels == nullptr && Magic(data, size, "GIF8", 4)) pixels = GIF_Decode(data, size, &w, &h);
  if (pixels == nullptr && (!pngOnlyByMagic || Magic(data, size, "\x89PNG", 4))) {
    pixels = ReadPNG_FromMemory(data, size, &w, &h);
    png = true;
  }
  if (pixels == nullptr) return false;
  const bool ok = LoadFromPixels(pixels, w, h, frameCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
  // The PNG reader's buffer has its own release call, so the flag records which decoder made the
  // pixels.
  if (png) {
    ReadPNG_Release(pixels);
  } else {
    MemoryManager::Release(pixels);
  }
  return ok;
}

bool CSprite::LoadFromFile(const char* path, int32_t frameCount, bool precise, bool transparent, bool smooth,
                           int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  // A skeleton file; when it does not make a skeleton the file is tried as an image.
  if (SkeletonSprite* skeleton = SkeletonSprite_LoadFromPath(path)) {
    // Clearing waits until the skeleton exists, so a path that gives none leaves the sprite
    // untouched for the image attempt. The sprite owns the skeleton from here on, and Clear
    // deletes it.
    Clear();
    m_kind = kSpriteSkeleton;
    m_skeleton = skeleton;
    m_frameCount = kSkeletonFrameCount;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    ComputeRadius();
    return true;
  }
  int64_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  // An unreadable file leaves the old content in place, because it is LoadFromPixels that clears
  // the sprite.
  if (data == nullptr) return false;
  const bool ok = LoadFromData(data, static_cast<size_t>(size), frameCount, precise, transparent, smooth, xOrigin,
                               yOrigin, keepAlpha, false);
  Memory_Free(data);
  return ok;
}

void CSprite::CopyFrom(const CSprite* source) {
  // Checked before Clear: a sprite copied onto itself would otherwise wipe its own source. For
  // vector and skeletal sources the call does nothing.
  if (source == nullptr || source == this || source->m_kind != kSpriteBitmap) return;
  Clear();
  m_width = source->m_width;
  m_height = source->m_height;
  m_bbox = source->m_bbox;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  m_precise = source->m_precise;
  m_bboxMode = source->m_bboxMode;
  m_separateMasks = source->m_separateMasks;
  m_xOrigin = source->m_xOrigin;
  m_yOrigin = source->m_yOrigin;
  m_frameCount = source->m_frameCount;
  m_radius = source->m_radius;
  // The copy gets its own pointer list, but the regions and packed masks it points to remain the
  // archive's. Ownership stays off after Clear, so freeing the copy releases just the list.
  if (source->DrawsFromForeignRegions()) {
    m_regions = AllocArray<TextureRegion*>(m_frameCount);
    if (m_regions != nullptr) std::memcpy(m_regions, source->m_regions, sizeof(TextureRegion*) * m_frameCount);
    m_packedMaskCount = source->m_packedMaskCount;
    m_packedMasks = source->m_packedMasks;
    m_oneMaskPerFrame = source->m_oneMaskPerFrame;
  }
  m_bitmaps = AllocArray<CBitmap32*>(source->m_bitmapCount);
  for (int32_t i = 0; i < source->m_bitmapCount; ++i) m_bitmaps[i] = CBitmap32::CopyConstruct(source->m_bitmaps[i]);
  m_bitmapCount = source->m_bitmapCount;
  CreateTextures();
  // With archive regions the list copied above has to stay; otherwise new regions must be made,
  // because the source's refer to the source's textures.
  if (!source->DrawsFromForeignRegions()) CreateFrameRegions();
  BuildMasks();
}

// Rebuilds what depends on the bitmaps. Textures come before regions because a region stores its
// texture id as the page; bounds and masks follow once the frames are in place.
void CSprite::Finish() {
  CreateTextures();
  CreateFrameRegions();
  ComputeBounds();
  BuildMasks();
}

namespace {

// Returns a new bitmap that the caller owns, or null for a missing image or one that gives no
// valid bitmap.
CBitmap32* FrameFromImage(IBitmap* image, bool transparent, bool smooth, bool keepAlpha) {
  CBitmap32* b = image != nullptr ? CBitmap32::CreateFromBitmap(image, transparent, smooth, keepAlpha) : nullptr;
  if (b != nullptr && !b->IsValid()) {
    delete b;
    b = nullptr;
  }
  return b;
}

}  // namespace

bool CSprite::CreateFromImage(IBitmap* image, bool separateMasks, bool transparent, bool smooth, bool preload,
                              int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  // Converted before Clear, so an image that cannot be used leaves the sprite as it was.
  CBitmap32* b = FrameFromImage(image, transparent, smooth, keepAlpha);
  if (b == nullptr) return false;
  Clear();
  m_bitmaps = AllocArray<CBitmap32*>(1);
  m_bitmaps[0] = b;
  m_bitmapCount = m_frameCount = 1;
  m_width = b->GetWidth();
  m_height = b->GetHeight();
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  // The one argument sets both flags.
  m_separateMasks = m_precise = separateMasks;
  m_xOrigin = xOrigin;
  m_yOrigin = yOrigin;
  m_bboxMode = 0;
  Finish();
  return true;
}

bool CSprite::AddFrameFromImage(IBitmap* image, bool transparent, bool smooth, bool keepAlpha) {
  // Appending needs a bitmap for each existing frame, which a sprite drawn from archive regions
  // does not offer. An empty sprite passes with 0 = 0 and takes its size from the first image.
  if (m_kind != kSpriteBitmap || DrawsFromForeignRegions() || m_bitmapCount != m_frameCount) return false;
  CBitmap32* b = FrameFromImage(image, transparent, smooth, keepAlpha);
  if (b == nullptr) return false;
  if (m_frameCount == 0) {
    m_width = b->GetWidth();
    m_height = b->GetHeight();
  }
  // Frames share one size, so later images are resized to that of the sprite.
  b->Resize(m_width, m_height);
  auto** bitmaps = AllocArray<CBitmap32*>(m_bitmapCount + 1);
  for (int32_t i = 0; i < m_bitmapCount; ++i) bitmaps[i] = m_bitmaps[i];
  bitmaps[m_bitmapCount] = b;
  // Only the old list is freed; the bitmaps themselves have moved to the new one.
  Memory_Free(m_bitmaps);
  m_bitmaps = bitmaps;
  m_bitmapCount = m_frameCount = m_bitmapCount + 1;
  // The textures and regions of all frames are made anew, not just the added one: appending a
  // fourth frame creates four textures.
  Finish();
  return true;
}

// Appends resized copies of the source's frames, so the source keeps its own. The list and the
// count are replaced only after the copying, which lets a sprite be merged with itself: 3 frames
// become 6.
void CSprite::Merge(const CSprite* source) {
  if (source == nullptr) return;
  // A destination without bitmaps is refused only if it draws from archive regions; a truly empty
  // sprite is accepted and takes the source's size below.
  if (m_bitmapCount == 0 && DrawsFromForeignRegions()) {
    Error_Report("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->m_bitmapCount == 0) {
    Error_Report("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  if (m_frameCount == 0) {
    m_width = source->m_width;
    m_height = source->m_height;
  }
  const int32_t total = m_bitmapCount + source->m_bitmapCount;
  auto** bitmaps = AllocArray<CBitmap32*>(total);
  for (int32_t i = 0; i < m_bitmapCount; ++i) bitmaps[i] = m_bitmaps[i];
  for (int32_t i = 0; i < source->m_bitmapCount; ++i) {
    CBitmap32* b = CBitmap32::CopyConstruct(source->m_bitmaps[i]);
    if (b != nullptr) b->Resize(m_width, m_height);
    bitmaps[m_bitmapCount + i] = b;
  }
  Memory_Free(m_bitmaps);
  m_bitmaps = bitmaps;
  m_bitmapCount = m_frameCount = total;
  Finish();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (source == nullptr || source->m_frameCount < 1) return;
  if (DrawsFromForeignRegions() || m_bitmapCount == 0) {
    Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->DrawsFromForeignRegions() || source->m_bitmapCount == 0) {
    Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    // The source's frames repeat when it has fewer: 5 frames with a source of 2 use 0, 1, 0, 1, 0.
    const CBitmap32* from = source->m_bitmaps[i % source->m_bitmapCount];
    if (m_bitmaps[i] != nullptr && from != nullptr) m_bitmaps[i]->AlphaFromIntensity(from);
  }
  // The pixels changed, so the textures are uploaded again, and the regions follow because they
  // hold the new texture ids.
  CreateTextures();
  CreateFrameRegions();
}

// ---------------------------------------------------------------------------------------------
// Frame resources

void CSprite::FreeTextures() {
  for (int32_t i = 0; i < m_textureCount; ++i) {
    if (m_textures[i] >= 0) Texture_Free(m_textures[i]);
    m_textures[i] = -1;
  }
}

void CSprite::CreateTextures() {
  FreeTextures();
  if (DrawsFromForeignRegions()) return;
  // The list is replaced only when it is too short; a sprite with fewer bitmaps keeps the longer
  // one.
  if (m_textureCount < m_bitmapCount) {
    Memory_Free(m_textures);
    m_textures = AllocArray<int32_t>(m_bitmapCount);
  }
  m_textureCount = m_bitmapCount;
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    const CBitmap32* b = m_bitmaps[i];
    const BitmapData d = b != nullptr ? b->GetData() : BitmapData{0, nullptr};
    // A missing bitmap gets -1 instead of being skipped, which keeps texture i belonging to frame
    // i.
    m_textures[i] = d.pixels != nullptr ? Texture_Create(b->GetWidth(), b->GetHeight(),
                                                         reinterpret_cast<uint8_t*>(d.pixels), d.byteSize)
                                        : -1;
    // Preloaded sprites have their device texture created now, ahead of the first draw.
    if (m_preload && m_textures[i] >= 0) {
      if (DeviceTexture* t = Texture_GetDeviceTexture(m_textures[i])) Graphics_Texture_EnsureCreated(t);
    }
  }
}

// Gives each bitmap a region covering its whole texture, so that sprites made at run time can be
// drawn through the same region calls as archive sprites. Needs the texture ids, so CreateTextures
// has to run first.
void CSprite::CreateFrameRegions() {
  if (DrawsFromForeignRegions()) return;
  FreeRegions();
  if (m_bitmapCount < 1) return;
  // FrameRegion and the draws index up to the frame count, so the list must be at least that long
  // even with fewer bitmaps.
  m_regions = AllocArray<TextureRegion*>(std::max(m_bitmapCount, m_frameCount));
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    auto* r = static_cast<TextureRegion*>(MEMORY_ALLOC(sizeof(TextureRegion), true));
    const int16_t w = static_cast<int16_t>(m_bitmaps[i] != nullptr ? m_bitmaps[i]->GetWidth() : 0);
    const int16_t h = static_cast<int16_t>(m_bitmaps[i] != nullptr ? m_bitmaps[i]->GetHeight() : 0);
    // Source, target and frame sizes are equal, so the region is drawn unscaled and untrimmed.
    r->sourceWidth = r->targetWidth = r->frameWidth = w;
    r->sourceHeight = r->targetHeight = r->frameHeight = h;
    r->page = static_cast<int16_t>(i < m_textureCount ? m_textures[i] : -1);
    m_regions[i] = r;
  }
  m_ownsRegions = true;
  // Counted apart from the list's length, which can be greater, so that FreeRegions frees just the
  // entries allocated here.
  m_ownedRegionCount = m_bitmapCount;
}

const TextureRegion* CSprite::FrameRegion(int32_t frame) const {
  // A vector sprite's region list is not as long as its timeline.
  const int32_t count = m_kind == kSpriteVector ? (m_vector != nullptr ? m_vector->regionCount : 0) : m_frameCount;
  return m_regions != nullptr && frame >= 0 && frame < count ? m_regions[frame] : nullptr;
}

// Gives the handle of the region for an archive sprite and the plain texture id for one with its
// own textures; -1 means that there is none, as for vector sprites.
int64_t CSprite::GetFrameTexture(int32_t frame) const {
  if (m_kind == kSpriteVector) return -1;
  const int32_t f = WrapFrame(frame);
  if (f < 0) return -1;
  if (DrawsFromForeignRegions()) return TextureRegion_Handle(m_regions[f]);
  return f < m_textureCount ? m_textures[f] : -1;
}

SpriteBox CSprite::GetFrameBounds(int32_t frame) const {
  SpriteBox box{0, 0, 0, 0};
  // The frame is not wrapped here: a number outside the range gives an empty box.
  if (frame < 0 || frame >= m_frameCount) return box;
  if (m_kind == kSpriteVector) {
    // Tested against the timeline as well, since that is the list indexed next.
    if (m_vector == nullptr || m_vector->timeline == nullptr || frame >= m_vector->timeline->FrameCount()) return box;
    const float* b = m_vector->timeline->frames[static_cast<size_t>(frame)].bounds;
    // The bounds are stored as left, right, top, bottom and reordered for SpriteBox; the casts
    // drop the fraction toward zero.
    return SpriteBox{static_cast<int32_t>(b[0]), static_cast<int32_t>(b[2]), static_cast<int32_t>(b[1]),
                     static_cast<int32_t>(b[3])};
  }
  if (m_regions != nullptr && m_regions[frame] != nullptr) {
    const TextureRegion* r = m_regions[frame];
    // The box covers the trimmed image at its place in the frame, with right and bottom one past
    // the last pixel: a 10 x 6 source at (4, 2) gives 4, 2, 14, 8.
    return SpriteBox{r->targetX, r->targetY, r->targetX + r->sourceWidth, r->targetY + r->sourceHeight};
  }
  if (frame < m_bitmapCount && m_bitmaps[frame] != nullptr) {
    int32_t* b = m_bitmaps[frame]->GetOpaqueBounds();
    if (b != nullptr) {
      box = SpriteBox{b[0], b[1], b[2], b[3]};
      // The bounds array is handed over to the caller, so it is freed here after copying.
      Memory_Free(b);
    }
  }
  return box;
}

// Reads each frame's texels back from its texture page and puts them at their offset in a
// full-sized frame, undoing the trimming. It stops with false at the first frame that cannot be
// read; the frames finished before it stay in the list.
bool CSprite::CreateBitmapsFromRegions() {
  if (m_kind != kSpriteBitmap || m_regions == nullptr) return false;
  FreeBitmaps();
  m_bitmaps = AllocArray<CBitmap32*>(m_frameCount);
  for (int32_t j = 0; j < m_frameCount; ++j) {
    const TextureRegion* r = m_regions[j];
    DeviceTexture* page = r != nullptr ? Texture_GetDeviceTexture(r->page) : nullptr;
    if (page == nullptr || r->sourceWidth <= 0 || r->sourceHeight <= 0) return false;
    uint32_t* texels = Graphics_Texture_GrabPixels(page, r->sourceX, r->sourceY, r->sourceWidth, r->sourceHeight);
    if (texels == nullptr) return false;
    // A region may be drawn larger than it is stored. With a target width of 64 from 32 texels the
    // factor is 2, so a 128-pixel frame becomes a bitmap of 64, and the offsets are divided alike.
    const int32_t s = std::max(1, r->targetWidth / r->sourceWidth);
    const int32_t fw = std::max(1, r->frameWidth / s), fh = std::max(1, r->frameHeight / s);
    CBitmap32* b = CBitmap32::CreateFilled(fw, fh, 0);
    if (b != nullptr && b->IsValid()) {
      // Transparent black around the ink; texels that would fall outside the frame are cut.
      uint32_t* dst = b->GetData().pixels;
      std::memset(dst, 0, static_cast<size_t>(fw) * static_cast<size_t>(fh) * 4);
      const int32_t ox = r->targetX / s, oy = r->targetY / s;
      for (int32_t y = 0; y < r->sourceHeight; ++y) {
        if (oy + y < 0 || oy + y >= fh) continue;
        for (int32_t x = 0; x < r->sourceWidth; ++x) {
          if (ox + x < 0 || ox + x >= fw) continue;
          dst[(oy + y) * fw + ox + x] = texels[y * r->sourceWidth + x];
        }
      }
    }
    Memory_Free(texels);
    if (b == nullptr) return false;
    m_bitmaps[j] = b;
    // Raised frame by frame, so that after an early return FreeBitmaps deletes exactly the bitmaps
    // that were stored.
    m_bitmapCount = j + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CSprite::ReportDrawFailure() const {
  DebugConsole.Output("Error attempting to draw sprite %s\n", m_name != nullptr ? m_name : "");
}

namespace {

// Tests the square of half-width r around the point against the view rectangle, refreshing the
// bounds first if the transforms have changed. With the view's left edge at 0 and r = 50, a sprite
// at x = -40 is kept and one at -60 is outside.
bool OutsideView(float x, float y, float r) {
  if (g_Transform.localDirty) Graphics_UpdateViewBounds();
  const GraphicsTransform& t = g_Transform;
  return static_cast<float>(t.localTop) - y > r || y - static_cast<float>(t.localBottom) > r ||
         static_cast<float>(t.localLeft) - x > r || x - static_cast<float>(t.localRight) > r;
}

// The view rectangle is a test for flat scenes, so layer games with a camera that is not 2D go
// without it, as do skeletal sprites.
bool CullingOff(const CSprite* s) {
  return g_Transform.noCulling || g_SpriteNoCulling || s->m_kind == kSpriteSkeleton ||
         (LayerGame && !Camera_ActiveIs2D());
}

}  // namespace

void CSprite::Draw(int32_t frame, float x, float y, float xScale, float yScale, float angle, int32_t colour,
                   float alpha) {
  const ProfilerSection section(kSectionSpriteDraw);
  const int32_t f = WrapFrame(frame);
  if (f < 0) return;
  if (!CullingOff(this) && !g_Graphics3D.mode3D) {
    // The larger absolute scale is used so that the circle encloses a stretched or mirrored
    // sprite: radius 50 at scales -2 and 1 gives 100.
    const float r = static_cast<float>(m_radius) * std::max(std::fabs(xScale), std::fabs(yScale));
    if (OutsideView(x, y, r)) return;
  }
  if (m_kind == kSpriteVector) {
    VectorSprite_DrawFrame(this, f, static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, xScale, yScale,
                           angle, colour, alpha);
    return;
  }
  if (m_kind == kSpriteSkeleton) {
    CInstance* who = SkeletonDrawInstance != nullptr ? SkeletonDrawInstance : Sprite_DrawingInstance();
    // Passes the frame as given, not the wrapped one, because a pose turns frame differences into
    // animation time and wrapping would make them jump back.
    SkeletonSprite_DrawForInstance(this, who, frame, x, y, xScale, yScale, angle, colour, alpha);
    return;
  }
  if (m_kind != kSpriteBitmap) return;
  // The region and texture calls take radians: 90 degrees become about 1.571.
  const float radians = angle * 3.14159265f / 180.0f;
  bool ok = false;
  // The fallback to the texture covers a frame without a region. If there is neither, ok stays
  // false and the failure is reported.
  if (m_regions != nullptr && m_regions[f] != nullptr) {
    ok = TextureRegion_DrawExt(m_regions[f], static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, xScale,
                               yScale, radians, static_cast<uint32_t>(colour), alpha);
  } else if (f < m_textureCount) {
    ok = Texture_DrawExt(m_textures[f], static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, xScale,
                         yScale, radians, static_cast<uint32_t>(colour), alpha);
  }
  if (!ok) ReportDrawFailure();
}

void CSprite::DrawSimple(int32_t frame, float x, float y) {
  const ProfilerSection section(kSectionSpriteDrawSimple);
  const int32_t f = WrapFrame(frame);
  if (f < 0) return;
  if (!CullingOff(this) && OutsideView(x, y, static_cast<float>(m_radius))) return;
  if (m_kind == kSpriteVector) {
    // There is no colour or alpha argument here, so the vector frame is drawn in white with the
    // alpha of the current draw state.
    VectorSprite_DrawFrame(this, f, static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, 1.0f, 1.0f,
                           0.0f, 0xFFFFFF, g_TextureDrawState.alpha);
    return;
  }
  if (m_kind != kSpriteBitmap) return;
  // Without scale or rotation the origin is a plain offset: origin (16, 16) drawn at (100, 50)
  // starts at (84, 34).
  const float left = x - static_cast<float>(m_xOrigin), top = y - static_cast<float>(m_yOrigin);
  bool ok = false;
  if (m_regions != nullptr && m_regions[f] != nullptr) {
    ok = TextureRegion_Draw(m_regions[f], left, top);
  } else if (f < m_textureCount) {
    ok = Texture_Draw(m_textures[f], left, top);
  }
  if (!ok) ReportDrawFailure();
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour, float alpha) {
  const int32_t f = WrapFrame(frame);
  // Written as !(width > 0) so that NaN is refused along with zero and negative sizes; the
  // sprite's own size is tested because it is the divisor below.
  if (f < 0 || !(width > 0) || !(height > 0) || m_width < 1 || m_height < 1) return;
  if (m_kind != kSpriteBitmap) return;
  // The scale is the wanted size over the sprite's: 160 wide from 64 is 2.5. The origin is passed
  // as 0, so (x, y) is the top left corner.
  const float xs = width / static_cast<float>(m_width), ys = height / static_cast<float>(m_height);
  bool ok = false;
  if (m_regions != nullptr && m_regions[f] != nullptr) {
    ok = TextureRegion_DrawExt(m_regions[f], 0, 0, x, y, xs, ys, 0, static_cast<uint32_t>(colour), alpha);
  } else if (f < m_textureCount) {
    ok = Texture_DrawExt(m_textures[f], 0, 0, x, y, xs, ys, 0, static_cast<uint32_t>(colour), alpha);
  }
  if (!ok) ReportDrawFailure();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xScale, float yScale, bool htiled, bool vtiled,
                        float left, float top, float width, float height, int32_t colour, float alpha) {
  const int32_t f = WrapFrame(frame);
  if (f < 0) return;
  if (m_kind == kSpriteVector) {
    DrawVectorTiled(f, x, y, xScale, yScale, htiled, vtiled, left, top, width, height, colour, alpha);
    return;
  }
  if (m_kind != kSpriteBitmap) return;
  bool ok = false;
  // Regions owned by the sprite span their whole texture, so that texture can be tiled directly,
  // and its call also takes the rectangle. Archive regions share a page with other images and need
  // the region call, which is given no rectangle.
  if (m_regions != nullptr && m_regions[f] != nullptr && !m_ownsRegions) {
    ok = TextureRegion_DrawTiled(m_regions[f], static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y,
                                 xScale, yScale, htiled, vtiled, static_cast<uint32_t>(colour), alpha);
  } else if (f < m_textureCount) {
    ok = Texture_DrawTiled(m_textures[f], static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, xScale,
                           yScale, htiled, vtiled, left, top, width, height, static_cast<uint32_t>(colour), alpha);
  }
  if (!ok) ReportDrawFailure();
}

// Repeats of the whole vector frame over the rectangle, each drawn as the sprite is drawn once.
void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xScale, float yScale, bool htiled, bool vtiled,
                              float left, float top, float width, float height, int32_t colour, float alpha) {
  if (xScale == 0 || yScale == 0) return;
  const float tw = std::fabs(xScale) * static_cast<float>(m_width);
  const float th = std::fabs(yScale) * static_cast<float>(m_height);
  // The negated comparisons refuse NaN too; a step that is zero or not finite would spoil the
  // remainder and the divisions below.
  if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return;
  // The image of a repeat drawn at p starts at p - origin x scale (a mirrored one reaches back a tile).
  const float ox = static_cast<float>(m_xOrigin) * xScale + (xScale < 0 ? tw : 0.0f);
  // For origin 16, scale -1 and height 64 this is -16 + 64 = 48: drawn at y0 + 48, the mirrored
  // image covers y0 to y0 + 64.
  const float oy = static_cast<float>(m_yOrigin) * yScale + (yScale < 0 ? th : 0.0f);
  // The first repeat at or before the rectangle's edge, in steps of a tile from (x, y).
  auto first = [](float at, float edge, float step) {
    // The remainder has the sign of at - edge. For edge 0 and step 64, a start of 10 gives 10 - 64
    // = -54, while -10 already lies before the edge and stays.
    const float r = std::fmod(at - edge, step);
    return edge + r - (r > 0 ? step : 0.0f);
  };
  const float x0 = htiled ? first(x, left, tw) : x;
  const float y0 = vtiled ? first(y, top, th) : y;
  // The extra column makes up for the first one starting before the edge: a width of 640 with
  // tiles of 64 takes 10 + 1 = 11, and from -54 they reach 650.
  const double columns = htiled ? std::ceil(static_cast<double>(width) / tw) + 1 : 1;
  const double rows = vtiled ? std::ceil(static_cast<double>(height) / th) + 1 : 1;
  // A tiny scale over a large rectangle would ask for an endless number of repeats.
  if (!(columns >= 1) || !(rows >= 1) || columns * rows > kMaxVectorTiles) return;
  // The casts come after the limit check, while the counts are still doubles, so they cannot
  // overflow.
  for (int32_t r = 0; r < static_cast<int32_t>(rows); ++r) {
    for (int32_t c = 0; c < static_cast<int32_t>(columns); ++c) {
      VectorSprite_DrawFrame(this, frame, static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin),
                             x0 + static_cast<float>(c) * tw + ox, y0 + static_cast<float>(r) * th + oy, xScale,
                             yScale, 0, colour, alpha);
    }
  }
}

// The rectangle is handed on in the sprite's own coordinates. The sprite's origin plays no part,
// and there is no view test.
void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xScale, float yScale, int32_t colour, float alpha) {
  const int32_t f = WrapFrame(frame);
  if (f < 0 || m_kind != kSpriteBitmap) return;
  bool ok = false;
  if (m_regions != nullptr && m_regions[f] != nullptr) {
    ok = TextureRegion_DrawPart(m_regions[f], left, top, width, height, x, y, xScale, yScale, 0,
                                static_cast<uint32_t>(colour), alpha);
  } else if (f < m_textureCount) {
    ok = Texture_DrawPart(m_textures[f], left, top, width, height, x, y, xScale, yScale, 0,
                          static_cast<uint32_t>(colour), alpha);
  }
  if (!ok) ReportDrawFailure();
}

// Draws a part of the frame rotated, with four separate colours. It does its own view test,
// because the sprite's radius is measured from the origin, which is not used here.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          float alpha) {
  const int32_t f = WrapFrame(frame);
  if (f < 0 || m_kind != kSpriteBitmap) return;
  const float radians = static_cast<float>(angle * 3.1415927410125732 / 180.0);
  if (g_Transform.localDirty) Graphics_UpdateViewBounds();
  if (!g_Transform.noCulling && !g_SpriteNoCulling) {
    const float c = std::cos(radians), s = std::sin(radians);
    const float m = std::max(xScale, yScale);
    // Half the diagonal encloses the part at whatever angle: 30 x 40 gives 25.
    const float r = static_cast<float>(std::sqrt(height * height + width * width) * m * 0.5f);
    // The centre of the rotated part, with y growing downwards. At scale 1, a 40 x 20 part has its
    // centre at (x + 20, y + 10) for 0 degrees and at (x + 10, y - 20) for 90.
    const float cx = (c * width * 0.5f + s * height * 0.5f) * m + x;
    const float cy = y - (s * width * 0.5f - c * height * 0.5f) * m;
    const GraphicsTransform& t = g_Transform;
    const bool outside = cy + r < static_cast<float>(t.localTop) || cy - r > static_cast<float>(t.localBottom) ||
                         cx + r < static_cast<float>(t.localLeft) || cx - r > static_cast<float>(t.localRight);
    // A part outside the rectangle is still drawn in a layer game whose camera is not 2D, as in
    // CullingOff.
    if (outside && !(LayerGame && !Camera_ActiveIs2D())) return;
  }
  bool ok = false;
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  if (m_regions != nullptr && m_regions[f] != nullptr) {
    ok = TextureRegion_DrawGeneral(m_regions[f], left, top, width, height, x, y, xScale, yScale, radians, u(c1), u(c2),
                                   u(c3), u(c4), alpha);
  } else if (f < m_textureCount) {
    ok = Texture_DrawGeneral(m_textures[f], left, top, width, height, x, y, xScale, yScale, radians, u(c1), u(c2),
                             u(c3), u(c4), alpha);
  }
  if (!ok) ReportDrawFailure();
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      float alpha) {
  const int32_t f = WrapFrame(frame);
  // This draw has no texture fallback: a frame without a region is left out silently, and sprites
  // made at run time depend on CreateFrameRegions having run.
  if (f < 0 || m_kind != kSpriteBitmap || m_regions == nullptr || m_regions[f] == nullptr) return;
  if (!TextureRegion_DrawPos(m_regions[f], x1, y1, x2, y2, x3, y3, x4, y4, 0xFFFFFFFFu, alpha)) ReportDrawFailure();
}

// A null sprite draws nothing here and in SpriteDrawSimple, so callers may pass on the result of a
// failed lookup.
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                int32_t colour, float alpha) {
  if (sprite != nullptr) sprite->Draw(frame, x, y, xScale, yScale, angle, colour, alpha);
}

void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y) {
  if (sprite != nullptr) sprite->DrawSimple(frame, x, y);
}

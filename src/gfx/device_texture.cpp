/*
 * Keeps the records behind the runner's textures and render targets, and the device objects made
 * from them. Creation makes a record with a pixel copy or, on demand, with the encoded data, from
 * which SetupD3DTexture makes the device texture at first use. Uploads write the pixel copy first
 * and then send it to the device. Freeing and flushing share the batch, the current targets and
 * the target stack with drawing, so they draw waiting vertices and clear references before a
 * device texture is released.
 */
#include "gfx/device_texture.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "archive/archive.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/image_decode.h"
#include "gfx/texture_pages_ahead.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

bool g_TexturesOnDemand = false;

void Graphics_SetTexturesOnDemand(bool on) { g_TexturesOnDemand = on; }
// Head of a linked list with the newest record first. NewRecord links each record and DeleteRecord
// unlinks it.
DeviceTexture* g_DeviceTextures = nullptr;

namespace {

constexpr uint32_t kRawMagic = 0x20574152u;  // "RAW "
// Four 32-bit words: the magic, width, height and pixel kind (0 for 32-bit, 1 for 16-bit pixels).
constexpr int32_t kRawHeader = 16;
constexpr int32_t kMaxTargets = 4;

struct RenderTargetEntry {
  DeviceTexture* saved[kMaxTargets];
};
// The saved pointers do not own their records. Graphics_Texture_Free refuses a texture found here,
// and Graphics_Texture_Flush clears its entries.
RenderTargetEntry g_stack[kRenderTargetStackDepth];
int32_t g_stackDepth = 0;
DeviceTexture* g_current[kMaxTargets] = {};

// The clamp keeps every loop over targets within the fixed arrays, whatever the display reports.
int32_t TargetCount() { return std::clamp(g_Display.renderTargets, 1, kMaxTargets); }

int32_t BytesPerPixel(const DeviceTexture* t) { return t->format == kTextureFormatARGB4444 ? 2 : 4; }

DeviceTexture* NewRecord(int32_t width, int32_t height, int32_t mipLevels, int32_t format) {
  auto* t = new DeviceTexture();
  t->width = width;
  t->height = height;
  t->mipLevels = mipLevels;
  t->format = format;
  t->next = g_DeviceTextures;
  g_DeviceTextures = t;
  return t;
}

// Walks the links themselves rather than the records, so the head needs no case of its own. A
// record that is not in the list changes nothing.
void Unlink(DeviceTexture* t) {
  for (DeviceTexture** p = &g_DeviceTextures; *p != nullptr; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      return;
    }
  }
}

// Frees pixelBlock, not pixels, since pixels may point a few bytes into the block. The source is
// freed only when KeepSource copied it. The batch and the bound targets are not looked at here;
// Graphics_Texture_Free deals with them before calling.
void DeleteRecord(DeviceTexture* t) {
  if (g_Device != nullptr && t->texture != 0) g_Device->ReleaseTexture(t->texture);
  Memory_Free(t->pixelBlock);
  if (t->ownsSource) Memory_Free(const_cast<uint8_t*>(t->source));
  Unlink(t);
  delete t;
}

// The 16 spare bytes leave room to round the start up to a multiple of 16: a block at an address
// ending in 8 gets its pixels 8 bytes in. Four bytes per pixel are reserved even for 16-bit
// textures, which use half of them.
void AllocPixels(DeviceTexture* t) {
  const size_t bytes = static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4 + 16;
  t->pixelBlock = static_cast<uint8_t*>(Memory_Alloc(bytes));
  std::memset(t->pixelBlock, 0, bytes);
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(t->pixelBlock) + 15) & ~uintptr_t{15};
  t->pixels = reinterpret_cast<uint32_t*>(aligned);
}

// The device's copy of the whole pixel copy. 16-bit textures are widened to 32-bit on the way.
bool SendPixels(DeviceTexture* t) {
  if (g_Device == nullptr || t->texture == 0 || t->pixels == nullptr) return false;
  if (t->format != kTextureFormatARGB4444) {
    return g_Device->UpdateTexture(t->texture, 0, 0, t->width, t->height, t->pixels, t->width);
  }
  const auto* src = reinterpret_cast<const uint16_t*>(t->pixels);
  const size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  auto* wide = static_cast<uint32_t*>(Memory_Alloc(n * 4));
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = src[i];
    uint32_t out = 0;
    // Nibble k becomes byte k, and times 0x11 doubles its digit: 0xF08A turns into 0xFF0088AA.
    for (int32_t k = 0; k < 4; ++k) out |= ((p >> (4 * k)) & 0xF) * 0x11u << (8 * k);
    wide[i] = out;
  }
  const bool ok = g_Device->UpdateTexture(t->texture, 0, 0, t->width, t->height, wide, t->width);
  Memory_Free(wide);
  return ok;
}

bool IsPng(const uint8_t* data, int32_t size) {
  static const uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
  return size >= 4 && std::memcmp(data, kSignature, 4) == 0;
}

// The archive image outlives every texture made from it; other data may not outlive the call.
void KeepSource(DeviceTexture* t, const uint8_t* data, int32_t size) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(data);
  const uintptr_t archive = reinterpret_cast<uintptr_t>(g_Archive.image);
  // Comparing the offset with the archive size, rather than adding size to the address, avoids a
  // wrap-around. The whole range must lie inside the image, or the data is copied.
  const bool inArchive = g_Archive.image != nullptr && at >= archive && at - archive <= g_Archive.size &&
                         static_cast<size_t>(size) <= g_Archive.size - (at - archive);
  if (inArchive) {
    t->source = data;
  } else {
    auto* copy = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(size)));
    std::memcpy(copy, data, static_cast<size_t>(size));
    t->source = copy;
    t->ownsSource = true;
  }
  t->sourceSize = size;
}

// On demand, an encoded page: an empty record that keeps the data. The size is read from a PNG's
// header; other images are decoded once to learn it (their decoders read no header alone).
DeviceTexture* CreateFromEncodedSource(const uint8_t* data, int32_t size, TextureInfo* info) {
  // A PNG starts as 1 x 1 with format 0 until its header is read below, and keeps those values if
  // that fails.
  int32_t width = 1, height = 1, format = 0;
  if (!IsPng(data, size)) {
    uint32_t* decoded = Image_Decode(data, static_cast<size_t>(size), &width, &height);
    if (decoded == nullptr) return nullptr;
    MemoryManager::Release(decoded);
    format = kTextureFormatARGB;
  }
  DeviceTexture* t = NewRecord(width, height, 1, format);
  // Has to come before Graphics_Texture_ReadPNGSize, which reads from the record's source.
  KeepSource(t, data, size);
  if (IsPng(data, size)) Graphics_Texture_ReadPNGSize(t);
  t->flags = kTexturePoolManaged;
  if (info != nullptr) {
    *info = TextureInfo{t->width, t->height, t->format == kTextureFormatARGB ? 32 : 16, 0, t->format, -1, t->format};
  }
  return t;
}

// A handle of 0 means there is no device texture, so the stored handle also serves as the success
// test.
bool MakeDeviceObjects(DeviceTexture* t) {
  if (g_Device == nullptr) return false;
  t->texture = t->renderTarget ? g_Device->CreateRenderTarget(t->width, t->height)
                               : g_Device->CreateTexture(t->width, t->height);
  return t->texture != 0;
}

// A page decoded ahead becomes a texture as Graphics_Texture_CreateFromPixels would make it, its block
// taken as the pixel copy. Not adopted (and freed) when the device's cap gives other sides.
DeviceTexture* AdoptAhead(AheadPixels* a, TextureInfo* info, bool* adopted);

}  // namespace

// Also gives 8192 when there is no device or it reports no limit, so sizes can be worked out
// headless.
int32_t DeviceTexture_MaxSize() {
  const int32_t size = g_Device != nullptr ? g_Device->MaxTextureSize() : 0;
  return size > 0 ? size : 8192;
}

// Bit 2 of flags asks for a render target, which keeps its exact sides. Other textures may get
// different sides from TexturePagesAhead_BlockSide unless made on demand, so callers must read the
// size from the record. Returns null for an empty size or when the device refuses.
DeviceTexture* Graphics_Texture_Create(int32_t width, int32_t height, uint32_t flags, int32_t format) {
  if (width < 1 || height < 1) return nullptr;
  const bool target = (flags & 2) != 0;
  if (!target && !g_TexturesOnDemand) {
    const int32_t cap = DeviceTexture_MaxSize();
    width = TexturePagesAhead_BlockSide(width, cap);
    height = TexturePagesAhead_BlockSide(height, cap);
  }
  DeviceTexture* t = NewRecord(width, height, 1, format);
  t->renderTarget = target;
  // A target made on demand gets no pixel copy, so uploads to it return false.
  if (!(target && g_TexturesOnDemand)) AllocPixels(t);
  // Without a device (-headless) the record keeps its pixels and makes its device objects never.
  if (!g_TexturesOnDemand && g_Device != nullptr && !MakeDeviceObjects(t)) {
    DebugConsole.Output("CreateTexture failed - %08x\n", 0u);
    // No record survives a failed creation.
    DeleteRecord(t);
    return nullptr;
  }
  t->flags = target ? kTexturePoolDefault : kTexturePoolManaged;
  return t;
}

// The info reports the record's sides, while the upload is given the source's own width, which it
// needs to step through the rows.
DeviceTexture* Graphics_Texture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, TextureInfo* info) {
  DeviceTexture* t = Graphics_Texture_Create(width, height, 0, kTextureFormatARGB);
  if (t == nullptr) return nullptr;
  if (info != nullptr) *info = TextureInfo{t->width, t->height, 32, 0, kTextureFormatARGB, -1, kTextureFormatARGB};
  Graphics_Texture_Upload(t, 0, width, height, pixels);
  return t;
}

bool Graphics_Texture_DeclaredSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size < static_cast<size_t>(kRawHeader)) return false;
  uint32_t header[4];
  std::memcpy(header, data, sizeof header);
  if (header[0] == kRawMagic) {
    // Larger values would turn negative in the int32 results.
    if (header[1] > 0x7FFFFFFF || header[2] > 0x7FFFFFFF) return false;
    *width = static_cast<int32_t>(header[1]);
    *height = static_cast<int32_t>(header[2]);
    return true;
  }
  if (size > INT32_MAX || !IsPng(data, static_cast<int32_t>(size))) return false;
  return ReadPNG_GetSize(data, size, width, height, 1) && *width > 0 && *height > 0;
}

// On failure the record's size and format stay as they were.
bool Graphics_Texture_ReadPNGSize(DeviceTexture* t) {
  if (t == nullptr || t->source == nullptr) return false;
  int32_t width = 0, height = 0;
  if (!ReadPNG_GetSize(t->source, static_cast<size_t>(t->sourceSize), &width, &height, 1) || width < 1 || height < 1) {
    DebugConsole.Output("an error occured\n");
    return false;
  }
  t->width = width;
  t->height = height;
  t->format = kTextureFormatARGB;
  return true;
}

namespace {
// Takes over the ahead block in every case: it is freed here or becomes the record's pixelBlock.
// With adopted false the caller decodes the page itself; adopted true with a null result means the
// device refused, and the caller returns null without another try.
DeviceTexture* AdoptAhead(AheadPixels* a, TextureInfo* info, bool* adopted) {
  const int32_t cap = DeviceTexture_MaxSize();
  *adopted = !g_TexturesOnDemand && TexturePagesAhead_BlockSide(a->width, cap) == a->blockWidth &&
             TexturePagesAhead_BlockSide(a->height, cap) == a->blockHeight;
  if (!*adopted) {
    Memory_Free(a->block);
    return nullptr;
  }
  DeviceTexture* t = NewRecord(a->blockWidth, a->blockHeight, 1, kTextureFormatARGB);
  t->pixelBlock = a->block;
  t->pixels = a->pixels;
  if (g_Device != nullptr && !MakeDeviceObjects(t)) {
    DebugConsole.Output("CreateTexture failed - %08x\n", 0u);
    DeleteRecord(t);
    return nullptr;
  }
  t->flags = kTexturePoolManaged;
  if (info != nullptr) *info = TextureInfo{t->width, t->height, 32, 0, kTextureFormatARGB, -1, kTextureFormatARGB};
  SendPixels(t);
  return t;
}
}  // namespace

// Sorts the data by its first word. Encoded pages are kept for later when on demand, taken from
// the pages decoded ahead, or decoded now. Raw pixels are reordered inside the caller's buffer, so
// that buffer must be writable, and a second call on it would swap them back. The format argument
// is replaced by the one the data has.
DeviceTexture* Graphics_Texture_CreateFromData(uint8_t* data, int32_t size, TextureInfo* info, int32_t format) {
  if (data == nullptr || size < kRawHeader) return nullptr;
  uint32_t header[4];
  std::memcpy(header, data, sizeof header);
  if (header[0] != kRawMagic && g_TexturesOnDemand) return CreateFromEncodedSource(data, size, info);
  if (header[0] != kRawMagic) {
    // An encoded page (PNG, JPEG, GIF): decoded once, the texture keeps the pixels.
    AheadPixels ahead;
    if (TexturePagesAhead_Take(data, static_cast<size_t>(size), &ahead)) {
      bool adopted = false;
      DeviceTexture* t = AdoptAhead(&ahead, info, &adopted);
      if (adopted) return t;
    }
    int32_t width = 0, height = 0;
    uint32_t* decoded = Image_Decode(data, static_cast<size_t>(size), &width, &height);
    if (decoded == nullptr) return nullptr;
    DeviceTexture* t = Graphics_Texture_CreateFromPixels(decoded, width, height, info);
    MemoryManager::Release(decoded);
    return t;
  }
  const uint32_t width = header[1], height = header[2], kind = header[3];
  if (kind > 1 || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return nullptr;
  // Worked out in 64 bits: even two sides of 0x7FFFFFFF at 4 bytes a pixel still fit, so the
  // comparison with the data size cannot be fooled by a wrap.
  const uint64_t bytes = uint64_t{width} * height * (kind == 0 ? 4 : 2);
  if (bytes > static_cast<uint64_t>(size - kRawHeader)) return nullptr;
  uint8_t* pixels = data + kRawHeader;
  if (kind == 0) {
    // Exchanges the first and third byte of each pixel: 11 22 33 44 becomes 33 22 11 44.
    for (uint64_t i = 0; i < bytes; i += 4) std::swap(pixels[i], pixels[i + 2]);
    format = kTextureFormatARGB;
  } else {
    for (uint64_t i = 0; i < bytes; i += 2) {
      uint16_t p;
      std::memcpy(&p, pixels + i, 2);
      // Reverses the four nibbles: 0xABCD becomes 0xDCBA.
      p = static_cast<uint16_t>(((p & 0xF) << 12) | ((p & 0xF0) << 4) | ((p >> 4) & 0xF0) | (p >> 12));
      std::memcpy(pixels + i, &p, 2);
    }
    format = kTextureFormatARGB4444;
  }
  if (info != nullptr) {
    *info = TextureInfo{static_cast<int32_t>(width), static_cast<int32_t>(height), kind == 0 ? 32 : 16, 0, format, -1,
                        format};
  }
  DeviceTexture* t = Graphics_Texture_Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, format);
  if (t == nullptr) return nullptr;
  // On demand the pixel copy is what the texture is made from at its first use.
  Graphics_Texture_Upload(t, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), pixels);
  return t;
}

// Source rows are width pixels apart and texture rows t->width apart, so the two may differ: a
// 300-pixel row sent to a 256-pixel texture copies 256 and skips 44. The result tells whether the
// device took the pixels; without a device it is false although the pixel copy was written.
bool Graphics_Texture_Upload(DeviceTexture* t, int32_t, int32_t width, int32_t height, const void* pixels) {
  if (t == nullptr || t->pixels == nullptr || pixels == nullptr) return false;
  // Rows beyond the texture are cut off, in both formats.
  const int32_t bpp = BytesPerPixel(t);
  const int32_t rows = std::min(height, t->height);
  const size_t rowBytes = static_cast<size_t>(std::min(width, t->width)) * static_cast<size_t>(bpp);
  const auto* src = static_cast<const uint8_t*>(pixels);
  auto* dst = reinterpret_cast<uint8_t*>(t->pixels);
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(dst + static_cast<size_t>(y) * static_cast<size_t>(t->width) * bpp,
                src + static_cast<size_t>(y) * static_cast<size_t>(width) * bpp, rowBytes);
  }
  if (g_TexturesOnDemand && t->texture == 0) SetupD3DTexture(t);
  return SendPixels(t);
}

bool Graphics_Texture_UpdateRect(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (t == nullptr || t->pixels == nullptr) return false;
  // True without a device texture, because the changed pixel copy is already in place and there is
  // nothing to send yet.
  if (t->texture == 0 || g_Device == nullptr) return true;
  // Clips the rectangle to the texture: x = -5 with width 20 leaves columns 0 to 14.
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  const int32_t right = std::min(x + width, t->width), bottom = std::min(y + height, t->height);
  if (right <= left || bottom <= top) return true;
  // Widening works on the whole texture, so a 16-bit one is sent in full.
  if (t->format == kTextureFormatARGB4444) return SendPixels(t);
  return g_Device->UpdateTexture(t->texture, left, top, right - left, bottom - top,
                                 t->pixels + static_cast<size_t>(top) * t->width + left, t->width);
}

void SetupD3DTexture(DeviceTexture* t) {
  if (t == nullptr || t->texture != 0 || g_Device == nullptr) return;
  uint32_t* decoded = nullptr;
  int32_t width = 0, height = 0;
  if (t->source != nullptr) {
    // An encoded page: decoded now, sent, and its pixels dropped again.
    if (t->sourceFailed) return;
    decoded = Image_Decode(t->source, static_cast<size_t>(t->sourceSize), &width, &height);
    // The record's size was already given out when the texture was made, so an image of another
    // size is refused. sourceFailed then stops a new decode at each later use.
    if (decoded == nullptr || width != t->width || height != t->height) {
      DebugConsole.Output("SetupD3DTexture failed - %08x\n", 0u);
      t->sourceFailed = true;
      MemoryManager::Release(decoded);
      return;
    }
  }
  if (!MakeDeviceObjects(t)) {
    DebugConsole.Output("SetupD3DTexture failed - %08x\n", 0u);
    MemoryManager::Release(decoded);
    return;
  }
  if (decoded != nullptr) {
    g_Device->UpdateTexture(t->texture, 0, 0, width, height, decoded, width);
    MemoryManager::Release(decoded);
  } else if (!t->renderTarget) {
    SendPixels(t);
  }
}

void Graphics_Texture_EnsureCreated(DeviceTexture* t) {
  if (g_TexturesOnDemand && t != nullptr && t->texture == 0) SetupD3DTexture(t);
}

void Graphics_Texture_Flush(DeviceTexture* t) {
  if (!g_TexturesOnDemand || t == nullptr) return;
  // Waiting vertices refer to the device texture by its handle, so they are drawn before it is
  // released.
  if (g_Batch.texture == t->texture && t->texture != 0) GraphicsFlush();
  for (int32_t e = 0; e < g_stackDepth; ++e) {
    for (DeviceTexture*& s : g_stack[e].saved) {
      if (s == t) s = nullptr;
    }
  }
  for (DeviceTexture*& c : g_current) {
    if (c == t) c = nullptr;
  }
  if (t->texture != 0 && g_Device != nullptr) g_Device->ReleaseTexture(t->texture);
  // The zero handle lets Graphics_Texture_EnsureCreated make the texture again at its next use;
  // the record and its source stay.
  t->texture = 0;
}

// A texture saved on the target stack is not freed: a later pop would bind a dead record. The
// error is reported and the texture stays valid.
void Graphics_Texture_Free(DeviceTexture* t) {
  if (t == nullptr) return;
  for (int32_t e = 0; e < g_stackDepth; ++e) {
    for (DeviceTexture* s : g_stack[e].saved) {
      if (s == t) {
        Error_Report("Cannot free this surface - call surface_reset_target before calling surface_free\n", false);
        return;
      }
    }
  }
  // Vertices waiting to be drawn with it are drawn first, not dropped.
  if (t->texture != 0 && g_Batch.texture == t->texture) GraphicsFlush();
  for (int32_t i = 0; i < kMaxTargets; ++i) {
    if (g_current[i] == t) {
      g_current[i] = nullptr;
      // Unbinds the target on the device before its texture is released.
      if (g_Device != nullptr) g_Device->SetRenderTarget(i, 0);
    }
  }
  DeleteRecord(t);
}

void DeviceTexture_Bind(int32_t stage, DeviceTexture* t) {
  if (stage < 0 || stage > 8 || g_Device == nullptr) return;
  if (t == nullptr) {
    g_Device->SetTexture(stage, 0);
    return;
  }
  Graphics_Texture_EnsureCreated(t);
  // Drawing into a target goes straight into its texture here: nothing to resolve.
  t->flags &= ~kTextureTargetChanged;
  g_Device->SetTexture(stage, t->texture);
}

void DeviceTexture_SetStageMode(bool textured) {
  if (g_Device != nullptr) g_Device->SetTextureStageMode(textured);
}

// Saves the current targets without changing them. Slots beyond the target count are stored as
// null, and a full stack returns false with nothing saved.
bool Graphics_RenderTarget_Push() {
  if (g_stackDepth >= kRenderTargetStackDepth) return false;
  RenderTargetEntry& e = g_stack[g_stackDepth];
  for (int32_t i = 0; i < kMaxTargets; ++i) e.saved[i] = i < TargetCount() ? g_current[i] : nullptr;
  ++g_stackDepth;
  return true;
}

bool Graphics_RenderTarget_Set(int32_t index, DeviceTexture* t) {
  if (g_Device == nullptr) return false;
  // Vertices waiting in the batch belong to the old target, so they are drawn before the switch.
  GraphicsFlush();
  if (t != nullptr && g_TexturesOnDemand && t->texture == 0) SetupD3DTexture(t);
  if (index < 0 || index >= TargetCount()) return false;
  const bool ok = g_Device->SetRenderTarget(index, t != nullptr ? t->texture : 0);
  g_current[index] = t;
  if (t != nullptr) t->flags |= kTextureTargetChanged;
  return ok;
}

bool Graphics_RenderTarget_Pop() {
  if (g_Device == nullptr || g_stackDepth == 0) return false;
  GraphicsFlush();
  --g_stackDepth;
  RenderTargetEntry& e = g_stack[g_stackDepth];
  for (int32_t i = 0; i < TargetCount(); ++i) {
    DeviceTexture* t = e.saved[i];
    // Only a failure on target 0 stops the pop; refusals on the other targets are passed over. The
    // entry has already left the stack by then.
    if (!g_Device->SetRenderTarget(i, t != nullptr ? t->texture : 0) && i == 0) return false;
    g_current[i] = t;
    if (t != nullptr) {
      Graphics_Texture_EnsureCreated(t);
      t->flags |= kTextureTargetChanged;
    }
    e.saved[i] = nullptr;
  }
  return true;
}

void Graphics_RenderTarget_PopAll() {
  // Pop does the work inside the condition. A failed pop ends the loop, so it cannot run forever.
  while (g_stackDepth > 0 && Graphics_RenderTarget_Pop()) {
  }
  // Without a device the bindings are simply forgotten.
  if (g_Device == nullptr) g_stackDepth = 0;
}

int32_t Graphics_RenderTarget_Depth() { return g_stackDepth; }

// Forgets the saved targets without touching the device or the current bindings. The entries are
// cleared so that no old pointers stay in them.
void Graphics_RenderTarget_Abandon() {
  for (int32_t e = 0; e < g_stackDepth; ++e) std::memset(g_stack[e].saved, 0, sizeof g_stack[e].saved);
  g_stackDepth = 0;
}

// Null stands both for an index out of range and for a slot with no texture bound.
DeviceTexture* Graphics_RenderTarget_Current(int32_t index) {
  return index >= 0 && index < kMaxTargets ? g_current[index] : nullptr;
}

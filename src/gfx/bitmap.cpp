/*
 * Holds images in memory and converts between two forms. TBitmap keeps a block laid out like a BMP
 * file without its signature, in several pixel formats, with rows reached through Lock; CBitmap32
 * keeps plain 32-bit pixels with alpha in the top byte, and its methods do the editing. Files
 * enter through TBitmap::Load, raw pixels through BitmapLoader, and both become a CBitmap32
 * through CopyImage. Blocks come from MemoryManager and have one owner, so copying an image copies
 * its block. Failed CBitmap32 factories return an object without valid pixels, not null.
 */
#include "gfx/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/byte_stream.h"
#include "runtime/memory_manager.h"

namespace {

// What this returns must go back through MemoryManager::Release, not delete.
uint8_t* NewBlock(size_t size, bool clear) {
  return static_cast<uint8_t*>(MemoryManager::Allocate(size, __FILE__, __LINE__, clear));
}

// Copies bytes because header fields and pixels need not be aligned in a block. The value is taken
// in the machine's own byte order, which has to be the file's little-endian one.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Offsets inside a block (the BMP file without its two-byte signature).
constexpr size_t kOffFileSize = 0;
// Positions are those of the BMP file less 2: the pixel offset stands at byte 10 of a file and at
// byte 8 here.
constexpr size_t kOffPixelOffset = 8;
constexpr size_t kOffInfoSize = 12;
constexpr size_t kOffWidth = 16;
constexpr size_t kOffHeight = 20;
constexpr size_t kOffPlanes = 24;
constexpr size_t kOffBitCount = 26;
constexpr size_t kOffCompression = 28;
constexpr size_t kOffColoursUsed = 44;

// The 52 header bytes of a block made in memory.
void WriteMemoryHeader(uint8_t* block, int32_t width, int32_t height, uint16_t bits, uint32_t blockSize) {
  // The size counts the two signature bytes that the block lacks, whereas the pixel offset below
  // counts from the block's start. Fields not written here stay 0 because both callers pass a
  // cleared block.
  WriteU32(block + kOffFileSize, blockSize + 2);
  WriteU32(block + kOffPixelOffset, kBitmapHeaderBytes);
  WriteU32(block + kOffInfoSize, 40);
  WriteU32(block + kOffWidth, static_cast<uint32_t>(width));
  WriteU32(block + kOffHeight, static_cast<uint32_t>(height));
  WriteU16(block + kOffPlanes, 1);
  WriteU16(block + kOffBitCount, bits);
  WriteU32(block + kOffCompression, 0);
}

uint16_t BitsOfFormat(int32_t format) {
  switch (format) {
    case kPixelFormat1: return 1;
    case kPixelFormat4: return 4;
    case kPixelFormat8: return 8;
    case kPixelFormat15: return 15;
    case kPixelFormat16: return 16;
    case kPixelFormat24: return 24;
    default: return 32;
  }
}

int64_t RowBytesFor(int32_t format, int64_t width) {
  switch (format) {
    case kPixelFormat1: return width / 8;
    case kPixelFormat4: return width / 2;
    case kPixelFormat8: return width;
    case kPixelFormat15:
    case kPixelFormat16: return width * 2;
    case kPixelFormat24: return width * 3;
    default: return width * 4;
  }
}

}  // namespace

// The sides are checked before the product, and the product is 64-bit, so huge sizes are refused
// without overflowing. Code that later computes width * height * 4 depends on this check.
bool Image_SizeFits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
         width * height * 4 <= kImageMaxBytes;
}

// Unknown counts fall to 32 bits, so a caller that must refuse them converts back with
// BitsOfFormat and compares: 2 becomes the 32-bit format, which gives 32 and not 2.
int32_t PixelFormatFromBits(int32_t bits) {
  switch (bits) {
    case 1: return kPixelFormat1;
    case 4: return kPixelFormat4;
    case 8: return kPixelFormat8;
    case 15: return kPixelFormat15;
    case 16: return kPixelFormat16;
    case 24: return kPixelFormat24;
    default: return kPixelFormat32;
  }
}

// ---------------------------------------------------------------------------------------------
// TBitmap

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() { FreeBlock(); }

void TBitmap::FreeBlock() {
  if (m_block != nullptr) MemoryManager::Release(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
}

// Must run after a change of width or format, since Lock sizes its block and steps its rows by
// m_rowBytes. Negative widths count as 0, and huge ones stop at INT32_MAX instead of wrapping.
void TBitmap::UpdateRowBytes() {
  const int64_t bytes = RowBytesFor(m_format, std::max(m_width, 0));
  m_rowBytes = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

// The setters leave the block as it is; Lock replaces it later if it has become too small. Set
// width, height and format before locking.
void TBitmap::SetWidth(int32_t w) {
  m_width = w;
  ++m_changes;
  UpdateRowBytes();
}
void TBitmap::SetHeight(int32_t h) {
  m_height = h;
  ++m_changes;
  UpdateRowBytes();
}
void TBitmap::SetPixelFormat(int32_t format) {
  m_format = format;
  ++m_changes;
  UpdateRowBytes();
}

// The previous block goes first, so a failed load leaves the bitmap without pixels.
void TBitmap::Load(ByteStream* stream) {
  FreeBlock();
  if (stream == nullptr || stream->position >= stream->size) return;
  uint8_t sig[2];
  if (stream->Read(sig, 2) != 2) return;
  // 0x4D42 is the letters BM read as a little-endian number.
  if (ReadU16(sig) == 0x4D42) ReadBMP(stream);
}

void TBitmap::ReadBMP(ByteStream* stream) {
  const int64_t size = stream->size;
  // The smallest accepted stream is the two signature bytes plus the block header; the upper limit
  // keeps m_blockSize within 32 bits.
  if (size < 2 + kBitmapHeaderBytes || size > INT32_MAX) return;
  m_block = NewBlock(static_cast<size_t>(size), true);
  m_blockSize = static_cast<int32_t>(size - 2);
  // Starts again from the beginning so that the signature is skipped and the block begins right
  // after it, as the header offsets expect.
  stream->position = 0;
  uint8_t sig[2];
  stream->Read(sig, 2);
  if (stream->Read(m_block, m_blockSize) != m_blockSize || !ParseHeader()) {
    FreeBlock();
    return;
  }
}

// Reads the header of a block read from a file, checks that the pixels lie inside the block, and
// leaves them top row first and unpadded (files pad rows to four bytes and may store them bottom
// up), converting 8-bit palette images to 32 bits.
bool TBitmap::ParseHeader() {
  if (m_blockSize < kBitmapHeaderBytes) return false;
  const uint32_t infoSize = ReadU32(m_block + kOffInfoSize);
  const uint32_t offset = ReadU32(m_block + kOffPixelOffset);
  const int32_t width = ReadI32(m_block + kOffWidth);
  const int32_t rawHeight = ReadI32(m_block + kOffHeight);
  const int32_t bits = ReadU16(m_block + kOffBitCount);
  const uint32_t compression = ReadU32(m_block + kOffCompression);
  // An offset below 2 would wrap when the signature is taken off, and INT32_MIN has no positive
  // counterpart for the height.
  if (infoSize < 40 || offset < 2 || rawHeight == INT32_MIN) return false;
  // Run-length and other packed encodings are not read; bit fields keep the plain layout.
  if (compression != 0 && compression != 3) return false;
  const bool bottomUp = rawHeight > 0;
  const int32_t height = bottomUp ? rawHeight : -rawHeight;
  if (!Image_SizeFits(width, height)) return false;
  const int32_t format = PixelFormatFromBits(bits);
  if (BitsOfFormat(format) != bits) return false;  // 2, 3 or any other count has no layout here

  const size_t pixelStart = static_cast<size_t>(offset) - 2;
  // File rows are rounded up to whole four-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31)
  // / 32 = 3 units, so 12 bytes, while the packed row has 9.
  const size_t fileStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t packedStride = static_cast<size_t>(RowBytesFor(format, width));
  // Tested in this order so that the subtraction cannot wrap below zero.
  if (pixelStart > static_cast<size_t>(m_blockSize) ||
      fileStride * height > static_cast<size_t>(m_blockSize) - pixelStart) {
    return false;
  }
  m_format = format;
  m_width = width;
  m_height = height;
  UpdateRowBytes();
  m_pixels = m_block + pixelStart;

  // Rows top first and packed, in place: packed rows never overtake the file rows they come from
  // when read top first, so bottom-up files go through a copy.
  uint8_t* rows = NewBlock(packedStride * height + 1, false);
  for (int32_t j = 0; j < height; ++j) {
    const int32_t src = bottomUp ? height - 1 - j : j;
    std::memcpy(rows + packedStride * j, m_pixels + fileStride * src, packedStride);
  }
  // The pixels return to the same place in the block, so m_pixels stays right; the packed rows
  // simply end earlier than the padded ones did.
  std::memcpy(m_pixels, rows, packedStride * height);
  MemoryManager::Release(rows);

  if (format != kPixelFormat8) return true;
  // Palette entries (blue, green, red, unused) follow the information header.
  const size_t paletteStart = kOffInfoSize + infoSize;
  size_t entries = ReadU32(m_block + kOffColoursUsed);
  // A count of 0 stands for a full palette of 256. It is then cut to what fits before the pixels:
  // with a 40-byte information header the palette starts at 52, and pixels at 1076 leave (1076 -
  // 52) / 4 = 256 entries.
  if (entries == 0 || entries > 256) entries = 256;
  if (paletteStart > pixelStart) return false;
  entries = std::min(entries, (pixelStart - paletteStart) / 4);
  const size_t newSize = static_cast<size_t>(width) * height * 4 + kBitmapHeaderBytes;
  uint8_t* block = NewBlock(newSize, true);
  std::memcpy(block, m_block, kBitmapHeaderBytes);
  // The copied header still describes the 8-bit file. The bit count must be corrected because
  // Assign takes a copy's format from it.
  WriteU16(block + kOffBitCount, 32);
  WriteU32(block + kOffPixelOffset, kBitmapHeaderBytes);
  uint32_t* out = reinterpret_cast<uint32_t*>(block + kBitmapHeaderBytes);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    const size_t index = m_pixels[i];
    uint32_t pixel = 0xFF000000u;  // an index past the palette is black
    if (index < entries) {
      const uint8_t* e = m_block + paletteStart + index * 4;
      // Palette bytes 10 20 30 (hexadecimal) become 0xFF302010: opaque, with red above green above
      // blue.
      pixel |= (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    }
    std::memcpy(out + i, &pixel, 4);
  }
  // Released only now, since both the indices and the palette were read from the old block.
  MemoryManager::Release(m_block);
  m_block = block;
  m_blockSize = static_cast<int32_t>(newSize);
  m_pixels = block + kBitmapHeaderBytes;
  m_format = kPixelFormat32;
  UpdateRowBytes();
  return true;
}

// Returns the first row's address whatever row is asked for; the row's own address goes to
// rowAddress, null when the row is out of range. A bitmap without a block gets a cleared one here,
// sized by the current width, height and format. Pointers handed out last until the block is
// replaced or freed.
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowAddress, int32_t* rowBytes) {
  // A block too small for the size and format set since it was made is replaced, so that no row
  // handed out runs past it.
  if (m_block != nullptr &&
      (m_pixels - m_block) + int64_t{m_rowBytes} * std::max(m_height, 0) > int64_t{m_blockSize}) {
    FreeBlock();
  }
  if (m_block == nullptr) {
    const int64_t bytes = int64_t{m_rowBytes} * std::max(m_height, 0);
    // Refusal clears both outputs and returns null, so callers must test the result before
    // writing.
    if (m_width < 0 || m_height < 0 || bytes > kImageMaxBytes) {
      if (rowAddress != nullptr) *rowAddress = nullptr;
      if (rowBytes != nullptr) *rowBytes = 0;
      return nullptr;
    }
    m_blockSize = static_cast<int32_t>(bytes + kBitmapHeaderBytes);
    m_block = NewBlock(static_cast<size_t>(m_blockSize), true);
    WriteMemoryHeader(m_block, m_width, m_height, BitsOfFormat(m_format), static_cast<uint32_t>(m_blockSize));
    m_pixels = m_block + kBitmapHeaderBytes;
  }
  if (rowAddress != nullptr) {
    *rowAddress = (row >= 0 && row < m_height) ? m_pixels + static_cast<size_t>(m_rowBytes) * row : nullptr;
  }
  if (rowBytes != nullptr) *rowBytes = m_rowBytes;
  return m_pixels;
}

// Pixels are copied only from another TBitmap that has a block. Otherwise just the size and format
// are taken over, and the next Lock makes a cleared block.
void TBitmap::Assign(IBitmap* other) {
  FreeBlock();
  if (other == nullptr) return;
  m_width = other->GetWidth();
  m_height = other->GetHeight();
  m_format = other->GetPixelFormat();
  TBitmap* source = dynamic_cast<TBitmap*>(other);
  if (source != nullptr && source->m_block != nullptr) {
    m_blockSize = source->m_blockSize;
    m_block = NewBlock(static_cast<size_t>(m_blockSize), false);
    std::memcpy(m_block, source->m_block, static_cast<size_t>(m_blockSize));
    // The copy keeps the source's pixel position, whichever way its block was made; the format is
    // the header's.
    m_pixels = m_block + (source->m_pixels - source->m_block);
    m_format = PixelFormatFromBits(ReadU16(m_block + kOffBitCount));
  }
  UpdateRowBytes();
  ++m_changes;
}

void TBitmap::FreeData() {
  FreeBlock();
  ++m_changes;
}

// Takes ownership of the block in every case: a block that does not fit its header is released
// here, so the caller must not touch it afterwards. It must come from MemoryManager and hold
// 32-bit pixels, because the bit count is not read.
void TBitmap::Adopt(uint8_t* block, int32_t size) {
  FreeBlock();
  if (block == nullptr) return;
  const int32_t width = size >= kBitmapHeaderBytes ? ReadI32(block + kOffWidth) : 0;
  const int32_t height = size >= kBitmapHeaderBytes ? ReadI32(block + kOffHeight) : 0;
  const uint32_t offset = size >= kBitmapHeaderBytes ? ReadU32(block + kOffPixelOffset) : 0;
  // The offset is compared with the size first, so the room left after it is not negative in the
  // second test.
  if (!Image_SizeFits(width, height) || offset > static_cast<uint32_t>(size) ||
      static_cast<int64_t>(width) * height * 4 > size - static_cast<int64_t>(offset)) {
    MemoryManager::Release(block);
    return;
  }
  m_block = block;
  m_blockSize = size;
  m_pixels = block + offset;
  m_width = width;
  m_height = height;
  m_format = kPixelFormat32;
  m_rowBytes = width * 4;
}

// ---------------------------------------------------------------------------------------------
// BitmapLoader

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height) {
  // The pixels are copied, so the caller keeps its own array.
  if (pixels == nullptr || !Image_SizeFits(width, height)) return nullptr;
  auto* loader = new BitmapLoader();
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  loader->m_blockSize = static_cast<int32_t>(bytes + kBitmapHeaderBytes);
  loader->m_block = NewBlock(bytes + kBitmapHeaderBytes, true);
  WriteMemoryHeader(loader->m_block, width, height, 32, static_cast<uint32_t>(loader->m_blockSize));
  std::memcpy(loader->m_block + kBitmapHeaderBytes, pixels, bytes);
  return loader;
}

BitmapLoader::~BitmapLoader() {
  if (m_block != nullptr) MemoryManager::Release(m_block);
}

// Every call hands out a new bitmap with its own copy of the block, which the caller must delete.
// Changing it leaves the loader's pixels as they were.
IBitmap* BitmapLoader::GetBitmap(int32_t n) {
  if (n < 0 || n >= m_count || m_block == nullptr) return nullptr;
  uint8_t* copy = NewBlock(static_cast<size_t>(m_blockSize), false);
  std::memcpy(copy, m_block, static_cast<size_t>(m_blockSize));
  TBitmap* bitmap = TBitmap_Create();
  bitmap->Adopt(copy, m_blockSize);
  return bitmap;
}

// ---------------------------------------------------------------------------------------------
// CBitmap32

CBitmap32::~CBitmap32() { FreePixels(); }

void CBitmap32::FreePixels() {
  if (m_pixels != nullptr) MemoryManager::Release(m_pixels);
  m_pixels = nullptr;
  m_valid = false;
  m_width = m_height = m_byteSize = 0;
}

// Frees the old pixels before checking the size, so a refused size leaves the bitmap invalid, not
// unchanged. New pixels are all 0, which is transparent black.
bool CBitmap32::Allocate(int32_t w, int32_t h) {
  FreePixels();
  if (!Image_SizeFits(w, h)) return false;
  m_width = w;
  m_height = h;
  m_byteSize = w * h * 4;
  m_pixels = reinterpret_cast<uint32_t*>(NewBlock(static_cast<size_t>(m_byteSize), true));
  m_valid = true;
  return true;
}

CBitmap32* CBitmap32::CopyConstruct(const CBitmap32* other) {
  auto* b = new CBitmap32();
  b->Assign(other);
  return b;
}

void CBitmap32::Assign(const CBitmap32* other) {
  // Without this test a self-assignment would free the pixels it is about to copy.
  if (other == this) return;
  if (other == nullptr || !other->m_valid) {
    FreePixels();
    return;
  }
  if (Allocate(other->m_width, other->m_height)) {
    std::memcpy(m_pixels, other->m_pixels, static_cast<size_t>(m_byteSize));
  }
}

// The rectangle must lie wholly inside the source: it is not clipped, and one that sticks out
// gives an invalid bitmap. The sums are 64-bit so that a large x or y cannot wrap past the test.
CBitmap32* CBitmap32::CreateSubImage(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* b = new CBitmap32();
  if (source == nullptr || !source->m_valid || x < 0 || y < 0 || w < 1 || h < 1 ||
      int64_t{x} + w > source->m_width || int64_t{y} + h > source->m_height) {
    return b;
  }
  if (!b->Allocate(w, h)) return b;
  for (int32_t row = 0; row < h; ++row) {
    std::memcpy(b->m_pixels + static_cast<size_t>(row) * w,
                source->m_pixels + static_cast<size_t>(y + row) * source->m_width + x, static_cast<size_t>(w) * 4);
  }
  return b;
}

CBitmap32* CBitmap32::CreateFilled(int32_t w, int32_t h, uint32_t colour) {
  auto* b = new CBitmap32();
  if (!b->Allocate(std::max(w, 1), std::max(h, 1))) return b;
  // Swaps red and blue, as the given colour has red in its low byte: 0x0000FF becomes 0xFFFF0000.
  const uint32_t pixel =
      0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
  std::fill(b->m_pixels, b->m_pixels + static_cast<size_t>(b->m_width) * b->m_height, pixel);
  return b;
}

// Copies a 24- or 32-bit image row by row; alpha from the fourth byte only when keepAlpha.
static CBitmap32* CopyImage(IBitmap* image, bool keepAlpha) {
  auto* b = new CBitmap32();
  if (image == nullptr) return b;
  const int32_t format = image->GetPixelFormat();
  if (format != kPixelFormat24 && format != kPixelFormat32) return b;
  // A 24-bit image has no fourth byte to take alpha from, so asking for alpha gives an invalid
  // bitmap.
  if (keepAlpha && format != kPixelFormat32) return b;
  const int32_t w = image->GetWidth();
  const int32_t h = image->GetHeight();
  if (!Image_SizeFits(w, h)) return b;
  int32_t rowBytes = 0;
  // A TBitmap without a block gets a cleared one from this call, so it converts to black pixels
  // rather than failing.
  uint8_t* pixels = image->Lock(0, nullptr, &rowBytes);
  const int32_t step = format == kPixelFormat24 ? 3 : 4;
  if (pixels == nullptr || rowBytes < w * step) {
    image->Unlock(pixels);
    return b;
  }
  delete b;
  b = CBitmap32::CreateFilled(w, h, 0);
  const BitmapData data = b->GetData();
  if (!b->IsValid()) {
    image->Unlock(pixels);
    return b;
  }
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* src = pixels + static_cast<size_t>(rowBytes) * row;
    uint32_t* dst = data.pixels + static_cast<size_t>(row) * w;
    for (int32_t col = 0; col < w; ++col, src += step) {
      const uint32_t alpha = keepAlpha ? uint32_t{src[3]} << 24 : 0xFF000000u;
      // Bytes 10 20 30 40 (hexadecimal) become 0x40302010 with keepAlpha and 0xFF302010 without.
      dst[col] = alpha | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
    }
  }
  image->Unlock(pixels);
  return b;
}

// Smoothing works on the transparent pixels that removal leaves, so smooth has no effect unless
// remove is set too.
static CBitmap32* Finish(CBitmap32* b, bool remove, bool smooth) {
  if (remove) {
    b->RemoveBackground();
    if (smooth) b->SmoothEdges();
  }
  return b;
}

CBitmap32* CBitmap32::ConvertFromImage(IBitmap* image, bool remove, bool smooth) {
  return Finish(CopyImage(image, false), remove, smooth);
}

CBitmap32* CBitmap32::CreateFromImage(IBitmap* image, bool remove, bool smooth) {
  return Finish(CopyImage(image, true), remove, smooth);
}

CBitmap32* CBitmap32::CreateFromImageOpaque(IBitmap* image, bool remove, bool smooth) {
  if (image == nullptr) return new CBitmap32();
  const int32_t format = image->GetPixelFormat();
  if (format == kPixelFormat24 || format == kPixelFormat32) return ConvertFromImage(image, remove, smooth);
  TBitmap copy;
  copy.Assign(image);
  return ConvertFromImage(&copy, remove, smooth);
}

CBitmap32* CBitmap32::CreateFromBitmap(IBitmap* image, bool remove, bool smooth, bool keepAlpha) {
  return keepAlpha ? CreateFromImage(image, remove, smooth) : CreateFromImageOpaque(image, remove, smooth);
}

// Picks the nearest source pixel by rounding down, without blending: going from 2 to 4 columns, x
// = 0, 1, 2, 3 read columns 0, 0, 1, 1. As x stays below w, sx stays below m_width. A refused size
// leaves the image as it was.
void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!m_valid || (w == m_width && h == m_height) || !Image_SizeFits(w, h)) return;
  uint32_t* out = reinterpret_cast<uint32_t*>(NewBlock(static_cast<size_t>(w) * h * 4, false));
  for (int32_t y = 0; y < h; ++y) {
    const int64_t sy = int64_t{y} * m_height / h;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t sx = int64_t{x} * m_width / w;
      out[static_cast<size_t>(y) * w + x] = m_pixels[sy * m_width + sx];
    }
  }
  MemoryManager::Release(m_pixels);
  m_pixels = out;
  m_width = w;
  m_height = h;
  m_byteSize = w * h * 4;
}

void CBitmap32::RemoveBackground() {
  if (!m_valid) return;
  // The bottom-left pixel gives the colour to remove, its alpha ignored. Every pixel of that
  // colour turns transparent, also those enclosed by the picture.
  const uint32_t key = m_pixels[static_cast<size_t>(m_height - 1) * m_width] & 0xFFFFFFu;
  const size_t count = static_cast<size_t>(m_width) * m_height;
  for (size_t i = 0; i < count; ++i) {
    if ((m_pixels[i] & 0xFFFFFFu) == key) m_pixels[i] &= 0xFFFFFFu;
  }
  // Clearing alpha kept the key colour in the transparent pixels; this replaces it where they
  // directly adjoin visible ones.
  BleedColours();
}

// Gives each transparent pixel the colour of its first visible neighbour, tried left, right,
// above, below. Pixels written here keep alpha 0 and so do not count as visible later in the scan;
// the colour therefore spreads by one pixel only.
void CBitmap32::BleedColours() {
  if (!m_valid) return;
  auto opaque = [&](int32_t x, int32_t y) -> bool {
    return x >= 0 && y >= 0 && x < m_width && y < m_height && (m_pixels[static_cast<size_t>(y) * m_width + x] >> 24) != 0;
  };
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
      if ((p >> 24) != 0) continue;
      static constexpr int32_t kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      for (const auto& s : kSteps) {
        if (opaque(x + s[0], y + s[1])) {
          p = m_pixels[static_cast<size_t>(y + s[1]) * m_width + x + s[0]] & 0xFFFFFFu;
          break;
        }
      }
    }
  }
}

// Each transparent pixel takes 32 from the alpha of its up to eight neighbours, and the losses add
// up: an opaque pixel with three transparent neighbours goes from 255 to 159. Space outside the
// image takes nothing.
void CBitmap32::SmoothEdges() {
  if (!m_valid) return;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if ((m_pixels[static_cast<size_t>(y) * m_width + x] >> 24) != 0) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
          uint32_t& q = m_pixels[static_cast<size_t>(ny) * m_width + nx];
          const uint32_t alpha = q >> 24;
          // Alpha below 32 is left alone, so 255 ends at 31 at the lowest (255 - 7 * 32). An alpha
          // that is a multiple of 32 can reach 0, and if the scan has yet to visit that pixel it
          // then counts as transparent itself.
          if (alpha >= 32) q = ((alpha - 32) << 24) | (q & 0xFFFFFFu);
        }
      }
    }
  }
}

void CBitmap32::AlphaFromIntensity(const CBitmap32* other) {
  if (!m_valid || other == nullptr || !other->m_valid) return;
  const int32_t w = std::min(m_width, other->m_width);
  const int32_t h = std::min(m_height, other->m_height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
      const uint32_t o = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
      // The mean of the three colours, rounded down: 255, 128 and 0 give 127. The other image's
      // alpha plays no part, and taking the smaller value means alpha can fall but not rise.
      const uint32_t intensity = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
      const uint32_t alpha = std::min(p >> 24, intensity);
      p = (alpha << 24) | (p & 0xFFFFFFu);
    }
  }
}

// Returns left, top, right and bottom, inclusive, in a block the caller must give back through
// MemoryManager::Release. An invalid bitmap gives four zeros.
int32_t* CBitmap32::GetOpaqueBounds() const {
  auto* bounds = reinterpret_cast<int32_t*>(NewBlock(sizeof(int32_t) * 4, true));
  if (!m_valid || m_pixels == nullptr) return bounds;
  // Starts inside out so that the first visible pixel sets all four. With none visible it stays
  // so: an 8 by 8 image gives 7, 7, 0, 0.
  bounds[0] = m_width - 1;
  bounds[1] = m_height - 1;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if ((m_pixels[static_cast<size_t>(y) * m_width + x] >> 24) == 0) continue;
      bounds[0] = std::min(bounds[0], x);
      bounds[1] = std::min(bounds[1], y);
      bounds[2] = std::max(bounds[2], x);
      bounds[3] = std::max(bounds[3], y);
    }
  }
  return bounds;
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (!m_valid) return nullptr;
  TBitmap* t = TBitmap_Create();
  t->SetPixelFormat(kPixelFormat32);
  t->SetWidth(m_width);
  t->SetHeight(m_height);
  uint8_t* out = t->Lock(0, nullptr, nullptr);
  if (out == nullptr) return t;
  const size_t count = static_cast<size_t>(m_width) * m_height;
  for (size_t i = 0; i < count; ++i, out += 4) {
    const uint32_t p = m_pixels[i];
    // Bytes go out as red, green, blue, alpha: 0x40302010 is stored as 30 20 10 40. Running on
    // across rows works because 32-bit rows have no padding.
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out[3] = static_cast<uint8_t>(p >> 24);
  }
  t->Unlock(nullptr);
  return t;
}

// Mixes the three low bytes separately and leaves the top byte 0. A t outside 0 to 1 runs past the
// end colours, and the clamp keeps that from spilling into the next channel.
uint32_t CBitmap32::MixColour(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = static_cast<double>((a >> shift) & 0xFF);
    const double cb = static_cast<double>((b >> shift) & 0xFF);
    const double v = std::nearbyint(ca * (1.0 - t) + cb * t);
    out |= static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
  }
  return out;
}

// Draws into a 24-bit image and converts it at the end, which makes all pixels opaque. Kinds
// outside 0 to 5 write nothing, so the cleared block comes out black.
CBitmap32* CBitmap32::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (!Image_SizeFits(w, h)) return new CBitmap32();
  TBitmap image;
  image.SetPixelFormat(kPixelFormat24);
  image.SetWidth(w);
  image.SetHeight(h);
  int32_t rowBytes = 0;
  uint8_t* pixels = image.Lock(0, nullptr, &rowBytes);
  if (pixels == nullptr) return new CBitmap32();
  // Script colours hold red in the low byte; the image stores blue, green, red.
  auto put = [&](int32_t col, int32_t row, uint32_t c) {
    uint8_t* p = pixels + static_cast<size_t>(rowBytes) * row + static_cast<size_t>(col) * 3;
    p[0] = static_cast<uint8_t>(c >> 16);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c);
  };
  auto mix = [&](double t) { return MixColour(colour1, colour2, t); };
  const double half = std::min(w, h) * 0.5;
  if (kind == 3) {
    // Each pixel ends with the colour of the last ring that covers it; the rings shrink, so the
    // covering rings are a prefix 0..k and k is found by bisection instead of painting every ring.
    const int32_t rings = static_cast<int32_t>(std::ceil(half));
    // Ring i is the ellipse that fits the image inset by i on all sides. The search asks only for
    // i below rings, hence below half, so ax and ay stay above 0 and the divisions are defined.
    auto covers = [&](int32_t i, int32_t col, int32_t row) {
      if (row < i || row > h - 1 - i || col < i || col > w - 1 - i) return false;
      const double dx = col - w / 2;
      const double dy = row - h / 2;
      const double ax = (w - 2.0 * i) / 2.0;
      const double ay = (h - 2.0 * i) / 2.0;
      return (dx * dx) / (ax * ax) + (dy * dy) / (ay * ay) <= 1.0;
    };
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t col = 0; col < w; ++col) {
        if (!covers(0, col, row)) {
          put(col, row, colour1);
          continue;
        }
        // In an 8 by 8 image, column 2 of row 4 starts with lo 0 and hi 4; ring 2 covers it, ring
        // 3 does not, so lo ends at 2 and t is 2 / 4 = 0.5.
        int32_t lo = 0, hi = rings;  // covers(lo) holds; covers(hi) does not (or hi is past the end)
        while (hi - lo > 1) {
          const int32_t mid = lo + (hi - lo) / 2;
          if (covers(mid, col, row)) lo = mid; else hi = mid;
        }
        put(col, row, mix(lo / half));
      }
    }
  } else if (kind >= 0 && kind <= 5) {
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t col = 0; col < w; ++col) {
        double t = 0;
        switch (kind) {
          case 0: t = static_cast<double>(col) / w; break;
          case 1: t = static_cast<double>(row) / h; break;
          // The distance to the nearest edge: 0 on the border, growing inwards. On 8 by 8 the
          // middle pixels reach 3 / 4, so the second colour is approached but not met in full.
          case 2: t = std::min({row, h - 1 - row, col, w - 1 - col}) / half; break;
          case 4: t = std::min(col, w - 1 - col) / (w * 0.5); break;
          default: t = std::min(row, h - 1 - row) / (h * 0.5); break;
        }
        put(col, row, mix(t));
      }
    }
  }
  image.Unlock(pixels);
  return ConvertFromImage(&image, false, false);
}

// GIF reading through giflib. Only the first image is decoded, record by record, so that its size
// is checked before anything is allocated for it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "runtime/memory_manager.h"

namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), src->size - src->position);
  std::memcpy(out, src->data + src->position, n);
  src->position += n;
  return static_cast<int>(n);
}

// Reads the records up to the first image; false when the data end or break first.
bool DecodeFirstImage(GifFileType* gif, uint32_t* pixels, int32_t screenW, int32_t screenH) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      // block[0] is the block's length: a graphics-control block is 4 bytes, bit 0 of the first
      // the transparency flag, the fourth the transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4) {
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || !Image_SizeFits(desc.Width, desc.Height)) return false;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      if (i >= map->ColorCount) {
        colours[i] = 0;  // an index past the colour map
        continue;
      }
      const GifColorType& c = map->Colors[i];
      colours[i] = (i == transparent ? 0u : 0xFF000000u) | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
    auto* line = static_cast<GifPixelType*>(MemoryManager::Allocate(static_cast<size_t>(desc.Width), __FILE__, __LINE__, false));
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
      const int start = desc.Interlace ? kPassStart[pass] : 0;
      const int step = desc.Interlace ? kPassStep[pass] : 1;
      for (int row = start; row < desc.Height && ok; row += step) {
        if (DGifGetLine(gif, line, desc.Width) != GIF_OK) {
          ok = false;
          break;
        }
        const int64_t y = int64_t{desc.Top} + row;
        if (y < 0 || y >= screenH) continue;
        uint32_t* out = pixels + static_cast<size_t>(y) * screenW;
        for (int col = 0; col < desc.Width; ++col) {
          const int64_t x = int64_t{desc.Left} + col;
          if (x >= 0 && x < screenW) out[x] = colours[line[col]];
        }
      }
    }
    MemoryManager::Release(line);
    return ok;
  }
}

}  // namespace

uint32_t* GIF_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (width != nullptr) *width = -1;
  if (height != nullptr) *height = -1;
  if (data == nullptr || size == 0) return nullptr;
  GifSource src{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, &ReadBytes, &error);
  if (gif == nullptr) return nullptr;
  const int32_t w = gif->SWidth;
  const int32_t h = gif->SHeight;
  uint32_t* pixels = nullptr;
  if (Image_SizeFits(w, h)) {
    // Parts of the screen the first image does not cover stay transparent.
    pixels = static_cast<uint32_t*>(MemoryManager::Allocate(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, true));
    if (!DecodeFirstImage(gif, pixels, w, h)) {
      MemoryManager::Release(pixels);
      pixels = nullptr;
    }
  }
  DGifCloseFile(gif, &error);
  if (pixels != nullptr) {
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
  }
  return pixels;
}

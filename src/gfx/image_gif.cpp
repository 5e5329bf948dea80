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

struct FirstImage {
  GifImageDesc desc{};
  uint32_t colours[256];
  GifPixelType* indices = nullptr;  // desc.Width x desc.Height, rows in order
};

// Reads the records up to the first image and its indices; false when the data end or break
// first. The screen is only allocated once a whole image has been read.
bool ReadFirstImage(GifFileType* gif, FirstImage* image) {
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
    image->desc = desc;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || !Image_SizeFits(desc.Width, desc.Height)) return false;
    for (int i = 0; i < 256; ++i) {
      if (i >= map->ColorCount) {
        image->colours[i] = 0;  // an index past the colour map
        continue;
      }
      const GifColorType& c = map->Colors[i];
      image->colours[i] =
          (i == transparent ? 0u : 0xFF000000u) | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
    const size_t count = static_cast<size_t>(desc.Width) * desc.Height;
    image->indices = static_cast<GifPixelType*>(MemoryManager::Allocate(count, __FILE__, __LINE__, false));
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kPassStart[pass] : 0;
      const int step = desc.Interlace ? kPassStep[pass] : 1;
      for (int row = start; row < desc.Height; row += step) {
        if (DGifGetLine(gif, image->indices + static_cast<size_t>(row) * desc.Width, desc.Width) != GIF_OK) {
          return false;
        }
      }
    }
    return true;
  }
}

// The image at its place on the screen; the parts it does not cover stay transparent.
uint32_t* Compose(const FirstImage& image, int32_t screenW, int32_t screenH) {
  auto* pixels = static_cast<uint32_t*>(
      MemoryManager::Allocate(static_cast<size_t>(screenW) * screenH * 4, __FILE__, __LINE__, true));
  const GifImageDesc& desc = image.desc;
  for (int row = 0; row < desc.Height; ++row) {
    const int64_t y = int64_t{desc.Top} + row;
    if (y < 0 || y >= screenH) continue;
    uint32_t* out = pixels + static_cast<size_t>(y) * screenW;
    const GifPixelType* in = image.indices + static_cast<size_t>(row) * desc.Width;
    for (int col = 0; col < desc.Width; ++col) {
      const int64_t x = int64_t{desc.Left} + col;
      if (x >= 0 && x < screenW) out[x] = image.colours[in[col]];
    }
  }
  return pixels;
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
  FirstImage image;
  if (Image_SizeFits(w, h) && ReadFirstImage(gif, &image)) pixels = Compose(image, w, h);
  if (image.indices != nullptr) MemoryManager::Release(image.indices);
  DGifCloseFile(gif, &error);
  if (pixels != nullptr) {
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
  }
  return pixels;
}

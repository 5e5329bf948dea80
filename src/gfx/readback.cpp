/*
 * Moves pixels between the device and memory, and converts colours. Transfers flush the batch
 * first, so that pending drawing is included or keeps its order, and clip the rectangle before the
 * device sees it. The two read functions return a block that the caller must release with
 * Memory_Free, or null on failure. The colour functions are plain arithmetic and touch no device
 * state.
 */
#include "gfx/readback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/image_decode.h"
#include "gfx/transform.h"
#include "runtime/memory_manager.h"

namespace {

// Zeroed because a clipped read may fill only part of the block; the rest then reads as
// transparent black.
uint32_t* NewBlock(int32_t width, int32_t height) {
  // Multiplied in size_t: 30000 x 30000 x 4 is 3.6 billion, more than an int32_t holds.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  auto* block = static_cast<uint32_t*>(Memory_Alloc(bytes));
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

// Rounds halves up and then clamps: 127.5 gives 128, and -3 gives 0. The input must be finite.
uint8_t ByteOf(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int64_t>(v + 0.5), int64_t{0}, int64_t{255})); }

}  // namespace

// Width and height go in as the wanted size and come back as the clipped size, which is also the
// block's row length. They are updated before the read, so they may have changed even when null is
// returned.
uint32_t* Graphics_Screen_ReadPixels(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                               int32_t* height) {
  if (g_Device == nullptr || width == nullptr || height == nullptr) return nullptr;
  GraphicsFlush();
  // Only the start moves; the size is not reduced, so x -5 with width 10 reads columns 0 to 9.
  x = std::max(x, 0);
  y = std::max(y, 0);
  int32_t w = *width, h = *height;
  // Added in 64 bits so that a huge width cannot overflow and slip past the test.
  if (int64_t{x} + w > screenWidth) w = screenWidth - x;
  if (int64_t{y} + h > screenHeight) h = screenHeight - y;
  if (w < 1 || h < 1) return nullptr;
  // Clipped a second time against the surface really read, a render target or the back buffer,
  // which may be smaller than the stated screen.
  DeviceTexture* target = Graphics_RenderTarget_Current(0);
  if (target != nullptr) Graphics_Texture_EnsureCreated(target);
  const int32_t sourceWidth = target != nullptr ? target->width : g_Display.backWidth;
  const int32_t sourceHeight = target != nullptr ? target->height : g_Display.backHeight;
  if (int64_t{x} + w > sourceWidth) w = sourceWidth - x;
  if (int64_t{y} + h > sourceHeight) h = sourceHeight - y;
  if (w < 1 || h < 1) return nullptr;
  *width = w;
  *height = h;
  uint32_t* block = NewBlock(w, h);
  if (block == nullptr) return nullptr;
  const bool ok = target != nullptr ? g_Device->ReadTexture(target->texture, x, y, w, h, block)
                                    : g_Device->ReadBackBuffer(x, y, w, h, block);
  if (!ok) {
    Memory_Free(block);
    return nullptr;
  }
  return block;
}

// Unlike the screen read, the block keeps the full requested width and height. Whatever lies past
// the right or bottom edge stays zero.
uint32_t* Graphics_Texture_ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g_Device == nullptr || t == nullptr) return nullptr;
  GraphicsFlush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (width < 1 || height < 1) return nullptr;
  Graphics_Texture_EnsureCreated(t);
  const int32_t cw = int64_t{x} + width > t->width ? t->width - x : width;
  const int32_t ch = int64_t{y} + height > t->height ? t->height - y : height;
  if (cw < 1 || ch < 1) return nullptr;
  uint32_t* block = NewBlock(width, height);
  if (block == nullptr) return nullptr;
  bool ok = true;
  // When no columns were cut the rows are already the right length and can be read straight into
  // the block.
  if (t->renderTarget && cw == width) {
    ok = g_Device->ReadTexture(t->texture, x, y, cw, ch, block);
  } else if (t->renderTarget) {
    // The device packs rows cw apart, so they are read aside and spread out. With width 8 and cw
    // 5, row 1 moves from offset 5 to offset 8.
    std::vector<uint32_t> rows(static_cast<size_t>(cw) * static_cast<size_t>(ch));
    ok = g_Device->ReadTexture(t->texture, x, y, cw, ch, rows.data());
    for (int32_t r = 0; ok && r < ch; ++r) {
      std::memcpy(block + static_cast<size_t>(r) * width, rows.data() + static_cast<size_t>(r) * cw,
                  static_cast<size_t>(cw) * 4);
    }
  } else if (t->pixels != nullptr && t->format != kTextureFormatARGB4444) {
    // Other textures are read from their CPU copy, which every upload goes through.
    for (int32_t r = 0; r < ch; ++r) {
      std::memcpy(block + static_cast<size_t>(r) * width, t->pixels + static_cast<size_t>(y + r) * t->width + x,
                  static_cast<size_t>(cw) * 4);
    }
  } else if (t->pixels == nullptr && t->source != nullptr && !t->sourceFailed) {
    // A page that keeps no pixel copy once sent (on demand) is read from its image again.
    int32_t iw = 0, ih = 0;
    uint32_t* decoded = Image_Decode(t->source, static_cast<size_t>(t->sourceSize), &iw, &ih);
    ok = decoded != nullptr;
    // The image may be smaller than the texture; columns then shrinks, even below 1, and the loop
    // copies nothing.
    const int32_t columns = std::min(cw, iw - x);
    for (int32_t r = 0; ok && r < ch && y + r < ih && columns > 0; ++r) {
      std::memcpy(block + static_cast<size_t>(r) * width, decoded + static_cast<size_t>(y + r) * iw + x,
                  static_cast<size_t>(columns) * 4);
    }
    MemoryManager::Release(decoded);
  } else {
    ok = false;
  }
  if (!ok) {
    Memory_Free(block);
    return nullptr;
  }
  return block;
}

void Graphics_Texture_WritePixels(const uint32_t* pixels, DeviceTexture* t, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  if (g_Device == nullptr || t == nullptr || pixels == nullptr) return;
  GraphicsFlush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (width < 1 || height < 1) return;
  Graphics_Texture_EnsureCreated(t);
  const int32_t cw = int64_t{x} + width > t->width ? t->width - x : width;
  const int32_t ch = int64_t{y} + height > t->height ? t->height - y : height;
  if (cw < 1 || ch < 1) return;
  // The memory copy is kept in step because later reads of an ordinary texture come from it and
  // not from the device.
  if (t->pixels != nullptr && t->format != kTextureFormatARGB4444) {
    for (int32_t r = 0; r < ch; ++r) {
      std::memcpy(t->pixels + static_cast<size_t>(y + r) * t->width + x, pixels + static_cast<size_t>(r) * width,
                  static_cast<size_t>(cw) * 4);
    }
  }
  // The last argument is the source row length, which stays the unclipped width even when fewer
  // columns are sent.
  g_Device->UpdateTexture(t->texture, x, y, cw, ch, pixels, width);
  if (t->renderTarget) t->flags |= kTextureTargetChanged;
}

void Graphics_Texture_CopyRect(DeviceTexture* dst, int32_t dx, int32_t dy, DeviceTexture* src, int32_t sx, int32_t sy,
                         int32_t width, int32_t height) {
  if (g_Device == nullptr || dst == nullptr || src == nullptr) return;
  Graphics_Texture_EnsureCreated(dst);
  Graphics_Texture_EnsureCreated(src);
  GraphicsFlush();
  // Kept in 64 bits so that extreme offsets cannot overflow while the rectangle is trimmed.
  int64_t w = width, h = height, X = dx, Y = dy, SX = sx, SY = sy;
  // Trimming one side shifts the other equally, so pixels keep their places: SX -3, X 20 and width
  // 10 become SX 0, X 23 and width 7.
  if (SX < 0) { w += SX; X -= SX; SX = 0; }
  if (SY < 0) { h += SY; Y -= SY; SY = 0; }
  if (X < 0) { w += X; SX -= X; X = 0; }
  if (Y < 0) { h += Y; SY -= Y; Y = 0; }
  if (X + w > dst->width) w = dst->width - X;
  if (Y + h > dst->height) h = dst->height - Y;
  if (SX + w > src->width) w = src->width - SX;
  if (SY + h > src->height) h = src->height - SY;
  // Trimming can leave nothing, or a negative size, when the rectangles miss the textures.
  if (w < 1 || h < 1) return;
  g_Device->CopyTextureRect(dst->texture, static_cast<int32_t>(X), static_cast<int32_t>(Y), src->texture,
                            static_cast<int32_t>(SX), static_cast<int32_t>(SY), static_cast<int32_t>(w),
                            static_cast<int32_t>(h));
  dst->flags |= kTextureTargetChanged;
}

uint32_t Screen_GetPixel(int32_t x, int32_t y) {
  int32_t w = 1, h = 1;
  // Positions left of or above the screen give 0 here, as the read would otherwise move them to
  // the edge.
  if (x < 0 || y < 0) return 0;
  uint32_t* block = Graphics_Screen_ReadPixels(g_Transform.drawWidth, g_Transform.drawHeight, x, y, &w, &h);
  if (block == nullptr) return 0;
  const uint32_t p = block[0];
  Memory_Free(block);
  // Swaps the red and blue bytes and keeps alpha and green: 0xFF112233 becomes 0xFF332211.
  return (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
}

// Takes red from the low byte. Hue is scaled from 360 degrees to a byte, so pure blue at 240 is
// stored as 170.
ColourHSV Colour_ToHSV(uint32_t colour) {
  const double r = (colour & 0xFF) / 255.0, g = (colour >> 8 & 0xFF) / 255.0, b = (colour >> 16 & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double value = mx;
  const double saturation = mx == 0 ? 0 : (mx - mn) / mx;
  double hue = 0;
  // Greys have no hue and would divide by zero, so they keep hue 0.
  if (saturation != 0) {
    const double d = mx - mn;
    if (r == mx) {
      hue = 60 * (g - b) / d;
    } else if (g == mx) {
      hue = 120 + 60 * (b - r) / d;
    } else {
      hue = 240 + 60 * (r - g) / d;
    }
    // Reds leaning to blue come out negative: red 1, green 0, blue 0.5 gives -30, which becomes
    // 330.
    if (hue < 0) hue += 360;
  }
  return {ByteOf(hue * 255 / 360), ByteOf(saturation * 255), ByteOf(value * 255)};
}

uint32_t Colour_FromHSV(ColourHSV hsv) {
  const double s = hsv.saturation / 255.0, v = hsv.value / 255.0;
  double r = v, g = v, b = v;
  if (s != 0) {
    double h = hsv.hue * 360.0 / 255.0;
    // Byte 255 is exactly 360 degrees, the same red as 0; without this it would land in a seventh
    // sector.
    if (h >= 360) h = 0;
    h /= 60;
    // The sector of 60 degrees, 0 to 5, with f the position inside it. Hue 170 gives sector 4 and
    // f 0, pure blue at full saturation.
    const int32_t i = static_cast<int32_t>(h);
    const double f = h - i, p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (i) {
      case 0: r = v; g = t; b = p; break;
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      default: r = v; g = p; b = q; break;
    }
  }
  return ByteOf(r * 255) | uint32_t{ByteOf(g * 255)} << 8 | uint32_t{ByteOf(b * 255)} << 16;
}

// Mixes the three low bytes separately; the top byte of the result is 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, double amount) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const double ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
    // Halves go to the even number under the default rounding mode, so 127.5 gives 128 but 0.5
    // gives 0.
    const double mixed = std::nearbyint(ca * (1 - amount) + cb * amount);
    // Converting a NaN or huge double to an integer is undefined, so those give 0. Amounts outside
    // 0 to 1 are not clamped and wrap to a byte: 200 and 255 at amount 2 give 310, stored as 54.
    const int64_t m = std::isfinite(mixed) && std::fabs(mixed) < 1e15 ? static_cast<int64_t>(mixed) : 0;
    out |= (static_cast<uint32_t>(m) & 0xFF) << shift;
  }
  return out;
}

void ColourHSV_Set(ColourHSV* triple, uint8_t hue, uint8_t saturation, uint8_t value) { *triple = {hue, saturation, value}; }

// The arguments are stored in reverse, with c filling the first member and a the last.
void ColourBytes_Set(ColourBytes* record, uint8_t a, uint8_t b, uint8_t c) { *record = {c, b, a}; }

uint32_t ColourBytes_Pack(const ColourBytes& record) {
  // b0 becomes the highest byte: 1, 2, 3 in b0, b1, b2 pack to 0x010203.
  return uint32_t{record.b0} * 65536 + uint32_t{record.b1} * 256 + record.b2;
}

/*
 * Turns a DDS file in memory into one block of 32-bit pixels. Dds_Decode checks the header and the
 * data length first, then walks the 4 x 4 blocks row by row, builds each block's small colour and
 * alpha tables with the helpers, and looks up 16 pixels by their index bits. Only the first image
 * after the header is read.
 */
#include "gfx/dds_decode.h"

#include <cstring>

#include "runtime/memory_manager.h"

namespace {

constexpr size_t kHeaderSize = 128;
constexpr int32_t kMaxSide = 16384;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Widens each channel to 8 bits by repeating its top bits in the low ones, so full stays full: 31
// becomes 255, and 16 becomes 128 + 4 = 132.
uint32_t Expand565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    const uint32_t ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
    out |= ((ca * wa + cb * wb) / div) << s;
  }
  return out;
}

// The four colours of a colour block (24-bit RGB; bit 24 set marks transparent black in DXT1).
void Palette(const uint8_t* block, bool threeColourAllowed, uint32_t out[4]) {
  const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
  const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
  out[0] = Expand565(c0);
  out[1] = Expand565(c1);
  // The order of the two colours selects the mode in DXT1; the other kinds pass false and get four
  // colours whatever the order.
  if (c0 > c1 || !threeColourAllowed) {
    out[2] = Mix(out[0], out[1], 2, 1, 3);
    out[3] = Mix(out[0], out[1], 1, 2, 3);
  } else {
    out[2] = Mix(out[0], out[1], 1, 1, 2);
    out[3] = 0x1000000u;
  }
}

void AlphaPalette(const uint8_t* block, uint8_t out[8]) {
  const uint32_t a0 = block[0], a1 = block[1];
  out[0] = static_cast<uint8_t>(a0);
  out[1] = static_cast<uint8_t>(a1);
  // With a0 = 255 and a1 = 0 the first of six steps is 6 * 255 / 7 = 218. Otherwise there are four
  // steps, and the last two entries are fixed at 0 and 255.
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) out[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
  } else {
    for (uint32_t i = 1; i < 5; ++i) out[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
    out[6] = 0;
    out[7] = 255;
  }
}

}  // namespace

uint32_t* Dds_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size < kHeaderSize || std::memcmp(data, "DDS ", 4) != 0) return nullptr;
  const uint32_t h = ReadU32(data + 12), w = ReadU32(data + 16);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  int kind = 0;
  if (std::memcmp(data + 84, "DXT1", 4) == 0) kind = 1;
  if (std::memcmp(data + 84, "DXT3", 4) == 0) kind = 3;
  if (std::memcmp(data + 84, "DXT5", 4) == 0) kind = 5;
  if (kind == 0) return nullptr;
  const size_t blockBytes = kind == 1 ? 8 : 16;
  const size_t blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
  // Checked before allocating, so the block loop cannot read past the data. A 5 x 5 image needs 2
  // x 2 blocks.
  if (blocksX * blocksY * blockBytes > size - kHeaderSize) return nullptr;

  auto* pixels = static_cast<uint32_t*>(MEMORY_ALLOC(size_t{w} * h * 4, true));
  const uint8_t* block = data + kHeaderSize;
  for (size_t by = 0; by < blocksY; ++by) {
    for (size_t bx = 0; bx < blocksX; ++bx, block += blockBytes) {
      const uint8_t* colourBlock = kind == 1 ? block : block + 8;
      uint32_t colours[4];
      Palette(colourBlock, kind == 1, colours);
      uint8_t alphas[8] = {};
      if (kind == 5) AlphaPalette(block, alphas);
      uint64_t alphaBits = 0;
      for (int i = 0; i < 6; ++i) alphaBits |= uint64_t{block[2 + i]} << (8 * i);
      const uint32_t indices = ReadU32(colourBlock + 4);
      for (uint32_t p = 0; p < 16; ++p) {
        const size_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
        // Sides that are no multiple of 4 leave block pixels outside the image.
        if (x >= w || y >= h) continue;
        const uint32_t c = colours[(indices >> (2 * p)) & 3];
        uint32_t alpha = 255;
        if (kind == 1) alpha = (c & 0x1000000u) != 0 ? 0 : 255;
        // Times 17 spreads 0..15 over 0..255.
        if (kind == 3) alpha = ((block[p / 2] >> (4 * (p % 2))) & 15) * 17;
        if (kind == 5) alpha = alphas[(alphaBits >> (3 * p)) & 7];
        pixels[y * w + x] = alpha << 24 | (c & 0xFFFFFF);
      }
    }
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return pixels;
}

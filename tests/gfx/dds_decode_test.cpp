// DDS block decoding: the colour and alpha palettes of DXT1, DXT3 and DXT5 blocks, partial blocks
// at the edges, and refusal of short or foreign data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "gfx/dds_decode.h"
#include "gfx/image_pack.h"
#include "runtime/memory_manager.h"

namespace {

std::vector<uint8_t> Dds(uint32_t width, uint32_t height, const char* fourcc, const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  auto put = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  put(4, 124);
  put(12, height);
  put(16, width);
  put(76, 32);
  put(80, 4);
  std::memcpy(out.data() + 84, fourcc, 4);
  // Appended with copy rather than insert: GCC 12, optimised, reports the insert as a read past
  // its source.
  std::copy(blocks.begin(), blocks.end(), std::back_inserter(out));
  return out;
}

struct Decoded {
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  explicit Decoded(const std::vector<uint8_t>& data) { pixels = Dds_Decode(data.data(), data.size(), &width, &height); }
  ~Decoded() { Memory_Free(pixels); }
  uint32_t At(int32_t x, int32_t y) const { return pixels[y * width + x]; }
};

// Colour ends: red (0xF800) and blue (0x001F) in 5:6:5.
constexpr uint8_t kRedBlue[4] = {0x00, 0xF8, 0x1F, 0x00};

TEST(dds_Decode, Dxt1FourColoursAndTheTransparentThirdOfThreeColourBlocks) {
  // Four-colour block (first end greater): indices 0,1,2,3 along the first row.
  std::vector<uint8_t> four = {kRedBlue[0], kRedBlue[1], kRedBlue[2], kRedBlue[3], 0xE4, 0, 0, 0};
  Decoded a(Dds(4, 4, "DXT1", four));
  ASSERT_NE(a.pixels, nullptr);
  EXPECT_EQ(a.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(a.At(1, 0), 0xFF0000FFu);
  EXPECT_EQ(a.At(2, 0), 0xFFAA0055u);  // two thirds red
  EXPECT_EQ(a.At(3, 0), 0xFF5500AAu);
  EXPECT_EQ(a.At(0, 1), 0xFFFF0000u);
  // Three-colour block (first end not greater): index 3 is transparent black.
  std::vector<uint8_t> three = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  Decoded b(Dds(4, 4, "DXT1", three));
  ASSERT_NE(b.pixels, nullptr);
  EXPECT_EQ(b.At(2, 0), 0xFF7F007Fu);
  EXPECT_EQ(b.At(3, 0), 0x00000000u);
}

TEST(dds_Decode, Dxt3AndDxt5Alpha) {
  // DXT3: explicit 4-bit alpha, pixel 0 = 0xF, pixel 1 = 0x8.
  std::vector<uint8_t> dxt3(16, 0);
  dxt3[0] = 0x8F;
  dxt3[8] = 0xFF;
  dxt3[9] = 0xFF;
  Decoded a(Dds(4, 4, "DXT3", dxt3));
  ASSERT_NE(a.pixels, nullptr);
  EXPECT_EQ(a.At(0, 0) >> 24, 0xFFu);
  EXPECT_EQ(a.At(1, 0) >> 24, 0x88u);
  EXPECT_EQ(a.At(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  // DXT5: ends 255 and 0 give eight steps; pixel 0 index 0, pixel 1 index 1, pixel 2 index 2.
  std::vector<uint8_t> dxt5(16, 0);
  dxt5[0] = 255;
  dxt5[1] = 0;
  dxt5[2] = 0b10001000;  // indices 0, 1, 2 (3 bits each, low first)
  dxt5[8] = 0xFF;
  dxt5[9] = 0xFF;
  Decoded b(Dds(4, 4, "DXT5", dxt5));
  ASSERT_NE(b.pixels, nullptr);
  EXPECT_EQ(b.At(0, 0) >> 24, 255u);
  EXPECT_EQ(b.At(1, 0) >> 24, 0u);
  EXPECT_EQ(b.At(2, 0) >> 24, 218u);  // (6 x 255 + 1 x 0) / 7
  // Ends 0 and 255 (first not greater): six steps, then 0 and 255.
  dxt5[0] = 0;
  dxt5[1] = 255;
  dxt5[2] = 0b00000110;  // pixel 0 index 6, pixel 1 index 0
  dxt5[3] = 0;
  Decoded c(Dds(4, 4, "DXT5", dxt5));
  EXPECT_EQ(c.At(0, 0) >> 24, 0u);
  dxt5[2] = 0b00000111;  // index 7
  Decoded d(Dds(4, 4, "DXT5", dxt5));
  EXPECT_EQ(d.At(0, 0) >> 24, 255u);
}

TEST(dds_Decode, PartialEdgeBlocksAndRefusals) {
  // 6 x 5 pixels need 2 x 2 blocks.
  std::vector<uint8_t> blocks(4 * 8, 0);
  for (size_t b = 0; b < 4; ++b) std::memcpy(blocks.data() + b * 8, kRedBlue, 4);
  Decoded a(Dds(6, 5, "DXT1", blocks));
  ASSERT_NE(a.pixels, nullptr);
  EXPECT_EQ(a.width, 6);
  EXPECT_EQ(a.height, 5);
  EXPECT_EQ(a.At(5, 4), 0xFFFF0000u);
  // One block short, another kind, no magic, absurd sizes.
  blocks.resize(3 * 8);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> cases[] = {Dds(6, 5, "DXT1", blocks), Dds(4, 4, "ATI2", std::vector<uint8_t>(16)),
                                        std::vector<uint8_t>(200, 0), Dds(100000, 4, "DXT1", blocks),
                                        Dds(0, 4, "DXT1", blocks)};
  for (const std::vector<uint8_t>& c : cases) EXPECT_EQ(Dds_Decode(c.data(), c.size(), &w, &h), nullptr);
  EXPECT_EQ(Dds_Decode(nullptr, 0, &w, &h), nullptr);
}

TEST(dds_Decode, TheRunnerPackImagesDecode) {
  size_t size = 0;
  const uint8_t* pack = ImagePack_Runner(&size);
  ASSERT_TRUE(EmbeddedImage_Init(pack, size));
  int32_t bytes = 0;
  const uint8_t* font = EmbeddedImage_Data(15, &bytes);
  int32_t w = 0, h = 0;
  uint32_t* pixels = Dds_Decode(font, static_cast<size_t>(bytes), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
  Memory_Free(pixels);
}

}  // namespace

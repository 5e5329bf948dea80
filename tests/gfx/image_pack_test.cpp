/*
 * Opens embedded image packs and checks what they hand out: the built-in pack's images by index,
 * the test for addresses inside it, and the refusal of tables that point past the end.
 * EmbeddedImage_Init sets the state that the Count, Data and Contains calls read, so each test
 * starts with it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/image_pack.h"

namespace {

// Copies the bytes because a uint32_t read through a cast pointer could be misaligned.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(image_Pack, RunnerPackHasSixteenDxt5Images) {
  size_t size = 0;
  const uint8_t* pack = ImagePack_Runner(&size);
  ASSERT_TRUE(EmbeddedImage_Init(pack, size));
  ASSERT_EQ(EmbeddedImage_Count(), 16);
  for (int32_t n = 0; n < 16; ++n) {
    SCOPED_TRACE(n);
    int32_t bytes = 0;
    const uint8_t* image = EmbeddedImage_Data(n, &bytes);
    ASSERT_NE(image, nullptr);
    // The sizes are a 128-byte DDS header plus one byte per pixel for DXT5: 64 x 64 + 128 = 4224
    // and 256 x 128 + 128 = 32896.
    EXPECT_EQ(bytes, n < 15 ? 4224 : 32896);
    EXPECT_EQ(std::memcmp(image, "DDS ", 4), 0);
    EXPECT_EQ(std::memcmp(image + 84, "DXT5", 4), 0);
    EXPECT_EQ(U32(image + 16), n < 15 ? 64u : 256u);  // width
    EXPECT_EQ(U32(image + 12), n < 15 ? 64u : 128u);  // height
  }
  EXPECT_EQ(EmbeddedImage_Data(0, nullptr), pack + 256);
  EXPECT_EQ(EmbeddedImage_Data(16, nullptr), nullptr);
  EXPECT_EQ(EmbeddedImage_Data(-1, nullptr), nullptr);
}

TEST(image_Pack, ContainsOnlyAddressesInsideThePack) {
  size_t size = 0;
  const uint8_t* pack = ImagePack_Runner(&size);
  ASSERT_TRUE(EmbeddedImage_Init(pack, size));
  const std::vector<uint8_t> archive(64, 0);
  EXPECT_TRUE(EmbeddedImage_Contains(EmbeddedImage_Data(0, nullptr)));
  EXPECT_TRUE(EmbeddedImage_Contains(pack));
  EXPECT_FALSE(EmbeddedImage_Contains(archive.data() + 10));
  EXPECT_FALSE(EmbeddedImage_Contains(nullptr));
}

TEST(image_Pack, TablesPointingOutsideThePackAreRefused) {
  std::vector<uint8_t> pack(32, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(pack.data() + at, &v, 4); };
  put(0, 1);
  put(4, 8);   // size
  put(8, 24);  // offset: 24 + 8 = 32 fits
  EXPECT_TRUE(EmbeddedImage_Init(pack.data(), pack.size()));
  // Now 24 + 9 = 33, one byte past the 32; the failed Init also drops the table accepted just
  // before.
  put(4, 9);
  EXPECT_FALSE(EmbeddedImage_Init(pack.data(), pack.size()));
  EXPECT_EQ(EmbeddedImage_Count(), 0);
  put(0, 0x10000000u);  // more entries than the bytes hold
  EXPECT_FALSE(EmbeddedImage_Init(pack.data(), pack.size()));
  EXPECT_FALSE(EmbeddedImage_Init(nullptr, 0));
}

}  // namespace

/*
 * Writes small images through write_png_file into a temporary save area and looks at what arrives
 * on disk. The round trip reads the file back and decodes it with ReadPNG_FromMemory, while the
 * other test checks that refused input returns false. The fixture moves the save area by way of
 * XDG_DATA_HOME and puts the variable back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "gfx/image_decode.h"
#include "gfx/png_write.h"
#include "runtime/memory_manager.h"

namespace fs = std::filesystem;

namespace {

// A save area of its own under the test's temporary folder.
class image_PngWrite : public testing::Test {
 protected:
  void SetUp() override {
    // Left empty when the variable was unset, so TearDown can tell that from a set but empty value
    // and unset it again.
    if (const char* v = std::getenv("XDG_DATA_HOME")) m_saved = v;
    m_root = fs::path(testing::TempDir()) /
             (std::string("lumenar_image_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    LoadSave_SetGameName("ImageTest");
    m_save = m_root / "ImageTest";
  }
  void TearDown() override {
    if (m_saved) setenv("XDG_DATA_HOME", m_saved->c_str(), 1); else unsetenv("XDG_DATA_HOME");
    LoadSave_SetGameName("ImageTest");
    fs::remove_all(m_root);
  }
  static std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path m_root, m_save;
  std::optional<std::string> m_saved;
};

TEST_F(image_PngWrite, RoundTripIntoANewSubFolder) {
  // Bytes red, green, blue, alpha per pixel, as callers hand them in.
  const uint8_t pixels[8] = {0x11, 0x22, 0x33, 0x80, 0xFF, 0x00, 0x7F, 0xFF};
  ASSERT_TRUE(write_png_file("shots/day one/a.png", pixels, 2, 1));
  const std::vector<uint8_t> file = Read(m_save / "shots" / "day one" / "a.png");
  ASSERT_FALSE(file.empty());
  int32_t w = 0, h = 0;
  uint32_t* back = ReadPNG_FromMemory(file.data(), file.size(), &w, &h);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  // The decoder returns one word per pixel with alpha on top, so the bytes 11 22 33 80 come back
  // as 0x80112233.
  EXPECT_EQ(back[0], 0x80112233u);
  EXPECT_EQ(back[1], 0xFFFF007Fu);
  ReadPNG_Release(back);
}

TEST_F(image_PngWrite, RefusedNamesEmptyImagesAndFailedWritesReportFalse) {
  const uint8_t pixels[4] = {1, 2, 3, 4};
  // The save folder is m_root/ImageTest, so this name would land directly in m_root.
  EXPECT_FALSE(write_png_file("../outside.png", pixels, 1, 1));
  EXPECT_FALSE(fs::exists(m_root / "outside.png"));
  EXPECT_FALSE(write_png_file(nullptr, pixels, 1, 1));
  EXPECT_FALSE(write_png_file("empty.png", pixels, 0, 1));
  EXPECT_FALSE(write_png_file("null.png", nullptr, 1, 1));
  // 2^20 x 2^20 pixels of 4 bytes are 2^42 bytes, while the buffer holds 4: the size must be
  // refused before pixels are read.
  EXPECT_FALSE(write_png_file("huge.png", pixels, 1 << 20, 1 << 20));
  // A folder in the way of the file: the write fails and says so.
  fs::create_directories(m_save / "taken.png");
  EXPECT_FALSE(write_png_file("taken.png", pixels, 1, 1));
  EXPECT_TRUE(fs::is_directory(m_save / "taken.png"));
}

}  // namespace

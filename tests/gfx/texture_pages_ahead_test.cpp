#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/texture_chunks.h"
#include "gfx/image_decode.h"
#include "gfx/texture_pages_ahead.h"
#include "image_fixtures.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "tools/archive_writer.h"

using namespace imagefix;

namespace {

struct Pixels {
  std::vector<uint32_t> words;
  int32_t width = -1, height = -1;
  bool made = false;
};

Pixels Own(uint32_t* p, int32_t width, int32_t height) {
  Pixels out;
  out.made = p != nullptr;
  if (p != nullptr) {
    out.words.assign(p, p + static_cast<size_t>(width) * height);
    out.width = width;
    out.height = height;
    MemoryManager::Release(p);
  }
  return out;
}

PngSpec Spec(int w, int h, int type, int depth, bool interlaced) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colourType = type;
  s.bitDepth = depth;
  s.interlaced = interlaced;
  const int channels = type == 6 ? 4 : type == 2 ? 3 : type == 4 ? 2 : 1;
  const size_t bytes = static_cast<size_t>(w) * h * channels * (depth / 8 > 0 ? depth / 8 : 1);
  for (size_t i = 0; i < bytes; ++i) s.rows.push_back(static_cast<uint8_t>(i * 37 + 11));
  if (type == 3) {
    for (int i = 0; i < 256 * 3; ++i) s.palette.push_back(static_cast<uint8_t>(i * 7));
    s.transparency = {0, 64, 128, 255};
  }
  return s;
}

struct PageCase {
  const char* what;
  Bytes data;
  bool decodes;  // on the worker: otherwise the load decodes it itself, as before
};

std::vector<PageCase> Cases() {
  Bytes cut = MakePng(Spec(32, 32, 6, 8, false));
  cut.resize(cut.size() - 40);  // the image data end early
  return {
      {"RGBA", MakePng(Spec(16, 8, 6, 8, false)), true},
      {"palette with transparency", MakePng(Spec(9, 5, 3, 8, false)), true},
      {"16-bit grey, interlaced", MakePng(Spec(7, 3, 0, 16, true)), true},
      {"truncated", cut, false},
      {"raw pixels", {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, false},
  };
}

std::vector<uint8_t> ArchiveOf(const std::vector<PageCase>& cases) {
  lumarc::ArchiveWriter w;
  std::vector<lumarc::TextureSpec> pages;
  for (const PageCase& c : cases) pages.push_back({0, 0, c.data});
  w.Textures(pages);
  lumarc::BuiltArchive built;
  std::string error;
  EXPECT_TRUE(w.Build(&built, &error)) << error;
  return built.bytes;
}

class TexturePagesAheadTest : public testing::Test {
 protected:
  void SetUp() override { Version2Mode = false; }
  void TearDown() override { TexturePagesAhead_Discard(); }
};

// Every page the worker decoded is what the load's own decode makes of the same bytes; the pages
// it cannot decode are left to the load, which then says what is wrong as before.
TEST_F(TexturePagesAheadTest, PagesTakenEqualTheSerialDecodeAndTheRestAreLeftToTheLoad) {
  const std::vector<PageCase> cases = Cases();
  std::vector<uint8_t> image = ArchiveOf(cases);
  std::vector<TexturePageSpan> pages;
  ASSERT_TRUE(Texture_ListPages(image.data(), image.size(), &pages));
  ASSERT_EQ(pages.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_GE(pages[i].size, cases[i].data.size()) << cases[i].what;
    EXPECT_EQ(Bytes(pages[i].data, pages[i].data + cases[i].data.size()), cases[i].data) << cases[i].what;
  }

  TexturePagesAhead_Start(pages);
  for (size_t i = 0; i < cases.size(); ++i) {
    AheadPixels ahead;
    const bool taken = TexturePagesAhead_Take(pages[i].data, pages[i].size, &ahead);
    EXPECT_EQ(taken, cases[i].decodes) << cases[i].what;
    if (!taken) continue;
    int32_t w = 0, h = 0;
    uint32_t* decoded = Image_Decode(pages[i].data, pages[i].size, &w, &h);
    const Pixels serial = Own(decoded, w, h);
    ASSERT_TRUE(serial.made) << cases[i].what;
    EXPECT_EQ(ahead.width, serial.width) << cases[i].what;
    EXPECT_EQ(ahead.height, serial.height) << cases[i].what;
    // The texture's pixel copy: the image at the top left of a power-of-two block, zeros around.
    EXPECT_EQ(ahead.blockWidth, TexturePagesAhead_BlockSide(w, 16384)) << cases[i].what;
    EXPECT_EQ(ahead.blockHeight, TexturePagesAhead_BlockSide(h, 16384)) << cases[i].what;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ahead.pixels) % 16, 0u) << cases[i].what;
    std::vector<uint32_t> expected(static_cast<size_t>(ahead.blockWidth) * ahead.blockHeight, 0);
    for (int32_t y = 0; y < h; ++y) {
      std::copy_n(serial.words.begin() + static_cast<ptrdiff_t>(y) * w, w,
                  expected.begin() + static_cast<ptrdiff_t>(y) * ahead.blockWidth);
    }
    EXPECT_EQ(std::vector<uint32_t>(ahead.pixels, ahead.pixels + expected.size()), expected) << cases[i].what;
    Memory_Free(ahead.block);
    // Taken once: a second entry on the same bytes is decoded by the load.
    EXPECT_FALSE(TexturePagesAhead_Take(pages[i].data, pages[i].size, &ahead)) << cases[i].what;
  }
}

// Bytes that changed after the worker read them (a damaged archive whose chunks overlap, written by
// an earlier reader), other bytes, and pages after a discard are never answered from the worker.
TEST_F(TexturePagesAheadTest, OnlyTheSameUnchangedBytesAreAnswered) {
  std::vector<uint8_t> image = ArchiveOf({{"a", MakePng(Spec(8, 8, 6, 8, false)), true},
                                          {"b", MakePng(Spec(8, 8, 2, 8, false)), true}});
  std::vector<TexturePageSpan> pages;
  ASSERT_TRUE(Texture_ListPages(image.data(), image.size(), &pages));
  ASSERT_EQ(pages.size(), 2u);
  TexturePagesAhead_Start(pages);
  TexturePagesAhead_Finish();
  AheadPixels a;
  uint8_t* pixelData = const_cast<uint8_t*>(pages[0].data) + 60;  // inside the image data
  *pixelData ^= 0x55;
  EXPECT_FALSE(TexturePagesAhead_Take(pages[0].data, pages[0].size, &a));
  EXPECT_FALSE(TexturePagesAhead_Take(pages[1].data, pages[1].size - 1, &a));
  EXPECT_FALSE(TexturePagesAhead_Take(pages[1].data + 1, pages[1].size - 1, &a));
  TexturePagesAhead_Discard();
  EXPECT_FALSE(TexturePagesAhead_Take(pages[1].data, pages[1].size, &a));

  // A discard while the worker may still run stops it; a new start works again.
  TexturePagesAhead_Start(pages);
  TexturePagesAhead_Discard();
  TexturePagesAhead_Start(pages);
  ASSERT_TRUE(TexturePagesAhead_Take(pages[1].data, pages[1].size, &a));
  EXPECT_EQ(a.width, 8);
  Memory_Free(a.block);
}

// Block sides as the device pads a texture: powers of two, never above the cap.
TEST_F(TexturePagesAheadTest, BlockSidesArePowersOfTwoUpToTheCap) {
  const struct {
    int32_t side, cap, block;
  } cases[] = {{1, 8192, 1}, {3, 8192, 4}, {809, 8192, 1024}, {1024, 8192, 1024}, {1025, 8192, 2048},
               {5000, 4096, 4096}, {4096, 4096, 4096}};
  for (const auto& c : cases) EXPECT_EQ(TexturePagesAhead_BlockSide(c.side, c.cap), c.block) << c.side << " " << c.cap;
}

TEST_F(TexturePagesAheadTest, AnArchiveWithoutReadableTexturesListsNothing) {
  lumarc::ArchiveWriter w;
  w.Raw("SPRT", {1, 2, 3, 4});
  lumarc::BuiltArchive built;
  std::string error;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  std::vector<TexturePageSpan> pages = {{nullptr, 1}};
  EXPECT_FALSE(Texture_ListPages(built.bytes.data(), built.bytes.size(), &pages));
  EXPECT_TRUE(pages.empty());

  // An entry pointing past the end of the archive.
  lumarc::ArchiveWriter bad;
  bad.Raw("TXTR", {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x0F});
  ASSERT_TRUE(bad.Build(&built, &error)) << error;
  EXPECT_FALSE(Texture_ListPages(built.bytes.data(), built.bytes.size(), &pages));
  EXPECT_TRUE(pages.empty());
}

}  // namespace

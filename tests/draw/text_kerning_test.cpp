// Kerning of faces rasterised at run time, from faces made in memory: the pairs each glyph keeps,
// and faces whose characters share glyphs (a small file that names every character).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"
#include "support/truetype_face.h"

namespace {

using facemaker::CharRange;
using facemaker::FaceSpec;
using facemaker::KernPair;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

class text_Kerning : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    g_FontCacheTextureSize = 64;
  }
  void TearDown() override {
    delete font_;
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    g_Device = nullptr;
    g_FontCacheTextureSize = 1024;
  }
  // A face of 1000 units to the em at size 30 (40 pixels at 96 dpi): 25 units are a pixel.
  CFontRZ* Build(const FaceSpec& spec) {
    const std::vector<uint8_t> bytes = facemaker::MakeFace(spec);
    font_ = new CFontRZ();
    font_->size = 30;
    font_->fileData = static_cast<uint8_t*>(Memory_Alloc(bytes.size()));
    std::memcpy(font_->fileData, bytes.data(), bytes.size());
    font_->fileSize = static_cast<int32_t>(bytes.size());
    EXPECT_TRUE(FontFace_Build(font_));
    return font_;
  }
  const FontGlyph* Record(uint16_t c) const {
    for (int32_t i = font_->glyphCount - 1; i >= 0; --i) {
      if (font_->glyphs[i]->character == c) return font_->glyphs[i];
    }
    return nullptr;
  }
  Pairs PairsOf(uint16_t c) const {
    Pairs out;
    const FontGlyph* g = Record(c);
    if (g == nullptr) return out;
    const auto* p = reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(g) + sizeof(FontGlyph));
    for (int32_t k = 0; k < g->kerningCount; ++k) out.emplace_back(p[2 * k], p[2 * k + 1]);
    return out;
  }
  size_t TotalPairs() const {
    size_t n = 0;
    for (int32_t i = 0; i < font_->glyphCount; ++i) n += font_->glyphs[i]->kerningCount;
    return n;
  }

  RecordingDevice device_;
  CFontRZ* font_ = nullptr;
};

// A, V, T, W, o on glyphs 1..5 and B sharing A's glyph. Each glyph keeps the characters enumerated
// before it (lower codes) that kern with it, earlier first, by the glyphs' pair.
TEST_F(text_Kerning, EachGlyphKeepsTheEarlierCharactersItKernsWith) {
  FaceSpec spec;
  spec.glyphCount = 6;
  spec.ranges = {{'A', 'A', 1}, {'B', 'B', 1}, {'T', 'T', 3}, {'V', 'V', 2}, {'W', 'W', 4}, {'o', 'o', 5}};
  spec.kerning = {
      {1, 2, -100},  // A (and B) then V: 4 pixels closer
      {2, 1, -75},   // V then A: V comes later, so A keeps nothing
      {3, 5, -50},   // T then o
      {4, 5, 0},     // a listed pair of no kerning
      {3, 4, 50},    // T then W: apart
  };
  Build(spec);
  ASSERT_EQ(font_->glyphCount, 7);
  const struct {
    uint16_t c;
    Pairs pairs;
  } cases[] = {
      {'A', {}},
      {'B', {}},
      {'T', {}},
      {'V', {{'A', -4}, {'B', -4}}},
      {'W', {{'T', 2}}},
      {'o', {{'T', -2}}},
      {' ', {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PairsOf(c.c), c.pairs) << static_cast<char>(c.c);
}

// Every character of the 16-bit range on one glyph that kerns with itself (a file of a few hundred
// bytes): each character would pair with every earlier one, 2^31 pairs. The face loads with a
// bounded number kept, the first characters' pairs intact.
TEST_F(text_Kerning, CharactersSharingAKernedGlyphKeepABoundedNumberOfPairs) {
  FaceSpec spec;
  spec.glyphCount = 2;
  spec.ranges = {{0x0000, 0xFFFF, 1, true}};
  spec.kerning = {{1, 1, -100}};
  ASSERT_LT(facemaker::MakeFace(spec).size(), 1024u);
  Build(spec);
  ASSERT_EQ(font_->glyphCount, 65537);
  EXPECT_EQ(PairsOf(0), Pairs{});
  EXPECT_EQ(PairsOf(1), (Pairs{{0, -4}}));
  EXPECT_EQ(PairsOf(3), (Pairs{{0, -4}, {1, -4}, {2, -4}}));
  EXPECT_GT(TotalPairs(), 100000u);
  EXPECT_LE(TotalPairs(), size_t{1} << 20);
  // The table is still a table: sorted by character, every character once.
  for (int32_t i = 1; i < font_->glyphCount; ++i) {
    EXPECT_LE(font_->glyphs[i - 1]->character, font_->glyphs[i]->character);
  }
}

// 65,534 characters on glyphs of their own and 10,000 pairs: each glyph keeps its own pairs.
TEST_F(text_Kerning, AFaceOfEveryCharacterKeepsItsTablesPairs) {
  FaceSpec spec;
  spec.glyphCount = 65535;
  spec.ranges = {{0x0000, 0xFFFD, 1}};  // character c on glyph c + 1
  for (uint16_t k = 0; k < 10000; ++k) {
    const auto left = static_cast<uint16_t>(1 + k * 6), right = static_cast<uint16_t>(left + 1 + k % 5);
    spec.kerning.push_back({left, right, static_cast<int16_t>(-25 * (1 + k % 3))});
  }
  Build(spec);
  ASSERT_EQ(font_->glyphCount, 65535);
  EXPECT_EQ(TotalPairs(), 10000u);
  EXPECT_EQ(PairsOf(1), (Pairs{{0, -1}}));       // pair 0: glyphs 1 and 2
  EXPECT_EQ(PairsOf(6 + 2), (Pairs{{6, -2}}));   // pair 1: glyphs 7 and 9
  EXPECT_EQ(PairsOf(6), Pairs{});
}

}  // namespace

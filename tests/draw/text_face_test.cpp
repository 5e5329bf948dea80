// Fonts rasterised from a face file at run time: 26.6 rounding, the glyph table, the glyph cache's
// cells and how it recycles them within a frame and across frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "draw/font.h"
#include "draw/text.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "runtime/console.h"
#include "text_fixture.h"

namespace {

constexpr const char* kFaceFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFaceFile = "DejaVuSansMono.ttf";

TEST(text_FaceMaths, RoundingOf26_6ValuesIsUpward) {
  const struct {
    int64_t value;
    int32_t pixels;
  } cases[] = {{0, 0}, {1, 1}, {63, 1}, {64, 1}, {65, 2}, {640, 10}, {-1, 0}, {-63, 0}, {-64, -1}, {-65, -1}, {-128, -2}};
  for (const auto& c : cases) EXPECT_EQ(Font_RoundUp26_6(c.value), c.pixels) << c.value;
}

TEST(text_FaceMaths, CellCountLeavesABorderOfTwoAndGapsOfTwo) {
  const struct {
    int32_t texture, cellWidth, cellHeight, count;
  } cases[] = {
      {1024, 10, 19, (1020 / 12) * (1020 / 21)},
      {64, 10, 19, 5 * 2},
      {16, 10, 10, 1},
      {14, 10, 10, 0},  // no room for a cell and its gap
      {64, 0, 19, 0},
      {2, 1, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlyphCache_CellCount(c.texture, c.texture, c.cellWidth, c.cellHeight), c.count)
        << c.texture << " " << c.cellWidth << "x" << c.cellHeight;
  }
}

class text_Face : public testing::Test {
 protected:
  void SetUp() override {
    if (!File_ExistsOnDisk((std::string(kFaceFolder) + kFaceFile).c_str())) {
      GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed";
    }
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    setenv("XDG_DATA_HOME", ::testing::TempDir().c_str(), 1);
    LoadSave_SetGameName("lumenar-text-face-test");
    LoadSave_SetProgramFolder(kFaceFolder);
    Font_ResetTable();
    g_TextState = TextDrawState{};
    g_Frame.frameNumber = 0;
  }
  void TearDown() override {
    Font_Shutdown();
    Font_DeleteDefault();
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    g_Device = nullptr;
    g_FontCacheTextureSize = 1024;
    g_FontAddAntialias = true;
    LoadSave_SetProgramFolder("");
    unsetenv("XDG_DATA_HOME");
  }
  // Flushes and answers the calls made since the last look that begin with one of the prefixes.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& c : device_.Take()) {
      if (c.rfind("DrawPrimitiveUP", 0) == 0 || c.rfind("UpdateTexture", 0) == 0) out.push_back(c);
    }
    return out;
  }
  RecordingDevice device_;
};

TEST_F(text_Face, GlyphTableOfTheFacesCharacterMap) {
  const int32_t id = Font_AddFromFile(kFaceFile, 12, true, false, -5, 1000);
  CFontRZ* f = Font_Get(id);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(Font_GetName(id), "__newfont0");
  EXPECT_STREQ(f->name, kFaceFile);
  EXPECT_EQ(f->first, 0);    // first and last are only kept, clamped
  EXPECT_EQ(f->last, 255);
  EXPECT_EQ(f->antialias, 3);
  EXPECT_GT(f->glyphCount, 200);  // every character of the map, far beyond 255
  // Glyphs come into the cache when looked up (measuring too), nowhere before; the first goes into
  // the cell filled longest ago: at first, the last one made.
  // Only the space the font makes itself sits at (0, 0) from the start.
  int32_t placed = 0;
  for (int32_t i = 0; i < f->glyphCount; ++i) placed += f->glyphs[i]->x != -1 ? 1 : 0;
  EXPECT_EQ(placed, 1);
  GlyphCacheLayout layout;
  ASSERT_TRUE(GlyphCache_GetLayout(f, &layout));
  const FontGlyph* m = f->FindGlyph('M');
  int32_t lastX = 0, lastY = 0;
  ASSERT_TRUE(GlyphCache_CellPosition(f, layout.cellCount - 1, &lastX, &lastY));
  EXPECT_EQ(m->x, lastX);
  EXPECT_EQ(m->y, lastY);
  EXPECT_NE(f->FindGlyph(0x416), nullptr);
  // A 12 point face at 96 dpi is 16 pixels: the line is a little taller.
  EXPECT_GE(f->LineHeight(), 16);
  EXPECT_LE(f->LineHeight(), 22);
  // A monospaced face: every advance is the same whole number of pixels.
  const int32_t advance = f->GlyphAdvance('M');
  EXPECT_GT(advance, 8);
  EXPECT_EQ(f->GlyphAdvance('i'), advance);
  EXPECT_EQ(f->GlyphAdvance(' '), advance);
  EXPECT_EQ(layout.textureWidth, 1024);
  EXPECT_EQ(layout.cellWidth, advance);
  EXPECT_EQ(layout.cellHeight, f->LineHeight());
  EXPECT_EQ(layout.cellCount, GlyphCache_CellCount(1024, 1024, layout.cellWidth, layout.cellHeight));
  EXPECT_EQ(Text_Width("", -1), 0);
}

TEST_F(text_Face, CellsStartAtTwoTwoWithGapsOfTwoAndWrapAtTheEdge) {
  g_FontCacheTextureSize = 64;
  CFontRZ* f = Font_Get(Font_AddFromFile(kFaceFile, 12, false, false, 32, 127));
  GlyphCacheLayout l;
  ASSERT_TRUE(GlyphCache_GetLayout(f, &l));
  ASSERT_EQ(l.textureWidth, 64);
  ASSERT_GE(l.cellCount, 3);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(GlyphCache_CellPosition(f, 0, &x, &y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  ASSERT_TRUE(GlyphCache_CellPosition(f, 1, &x, &y));
  EXPECT_EQ(x, 2 + l.cellWidth + 2);
  EXPECT_EQ(y, 2);
  // The first cell whose x would pass 64 - cell width starts the next row.
  const int32_t perRow = (64 - l.cellWidth - 2) / (l.cellWidth + 2) + 1;
  ASSERT_TRUE(GlyphCache_CellPosition(f, perRow, &x, &y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2 + l.cellHeight + 2);
  for (int32_t n = 0; n < l.cellCount; ++n) {
    ASSERT_TRUE(GlyphCache_CellPosition(f, n, &x, &y));
    EXPECT_LE(x + l.cellWidth, 64);
    EXPECT_LE(y + l.cellHeight, 64);
  }
  EXPECT_FALSE(GlyphCache_CellPosition(f, l.cellCount, &x, &y));
}

TEST_F(text_Face, DynamicTextureSizeAppliesToFontsAddedAfterIt) {
  CFontRZ* before = Font_Get(Font_AddFromFile(kFaceFile, 10, false, false, 32, 127));
  g_FontCacheTextureSize = 512;
  CFontRZ* after = Font_Get(Font_AddFromFile(kFaceFile, 10, false, false, 32, 127));
  GlyphCacheLayout a, b;
  ASSERT_TRUE(GlyphCache_GetLayout(before, &a));
  ASSERT_TRUE(GlyphCache_GetLayout(after, &b));
  EXPECT_EQ(a.textureWidth, 1024);
  EXPECT_EQ(b.textureWidth, 512);
  EXPECT_EQ(b.textureHeight, 512);
}

TEST_F(text_Face, MoreGlyphsThanCellsInOneFrameFlushBeforeACellIsRefilled) {
  g_FontCacheTextureSize = 64;
  const int32_t id = Font_AddFromFile(kFaceFile, 12, false, false, 32, 127);
  CFontRZ* f = Font_Get(id);
  GlyphCacheLayout l;
  ASSERT_TRUE(GlyphCache_GetLayout(f, &l));
  Text_SetFont(id);
  std::string text;
  for (int32_t i = 0; i < l.cellCount + 2; ++i) text.push_back(static_cast<char>('A' + i));
  device_.Take();
  Text_Draw(0, 0, text.c_str(), -1, -1);
  GraphicsFlush();
  const std::vector<std::string> calls = Calls();
  // Every cell is filled once, then the batch is drawn before the first cell is refilled.
  // Every cell is filled once; each refill of a cell drawn from in this frame draws the batch first.
  const auto n = static_cast<size_t>(l.cellCount);
  ASSERT_EQ(calls.size(), n + 5);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i].rfind("UpdateTexture", 0), 0u) << calls[i];
  EXPECT_EQ(calls[n], "DrawPrimitiveUP 4 " + std::to_string(l.cellCount * 2) + " 142 24");
  EXPECT_EQ(calls[n + 1].rfind("UpdateTexture", 0), 0u);
  EXPECT_EQ(calls[n + 2], "DrawPrimitiveUP 4 2 142 24");
  EXPECT_EQ(calls[n + 3].rfind("UpdateTexture", 0), 0u);
  EXPECT_EQ(calls[n + 4], "DrawPrimitiveUP 4 2 142 24");
  // The glyphs that lost their cells are marked as not cached; cells fill from the last made back
  // to the first, at (2, 2), then the last is refilled.
  auto record = [f](uint16_t c) -> const FontGlyph* {
    for (int32_t i = f->glyphCount - 1; i >= 0; --i) {
      if (f->glyphs[i]->character == c) return f->glyphs[i];
    }
    return nullptr;
  };
  EXPECT_EQ(record('A')->x, -1);
  EXPECT_EQ(record('B')->x, -1);
  EXPECT_EQ(record(static_cast<uint16_t>('A' + l.cellCount - 1))->x, 2);
  EXPECT_EQ(record(static_cast<uint16_t>('A' + l.cellCount - 1))->y, 2);
  int32_t lastX = 0, lastY = 0;
  ASSERT_TRUE(GlyphCache_CellPosition(f, l.cellCount - 1, &lastX, &lastY));
  EXPECT_EQ(record(static_cast<uint16_t>('A' + l.cellCount))->x, lastX);
  EXPECT_EQ(record(static_cast<uint16_t>('A' + l.cellCount))->y, lastY);
}

TEST_F(text_Face, CellsUsedInAnEarlierFrameAreRefilledWithoutAFlush) {
  g_FontCacheTextureSize = 64;
  const int32_t id = Font_AddFromFile(kFaceFile, 12, false, false, 32, 127);
  GlyphCacheLayout l;
  ASSERT_TRUE(GlyphCache_GetLayout(Font_Get(id), &l));
  Text_SetFont(id);
  std::string first, second;
  for (int32_t i = 0; i < l.cellCount; ++i) first.push_back(static_cast<char>('A' + i));
  second = "0123";
  Text_Draw(0, 0, first.c_str(), -1, -1);
  GraphicsFlush();
  ++g_Frame.frameNumber;
  device_.Take();
  Text_Draw(0, 0, second.c_str(), -1, -1);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(calls.size(), 4u);  // four uploads, nothing drawn yet
  for (const std::string& c : calls) EXPECT_EQ(c.rfind("UpdateTexture", 0), 0u) << c;
}

TEST_F(text_Face, AntialiasedAndMonochromeCoverage) {
  const struct {
    bool antialias;
    bool expectGreys;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    g_FontAddAntialias = c.antialias;
    CFontRZ* f = Font_Get(Font_AddFromFile(kFaceFile, 14, false, false, 32, 127));
    const FontGlyph* g = f->FindGlyph('@');
    ASSERT_NE(g, nullptr);
    const DeviceTexture* t = Texture_GetDeviceTexture(f->texture);
    ASSERT_NE(t, nullptr);
    GlyphCacheLayout l;
    ASSERT_TRUE(GlyphCache_GetLayout(f, &l));
    bool greys = false, ink = false;
    for (int32_t y = g->y; y < g->y + l.cellHeight; ++y) {
      for (int32_t x = g->x; x < g->x + l.cellWidth; ++x) {
        const uint32_t p = t->pixels[static_cast<size_t>(y) * t->width + x];
        EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
        const uint32_t a = p >> 24;
        if (a != 0) ink = true;
        if (a != 0 && a != 255) greys = true;
      }
    }
    EXPECT_TRUE(ink) << c.antialias;
    EXPECT_EQ(greys, c.expectGreys) << c.antialias;
  }
}

TEST_F(text_Face, AMissingFileLeavesAFontThatDrawsNothing) {
  const int32_t id = Font_AddFromFile("no-such-face.ttf", 12, false, false, 32, 127);
  ASSERT_TRUE(Font_Exists(id));
  EXPECT_EQ(Font_Get(id)->glyphCount, 0);
  Text_SetFont(id);
  EXPECT_EQ(Text_Width("abc", -1), 0);
  // A name that climbs out of both places is refused by the file layer, not opened.
  const int32_t outside = Font_AddFromFile("../../../../etc/passwd", 12, false, false, 32, 127);
  EXPECT_EQ(Font_Get(outside)->glyphCount, 0);
}

}  // namespace

// Text through the whole back end onto the GL device, compared with PNG goldens to the pixel (see
// tests/gfx/png_golden.h for regenerating them): three fonts of the FONT chunk and three sprite
// fonts, each aligned left, centre and right, in key colours over magenta.
#include <gtest/gtest.h>

#include <vector>

#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/text.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/texture_table.h"
#include "text_fixture.h"

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kBlack = 0x000000, kBlue = 0xFF0000, kRed = 0x0000FF, kWhite = 0xFFFFFF, kMagenta = 0xFF00FF;
constexpr int32_t kGlyphW = 6, kGlyphH = 8;

// A 32 x 8 page of three glyphs, white where inked: A a solid block, B an outline, C a 2 x 2
// checkerboard.
int32_t MakePage() {
  std::vector<uint32_t> pixels(32 * 8, 0x00FFFFFFu);
  for (int32_t y = 0; y < kGlyphH; ++y) {
    for (int32_t x = 0; x < kGlyphW; ++x) {
      const bool edge = x == 0 || y == 0 || x == kGlyphW - 1 || y == kGlyphH - 1;
      const bool check = ((x / 2) + (y / 2)) % 2 == 0;
      pixels[static_cast<size_t>(y * 32 + x)] = 0xFFFFFFFFu;
      if (edge) pixels[static_cast<size_t>(y * 32 + kGlyphW + x)] = 0xFFFFFFFFu;
      if (check) pixels[static_cast<size_t>(y * 32 + 2 * kGlyphW + x)] = 0xFFFFFFFFu;
    }
  }
  return Texture_Create(32, 8, reinterpret_cast<uint8_t*>(pixels.data()), 32 * 8 * 4);
}

class text_Golden : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GLTest_Open(kSize, kSize));
    g_DrawState = DrawState{};
    g_TextureDrawState = TextureDrawState{};
    g_TextState = TextDrawState{};
    textfix::InstallSprites();
    Font_ResetTable();
    page_ = MakePage();
    ASSERT_GE(page_, 0);
  }
  void TearDown() override {
    Font_Shutdown();
    Font_DeleteDefault();
    FontSpritesDouble_Use(nullptr);
    g_TextState = TextDrawState{};
    GLTest_Close();
  }
  // Draws "ABC A" with fonts 0, 1 and 2 left, centre and right, and compares.
  void DrawAndCompare(const char* golden) {
    Frame_Begin();
    Draw_Clear(0xFF000000u | kMagenta);
    // Guides: where the three alignments are anchored.
    Draw_SetColour(kWhite);
    Draw_Line(64, 0, 64, kSize);
    struct Line {
      int32_t font, halign, colour;
      float x, y;
    } lines[] = {{0, 0, kBlack, 4, 6}, {1, 1, kBlue, 64, 30}, {2, 2, kRed, 124, 54}};
    for (const Line& l : lines) {
      Text_SetFont(l.font);
      Text_SetHalign(l.halign);
      Draw_SetColour(l.colour);
      Text_Draw(l.x, l.y, "ABC A#CBA", -1, -1);
    }
    // A colour gradient across a line, centred and bottom-aligned.
    Text_SetFont(0);
    Text_SetHalign(1);
    Text_SetValign(2);
    Text_DrawColour(64, 124, "AAAA BBBB", -1, -1, kBlack, kBlue, kRed, kWhite, 1.0f);
    Text_SetValign(0);
    GraphicsFlush();
    GoldenImage got;
    ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
    Frame_End(true);
    EXPECT_EQ(Golden_Compare(golden, got), "");
  }
  int32_t page_ = -1;
};

TEST_F(text_Golden, ArchiveFontsAlignedLeftCentreAndRight) {
  auto font = [](const char* name, int16_t advance, int16_t offset, float scale) {
    lumarc::FontSpec f;
    f.name = name;
    f.region = 0;
    f.xScale = f.yScale = scale;
    f.glyphs = textfix::Glyphs(65, 67, kGlyphW, kGlyphH, advance);
    for (lumarc::FontGlyphSpec& g : f.glyphs) g.offset = offset;
    lumarc::FontGlyphSpec space;
    space.character = ' ';
    space.advance = 5;
    f.glyphs.insert(f.glyphs.begin(), space);
    return f;
  };
  ASSERT_TRUE(textfix::Load({font("tight", 7, 0, 1.0f), font("loose", 9, 1, 1.0f), font("large", 7, 0, 2.0f)},
                            {textfix::Region(0, 0, 32, 8, page_)}));
  DrawAndCompare("text_archive_fonts");
}

TEST_F(text_Golden, SpriteFontsAlignedLeftCentreAndRight) {
  // Three sprites over the same page, first character 65 and not proportional, separations 1, 0
  // and 0; the third is proportional with inks cropped to the middle four columns.
  const int32_t plain = textfix::AddSprite(3, kGlyphW, kGlyphH, page_);
  const int32_t cropped = textfix::AddSprite(3, kGlyphW, kGlyphH, page_, 0, 0, {1, 1, 1}, {4, 4, 4});
  ASSERT_EQ(Font_AddSprite(plain, 65, false, 1), 0);
  ASSERT_EQ(Font_AddSprite(plain, 65, false, 0), 1);
  ASSERT_EQ(Font_AddSprite(cropped, 65, true, 0), 2);
  DrawAndCompare("text_sprite_fonts");
}

}  // namespace

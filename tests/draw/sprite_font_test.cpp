// Sprite fonts over the real sprite table: glyph advances from the archive sprite and glyphs drawn as
// its frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw/font.h"
#include "font_sprites_double.h"
#include "draw/text.h"
#include "sprite_support.h"

namespace {

using spritetest::Region;
using spritetest::TV;

class sprite_Font : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Font_ResetTable();
    Text_ResetDrawState();
    FontSpritesDouble_Use(nullptr);  // the sprite table
    // Three 8 x 8 glyph frames side by side; the middle one's ink is 4 wide at x 2.
    lumarc::SpriteSpec s;
    s.name = "spr_font";
    s.width = s.height = 8;
    s.frames = {0, 1, 2};
    const auto page = static_cast<int16_t>(page_);
    ASSERT_TRUE(Load({s}, {Region(0, 0, 8, 8, page), Region(10, 0, 4, 8, page, 8, 8, 2, 0), Region(16, 0, 8, 8, page)}));
  }
  void TearDown() override {
    Font_ResetTable();
    Text_ResetDrawState();
    SpriteTest::TearDown();
  }
};

TEST_F(sprite_Font, GlyphsAdvanceByTheSpriteAndDrawItsFrames) {
  const int32_t fixed = Font_AddSprite(0, 65, false, 1);
  ASSERT_GE(fixed, 0);
  Text_SetFont(fixed);
  EXPECT_EQ(Text_Width("ABC", -1), 27);  // (8 + 1) each
  EXPECT_EQ(Text_Height("A", -1, -1), 8);

  const int32_t proportional = Font_AddSprite(0, 65, true, 0);
  ASSERT_GE(proportional, 0);
  Text_SetFont(proportional);
  EXPECT_EQ(Text_Width("B", -1), 4);  // the frame's ink, not the sprite width

  Text_SetFont(fixed);
  Text_Draw(10, 20, "AC", -1, -1);
  ASSERT_EQ(Draws().size(), 1u);  // one batch of two quads
  const std::vector<TV> v = Last();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, 10.0f);
  EXPECT_EQ(std::round(v[6].u * 64.0f), 16.0f);  // 'C' is frame 2
  EXPECT_EQ(v[6].x, 19.0f);

}

}  // namespace

// Text layout: line breaks, word wrapping, measuring and where each line is placed, with a font
// whose glyphs all advance 8 and are 10 high.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/line_breaks.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/text.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "text_fixture.h"

namespace {

std::vector<std::string> Split(const char* text, int32_t wrap) {
  TextLines lines;
  Text_SplitLines(text, wrap, Font_Get(0), &lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    std::string s;
    for (const uint16_t* c = lines.Line(i); *c != 0; ++c) s.push_back(static_cast<char>(*c));
    out.push_back(s);
  }
  return out;
}

using Lines = std::vector<std::string>;

class text_Layout : public testing::Test {
 protected:
  void SetUp() override {
    Version2Mode = false;
    ASSERT_TRUE(textfix::Load({textfix::MonoFont()}));
    g_TextState = TextDrawState{};
    Text_SetFont(0);
  }
  void TearDown() override {
    Font_Shutdown();
    Font_DeleteDefault();
    g_TextState = TextDrawState{};
  }
};

struct SplitCase {
  const char* text;
  int32_t wrap;
  Lines lines;
};

TEST_F(text_Layout, LineBreaksWithoutWrapping) {
  const SplitCase cases[] = {
      {"A#B", -1, {"A", "B"}},          // the old-style '#' is a break
      {"A\\#B", -1, {"A#B"}},           // and an escaped one a character
      {"A\r\nB", -1, {"A", "B"}},
      {"A\n\rB", -1, {"A", "B"}},
      {"A\nB", -1, {"A", "B"}},
      {"A\rB", -1, {"A", "B"}},
      {"A\n\nB", -1, {"A", "", "B"}},
      {"A\r\rB", -1, {"A", "", "B"}},
      {"A\r\n\r\nB", -1, {"A", "", "B"}},
      {"A\n", -1, {"A"}},
      {"\n", -1, {""}},
      {"", -1, {}},
      {"A  ", -1, {"A  "}},
      {"a long text with no limit at all", 10000000, {"a long text with no limit at all"}},
      {"a long text with no limit at all", -5, {"a long text with no limit at all"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(Split(c.text, c.wrap), c.lines) << "text \"" << c.text << "\"";
  EXPECT_EQ(Split(nullptr, -1), Lines{});
}

TEST_F(text_Layout, HashIsAnOrdinaryCharacterInLayerGames) {
  Version2Mode = true;
  EXPECT_EQ(Split("A#B", -1), Lines{"A#B"});
  Version2Mode = false;
}

TEST_F(text_Layout, TheCallersTextIsNeverChanged) {
  char text[] = "A#B";
  Split(text, -1);
  EXPECT_STREQ(text, "A#B");
}

TEST_F(text_Layout, WordWrapping) {
  // Every glyph advances 8: a width of 100 holds 12 of them.
  const SplitCase cases[] = {
      {"the quick brown fox jumps", 100, {"the quick", "brown fox", "jumps"}},
      {"abcdefgh ij", 20, {"abcdefgh", "ij"}},  // an over-long word stands alone, whole
      {"abc\rdefgh ij", 100, {"abc", "defgh ij"}},
      {"abcd\refgh", 16, {"abcd\refgh"}},       // a CR inside an over-long word does not break it
      {"ab cd", 16, {"ab", "cd"}},              // a sum equal to the width keeps the last glyph
      {"ab   cd", 24, {"ab", " cd"}},           // one space is consumed, the others lead the line
      {"  ab", 100, {"  ab"}},                  // leading spaces stay
      {"A\nB", 100, {"A\nB"}},                  // LF is an ordinary character when wrapping
      {"A\rB", 100, {"A", "B"}},
      {"A \rB", 100, {"A ", "B"}},              // a CR keeps the line's trailing spaces
      {"\r\rA", 0, {"", ""}},                   // width 0: only the CRs at the very start
      {"A", 0, {}},
      {"ab   ", 100, {"ab"}},
      {"   ", 100, {}},
      {"ab w", 4, {}},                          // the first glyph alone is too wide: nothing
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(Split(c.text, c.wrap), c.lines) << "text \"" << c.text << "\" width " << c.wrap;
  }
}

// The drawers split every text into the same kept buffers: a split must leave nothing of the one
// before it, from a longer text, a wrapped one or a null one.
TEST_F(text_Layout, ASplitIntoUsedLinesKeepsNothingOfTheLastOne) {
  const SplitCase cases[] = {
      {"the quick brown fox jumps", 100, {"the quick", "brown fox", "jumps"}},
      {"A\nB", -1, {"A", "B"}},
      {"", -1, {}},
      {"abc\rdefgh ij", 100, {"abc", "defgh ij"}},
      {nullptr, -1, {}},
      {"x", -1, {"x"}},
  };
  TextLines lines;
  for (const SplitCase& c : cases) {
    Text_SplitLines(c.text, c.wrap, Font_Get(0), &lines);
    Lines got;
    for (int32_t i = 0; i < lines.Count(); ++i) {
      std::string line;
      for (const uint16_t* ch = lines.Line(i); *ch != 0; ++ch) line.push_back(static_cast<char>(*ch));
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << "text \"" << (c.text != nullptr ? c.text : "(null)") << "\"";
  }
}

TEST_F(text_Layout, Measuring) {
  EXPECT_EQ(Text_Width("ab\nabcd\nc", -1), 32);
  EXPECT_EQ(Text_Width("", -1), 0);
  EXPECT_EQ(Text_Width("the quick brown fox", 100), 72);
  // Height: line height + separation x (lines - 1); a negative separation is the line height.
  EXPECT_EQ(Text_Height("a", 50, -1), 10);
  EXPECT_EQ(Text_Height("a\nb\nc", 15, -1), 40);
  EXPECT_EQ(Text_Height("a\nb\nc", -1, -1), 30);
  EXPECT_EQ(Text_Height("", 15, -1), 0);
}

TEST_F(text_Layout, StateSettersFallBackToDefaults) {
  Text_SetHalign(2);
  EXPECT_EQ(g_TextState.halign, 2);
  Text_SetHalign(3);
  EXPECT_EQ(g_TextState.halign, 0);
  Text_SetValign(-1);
  EXPECT_EQ(g_TextState.valign, 0);
  // A font that does not exist selects the built-in one, which then exists.
  Text_SetFont(7);
  EXPECT_EQ(g_TextState.font, -1);
  ASSERT_NE(Font_Default(), nullptr);
  EXPECT_EQ(Text_FontInUse(), Font_Default());
  EXPECT_EQ(Text_FontInUse()->LineHeight(), 15);
}

// Drawing against the recording device: the quads each line writes.
struct TV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class text_Draw : public text_Layout {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    text_Layout::SetUp();
    // The font's page: a 128 x 16 texture behind region 0.
    std::vector<uint32_t> pixels(128 * 16, 0xFFFFFFFF);
    page_ = Texture_Create(128, 16, reinterpret_cast<uint8_t*>(pixels.data()), 128 * 16 * 4);
    lumarc::FontSpec f = textfix::MonoFont();
    f.region = 0;
    ASSERT_TRUE(textfix::Load({f}, {textfix::Region(0, 0, 128, 16, page_)}));
    Text_SetFont(0);
    g_DrawState = DrawState{};
    g_TextureDrawState = TextureDrawState{};
  }
  void TearDown() override {
    text_Layout::TearDown();
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    g_Device = nullptr;
  }
  // The quads written since the last look, as their top-left corners.
  std::vector<std::pair<float, float>> Corners() {
    std::vector<std::pair<float, float>> out;
    const auto* v = reinterpret_cast<const TV*>(g_Batch.array);
    for (int32_t i = 0; i + 5 < g_Batch.count; i += 6) out.emplace_back(v[i].x, v[i].y);
    Graphics_Batch_FreeAll();
    return out;
  }
  int32_t page_ = -1;
  RecordingDevice device_;
};

TEST_F(text_Draw, VerticalAlignmentMovesUpByWholePixels) {
  Text_SetValign(1);
  Text_Draw(0, 100, "a\nb\nc", 15, -1);
  // 3 lines of 15: up by 45 / 2 = 22 (integer division), not 22.5.
  const std::vector<std::pair<float, float>> middle{{0, 78}, {0, 93}, {0, 108}};
  EXPECT_EQ(Corners(), middle);
  Text_SetValign(2);
  Text_Draw(0, 100, "a\nb\nc", 15, -1);
  const std::vector<std::pair<float, float>> bottom{{0, 55}, {0, 70}, {0, 85}};
  EXPECT_EQ(Corners(), bottom);
}

TEST_F(text_Draw, HorizontalAlignment) {
  // "abc" is 24 wide, "abcde" 40: centre starts at x - width / 2, right at x - width.
  struct Case {
    int32_t halign;
    float first, second;
  } cases[] = {{0, 50, 50}, {1, 38, 30}, {2, 26, 10}};
  for (const Case& c : cases) {
    Text_SetHalign(c.halign);
    Text_Draw(50, 0, "abc\nabcde", 20, -1);
    const auto corners = Corners();
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[0].first, c.first) << "halign " << c.halign;
    EXPECT_EQ(corners[3].first, c.second) << "halign " << c.halign;
    EXPECT_EQ(corners[3].second, 20.0f);
  }
}

TEST_F(text_Draw, CentredTextOfOddWidthStartsAtTheFloorOfHalf) {
  lumarc::FontSpec f = textfix::MonoFont();
  f.region = 0;
  f.glyphs = textfix::Glyphs(32, 126, 6, 10, 7);
  ASSERT_TRUE(textfix::Load({f}, {textfix::Region(0, 0, 128, 16, page_)}));
  Text_SetFont(0);
  Text_SetHalign(1);
  Text_Draw(50, 0, "abc", -1, -1);  // width 21
  EXPECT_EQ(Corners().front().first, 40.0f);
}

TEST_F(text_Draw, EmptyLinesAdvanceAndDrawNothing) {
  Text_Draw(0, 0, "a\n\nb", 12, -1);
  const std::vector<std::pair<float, float>> corners{{0, 0}, {0, 24}};
  EXPECT_EQ(Corners(), corners);
}

TEST_F(text_Draw, GlyphQuadsTakeTheirPageRectangleAndTheDrawColour) {
  Draw_SetColour(0x0000FF);  // red
  Text_Draw(10, 20, "!\"", -1, -1);
  const auto* v = reinterpret_cast<const TV*>(g_Batch.array);
  ASSERT_EQ(g_Batch.count, 12);
  // Second glyph (character 34): page x 12..18, y 0..10 of the 128 x 16 page, drawn at x 18.
  const TV& tl = v[6];
  const TV& br = v[8];
  EXPECT_EQ(tl.x, 18.0f);
  EXPECT_EQ(tl.y, 20.0f);
  EXPECT_EQ(br.x, 24.0f);
  EXPECT_EQ(br.y, 30.0f);
  EXPECT_FLOAT_EQ(tl.u, 12.0f / 128);
  EXPECT_FLOAT_EQ(br.u, 18.0f / 128);
  EXPECT_FLOAT_EQ(br.v, 10.0f / 16);
  EXPECT_EQ(tl.colour, 0xFFFF0000u);
  Graphics_Batch_FreeAll();
}

TEST_F(text_Draw, TransformedTextStepsLinesAlongTheTurnedAxis) {
  Text_DrawTransformed(100, 100, "a\nb", 10, -1, 2.0f, 1.0f, 90.0f);
  const auto corners = Corners();
  ASSERT_EQ(corners.size(), 2u);
  // At 90 degrees the next line lies to the right: step (sin, cos) x 10.
  EXPECT_NEAR(corners[1].first - corners[0].first, 10.0f, 1e-4);
  EXPECT_NEAR(corners[1].second - corners[0].second, 0.0f, 1e-4);
}

TEST_F(text_Draw, ColourTextBlendsAcrossTheLine) {
  // Two glyphs of 8 across a line of 16: the first glyph's top edge runs from colour 1 to halfway.
  Text_DrawColour(0, 0, "ab", -1, -1, 0x000000, 0x0000FE, 0x000000, 0x000000, 1.0f);
  const auto* v = reinterpret_cast<const TV*>(g_Batch.array);
  ASSERT_EQ(g_Batch.count, 12);
  EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(v[1].colour & 0xFFFFFF, 0x7F0000u);
  EXPECT_EQ(v[7].colour & 0xFFFFFF, 0xFE0000u);
  Graphics_Batch_FreeAll();
}

// The builtins over the same page font.
class text_DrawBuiltins : public text_Draw {
 protected:
  void SetUp() override {
    text_Draw::SetUp();
    BuiltinFunction_FreeAll();
    Text_RegisterFunctions();
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    text_Draw::TearDown();
  }
};

TEST_F(text_DrawBuiltins, AnyValueIsDrawnAsItsTextAndLongTextsWhole) {
  vm::Call("draw_text", {vm::Num(10), vm::Num(10), vm::Num(42)});
  EXPECT_EQ(g_Batch.count, 12);
  Graphics_Batch_FreeAll();
  // Longer than the 1024 bytes the conversion starts with.
  const std::string text(1500, 'a');
  vm::Call("draw_text", {vm::Num(0), vm::Num(0), vm::Str(text.c_str())});
  EXPECT_EQ(g_Batch.count, 1500 * 6);
  Graphics_Batch_FreeAll();
  vm::Call("draw_text_ext_transformed_colour", {vm::Num(0), vm::Num(0), vm::Str("ab#c"), vm::Num(-1), vm::Num(-1),
                                                vm::Num(1), vm::Num(1), vm::Num(0), vm::Num(0), vm::Num(0),
                                                vm::Num(0), vm::Num(0), vm::Num(1)});
  EXPECT_EQ(g_Batch.count, 18);
  Graphics_Batch_FreeAll();
}

TEST_F(text_DrawBuiltins, FontTextureAndUvsOfARegionFont) {
  vm::Result texture = vm::Call("font_get_texture", {vm::Num(0)});
  ASSERT_EQ(texture.Kind(), static_cast<uint32_t>(VALUE_PTR));
  const auto handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(texture.v.ptr));
  EXPECT_EQ(TextureRegion_FromHandle(handle), Font_Get(0)->region);
  vm::Result uvs;
  vm::CallBuiltinInto(&uvs.v, "font_get_uvs", {vm::Num(0), vm::Num(0)});
  ASSERT_EQ(uvs.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  std::vector<double> got;
  for (int32_t i = 0; i < uvs.v.arr->rows[0].length; ++i) got.push_back(uvs.v.arr->rows[0].cells[i].real);
  EXPECT_EQ(got, (std::vector<double>{0, 0, 1, 1}));  // the region spans the whole 128 x 16 page
  ScriptErrorCatcher catcher;
  vm::Result missing = vm::Call("font_get_texture", {vm::Num(9)});
  EXPECT_TRUE(missing.IsUndefined());
}

}  // namespace

// The font table: the FONT chunk and its checks, glyph lookup with its fallback, sprite fonts over
// the sprite seam, the built-in font and the font builtins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "draw/asset_builtins.h"
#include "draw/font.h"
#include "draw/text.h"
#include "runtime/builtin.h"
#include "runtime/constants.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "text_fixture.h"
#include "tools/archive_manifest.h"

namespace {

using textfix::U16;

// Exercises the one global font table from three sides: archive bytes run through the FONT loader,
// fonts built from sprite frames, and script builtins that act on the same slots. A font is known
// by its slot index, so a test starts from a reset table and the ids it expects follow from its
// own order of loading and adding. Sprites come from a test double that is installed before the
// table is used. The builtin tests derive from this fixture and add the registration of the
// functions they call.
class text_FontTable : public testing::Test {
 protected:
  void SetUp() override {
    textfix::InstallSprites();
    Font_ResetTable();
  }
  // The table, the built-in font, the sprite double and the two settings are globals that outlive
  // a test. The built-in font has no table slot, so it is deleted by its own call.
  // SettingsOfFontsAddedFromFiles changes both settings and expects 1 and 1024 at its first
  // reading, so they must be put back here.
  void TearDown() override {
    Font_Shutdown();
    Font_DeleteDefault();
    FontSpritesDouble_Use(nullptr);
    g_FontAddAntialias = true;
    g_FontCacheTextureSize = 1024;
  }
};

TEST_F(text_FontTable, ChunkEntriesBecomeFonts) {
  lumarc::FontSpec a = textfix::MonoFont("fntTitle");
  a.faceName = "Title Face";
  a.size = 14;
  a.bold = true;
  // The glyph list still runs from 32 to 126, so finding 40 and 90 below shows that first and last
  // are taken from the stored fields and not worked out from the glyphs.
  a.first = 40;
  a.charset = 3;
  a.antialias = 2;
  a.last = 90;
  a.xScale = 2.0f;
  a.yScale = 0.5f;
  a.glyphs[5].height = 17;
  // An absent entry still takes up its slot: the count is 3 and fntSmall lands at index 2, not 1.
  // Archive indices therefore stay valid when a font in between is missing.
  lumarc::FontSpec gap;
  gap.present = false;
  lumarc::FontSpec b = textfix::MonoFont("fntSmall");
  ASSERT_TRUE(textfix::Load({a, gap, b}));

  ASSERT_EQ(Font_GetCount(), 3);
  EXPECT_TRUE(Font_Exists(0));
  EXPECT_FALSE(Font_Exists(1));
  EXPECT_TRUE(Font_Exists(2));
  EXPECT_FALSE(Font_Exists(3));
  EXPECT_FALSE(Font_Exists(-1));
  EXPECT_STREQ(Font_GetName(0), "fntTitle");
  EXPECT_STREQ(Font_GetName(1), "<undefined>");
  EXPECT_EQ(Font_Find("fntSmall"), 2);
  // Names are matched with their case, and -1 means no match.
  EXPECT_EQ(Font_Find("fntsmall"), -1);
  const CFontRZ* f = Font_Get(0);
  EXPECT_STREQ(f->name, "Title Face");
  EXPECT_EQ(f->size, 14);
  EXPECT_TRUE(f->bold);
  EXPECT_FALSE(f->italic);
  EXPECT_EQ(f->first, 40);
  EXPECT_EQ(f->charset, 3);
  EXPECT_EQ(f->antialias, 2);
  EXPECT_EQ(f->last, 90);
  EXPECT_EQ(f->xScale, 2.0f);
  EXPECT_EQ(f->yScale, 0.5f);
  EXPECT_EQ(f->LineHeight(), 17);  // the tallest glyph
  EXPECT_EQ(f->region, nullptr);
  // An antialias byte of 0 means not stored.
  EXPECT_EQ(Font_Get(2)->antialias, 0);
  // asset_get_index finds fonts by name.
  Constant_SetAssetLookup(kAssetFont, &Font_Find);
  RValue out;
  Value_Clear(&out);
  // The resolver reaches Font_Find through the lookup set above and hands the slot index back as a
  // real number. The lookup is global, so it is cleared again at the end of the test.
  EXPECT_TRUE(Constant_ResolveName("fntSmall", &out));
  EXPECT_EQ(out.real, 2.0);
  Value_Free(&out);
  Constant_SetAssetLookup(kAssetFont, nullptr);
}

TEST_F(text_FontTable, CodeTableComesFromTheChunkAndAnEmptyChunkStillHasIt) {
  std::vector<uint16_t> codes(256);
  // Codes from 128 up all map to 0x2022, which differs from the default of 63, so the reading at
  // 200 tells a table that was loaded from one that was merely reset.
  for (int i = 0; i < 256; ++i) codes[static_cast<size_t>(i)] = static_cast<uint16_t>(i < 128 ? i : 0x2022);
  ASSERT_TRUE(textfix::Load({}, {}, codes));
  EXPECT_EQ(Font_GetCount(), 0);
  EXPECT_EQ(Font_CodeTable(65), 65);
  EXPECT_EQ(Font_CodeTable(200), 0x2022);
  // Without a chunk: codes below 128 are themselves, the rest '?'.
  Font_ResetTable();
  EXPECT_EQ(Font_CodeTable(65), 65);
  EXPECT_EQ(Font_CodeTable(200), 63);
}

// Damage at each place the reader follows an offset: the load is refused, nothing is read past the
// image.
TEST_F(text_FontTable, OffsetsOutsideTheImageAreRefused) {
  const lumarc::BuiltArchive good = textfix::Build({textfix::MonoFont()});
  uint32_t chunk = good.DataOffset("FONT");
  ASSERT_NE(chunk, 0u);
  auto word = [](const std::vector<uint8_t>& b, size_t at) {
    // Little-endian. Widening each byte to uint32_t before the shift matters for the top one: as
    // an int, a value of 0x80 or more would be shifted into the sign bit.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The chunk starts with its entry count, followed by the entry offsets. Offsets count from the
  // start of the image and not of the chunk, so they index the bytes directly.
  const uint32_t entry = word(good.bytes, chunk + 4);
  const uint32_t firstGlyph = word(good.bytes, entry + 44);
  const auto size = static_cast<uint32_t>(good.bytes.size());
  // Each case overwrites one 32-bit word of a valid archive. The values near the end leave too
  // little room instead of pointing far away: an entry is at least 48 bytes (its glyph offset sits
  // at 44), and size - 8 leaves it 8. A glyph count of 1 << 30 times 4 bytes an offset is 2^32,
  // which wraps to 0 in 32 bits, so a check on such a product would let it through.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"entry count", chunk, 1000000},
      {"entry offset", chunk + 4, size - 8},
      {"name text", entry, size + 10},
      {"face text", entry + 4, size},
      {"region", entry + 28, size - 4},
      {"glyph count", entry + 40, 1u << 30},
      {"glyph offset", entry + 44, size - 2},
      {"kerning pairs", firstGlyph + 12, 0},  // set below: a huge kerning count
  };
  for (const Case& c : cases) {
    lumarc::BuiltArchive bad = good;
    // The kerning count is 16 bits wide at byte 14 of the glyph record, so it is set to 65535 by
    // bytes; put would overwrite four. The offset and value in this case's row are not used.
    if (std::strcmp(c.what, "kerning pairs") == 0) {
      bad.bytes[firstGlyph + 14] = 0xFF;
      bad.bytes[firstGlyph + 15] = 0xFF;
    } else {
      put(bad.bytes, c.at, c.value);
    }
    // Starting from an empty table makes the count of 0 below meaningful: a refused load must
    // leave no entries behind, not even those read before the damage.
    Font_ResetTable();
    EXPECT_FALSE(textfix::LoadChunk(bad)) << c.what;
    EXPECT_EQ(Font_GetCount(), 0) << c.what;
  }
  // A chunk too short for its code table.
  Font_ResetTable();
  // The 256 codes cannot fit in a chunk length of 100, whatever the entries hold. The bytes
  // themselves are undamaged here; only the length passed in is short.
  textfix::Image() = good.bytes;
  EXPECT_FALSE(Font_LoadChunk(textfix::Image().data() + chunk, 100, textfix::Image().data(), textfix::Image().size()));
}

TEST_F(text_FontTable, ManifestFontsReachTheTable) {
  // The text goes through the manifest reader and the archive writer, and the resulting bytes
  // through the same loader as the other tests. "empty" produces the absent second entry, hence a
  // count of 2 with slot 1 not existing. Only code 200 is overridden, so 199 keeps the default 63.
  // The glyph heights 8 and 9 give the line height of 9.
  const char* manifest =
      "chunk GEN8\nend\n"
      "chunk TPAG\n  region page=3 fields=0,0,32,8,0,0,32,8,32,8\nend\n"
      "chunk FONT\n"
      "  font fntMenu face=\"Menu Face\" size=9 first=65 antialias=0 last=66 region=0 xscale=2\n"
      "  glyph 65 x=0 width=6 height=8 advance=7\n"
      "  glyph 66 x=6 width=6 height=9 advance=7 kerning=65:-1\n"
      "  empty\n"
      "  code 200 0x2022\n"
      "end\n";
  lumarc::ArchiveWriter w;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(manifest, ".", &w, &error)) << error;
  lumarc::BuiltArchive built;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  Font_ResetTable();
  ASSERT_TRUE(textfix::LoadChunk(built));
  ASSERT_EQ(Font_GetCount(), 2);
  EXPECT_FALSE(Font_Exists(1));
  CFontRZ* f = Font_Get(Font_Find("fntMenu"));
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "Menu Face");
  EXPECT_EQ(f->first, 65);
  EXPECT_EQ(f->antialias, 0);
  EXPECT_EQ(f->xScale, 2.0f);
  EXPECT_EQ(f->LineHeight(), 9);
  ASSERT_NE(f->region, nullptr);
  EXPECT_EQ(f->region->page, 3);
  EXPECT_EQ(f->regionWidth, 32);
  EXPECT_EQ(f->FindGlyph('B')->kerningCount, 1);
  EXPECT_EQ(Font_CodeTable(200), 0x2022);
  EXPECT_EQ(Font_CodeTable(199), 63);
}

TEST_F(text_FontTable, GlyphsOutOfOrderAreSortedForLookup) {
  lumarc::FontSpec f = textfix::MonoFont();
  // Puts 'H' (72) first and the space (32) at index 40. Both moved glyphs and all those between
  // them must still be found, so the loop tries every code rather than just the two.
  std::swap(f.glyphs[0], f.glyphs[40]);
  ASSERT_TRUE(textfix::Load({f}));
  CFontRZ* font = Font_Get(0);
  for (int c = 32; c <= 126; ++c) {
    const FontGlyph* g = font->FindGlyph(static_cast<uint16_t>(c));
    ASSERT_NE(g, nullptr) << c;
    EXPECT_EQ(g->character, c);
  }
}

TEST_F(text_FontTable, MissingCharactersFallBackToTheBoxGlyphOrAreSkipped) {
  lumarc::FontSpec plain = textfix::MonoFont("plain");
  lumarc::FontSpec boxed = textfix::MonoFont("boxed");
  lumarc::FontGlyphSpec box;
  box.character = 0x25AF;
  box.width = 5;
  box.advance = 11;
  boxed.glyphs.push_back(box);
  ASSERT_TRUE(textfix::Load({plain, boxed}));
  // The zero ends the text. Without a box glyph the unknown character adds nothing: 8 + 8 = 16.
  // With one, its own advance counts: 8 + 11 + 8 = 27.
  const std::vector<uint16_t> text{'a', 0x4E2D, 'b', 0};
  EXPECT_EQ(Font_Get(0)->FindGlyph(0x4E2D), nullptr);
  EXPECT_EQ(Font_Get(0)->TextWidth(text.data()), 16);
  ASSERT_NE(Font_Get(1)->FindGlyph(0x4E2D), nullptr);
  EXPECT_EQ(Font_Get(1)->FindGlyph(0x4E2D)->character, 0x25AF);
  EXPECT_EQ(Font_Get(1)->TextWidth(text.data()), 27);
}

TEST_F(text_FontTable, BuiltInFontIsTheDebugFontOverThePackImage) {
  CFontRZ* f = Font_CreateDefault();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Font_CreateDefault(), f);  // made once
  EXPECT_STREQ(f->name, "debug");
  EXPECT_EQ(f->size, 10);
  EXPECT_EQ(f->first, 32);
  EXPECT_EQ(f->last, 136);
  EXPECT_EQ(f->antialias, 3);
  EXPECT_EQ(f->texelInset, 0.5f);
  // Both ends of the range count: 136 - 32 + 1 = 105.
  EXPECT_EQ(f->glyphCount, 105);
  EXPECT_EQ(f->LineHeight(), 15);
  // Every glyph lies inside the 256 x 128 image, and none overlaps the next.
  for (int c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
    // The rectangle is x, y, width, height in bytes. The sums are formed as int, so a right edge
    // of exactly 256 does not wrap to 0.
    const uint8_t* r = Font_DebugGlyphRect(c);
    ASSERT_NE(r, nullptr);
    EXPECT_LE(r[0] + r[2], 256) << c;
    EXPECT_LE(r[1] + r[3], 128) << c;
    const FontGlyph* g = f->FindGlyph(static_cast<uint16_t>(c));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->advance, r[2]);
  }
  EXPECT_EQ(Font_DebugGlyphRect(137), nullptr);
  // Kept apart from the table.
  EXPECT_EQ(Font_GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Sprite fonts

TEST_F(text_FontTable, SpriteFontMapsFramesFromTheFirstCharacter) {
  const int32_t sprite = textfix::AddSprite(94, 8, 12);
  // The arguments after the sprite are the first character, whether the font is proportional, and
  // the separation. The 94 frames cover 33 to 126, which leaves out the space; the font adds one
  // below them, so first becomes 32 and not 33.
  const int32_t id = Font_AddSprite(sprite, 33, false, 1);
  ASSERT_EQ(id, 0);
  EXPECT_STREQ(Font_GetName(id), "__newfont0");
  CFontRZ* f = Font_Get(id);
  EXPECT_EQ(f->sprite, sprite);
  EXPECT_EQ(f->LineHeight(), 12);
  EXPECT_EQ(f->glyphCount, 95);  // 94 frames and the space the font adds
  EXPECT_EQ(f->first, 32);
  for (int c = 33; c <= 126; ++c) {
    const FontGlyph* g = f->FindGlyph(static_cast<uint16_t>(c));
    ASSERT_NE(g, nullptr) << c;
    // A glyph of a sprite font holds its frame number in width, not a size in pixels. Code that
    // wants the horizontal step must read advance.
    EXPECT_EQ(g->width, c - 33);  // the frame
    EXPECT_EQ(g->advance, 9);     // sprite width + separation
  }
  EXPECT_EQ(f->FindGlyph(127), nullptr);
  EXPECT_EQ(f->FindGlyph(' ')->advance, 9);
  // From character 0: code 0 takes frame 0 and the rest follow (none is lost after it).
  const int32_t low = textfix::AddSprite(40, 8, 12);
  CFontRZ* g = Font_Get(Font_AddSprite(low, 0, false, 0));
  // Codes 0 to 39 already include 32, so the count equals the number of frames, and '!' (33) is
  // frame 33.
  EXPECT_EQ(g->glyphCount, 40);  // frame 32 is the space: none is added
  ASSERT_NE(g->FindGlyph('!'), nullptr);
  EXPECT_EQ(g->FindGlyph('!')->width, 33);
}

TEST_F(text_FontTable, SpriteFontMapIsCutToTheFramesAndGetsAWidestSpace) {
  // Three frames on a page, cropped to inks of 2, 6 and 4 pixels starting 1, 0 and 2 in.
  const int32_t sprite = textfix::AddSprite(3, 8, 10, 0, 0, 0, {1, 0, 2}, {2, 6, 4});
  // The map names six characters but the sprite has three frames, so d, e and f are dropped. When
  // proportional, an advance is the ink width plus the separation: 2 + 1, 6 + 1 and 4 + 1. The
  // offset is minus the ink's start, which cancels the blank columns at the left of the frame.
  CFontRZ* f = Font_Get(Font_AddSpriteExt(sprite, "abcdef", true, 1));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->glyphCount, 4);  // a, b, c and the space
  EXPECT_EQ(f->FindGlyph('d'), nullptr);
  EXPECT_EQ(f->FindGlyph('a')->advance, 3);
  EXPECT_EQ(f->FindGlyph('a')->offset, -1);
  EXPECT_EQ(f->FindGlyph('b')->advance, 7);
  EXPECT_EQ(f->FindGlyph('c')->advance, 5);
  EXPECT_EQ(f->FindGlyph('c')->offset, -2);
  EXPECT_EQ(f->FindGlyph(' ')->advance, 7);  // as wide as the widest glyph
  // A map that holds a space keeps it as a frame glyph.
  CFontRZ* g = Font_Get(Font_AddSpriteExt(sprite, "a b", false, 0));
  EXPECT_EQ(g->glyphCount, 3);
  // Not proportional, so the crop is ignored: the advance is the sprite's width of 8 plus a
  // separation of 0.
  EXPECT_EQ(g->FindGlyph(' ')->advance, 8);
}

TEST_F(text_FontTable, ReplaceKeepsTheSlotAndNameAndDeleteEmptiesIt) {
  const int32_t small = textfix::AddSprite(10, 6, 6);
  const int32_t big = textfix::AddSprite(10, 9, 14);
  const int32_t id = Font_AddSprite(small, 48, false, 0);
  // The replacement is built afresh: the line height goes from 6 to 14 and the first character
  // from '0' (48) to 'A' (65). Only the id and the name carry over.
  ASSERT_TRUE(Font_ReplaceSprite(id, big, 65, false, 0));
  EXPECT_STREQ(Font_GetName(id), "__newfont0");
  EXPECT_EQ(Font_Get(id)->LineHeight(), 14);
  EXPECT_NE(Font_Get(id)->FindGlyph('A'), nullptr);
  // Replacing works only within the table; slot 5 was never made. Deleting keeps the slot, which
  // is why the same call on the emptied id succeeds further down.
  EXPECT_FALSE(Font_ReplaceSprite(5, big, 65, false, 0));
  EXPECT_TRUE(Font_Delete(id));
  EXPECT_FALSE(Font_Exists(id));
  EXPECT_FALSE(Font_Delete(id));
  EXPECT_STREQ(Font_GetName(id), "<undefined>");
  // An empty slot inside the table takes a replacement, without a name.
  EXPECT_TRUE(Font_ReplaceSprite(id, small, 48, false, 0));
  EXPECT_TRUE(Font_Exists(id));
  EXPECT_STREQ(Font_GetName(id), "<undefined>");
  // Adding appends after it.
  EXPECT_EQ(Font_AddSprite(small, 48, false, 0), 1);
}

// ---------------------------------------------------------------------------------------------
// Builtins

class text_FontBuiltins : public text_FontTable {
 protected:
  // The base comes first because the fonts need the sprite double and a clean table. The builtin
  // table is then emptied so that the rows registered here are the ones the calls find. TearDown
  // undoes this in reverse.
  void SetUp() override {
    text_FontTable::SetUp();
    BuiltinFunction_FreeAll();
    Font_AddResourceRows();
    Sprite_AddResourceRows(800, false);  // font_set_cache_size sits among the sprite rows
    Text_RegisterFunctions();
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    text_FontTable::TearDown();
  }
};

TEST_F(text_FontBuiltins, QueriesOfAFontAndOfADeletedOne) {
  const int32_t sprite = textfix::AddSprite(20, 8, 8);
  const double id = vm::RealOf("font_add_sprite", {vm::Num(sprite), vm::Num(65), vm::Num(0), vm::Num(0)});
  EXPECT_EQ(id, 0.0);
  EXPECT_EQ(vm::RealOf("font_exists", {vm::Num(id)}), 1.0);
  EXPECT_EQ(vm::TextOf("font_get_name", {vm::Num(id)}), "__newfont0");
  // The font starts at 'A' (65), but the added space makes its first character 32.
  EXPECT_EQ(vm::RealOf("font_get_first", {vm::Num(id)}), 32.0);
  EXPECT_EQ(vm::RealOf("font_get_size", {vm::Num(id)}), 12.0);
  EXPECT_EQ(vm::RealOf("font_delete", {vm::Num(id)}), 1.0);
  // The id is now stale but still accepted. The answer depends on the query: -1 for the character
  // range, 0 for size and bold, "<undefined>" for the name and an empty face name.
  EXPECT_EQ(vm::RealOf("font_get_first", {vm::Num(id)}), -1.0);
  EXPECT_EQ(vm::RealOf("font_get_last", {vm::Num(id)}), -1.0);
  EXPECT_EQ(vm::TextOf("font_get_name", {vm::Num(id)}), "<undefined>");
  EXPECT_EQ(vm::TextOf("font_get_fontname", {vm::Num(id)}), "");
  EXPECT_EQ(vm::RealOf("font_get_size", {vm::Num(id)}), 0.0);
  EXPECT_EQ(vm::RealOf("font_get_bold", {vm::Num(id)}), 0.0);
}

// The last non-fatal report's message ("" when none), forgotten once read.
std::string TakeReport() {
  std::string text;
  if (g_ErrorState.lastErrorText != nullptr && g_ErrorState.lastErrorText->m_text != nullptr) {
    text = g_ErrorState.lastErrorText->m_text;
  }
  // Dropping the string and storing the result back is what keeps a later call from seeing the
  // same report twice.
  g_ErrorState.lastErrorText = SharedString_Drop(g_ErrorState.lastErrorText);
  const size_t start = text.find(":\n\n\n");
  if (start == std::string::npos) return text;
  const size_t end = text.find('\n', start + 4);
  // The message lies between the ":\n\n\n" marker, four characters long, and the next newline. For
  // "X:\n\n\nMsg\n" start is 1 and end is 8, so 8 - 1 - 4 = 3 characters are taken from position
  // 5. Without a newline it runs to the end, and without the marker the text is returned whole.
  return text.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
}

TEST_F(text_FontBuiltins, MessagesOfMissingFontsAndSprites) {
  ScriptErrorCatcher catcher;
  // The error state is global, so a report left by an earlier test is discarded before the first
  // comparison.
  TakeReport();
  EXPECT_EQ(vm::RealOf("font_add_sprite", {vm::Num(3), vm::Num(33), vm::Num(0), vm::Num(0)}), -1.0);
  EXPECT_EQ(TakeReport(), "Trying to create font from non-existing sprite.");
  EXPECT_EQ(vm::RealOf("font_add_sprite_ext", {vm::Num(3), vm::Str("ab"), vm::Num(0), vm::Num(0)}), -1.0);
  EXPECT_EQ(TakeReport(), "Trying to create font from non-existing sprite.");
  EXPECT_EQ(Font_GetCount(), 0);
  EXPECT_EQ(vm::RealOf("font_delete", {vm::Num(0)}), 0.0);
  EXPECT_EQ(TakeReport(), "Trying to delete non-existing font.");

  const int32_t sprite = textfix::AddSprite(4, 8, 8);
  // A font id outside the table: reported, then the replace gives 0.
  EXPECT_EQ(vm::RealOf("font_replace_sprite", {vm::Num(4), vm::Num(sprite), vm::Num(65), vm::Num(0), vm::Num(0)}),
            0.0);
  EXPECT_EQ(TakeReport(), "Trying to replace non-existing font.");
  const double id = vm::RealOf("font_add_sprite", {vm::Num(sprite), vm::Num(65), vm::Num(0), vm::Num(0)});
  EXPECT_EQ(vm::RealOf("font_replace_sprite_ext",
                       {vm::Num(id), vm::Num(9), vm::Str("ab"), vm::Num(0), vm::Num(0)}),
            0.0);
  // Here the font exists and the sprite does not, the reverse of the case above. The two faults
  // have messages of their own, though both calls return 0.
  EXPECT_EQ(TakeReport(), "Trying to replace font from non-existing sprite.");
  EXPECT_EQ(vm::RealOf("font_replace_sprite_ext",
                       {vm::Num(id), vm::Num(sprite), vm::Str("xy"), vm::Num(0), vm::Num(0)}),
            1.0);
  // A replace that succeeds must leave no report; the previous one was already taken, so anything
  // found here would be new.
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(text_FontBuiltins, SettingsOfFontsAddedFromFiles) {
  EXPECT_EQ(vm::RealOf("font_add_get_enable_aa", {}), 1.0);
  vm::Call("font_add_enable_aa", {vm::Num(0)});
  EXPECT_EQ(vm::RealOf("font_add_get_enable_aa", {}), 0.0);
  EXPECT_EQ(vm::RealOf("font_get_dynamic_texture_size", {}), 1024.0);
  vm::Call("font_set_dynamic_texture_size", {vm::Num(512)});
  EXPECT_EQ(vm::RealOf("font_get_dynamic_texture_size", {}), 512.0);
  // A size that would ask for gigabytes is held to the largest texture.
  vm::Call("font_set_dynamic_texture_size", {vm::Num(1e6)});
  EXPECT_EQ(vm::RealOf("font_get_dynamic_texture_size", {}), 16384.0);
  EXPECT_EQ(vm::RealOf("font_set_cache_size", {vm::Num(0), vm::Num(10)}), 0.0);
}

TEST_F(text_FontBuiltins, TextOfAnyValueIsMeasuredAndDrawn) {
  ASSERT_TRUE(textfix::Load({textfix::MonoFont()}));
  vm::Call("draw_set_font", {vm::Num(0)});
  // Numbers are turned into text before measuring: "42" is 2 glyphs of 8, and 1.5 becomes 4
  // glyphs, 32.
  EXPECT_EQ(vm::RealOf("string_width", {vm::Num(42)}), 16.0);
  EXPECT_EQ(vm::RealOf("string_width", {vm::Num(1.5)}), 32.0);  // "1.50"
  EXPECT_EQ(vm::RealOf("string_width", {vm::Str("")}), 0.0);
  EXPECT_EQ(vm::RealOf("string_height", {vm::Str("a#b")}), 20.0);
  EXPECT_EQ(vm::RealOf("string_height_ext", {vm::Str("a#b"), vm::Num(-1), vm::Num(-1)}), 20.0);
  // Height is one line plus the separation for each further line: 10 + 4 = 14. The -1 above stands
  // for the line height, which gives 10 + 10 = 20.
  EXPECT_EQ(vm::RealOf("string_height_ext", {vm::Str("a#b"), vm::Num(4), vm::Num(-1)}), 14.0);
  // The text is 7 glyphs, 56 wide, so a limit of 30 breaks it at the space. The result is the
  // widest line, 3 glyphs or 24, and not the limit.
  EXPECT_EQ(vm::RealOf("string_width_ext", {vm::Str("aaa bbb"), vm::Num(0), vm::Num(30)}), 24.0);
}

}  // namespace

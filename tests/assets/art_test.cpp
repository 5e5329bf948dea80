// The game's art: the text-grid reader's refusals, the packing into sprites, regions and pages as
// the runner loads them, the same bytes from every conversion, and the checks and contact sheet of
// asset_check on the game's own art.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"
#include "tools/archive_writer.h"
#include "tools/art_check.h"
#include "tools/art_convert.h"
#include "tools/art_png.h"

namespace {

// The folder of the game's own art, supplied by the build as a macro.
const std::string kArt = LUMENAR_ART_DIR;

// A folder of its own under the system's temporary folder, removed at the end.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& name) {
    // The process id keeps parallel test programs apart, and the name keeps folders within one
    // program apart.
    path = std::filesystem::temp_directory_path() / ("lumenar_assets_" + name + "_" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left behind by an interrupted run could hold files that
    // would be converted too.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  void Write(const std::string& file, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the file is complete when a
    // conversion reads it.
    std::ofstream(path / file, std::ios::binary) << text;
  }
};

const char* kHeader = "sprite spr_t\nindex 3\nsize 4 2\norigin 1 1\nframes 2\n";

TEST(assets_Convert, RefusesBadGridsWithFileAndLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after "t.txt:"
  };
  const std::string h = kHeader;  // lines 1-5
  const std::vector<Case> cases = {
      {"short row", h + "frame 0\n.kb\n", "7: row has 3 pixels, the frame is 4 wide"},
      {"long row", h + "frame 0\n.kbrm\n", "7: row has 5 pixels, the frame is 4 wide"},
      {"unknown character", h + "frame 0\nkkkk\nkxkk\n", "8: unknown pixel character 'x' in column 2"},
      {"tab in a grid", h + "frame 0\nkk\tk\n", "7: unknown pixel character byte 9 in column 3"},
      {"too few rows before the next frame", h + "frame 0\nkkkk\nframe 1\n", "8: frame 0 has 1 rows, the sprite is 2 high"},
      {"too few rows at the end", h + "frame 0\nkkkk\n", "8: frame 0 has 1 rows, the sprite is 2 high"},
      {"blank line inside a grid", h + "frame 0\nkkkk\n\nkkkk\n", "8: frame 0 has 1 rows, the sprite is 2 high"},
      {"fewer frames than declared", h + "frame 0\nkkkk\nkkkk\n", "9: 1 frames, 2 declared"},
      {"more frames than declared",
       h + "frame 0\nkkkk\nkkkk\nframe 1\nkkkk\nkkkk\nframe 2\n", "12: more frames than the 2 declared"},
      {"frames out of order", h + "frame 1\n", "6: frame 1 out of order, expected frame 0"},
      {"frame before the header", "sprite spr_t\nframe 0\n", "2: the header (sprite, index, size, origin, frames) must come before the first frame"},
      {"unknown key", "sprite spr_t\ncolour 3\n", "2: unknown key \"colour\""},
      {"size of zero", "size 0 4\n", "1: expected \"size <width> <height>\", each 1..1024"},
      {"size not a number", "size 4x 4\n", "1: expected \"size <width> <height>\", each 1..1024"},
      {"no frames at all", "sprite spr_t\n", "2: 0 frames, none declared"},
  };
  for (const Case& c : cases) {
    lumarc::ArtSprite sprite;
    std::string error;
    EXPECT_FALSE(lumarc::Art_ParseSprite("t.txt", c.text, &sprite, &error)) << c.what;
    // The whole message is compared, so the file name, line and wording all have to match.
    EXPECT_EQ(error, "t.txt:" + c.error) << c.what;
  }
}

TEST(assets_Convert, ReadsCommentsNotesAndWindowsLineEnds) {
  lumarc::ArtSprite s;
  std::string error;
  // Each line ends in \r\n; a carriage return left in a row would make it 5 pixels wide and be
  // refused. The word after "frame 0" is a note and is skipped.
  const std::string text =
      "; a comment\r\nsprite spr_t\r\nindex 3\r\nsize 4 2\r\norigin 1 1\r\nframes 2\r\n\r\nframe 0 first\r\n.kbr\r\nmw..\r\n"
      "; between frames\r\nframe 1\r\nwwww\r\n....\r\n";
  ASSERT_TRUE(lumarc::Art_ParseSprite("t.txt", text, &s, &error)) << error;
  EXPECT_EQ(s.name, "spr_t");
  EXPECT_EQ(s.index, 3);
  ASSERT_EQ(s.frames.size(), 2u);
  // The rows of a frame are stored joined without line ends: ".kbr" and "mw.." give eight
  // characters for 4 x 2 pixels.
  EXPECT_EQ(s.frames[0], ".kbrmw..");
  EXPECT_EQ(s.frames[1], "wwww....");
}

TEST(assets_Convert, AFolderRefusesClashesAndNamesTheFile) {
  TempFolder folder("clash");
  // a.txt stays valid and unchanged, while b.txt is rewritten to break one rule at a time. Files
  // are read in name order, so the clash is reported against b.txt.
  folder.Write("a.txt", std::string(kHeader) + "frame 0\nkkkk\nkkkk\nframe 1\nkkkk\nkkkk\n");
  folder.Write("b.txt", "sprite spr_u\nindex 3\nsize 1 1\norigin 0 0\nframes 1\nframe 0\nk\n");
  lumarc::ArtSet set;
  std::string error;
  EXPECT_FALSE(lumarc::Art_Convert(folder.path.string(), &set, &error));
  EXPECT_NE(error.find("b.txt: index 3 is also"), std::string::npos) << error;

  // The index is now free and the name is taken, which shows that the two are checked
  // independently.
  folder.Write("b.txt", "sprite spr_t\nindex 4\nsize 1 1\norigin 0 0\nframes 1\nframe 0\nk\n");
  EXPECT_FALSE(lumarc::Art_Convert(folder.path.string(), &set, &error));
  EXPECT_NE(error.find("b.txt: name spr_t is also"), std::string::npos) << error;

  folder.Write("b.txt", "sprite spr_u\nindex 4\nsize 1 1\norigin 0 0\nframes 1\nframe 0\nq\n");
  EXPECT_FALSE(lumarc::Art_Convert(folder.path.string(), &set, &error));
  EXPECT_EQ(error, (folder.path / "b.txt").string() + ":7: unknown pixel character 'q' in column 1");

  EXPECT_FALSE(lumarc::Art_Convert((folder.path / "none").string(), &set, &error));
  EXPECT_FALSE(error.empty());
}

// The archive built from a set, as the game's archive build writes it.
lumarc::BuiltArchive BuildArchive(const lumarc::ArtSet& set) {
  lumarc::ArchiveWriter w;
  w.TexturePages(set.regions);
  w.Textures(set.textures);
  w.Sprites(set.sprites);
  lumarc::BuiltArchive built;
  std::string error;
  // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(w.Build(&built, &error)) << error;
  return built;
}

TEST(assets_Convert, TheRunnerLoadsTheSpritesPagesAndMasks) {
  // Two sprites with a gap in the indices; frames of each colour and a frame with a hole.
  TempFolder folder("load");
  folder.Write("t.txt", std::string(kHeader) + "frame 0\n.kbr\nmw..\nframe 1\n....\n.ww.\n");
  // A ring with a clear middle pixel, used below to tell a precise mask from a filled box.
  folder.Write("u.txt", "sprite spr_u\nindex 0\nsize 3 3\norigin 0 0\nframes 1\nframe 0\nrrr\nr.r\nrrr\n");
  lumarc::ArtSet set;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(folder.path.string(), &set, &error)) << error;
  // The highest index is 3, so the list has four slots. Indices 1 and 2 are filled with absent
  // sprites to keep each sprite at its own index.
  ASSERT_EQ(set.sprites.size(), 4u);
  EXPECT_FALSE(set.sprites[1].present);
  EXPECT_FALSE(set.sprites[2].present);
  // One region per frame, two for spr_t and one for spr_u, all sharing a single page.
  ASSERT_EQ(set.regions.size(), 3u);
  ASSERT_EQ(set.textures.size(), 1u);

  // The page decodes with the runner's own PNG reader to the grid's colours, alpha 0 or 255.
  int32_t pw = 0, ph = 0;
  uint32_t* page = ReadPNG_FromMemory(set.textures[0].data.data(), set.textures[0].data.size(), &pw, &ph);
  ASSERT_NE(page, nullptr);
  // Pixels are 0xAARRGGBB words: 'b' is 0xFF0000FF and 'r' is 0xFFFF0000. A '.' has to decode to 0
  // in all four channels, not just in alpha.
  const std::vector<std::pair<std::string, std::vector<uint32_t>>> expected = {
      {"spr_t 0", {0x00000000u, 0xFF000000u, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF00FFu, 0xFFFFFFFFu, 0, 0}},
      {"spr_t 1", {0, 0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
      {"spr_u 0", {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                   0xFFFF0000u}},
  };
  // Same order as `expected`: both frames of spr_t at index 3, then the one of spr_u at index 0.
  const int32_t regionOf[3] = {set.sprites[3].frames[0], set.sprites[3].frames[1], set.sprites[0].frames[0]};
  for (size_t k = 0; k < expected.size(); ++k) {
    const lumarc::TextureRegionSpec& r = set.regions[regionOf[k]];
    const int32_t w = r.fields[2];
    std::vector<uint32_t> got;
    for (int32_t v = 0; v < r.fields[3]; ++v) {
      // Fields 0 and 1 are the region's corner on the page, 2 and 3 its width and height. The row
      // is multiplied by the page's width, not the region's.
      for (int32_t u = 0; u < w; ++u) got.push_back(page[(r.fields[1] + v) * pw + r.fields[0] + u]);
    }
    EXPECT_EQ(got, expected[k].second) << expected[k].first;
  }
  ReadPNG_Release(page);

  // The sprite chunk loads: sizes, origins, frames on their regions, the box and precise masks.
  const lumarc::BuiltArchive built = BuildArchive(set);
  // The placement list is searched because DataOffset gives a chunk's position without its size.
  uint32_t size = 0;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "SPRT") size = c.size;
  }
  // The sprite table is global, so sprites from elsewhere in the program are removed before the
  // count is checked.
  Sprite_ClearAll();
  ASSERT_TRUE(Sprite_LoadChunk(built.bytes.data() + built.DataOffset("SPRT"), size, built.bytes.data(),
                               built.bytes.size()));
  EXPECT_EQ(Sprite_GetCount(), 4);
  // The gap survives the archive: the count is 4, yet index 1 holds no sprite.
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_EQ(Sprite_Find("spr_t"), 3);
  EXPECT_EQ(Sprite_FrameCount(3), 2);
  EXPECT_EQ(Sprite_Width(3), 4);
  EXPECT_EQ(Sprite_Height(3), 2);
  int32_t ox = 0, oy = 0, l = 0, t = 0, rr = 0, b = 0;
  ASSERT_TRUE(Sprite_Origin(3, &ox, &oy));
  EXPECT_EQ(ox, 1);
  EXPECT_EQ(oy, 1);
  ASSERT_TRUE(Sprite_BoundingBox(3, &l, &t, &rr, &b));
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  // The right and bottom edges are inclusive, so a 4 x 2 sprite ends at 3 and 1.
  EXPECT_EQ(rr, 3);
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(Sprite_IsPrecise(3));
  const TextureRegion* region = Sprite_FrameRegion(3, 1);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->sourceX, set.regions[regionOf[1]].fields[0]);
  EXPECT_EQ(region->frameWidth, 4);
  // The ring of spr_u is solid and its middle is not; spr_t's frame 1 only in its middle pair.
  CSprite* u = Sprite_Get(0);
  ASSERT_NE(u, nullptr);
  // spr_u has its origin at (0, 0) and stands at (10, 10), so the point (10, 10) meets pixel (0,
  // 0) of the ring and (11, 11) its hole at (1, 1).
  EXPECT_TRUE(u->CollisionPoint(0, u->m_bbox, 10, 10, 1, 1, 0, 10, 10));
  EXPECT_FALSE(u->CollisionPoint(0, u->m_bbox, 10, 10, 1, 1, 0, 11, 11));
  CSprite* s = Sprite_Get(3);
  ASSERT_NE(s, nullptr);
  // spr_t's origin is (1, 1), so with the sprite at (10, 10) its pixel (0, 0) lies at (9, 9).
  EXPECT_FALSE(s->CollisionPoint(1, s->m_bbox, 10, 10, 1, 1, 0, 9, 9));   // pixel (0, 0)
  EXPECT_TRUE(s->CollisionPoint(1, s->m_bbox, 10, 10, 1, 1, 0, 10, 10));  // pixel (1, 1)
  EXPECT_FALSE(s->CollisionPoint(0, s->m_bbox, 10, 10, 1, 1, 0, 9, 9));   // frame 0 (0, 0) is clear
  // The point (10, 9) is pixel (1, 0), the 'k' of frame 0.
  EXPECT_TRUE(s->CollisionPoint(0, s->m_bbox, 10, 10, 1, 1, 0, 10, 9));
  // Empties the global table while `built`, whose bytes it was loaded from, still exists.
  Sprite_ClearAll();
}

TEST(assets_Convert, TheSameArtGivesTheSameBytes) {
  lumarc::ArtSet a, b;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(kArt, &a, &error)) << error;
  ASSERT_TRUE(lumarc::Art_Convert(kArt, &b, &error)) << error;
  // Comparing built archives covers regions, page data, sprites and masks in one step.
  EXPECT_EQ(BuildArchive(a).bytes, BuildArchive(b).bytes);

  // Files read in name order, not directory order: a copy written in another order converts alike.
  TempFolder folder("order");
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(kArt)) {
    if (e.path().extension() == ".txt") files.push_back(e.path());
  }
  // Sorting through reverse iterators gives descending names, so the files are created in the
  // opposite of the order in which they are read.
  std::sort(files.rbegin(), files.rend());
  for (const auto& f : files) std::filesystem::copy_file(f, folder.path / f.filename());
  // The loop above picks .txt files only, and the conversion needs this one as well.
  std::filesystem::copy_file(std::filesystem::path(kArt) / "monsters.data", folder.path / "monsters.data");
  lumarc::ArtSet c;
  ASSERT_TRUE(lumarc::Art_Convert(folder.path.string(), &c, &error)) << error;
  EXPECT_EQ(BuildArchive(a).bytes, BuildArchive(c).bytes);
}

TEST(assets_Check, TheGameArtPassesInTheSetAndInItsArchive) {
  lumarc::ArtSet set;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(kArt, &set, &error)) << error;
  std::vector<std::string> problems;
  EXPECT_TRUE(lumarc::ArtCheck_Run(set, &problems));
  for (const std::string& p : problems) ADD_FAILURE() << p;

  // Checks the art a second time after a round trip through the archive, which would show anything
  // lost in writing or reading it back.
  lumarc::ArtSet read;
  ASSERT_TRUE(lumarc::ArtCheck_ReadArchive(BuildArchive(set).bytes, &read, &error)) << error;
  EXPECT_TRUE(lumarc::ArtCheck_Run(read, &problems));
  for (const std::string& p : problems) ADD_FAILURE() << "archive: " << p;
}

// Replaces pixels of a sprite's first frame on its page.
void Repaint(lumarc::ArtSet* set, int32_t sprite, const std::vector<std::pair<int32_t, int32_t>>& points,
             const uint8_t rgba[4]) {
  // The points are relative to the frame's corner, so the region's position on the page is added
  // below.
  const lumarc::TextureRegionSpec& r = set->regions[set->sprites[sprite].frames[0]];
  lumarc::TextureSpec& t = set->textures[r.page];
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(lumarc::ArtPng_Decode(t.data, &pixels, &w, &h, &error));
  // Four bytes per pixel; the cast makes the index arithmetic size_t. The page changes but the
  // sprite's masks do not, so a repaint can raise a mask problem beside the one intended.
  for (const auto& [x, y] : points) std::copy(rgba, rgba + 4, &pixels[(size_t(r.fields[1] + y) * w + r.fields[0] + x) * 4]);
  // Encodes back into the same page, because the check reads pixels from the PNG data.
  ASSERT_TRUE(lumarc::ArtPng_Encode(pixels, w, h, &t.data));
}

TEST(assets_Check, CatchesWhatTheGameCouldNotDraw) {
  lumarc::ArtSet good;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(kArt, &good, &error)) << error;
  struct Case {
    const char* what;
    // Lambdas without captures convert to a plain function pointer, which is why each one builds
    // its own colour and points.
    void (*spoil)(lumarc::ArtSet*);
    const char* problem;
  };
  // Each case spoils one thing in a copy of good art. Where a frame is dropped its mask goes too,
  // so that the frame count is the problem under test and not a mismatch between the two lists.
  const Case cases[] = {
      {"a sprite missing", [](lumarc::ArtSet* s) { s->sprites[26].present = false; },
       "spr_map_cursor: missing at index 26"},
      {"another name at the index", [](lumarc::ArtSet* s) { s->sprites[27].name = "spr_door"; },
       "spr_exp_doorway: index 27 holds \"spr_door\""},
      {"an origin moved", [](lumarc::ArtSet* s) { s->sprites[13].xOrigin = 0; },
       "spr_treasures: origin 0, 16, expected 16, 16"},
      {"a frame short", [](lumarc::ArtSet* s) { s->sprites[5].frames.pop_back(); s->sprites[5].masks.pop_back(); },
       "spr_title: 8 frames, expected 9"},
      {"half alpha", [](lumarc::ArtSet* s) { const uint8_t p[4] = {255, 255, 255, 128}; Repaint(s, 3, {{0, 0}}, p); },
       "spr_fx_smoke: frame 0: alpha other than 0 and 1"},
      {"a sixth colour", [](lumarc::ArtSet* s) { const uint8_t p[4] = {0, 255, 0, 255}; Repaint(s, 12, {{0, 0}}, p); },
       "spr_cursor_menu: frame 0: a colour outside the five"},
      {"white on the tile sheet", [](lumarc::ArtSet* s) { const uint8_t p[4] = {255, 255, 255, 255}; Repaint(s, 25, {{0, 0}}, p); },
       "spr_exp_bricks: frame 0: colours \"w\" where only \"kbr\" belong"},
      {"a font glyph in red", [](lumarc::ArtSet* s) { const uint8_t p[4] = {255, 0, 0, 255}; Repaint(s, 0, {{2, 0}}, p); },
       "spr_font_big: frame 0: colours \"r\" where only \"w\" belong"},
      {"a mask that is not the frame", [](lumarc::ArtSet* s) { s->sprites[22].masks[0][0] = 0; },
       "spr_combat_mbrick: frame 0: mask differs from the frame's opaque pixels"},
      {"a monster without hit points",
       [](lumarc::ArtSet* s) {
         const uint8_t blue[4] = {0, 0, 255, 255};
         std::vector<std::pair<int32_t, int32_t>> dots;
         // Ten points in five columns and two rows, 8 pixels apart: x from 20 to 52, y at 60 and
         // 68.
         for (int32_t i = 0; i < 5; ++i) {
           for (int32_t j = 0; j < 2; ++j) dots.push_back({20 + 8 * i, 60 + 8 * j});
         }
         Repaint(s, 16, dots, blue);
       },
       "spr_monsters: frame 0: no hit points"},
      {"an attack pattern after an unused block",  // monster 0 uses blocks 0 and 1
       [](lumarc::ArtSet* s) {
         const uint8_t blue[4] = {0, 0, 255, 255};
         std::vector<std::pair<int32_t, int32_t>> block;
         // Paints a 5 x 5 block at x 80 to 84 and y 64 to 68. With blocks 0 and 1 in use, this is
         // block 3 and leaves block 2 empty before it.
         for (int32_t y = 0; y < 5; ++y) {
           for (int32_t x = 0; x < 5; ++x) block.push_back({56 + 24 + x, 64 + y});
         }
         Repaint(s, 16, block, blue);
       },
       "spr_monsters: frame 0: attack pattern 3 is neither whole blue and white after the ones before it nor black"},
      {"art between the figure and the portrait",
       [](lumarc::ArtSet* s) { const uint8_t p[4] = {255, 0, 0, 255}; Repaint(s, 16, {{50, 20}}, p); },
       "spr_monsters: frame 0: art at (50, 20) outside the figure and the portrait"},
      {"an extra sprite", [](lumarc::ArtSet* s) { s->sprites[6] = s->sprites[22]; s->sprites[6].name = "spr_more"; },
       "spr_more: index 6 is not a game sprite"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so that one case's damage does not reach the next.
    lumarc::ArtSet set = good;
    c.spoil(&set);
    std::vector<std::string> problems;
    EXPECT_FALSE(lumarc::ArtCheck_Run(set, &problems)) << c.what;
    // The exact text may stand anywhere in the list, since spoiling one thing can bring up further
    // problems.
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
        << c.what << ": " << (problems.empty() ? "no problem" : problems[0]);
  }
}

TEST(assets_Check, TheContactSheetShowsFramesAtFourTimesInTheDefaultPalette) {
  TempFolder folder("sheet");
  // One pixel each of 'k', 'b' and 'r' in a single row, which gives an area of 12 x 4 pixels on
  // the sheet.
  folder.Write("t.txt", "sprite spr_t\nindex 0\nsize 3 1\norigin 0 0\nframes 1\nframe 0\nkbr\n");
  lumarc::ArtSet set;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(folder.path.string(), &set, &error)) << error;
  std::vector<uint8_t> png, rgba;
  ASSERT_TRUE(lumarc::ArtCheck_ContactSheet(set, "", &png, &error)) << error;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(lumarc::ArtPng_Decode(png, &rgba, &w, &h, &error)) << error;
  // Find the black block and read the blocks to its right: each 4 x 4, black, light blue, pink.
  int32_t fx = -1, fy = -1;
  // The break leaves the inner loop only; the test of fx stops the outer one. The limit x + 12 <=
  // w leaves room for three blocks of 4 pixels to the right of a match.
  for (int32_t y = 0; y < h && fx < 0; ++y) {
    for (int32_t x = 0; x + 12 <= w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // The first black pixel in reading order is taken as the top left corner of the 'k' block,
      // which relies on nothing before it on the sheet being black.
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        fx = x, fy = y;
        break;
      }
    }
  }
  ASSERT_GE(fx, 0);
  // The sheet shows palette colours instead of the page's pure ones: 'b' as (120, 190, 255) and
  // 'r' as (255, 160, 220), while 'k' stays black.
  const uint8_t want[3][3] = {{0, 0, 0}, {120, 190, 255}, {255, 160, 220}};
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t d = 0; d < 16; ++d) {
      // d runs over the 16 pixels of a block: d / 4 is the row and d % 4 the column, so d = 6 is
      // row 1, column 2. 4 * k moves on to the next block.
      const uint8_t* p = &rgba[(size_t(fy + d / 4) * w + fx + 4 * k + d % 4) * 4];
      EXPECT_EQ(p[0], want[k][0]) << k;
      EXPECT_EQ(p[1], want[k][1]) << k;
      EXPECT_EQ(p[2], want[k][2]) << k;
    }
  }
  // The pixel just under the block's left edge must have left black, otherwise the frame was
  // enlarged by more than four.
  EXPECT_NE(rgba[(size_t(fy + 4) * w + fx) * 4], 0) << "the block is exactly four rows high";
}

}  // namespace

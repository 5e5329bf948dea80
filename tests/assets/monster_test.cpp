// The monsters' fighting data: its table file, the stamp into the frames, and the shipped frames
// read back the way a fight reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/art_check.h"
#include "tools/art_convert.h"
#include "tools/monster_stamp.h"

namespace {

const std::string kArt = LUMENAR_ART_DIR;
constexpr int32_t kMonsters = 16;  // the monsters' sprite index

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode keeps the newline bytes as stored, which the search for a whole row further down
  // relies on. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a fight reads from a frame: white speed and hit-point dots counted, each pattern block
// column by column with blue giving '0', white '1' and any other colour nothing.
struct ReadBack {
  int32_t speed = 0, hitPoints = 0;
  std::vector<std::string> patterns;
};

// Samples fixed places in one frame, held as a letter a pixel in rows of 128. The lowest places
// read lie in row 68, so the string must reach that far.
ReadBack Read(const std::string& letters) {
  auto at = [&](int32_t x, int32_t y) { return letters[size_t(y) * 128 + x]; };
  ReadBack r;
  // Dots stand 8 pixels apart from x 20 to 52. One row at y 52 gives a speed of 0 to 5; two rows
  // at y 60 and 68 give 0 to 10 hit points. Only the number of white dots counts, not which ones
  // they are.
  for (int32_t i = 0; i < 5; ++i) {
    r.speed += at(20 + 8 * i, 52) == 'w';
    for (int32_t j = 0; j < 2; ++j) r.hitPoints += at(20 + 8 * i, 60 + 8 * j) == 'w';
  }
  // Nine blocks start at x 56, 64 and so on to 120, three columns apart. A black block adds no
  // character, so an unused pattern reads back as an empty string and not as 25 zeros.
  for (int32_t p = 0; p < 9; ++p) {
    std::string s;
    for (int32_t x = 0; x < 5; ++x) {
      for (int32_t y = 0; y < 5; ++y) {
        const char c = at(56 + 8 * p + x, 64 + y);
        if (c == 'b') s += '0';
        if (c == 'w') s += '1';
      }
    }
    r.patterns.push_back(s);
  }
  return r;
}

// Rows top to bottom ('#' solid) to the column-by-column string a fight stores.
std::string ByColumns(const std::string& rows) {
  std::string s;
  // With x outermost the cells come out a column at a time: marks at indices 0 and 20 of the rows
  // land at 0 and 4 of the result.
  for (int32_t x = 0; x < 5; ++x) {
    for (int32_t y = 0; y < 5; ++y) s += rows[size_t(y) * 5 + x] == '#' ? '1' : '0';
  }
  return s;
}

// The checks here are EXPECT because gtest's ASSERT macros need a function returning void. A frame
// that fails is still pushed, which keeps the later indices equal to the monster numbers.
std::vector<std::string> Frames(const lumarc::ArtSet& set) {
  lumarc::ArtPages pages;
  std::string error;
  EXPECT_TRUE(lumarc::ArtCheck_DecodePages(set, &pages, &error)) << error;
  std::vector<std::string> out;
  for (size_t f = 0; f < set.sprites[kMonsters].frames.size(); ++f) {
    std::string letters;
    EXPECT_TRUE(lumarc::ArtCheck_Frame(set, pages, kMonsters, int32_t(f), &letters, &error)) << error;
    out.push_back(letters);
  }
  return out;
}

// A copy of the art folder that a test may edit, removed with the object. The path depends only on
// the process id, so keep no more than one alive at a time in a process.
struct TempArt {
  std::filesystem::path path;
  TempArt() {
    path = std::filesystem::temp_directory_path() / ("lumenar_monster_" + std::to_string(::getpid()));
    // Clears whatever an earlier process with the same id left behind, so that the copy starts
    // from nothing.
    std::filesystem::remove_all(path);
    std::filesystem::copy(kArt, path, std::filesystem::copy_options::recursive);
  }
  ~TempArt() { std::filesystem::remove_all(path); }
};

TEST(assets_Monsters, TheShippedFramesReadBackToTheTable) {
  lumarc::ArtSet set;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(kArt, &set, &error)) << error;
  const std::vector<std::string> frames = Frames(set);
  ASSERT_EQ(frames.size(), 20u);

  // Two monsters spelled out: monster 0's second pattern is its first turned a quarter, so a
  // block stamped by rows where columns belong reads as the other one.
  const ReadBack m0 = Read(frames[0]);
  EXPECT_EQ(m0.speed, 1);
  EXPECT_EQ(m0.hitPoints, 6);
  // Ones at 11 to 13 are column 2, rows 1 to 3: an upright bar. The next pattern has them at 7, 12
  // and 17, row 2 of columns 1 to 3: a flat bar.
  EXPECT_EQ(m0.patterns[0], "0000000000011100000000000");
  EXPECT_EQ(m0.patterns[1], "0000000100001000010000000");
  for (int32_t p = 2; p < 9; ++p) EXPECT_EQ(m0.patterns[p], "") << p;
  const ReadBack m18 = Read(frames[18]);
  EXPECT_EQ(m18.speed, 5);
  EXPECT_EQ(m18.hitPoints, 10);
  // Ones at 6, 12 and 18 are the diagonal falling to the right; pattern 5 has the rising one at 8,
  // 12 and 16.
  EXPECT_EQ(m18.patterns[2], "0000001000001000001000000");
  EXPECT_EQ(m18.patterns[5], "0000000010001000100000000");
  EXPECT_EQ(m18.patterns[6], "");

  // And every monster against the table file.
  std::vector<lumarc::MonsterData> table;
  const std::filesystem::path file = std::filesystem::path(kArt) / lumarc::kMonsterTableFile;
  ASSERT_TRUE(lumarc::MonsterStamp_Parse(file.string(), ReadText(file), &table, &error)) << error;
  ASSERT_EQ(table.size(), 20u);
  for (size_t m = 0; m < table.size(); ++m) {
    const ReadBack r = Read(frames[m]);
    EXPECT_EQ(r.speed, table[m].speed) << m;
    EXPECT_EQ(r.hitPoints, table[m].hitPoints) << m;
    for (size_t p = 0; p < 9; ++p) {
      // A pattern number past the end of the table row must read back empty, so a leftover block
      // fails too.
      EXPECT_EQ(r.patterns[p], p < table[m].patterns.size() ? ByColumns(table[m].patterns[p]) : "") << m << ":" << p;
    }
  }
}

TEST(assets_Monsters, ChangingOneRowChangesOnlyThatFramesDataPixels) {
  lumarc::ArtSet before, after;
  std::string error;
  ASSERT_TRUE(lumarc::Art_Convert(kArt, &before, &error)) << error;
  TempArt art;
  const std::filesystem::path file = art.path / lumarc::kMonsterTableFile;
  std::string text = ReadText(file);
  // The newline before the 7 ties the match to the start of a line. If the shipped row is edited,
  // this copy must follow or the find below fails the test.
  const std::string row = "\n7 2 10 ...../.###./.###./.#.#./..... ...../..#../.###./..#../.....\n";
  const size_t at = text.find(row);
  ASSERT_NE(at, std::string::npos);
  // Speed goes up, hit points go down and the second pattern disappears, so the stamp has to both
  // set and clear pixels.
  text.replace(at, row.size(), "\n7 4 3 #..../...../...../...../.....\n");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // Art_Convert reads the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  ASSERT_TRUE(lumarc::Art_Convert(art.path.string(), &after, &error)) << error;

  const std::vector<std::string> a = Frames(before), b = Frames(after);
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f) {
    if (f != 7) {
      EXPECT_EQ(a[f], b[f]) << f;
      continue;
    }
    for (int32_t y = 0; y < 72; ++y) {
      for (int32_t x = 0; x < 128; ++x) {
        const size_t i = size_t(y) * 128 + x;
        if (a[f][i] != b[f][i]) {
          // The stamp of an empty monster serves as a mask: '.' marks a pixel left to the art, and
          // none of those may differ.
          EXPECT_NE(lumarc::MonsterStamp_Pixel({}, x, y), '.') << x << ", " << y;
        }
      }
    }
  }
  const ReadBack r = Read(b[7]);
  EXPECT_EQ(r.speed, 4);
  EXPECT_EQ(r.hitPoints, 3);
  EXPECT_EQ(r.patterns[0], "1000000000000000000000000");
  EXPECT_EQ(r.patterns[1], "");
  std::vector<std::string> problems;
  EXPECT_TRUE(lumarc::ArtCheck_Run(after, &problems)) << (problems.empty() ? "" : problems[0]);
}

TEST(assets_Monsters, TheTableRefusesBadRowsWithFileAndLine) {
  const std::string p = "...../..#../..#../..#../.....";
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after "m.data:"
  };
  const std::vector<Case> cases = {
      {"too few words", "0 1\n", "1: expected \"<monster> <speed> <hit points> <pattern> ...\""},
      {"speed of six", "; c\n0 6 6\n", "2: speed \"6\" is not a number from 0 to 5"},
      {"eleven hit points", "0 1 11\n", "1: hit points \"11\" is not a number from 0 to 10"},
      {"a negative monster", "-1 1 1\n", "1: monster \"-1\" is not a number from 0 to 99"},
      {"a row of four", "0 1 1 ..../..#../..#../..#../.....\n", "1: pattern 0 is not five rows of five '#' or '.' joined by '/'"},
      {"another cell letter", "0 1 1 " + p + " ...../..x../..#../..#../.....\n",
       "1: pattern 1 is not five rows of five '#' or '.' joined by '/'"},
      {"ten patterns", "0 1 1" + [&] { std::string t; for (int i = 0; i < 10; ++i) t += " " + p; return t; }() + "\n",
       "1: more than nine patterns"},
      {"a monster twice", "0 1 1\n1 1 1\n0 2 2\n", "3: monster 0 again (first on line 1)"},
      {"a gap", "0 1 1\n2 1 1\n", "2: no row for monster 1"},
      {"nothing", "; only a comment\n", "1: no monsters"},
  };
  for (const Case& c : cases) {
    std::vector<lumarc::MonsterData> table;
    std::string error;
    EXPECT_FALSE(lumarc::MonsterStamp_Parse("m.data", c.text, &table, &error)) << c.what;
    EXPECT_EQ(error, "m.data:" + c.error) << c.what;
  }
}

TEST(assets_Monsters, TheStampKeepsOffTheArtAndRefusesArtInItsArea) {
  std::vector<lumarc::MonsterData> table(1);
  table[0].speed = 2;
  table[0].hitPoints = 3;
  table[0].patterns = {"#...................#...."};
  lumarc::ArtSprite s;
  s.file = "m.txt";
  s.width = 128, s.height = 72;
  s.frames = {std::string(128 * 72, '.')};
  auto put = [&](int32_t x, int32_t y, char c) { s.frames[0][size_t(y) * 128 + x] = c; };
  // Art filling the figure's and the portrait's corners stays as drawn.
  put(47, 47, 'r'), put(56, 63, 'm'), put(127, 0, 'k');
  std::string error;
  // The stamp writes into its argument, so it gets a copy and s stays unstamped for the refusals
  // below.
  lumarc::ArtSprite stamped = s;
  ASSERT_TRUE(lumarc::MonsterStamp_Apply(table, &stamped, &error)) << error;
  const ReadBack r = Read(stamped.frames[0]);
  EXPECT_EQ(r.speed, 2);
  EXPECT_EQ(r.hitPoints, 3);
  EXPECT_EQ(r.patterns[0], "1000100000000000000000000");  // top left, then bottom left
  EXPECT_EQ(stamped.frames[0][size_t(47) * 128 + 47], 'r');
  EXPECT_EQ(stamped.frames[0][size_t(63) * 128 + 56], 'm');
  EXPECT_EQ(stamped.frames[0][127], 'k');
  // The black unused blocks, and nothing between the blocks and dots.
  EXPECT_EQ(stamped.frames[0][size_t(64) * 128 + 56 + 8 * 8 + 4], 'k');
  // x 61 is the first column past block 0, and y 53 on the next line is the row under the first
  // speed dot.
  EXPECT_EQ(stamped.frames[0][size_t(64) * 128 + 56 + 5], '.');
  EXPECT_EQ(stamped.frames[0][size_t(53) * 128 + 20], '.');

  struct Case {
    const char* what;
    int32_t x, y;
  };
  for (const Case& c : {Case{"between figure and portrait", 50, 10}, Case{"under the figure", 10, 50},
                        Case{"under the portrait", 100, 70}, Case{"on a dot", 20, 52}}) {
    lumarc::ArtSprite bad = s;
    bad.frames[0][size_t(c.y) * 128 + c.x] = 'w';
    EXPECT_FALSE(lumarc::MonsterStamp_Apply(table, &bad, &error)) << c.what;
    EXPECT_EQ(error, "m.txt: frame 0: art at (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                         ") outside the figure and the portrait, where the fighting data goes")
        << c.what;
  }
  // Frames pair with table rows by number, so two frames against a table of one row must be
  // refused.
  lumarc::ArtSprite two = s;
  two.frames.push_back(two.frames[0]);
  EXPECT_FALSE(lumarc::MonsterStamp_Apply(table, &two, &error));
  EXPECT_EQ(error, "m.txt: 2 frames, but the fighting data has 1 monsters");
}

}  // namespace

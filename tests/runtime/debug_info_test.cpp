/*
 * Checks how a code offset is turned into a source line: the lookup of a line-table entry by code
 * offset, then the line number, marker file name and line text found from the entry's source
 * position. The first test builds whole tables; the later ones make a single entry by hand and
 * pass it with a source string, so lookup and text scanning are tested apart. Source positions
 * count characters, not bytes, hence the accented texts.
 */
#include "runtime/debug_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/code.h"

namespace {

// A line table over entries of its own (not freed by the buffer: not in the memory manager).
struct Table {
  std::vector<DebugLineEntry> entries;
  VMBuffer buffer;
  explicit Table(std::vector<DebugLineEntry> e) : entries(std::move(e)) {
    buffer.m_code = reinterpret_cast<uint8_t*>(entries.data());
    // The size is in bytes at 8 per entry, so three entries give 24.
    buffer.m_size = static_cast<int32_t>(entries.size() * 8);
  }
  // Runs before the members are destroyed, so the vector stays the one owner of the entries.
  ~Table() { buffer.m_code = nullptr; }
};

}  // namespace

TEST(debug_info, TheEntryOfAnOffsetIsTheLastNotPastIt) {
  Table table({{0, 0}, {16, 5}, {40, 9}});
  // Offsets 15 and 39 sit one before the next entry and still belong to the earlier one; -4 lies
  // before the first entry and finds nothing.
  struct Case {
    int32_t offset;
    int32_t entryCode;  // -1: none
  } cases[] = {{0, 0}, {15, 0}, {16, 16}, {39, 16}, {40, 40}, {4000, 40}, {-4, -1}};
  for (const Case& c : cases) {
    const DebugLineEntry* e = DebugInfo_FindLineEntry(&table.buffer, c.offset);
    EXPECT_EQ(e != nullptr ? e->codeOffset : -1, c.entryCode) << c.offset;
  }
  EXPECT_EQ(DebugInfo_FindLineEntry(nullptr, 0), nullptr);
  Table late({{8, 0}});
  EXPECT_EQ(DebugInfo_FindLineEntry(&late.buffer, 4), nullptr);
}

TEST(debug_info, LinesCountFromTheTopOrFromTheLastMarker) {
  const std::string marked = "a\nb\n#line other 100\nc\nd";
  const std::string plain = "a\nb\nc\nd";
  // Offsets count characters: the second line starts at character 13 (byte 17).
  const std::string accented = "x = \"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\";\ny = x;\n";
  const std::string accentedMarked = "a\n#line other 7\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\nz\n";
  struct Case {
    const char* what;
    const std::string* text;
    int32_t offset;
    int32_t line;
    const char* file;  // null: none
  } cases[] = {
      {"below a marker", &marked, static_cast<int32_t>(marked.size()) - 1, 101, "other"},
      {"the line after the marker", &marked, static_cast<int32_t>(marked.find('c')), 100, "other"},
      {"above the marker", &marked, 2, 2, nullptr},
      {"no marker", &plain, static_cast<int32_t>(plain.size()) - 1, 4, nullptr},
      {"the first line", &plain, 0, 1, nullptr},
      {"an offset past the text is its last character", &plain, 1000, 4, nullptr},
      {"after a line of accented characters", &accented, 13, 2, nullptr},
      {"the end of that line", &accented, 11, 1, nullptr},
      {"below a marker and accented characters", &accentedMarked, 21, 8, "other"},
  };
  for (const Case& c : cases) {
    const DebugLineEntry entry{0, c.offset};
    char* file = nullptr;
    EXPECT_EQ(DebugInfo_LineOfOffset(&entry, c.text->c_str(), &file), c.line) << c.what;
    EXPECT_EQ(file != nullptr ? std::string(file) : "<none>", c.file != nullptr ? c.file : "<none>") << c.what;
    // The name comes back as a new[] array that the caller frees; without a marker it stays null,
    // which delete[] accepts.
    delete[] file;
  }
  EXPECT_EQ(DebugInfo_LineOfOffset(nullptr, plain.c_str(), nullptr), -1);
  const DebugLineEntry empty{0, 0};
  EXPECT_EQ(DebugInfo_LineOfOffset(&empty, "", nullptr), -1);
}

TEST(debug_info, TheSourceLineOfAnEntry) {
  const std::string text = "first\nsecond line\nthird";
  const DebugLineEntry inSecond{0, 9};
  EXPECT_STREQ(DebugInfo_SourceLineText(&inSecond, text.c_str()), "second line");
  const DebugLineEntry past{0, 500};
  EXPECT_STREQ(DebugInfo_SourceLineText(&past, text.c_str()), "third");
  EXPECT_STREQ(DebugInfo_SourceLineText(nullptr, text.c_str()), "<unknown source line>");
  // Positions count characters, not bytes: "é" is one.
  const std::string accented = "\xc3\xa9\nxy";
  // Read as a byte offset, 2 would land on the line break instead of x.
  const DebugLineEntry afterAccent{0, 2};
  EXPECT_STREQ(DebugInfo_SourceLineText(&afterAccent, accented.c_str()), "xy");
  // The line of an entry and its text agree.
  const std::string both = "a = \"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\";\nb = a;";
  const DebugLineEntry second{0, 13};
  EXPECT_EQ(DebugInfo_LineOfOffset(&second, both.c_str(), nullptr), 2);
  EXPECT_STREQ(DebugInfo_SourceLineText(&second, both.c_str()), "b = a;");
  // A long line is cut to 255 bytes.
  const std::string longLine(600, 'z');
  EXPECT_EQ(std::string(DebugInfo_SourceLineText(&inSecond, longLine.c_str())).size(), 255u);
}

// Raw chunks of a source folder's manifest that point at their own records and at texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"

namespace {

// Reads a word at any byte position; memcpy avoids an unaligned access.
uint32_t Word(const std::vector<uint8_t>& image, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, image.data() + at, 4);
  return v;
}

TEST(ManifestRawTest, WordsFloatsTextsAndLabelledPositionsAreWritten) {
  // Positions within the data: three words at 0, 4 and 8, the first `at` at 12, the two texts at
  // 16 and 20, the float at 24 and the last `at` at 28. A label takes no bytes, so `entry` is 16.
  const std::string manifest =
      "chunk OBJT raw\n"
      "  word 1 -1 0x10\n"
      "  at entry           # a label defined later\n"
      "  label entry\n"
      "  text \"obj_one\" none\n"
      "  float 0.5\n"
      "  at entry\n"
      "end\n";
  lumarc::ArchiveWriter w;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(manifest, ".", &w, &error)) << error;
  lumarc::BuiltArchive built;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  const uint32_t data = built.DataOffset("OBJT");
  const std::vector<uint8_t>& image = built.bytes;
  EXPECT_EQ(Word(image, data), 1u);
  // -1 is accepted and stored as its 32-bit two's complement pattern.
  EXPECT_EQ(Word(image, data + 4), 0xFFFFFFFFu);
  EXPECT_EQ(Word(image, data + 8), 0x10u);
  EXPECT_EQ(Word(image, data + 12), data + 16);  // the label's image offset
  const uint32_t text = Word(image, data + 16);
  ASSERT_NE(text, 0u);
  // The raw chunk holds the image offset of the text's characters, not the characters themselves.
  EXPECT_EQ(text, built.TextOffset("obj_one"));
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + text), "obj_one");
  EXPECT_EQ(Word(image, data + 20), 0u);  // none: no text
  float f = 0;
  std::memcpy(&f, image.data() + data + 24, 4);
  EXPECT_EQ(f, 0.5f);
  // A reference after the label resolves to the same place as the one before it.
  EXPECT_EQ(Word(image, data + 28), data + 16);
}

TEST(ManifestRawTest, MistakesNameTheirLine) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"  at nowhere\n", "archive.txt:2: no label \"nowhere\" in this chunk"},
      {"  label a\n  label a\n", "archive.txt:3: label \"a\" is defined twice"},
      {"  float half\n", "archive.txt:2: \"half\" is not a number"},
      {"  word 0x100000000\n", "archive.txt:2:"},
      {"  bytes 00\n", "archive.txt:2: a raw chunk takes hex, file, word, float, text, label and at lines"},
  };
  for (const Case& c : cases) {
    lumarc::ArchiveWriter w;
    std::string error;
    EXPECT_FALSE(lumarc::Manifest_ReadText(std::string("chunk ROOM raw\n") + c.body + "end\n", ".", &w, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ManifestRawTest, TheWriterRefusesReferencesOutsideTheChunk) {
  lumarc::ArchiveWriter w;
  lumarc::RawReference past;
  // 2 + 4 = 6, which is more than the chunk's 4 bytes.
  past.at = 2;  // the u32 would run past the 4 bytes
  EXPECT_FALSE(w.Raw("ROOM", {0, 0, 0, 0}, {past}));
  lumarc::RawReference far;
  // Here the place written to keeps its default and the target is wrong: 5 lies beyond the 4
  // bytes.
  far.position = 5;
  EXPECT_FALSE(w.Raw("ROOM", {0, 0, 0, 0}, {far}));
}

}  // namespace

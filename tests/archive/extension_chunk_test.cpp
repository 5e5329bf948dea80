// The EXTN chunk as the archive writer lays it out and as a manifest describes it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"

namespace {

// Copies the four bytes with memcpy, so `at` needs no alignment. The value comes out in the host's
// byte order, and the caller keeps at + 4 within the image.
uint32_t Word(const std::vector<uint8_t>& image, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, image.data() + at, 4);
  return v;
}

std::string TextAt(const std::vector<uint8_t>& image, uint32_t offset) {
  return offset == 0 ? "<none>" : reinterpret_cast<const char*>(image.data() + offset);
}

// Must describe the same records as ByCalls, because the two archives are compared byte for byte.
// one_wide leaves out call, result and external so that their defaults are exercised too.
const char* const kManifest =
    "chunk EXTN\n"
    "  package pkg_one second=\"kept text\"\n"
    "    file \"ext_one.so\" init=one_init final=one_final kind=3\n"
    "      function one_add id=4 call=12 result=2 external=add_impl args=2,1,2\n"
    "      function one_wide id=5 args=2,2 count=20\n"
    "  empty\n"
    "  package pkg_two third=none\n"
    "    file ext_two.so\n"
    "end\n";

// Describes kManifest's three package slots through the spec structs. It returns the writer it was
// given, so that Build can be chained onto the call.
lumarc::ArchiveWriter& ByCalls(lumarc::ArchiveWriter& w) {
  lumarc::ExtensionFunctionSpec add;
  add.name = "one_add";
  add.id = 4;
  add.callKind = 12;
  add.resultKind = 2;
  add.externalName = "add_impl";
  add.argKinds = {2, 1, 2};
  lumarc::ExtensionFunctionSpec wide;
  wide.name = "one_wide";
  // The struct is given the name a second time here, while the manifest line has no external field
  // and relies on the default.
  wide.externalName = "one_wide";
  wide.id = 5;
  wide.argKinds = {2, 2};
  // Overrides the number of kinds: 20 is written although two kinds are given. `add` sets no
  // argCount and gets 3, the size of its list.
  wide.argCount = 20;
  lumarc::ExtensionFileSpec one;
  one.fileName = "ext_one.so";
  one.initFunction = "one_init";
  one.finalFunction = "one_final";
  one.kind = 3;
  one.functions = {add, wide};
  lumarc::ExtensionPackageSpec first;
  first.name = "pkg_one";
  first.secondText = "kept text";
  first.files = {one};
  lumarc::ExtensionPackageSpec empty;
  // An absent package still takes a slot, so pkg_two stays third.
  empty.present = false;
  lumarc::ExtensionFileSpec two;
  two.fileName = "ext_two.so";
  lumarc::ExtensionPackageSpec second;
  second.name = "pkg_two";
  second.files = {two};
  w.Extensions({first, empty, second});
  return w;
}

TEST(ExtensionChunkTest, TheManifestAndTheWriterLayTheRecordsOut) {
  lumarc::ArchiveWriter byManifest;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(kManifest, "", &byManifest, &error)) << error;
  lumarc::BuiltArchive built;
  ASSERT_TRUE(byManifest.Build(&built, &error)) << error;
  lumarc::ArchiveWriter writer;
  lumarc::BuiltArchive expected;
  ASSERT_TRUE(ByCalls(writer).Build(&expected, &error)) << error;
  // Once the whole archives are equal, the field checks below need to look at one image only.
  EXPECT_EQ(built.bytes, expected.bytes);

  const std::vector<uint8_t>& image = built.bytes;
  // The chunk starts with the slot count, followed by one image offset per slot: chunk + 4, + 8
  // and + 12 for these three.
  const uint32_t chunk = built.DataOffset("EXTN");
  ASSERT_EQ(Word(image, chunk), 3u);
  EXPECT_EQ(Word(image, chunk + 8), 0u) << "the empty package slot";

  const uint32_t package = Word(image, chunk + 4);
  EXPECT_EQ(TextAt(image, Word(image, package)), "pkg_one");
  EXPECT_EQ(TextAt(image, Word(image, package + 4)), "kept text");
  EXPECT_EQ(TextAt(image, Word(image, package + 8)), "<none>");
  // Asserted rather than expected, since the file offset read next from package + 16 exists only
  // if there is a file.
  ASSERT_EQ(Word(image, package + 12), 1u);

  // A file record holds its final function's name before its init function's.
  const uint32_t file = Word(image, package + 16);
  EXPECT_EQ(TextAt(image, Word(image, file)), "ext_one.so");
  EXPECT_EQ(TextAt(image, Word(image, file + 4)), "one_final");
  EXPECT_EQ(TextAt(image, Word(image, file + 8)), "one_init");
  EXPECT_EQ(Word(image, file + 12), 3u);
  ASSERT_EQ(Word(image, file + 16), 2u);

  // Function offsets follow the count at file + 16, so the first is at + 20 and the second at +
  // 24.
  const uint32_t add = Word(image, file + 20);
  EXPECT_EQ(TextAt(image, Word(image, add)), "one_add");
  const std::vector<uint32_t> words = {Word(image, add + 4), Word(image, add + 8), Word(image, add + 12)};
  EXPECT_EQ(words, (std::vector<uint32_t>{4, 12, 2}));  // id, call kind, result kind
  EXPECT_EQ(TextAt(image, Word(image, add + 16)), "add_impl");
  const std::vector<uint32_t> kinds = {Word(image, add + 20), Word(image, add + 24), Word(image, add + 28),
                                       Word(image, add + 32)};
  EXPECT_EQ(kinds, (std::vector<uint32_t>{3, 2, 1, 2}));  // the count, then each kind

  // The count written may differ from the kinds given, as a damaged or odd archive's would.
  const uint32_t wide = Word(image, file + 24);
  EXPECT_EQ(TextAt(image, Word(image, wide + 16)), "one_wide") << "the external name defaults to the name";
  EXPECT_EQ(Word(image, wide + 20), 20u);

  // Third slot: 4 bytes of count plus two offsets of 4 bytes gives chunk + 12.
  const uint32_t two = Word(image, chunk + 12);
  EXPECT_EQ(TextAt(image, Word(image, two + 8)), "<none>");
  const uint32_t twoFile = Word(image, two + 16);
  EXPECT_EQ(TextAt(image, Word(image, twoFile + 4)), "<none>");
  EXPECT_EQ(Word(image, twoFile + 16), 0u);
}

// Games without extensions carry the chunk empty (the loader hands no reader a chunk of size 0);
// the writer's empty package list still writes its count.
TEST(ExtensionChunkTest, ABlockWithoutLinesIsAnEmptyChunk) {
  // Size 0 is a chunk without even a count; size 4 is a lone count word.
  struct Case {
    bool byManifest;
    uint32_t size;
  };
  for (const Case c : {Case{true, 0}, Case{false, 4}}) {
    lumarc::ArchiveWriter w;
    std::string error;
    if (c.byManifest) {
      ASSERT_TRUE(lumarc::Manifest_ReadText("chunk EXTN\nend\n", "", &w, &error)) << error;
    } else {
      w.Extensions({});
    }
    lumarc::BuiltArchive built;
    ASSERT_TRUE(w.Build(&built, &error)) << error;
    // One chunk in the archive makes chunks[0] the EXTN chunk.
    ASSERT_EQ(built.chunks.size(), 1u);
    EXPECT_EQ(built.chunks[0].size, c.size) << c.byManifest;
  }
}

TEST(ExtensionChunkTest, ManifestMistakesNameTheirLine) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"  file a.so\n", "archive.txt:2: a file line follows its package"},
      {"  empty\n  file a.so\n", "archive.txt:3: a file line follows its package"},
      {"  package p\n  function f\n", "archive.txt:3: a function line follows its file"},
      {"  package p colour=3\n", "archive.txt:2: unknown package field \"colour\""},
      {"  package p\n  file a.so init=i size=3\n", "archive.txt:3: unknown file field \"size\""},
      {"  package p\n  file a.so\n  function f args=2,x\n", "archive.txt:4: \"x\" is not a number"},
      {"  package\n", "archive.txt:2: \"package\" needs 1 values"},
      {"  library a\n", "archive.txt:2: EXTN takes package, file, function and empty lines"},
  };
  for (const Case& c : cases) {
    lumarc::ArchiveWriter w;
    std::string error;
    EXPECT_FALSE(lumarc::Manifest_ReadText(std::string("chunk EXTN\n") + c.body + "end\n", "", &w, &error)) << c.body;
    // rfind from position 0 matches a prefix only, so an error may go on after the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace

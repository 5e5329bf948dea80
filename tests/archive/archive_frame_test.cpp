// The archive frame: the two walks, the chunk dispatch, size-0 and unknown chunks, and archives
// whose frame or records do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "archive_support.h"
#include "archive/archive_header.h"
#include "archive/options.h"
#include "runtime/script.h"

using archfix::Build;
using archfix::Header;
using archfix::Load;
using archfix::Recorded;

namespace {

// Holds the address a reader was given, not a copy of the bytes, so a test can compare it with a
// place in its own image while that image is alive.
struct ReaderCall {
  const uint8_t* data;
  size_t size;
};
// A chunk reader is a plain function and cannot capture a test's variables, so its calls collect
// in this static list, which SetUp empties before each test of the fixture.
std::vector<ReaderCall>& SpriteCalls() {
  static std::vector<ReaderCall> calls;
  return calls;
}
// Answers true so that the walk goes on to the next chunk; RefuseRooms below is the opposite case.
bool RecordSprites(const uint8_t* data, size_t size, const uint8_t*, size_t) {
  SpriteCalls().push_back({data, size});
  return true;
}

// gtest makes a fresh fixture for each test, and scope_ is built before SetUp and the test body
// run. A reader registered in one test is therefore gone in the next, and a setting has to be
// changed in the body, after the scope has reset it.
class ArchiveFrameTest : public testing::Test {
 protected:
  void SetUp() override { SpriteCalls().clear(); }
  archfix::LoaderScope scope_;
};

// The placed chunks are GEN8 at 0, the empty SPRT at 1, VARI at 2, the SPRT with data at 3 and
// DAFL at 4. A STRG chunk follows although the test never asks the writer for one.
TEST_F(ArchiveFrameTest, EveryChunkIsLoggedInFileOrderAndSizeZeroReachesNoReader) {
  ASSERT_TRUE(Archive_SetChunkReader("SPRT", &RecordSprites));
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Raw("SPRT", {});
  w.Raw("VARI", {});
  w.Raw("SPRT", {1, 2, 3, 4});
  w.Raw("DAFL", {});
  lumarc::BuiltArchive placed;
  std::vector<uint8_t> image = Build(w, &placed);

  const archfix::LoadResult r = Load(image);
  EXPECT_TRUE(r.loaded);
  const std::string header = "Process Chunk: GEN8   " + std::to_string(placed.chunks[0].size) + "\n";
  const size_t at = r.out.find(header);
  ASSERT_NE(at, std::string::npos) << r.out;
  // The GEN8 line and those after it are matched as one string, so an extra or swapped line in
  // between fails the test. The match ends before the size of STRG, which is left open.
  EXPECT_NE(r.out.find(header + "Process Chunk: SPRT   0\nProcess Chunk: VARI   0\nProcess Chunk: SPRT   4\n"
                                "Process Chunk: DAFL   0\nProcess Chunk: STRG   "),
            std::string::npos)
      << r.out;
  // Only the sprite chunk with data reached its reader, and the pre-scan skipped the empty VARI.
  ASSERT_EQ(SpriteCalls().size(), 1u);
  EXPECT_EQ(SpriteCalls()[0].size, 4u);
  // Equal addresses show that the reader gets a pointer into the caller's image and not a copy.
  EXPECT_EQ(SpriteCalls()[0].data, image.data() + placed.chunks[3].dataOffset);
  EXPECT_EQ(r.out.find("VARI_Load()"), std::string::npos);
  // The order of the start-up log: pre-scan lines first, then the load.
  EXPECT_LT(r.out.find("Get Header Information\nInitRZLFunctions\n"), r.out.find("initialise everything!\n"));
  // A missing text cannot slip through this pair of checks, because find then gives npos, the
  // largest size_t. Without the first text the check above fails; without "initialise everything!"
  // that check passes, but this one fails.
  EXPECT_LT(r.out.find("initialise everything!\n"), at);
}

// An unknown tag with data makes the load answer false, yet it does not count as damage: the chunk
// after it still reaches its reader and no exit is requested.
TEST_F(ArchiveFrameTest, UnknownTagIsReportedAndTheWalkGoesOn) {
  ASSERT_TRUE(Archive_SetChunkReader("SPRT", &RecordSprites));
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Raw("ABCD", {9, 9, 9, 9});
  w.Raw("SPRT", {5, 6, 7, 8});
  w.Raw("WXYZ", {});  // size 0: skipped before the tag is looked at
  std::vector<uint8_t> image = Build(w);

  const archfix::LoadResult r = Load(image);
  EXPECT_FALSE(r.loaded);
  // The message prints the tag as a number too. The expected text takes it from Archive_MakeTag,
  // so no byte order is fixed here.
  const int32_t tag = static_cast<int32_t>(Archive_MakeTag('A', 'B', 'C', 'D'));
  EXPECT_NE(r.out.find("unknown Chunk ABCD:" + std::to_string(tag) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("unknown Chunk WXYZ"), std::string::npos);
  EXPECT_EQ(SpriteCalls().size(), 1u);
  EXPECT_TRUE(Recorded().exits.empty());
}

// The test registers no reader for ROOM, yet the load succeeds and the chunk can be looked up by
// its tag afterwards. The record points into the image, so the image must outlive it.
TEST_F(ArchiveFrameTest, RecordedOnlyChunksAreKeptForTheirSubsystem) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Raw("ROOM", {1, 2, 3, 4, 5, 6, 7, 8});
  w.Raw("EXTN", {});
  lumarc::BuiltArchive placed;
  std::vector<uint8_t> image = Build(w, &placed);
  ASSERT_TRUE(Load(image).loaded);
  const ArchiveChunkRecord room = Archive_FindChunk("ROOM");
  EXPECT_EQ(room.data, image.data() + placed.DataOffset("ROOM"));
  EXPECT_EQ(room.size, 8u);
  // Null data, not size 0, marks a chunk as absent: EXTN is present with size 0 and has an
  // address, while SHDR was never written.
  EXPECT_NE(Archive_FindChunk("EXTN").data, nullptr);
  EXPECT_EQ(Archive_FindChunk("SHDR").data, nullptr);
}

TEST_F(ArchiveFrameTest, ReadersRegisterOnlyForTheTagsOfTheChunkTable) {
  EXPECT_TRUE(Archive_SetChunkReader("FONT", &RecordSprites));
  EXPECT_EQ(Archive_GetChunkReader("FONT"), &RecordSprites);
  EXPECT_FALSE(Archive_SetChunkReader("ABCD", &RecordSprites));
  EXPECT_FALSE(Archive_SetChunkReader("STRG", &RecordSprites));  // the load skips it
  // The whole text must match: FONTS is refused although its first four characters are a known
  // tag.
  EXPECT_FALSE(Archive_SetChunkReader("FONTS", &RecordSprites));
  Archive_ResetChunkReaders();
  EXPECT_EQ(Archive_GetChunkReader("FONT"), nullptr);
  // A reset goes back to the default readers; it does not leave the table empty.
  EXPECT_NE(Archive_GetChunkReader("GEN8"), nullptr);
}

// The FORM size counts the bytes after the first eight, so it must equal size() - 8. The added
// byte makes it one too small, and both walks must refuse before their first log line.
TEST_F(ArchiveFrameTest, AFormSizeThatDoesNotMatchTheImageVisitsNothing) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  std::vector<uint8_t> image = Build(w);
  image.push_back(0);  // one byte more than the FORM says
  const archfix::LoadResult r = Load(image);
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(r.out.find("Process Chunk"), std::string::npos);
  EXPECT_EQ(r.out.find("Get Header Information"), std::string::npos);
  // A file that is no archive would otherwise run without assets and without a word.
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});
}

// Each case damages a sound archive in one place; the load must refuse it with the damaged-archive
// message and exit code 1, before any reader reads outside the image (ASan checks the rest).
struct Damage {
  // Also becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  const char* chunk;  // expected in the message, "" for the frame
  // May rewrite or resize the image; the placement still describes the image as it was built.
  std::function<void(std::vector<uint8_t>&, const lumarc::BuiltArchive&)> apply;
};
// gtest finds this by argument-dependent lookup and prints the name in failures instead of the raw
// bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class ArchiveDamageTest : public testing::TestWithParam<Damage> {
 protected:
  archfix::LoaderScope scope_;
};

// An archive with one of every chunk this loader reads itself.
std::vector<uint8_t> SoundArchive(lumarc::BuiltArchive* placed) {
  // Each list gets at least one record, because the damages below forge the first one.
  lumarc::ArchiveWriter w;
  lumarc::HeaderSpec h = Header(16);
  h.roomOrder = {0, 1};
  w.Header(h);
  lumarc::OptionsSpec o;
  o.constants = {{"A", "1"}};
  w.Options(o);
  lumarc::LanguageSpec l;
  l.entries = {"hello"};
  l.languages = {{"English", "en", {"Hello"}}};
  w.Languages(l);
  w.Scripts({{true, "scr_a", 0}});
  w.GlobalInit({0});
  w.Code({{"code_a", {0, 0, 0, 0}, 0, 0, "", 0}});
  w.Variables({1, 1, 0, {{"v", -1, 0, {{"code_a", 0}}}}});
  lumarc::TextureRegionSpec region;
  w.TexturePages({region});
  w.Strings();
  w.Textures({{0, 0, {0x89, 'P', 'N', 'G'}}});
  return Build(w, placed);
}

TEST_P(ArchiveDamageTest, IsRefusedWithAClearMessageAndExitCodeOne) {
  lumarc::BuiltArchive placed;
  std::vector<uint8_t> image = SoundArchive(&placed);
  {
    // Undamaged, it loads.
    std::vector<uint8_t> copy = image;
    // This load shows that the damage alone causes the refusal later. It works on a copy, since
    // Load takes its image by non-const reference and apply should start from the bytes the writer
    // made.
    ASSERT_TRUE(Load(copy).loaded);
    ASSERT_TRUE(Recorded().exits.empty()) << Archive_DamageText();
  }
  GetParam().apply(image, placed);
  Load(image);
  ASSERT_EQ(Recorded().exits, std::vector<int>{1});
  ASSERT_EQ(Recorded().boxes.size(), 1u);
  const std::string text = Recorded().boxes[0];
  // With position 0, rfind can match only at the very start, so this is a prefix test.
  EXPECT_EQ(text.rfind("Error on load\nDamaged data archive", 0), 0u) << text;
  if (GetParam().chunk[0] != '\0') {
    EXPECT_NE(text.find(std::string("chunk ") + GetParam().chunk), std::string::npos) << text;
  }
  EXPECT_EQ(text, Archive_DamageText());
}

uint32_t At(const lumarc::BuiltArchive& p, const char* tag) { return p.DataOffset(tag); }

// At gives the offset of a chunk's data; the tag and size are the eight bytes before it, so At - 4
// is the size word. Where a list starts with its count, the first record's offset is at +4. In
// VARI three words come before the first record, whose occurrence count is at +12 and whose first
// occurrence is at +16. The room count of a format 16 header is at 128.
const Damage kDamages[] = {
    {"EmptyFile", "", [](auto& image, auto&) { image.clear(); }},
    {"ShorterThanAFrame", "", [](auto& image, auto&) { image.resize(7); }},
    {"NotBeginningWithForm", "", [](auto& image, auto&) { image[0] = 'X'; }},
    {"FormSizeTooSmall", "", [](auto& image, auto&) { archfix::WriteWord(image, 4, static_cast<uint32_t>(image.size() - 9)); }},
    {"FormSizeTooLarge", "", [](auto& image, auto&) { archfix::WriteWord(image, 4, 0xFFFFFFF0); }},
    {"ChunkSizeRunsPastTheEnd", "",
     [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "OPTN") - 4, 0x7FFFFFF0); }},
    {"TruncatedChunkHeader", "",
     [](auto& image, auto& p) {
       // Cut the last chunk to three bytes of header and make the FORM size agree.
       const uint32_t last = p.chunks.back().dataOffset;
       // The last chunk's header starts at last - 8. With last = 1000 the image is cut to 995
       // bytes: 992 before that header and three of it.
       image.resize(last - 8 + 3);
       // Without this the FORM size would no longer match and the frame would be refused for that,
       // before the short header is reached.
       archfix::WriteWord(image, 4, static_cast<uint32_t>(image.size() - 8));
     }},
    {"HeaderTextOutside", "GEN8", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "GEN8") + 4, 0xFFFFFF00); }},
    {"HeaderTextWithoutEnd", "GEN8",
     [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "GEN8") + 40, static_cast<uint32_t>(image.size() - 1)); }},
    {"HeaderRoomOrderTooLong", "GEN8", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "GEN8") + 128, 1000); }},
    {"OptionConstantsTooMany", "OPTN", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "OPTN") + 60, 0x40000000); }},
    {"OptionConstantTextOutside", "OPTN",
     [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "OPTN") + 64, 0x7FFFFFFF); }},
    {"LanguageCountsTooLarge", "LANG", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "LANG") + 4, 0x20000000); }},
    {"LanguageTextOutside", "LANG", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "LANG") + 12, 0xFFFFFFFF); }},
    {"ScriptRecordOutside", "SCPT", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "SCPT") + 4, 0xFFFFFFF0); }},
    {"GlobalCodeCountTooLarge", "GLOB", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "GLOB"), 0x3FFFFFFF); }},
    {"CodeCountTooLarge", "CODE", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "CODE"), 0xFFFFFFFF); }},
    {"CodeEntryOutside", "CODE", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "CODE") + 4, 0xFFFFFFFC); }},
    {"BytecodeLengthPastTheEnd", "CODE",
     [](auto& image, auto& p) {
       const uint32_t entry = archfix::ReadWord(image, At(p, "CODE") + 4);
       // This is 256 MiB, far more than the image holds. The record itself stays in range, so the
       // length has to be checked on its own.
       archfix::WriteWord(image, entry + 4, 0x10000000);
     }},
    {"BytecodeOffsetBeforeTheImage", "CODE",
     [](auto& image, auto& p) {
       const uint32_t entry = archfix::ReadWord(image, At(p, "CODE") + 4);
       // The stored offset is relative and signed. With entry = 500 the word becomes -600, which
       // leads to -100 counted from the record or to -88 counted from this field; both lie before
       // the image.
       archfix::WriteWord(image, entry + 12, static_cast<uint32_t>(-static_cast<int32_t>(entry) - 100));
     }},
    {"VariableChainOutside", "VARI",
     [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "VARI") + 12 + 16, 0xFFFFFFF8); }},
    {"VariableChainStepsOutside", "VARI",
     [](auto& image, auto& p) {
       // Two occurrences: the first one's distance leads far past the end.
       archfix::WriteWord(image, At(p, "VARI") + 12 + 12, 2);
       const uint32_t first = archfix::ReadWord(image, At(p, "VARI") + 12 + 16);
       // The word after an occurrence holds the distance to the next one. The count was raised to
       // 2 because with a single occurrence there is no next one to step to.
       archfix::WriteWord(image, first + 4, 0x07FFFFF0);
     }},
    {"VariableOccurrencesMoreThanWords", "VARI",
     [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "VARI") + 12 + 12, 0xFFFFFFFF); }},
    {"VariableCountsForged", "VARI", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "VARI"), 0x7FFFFFFF); }},
    {"TextureRegionOutside", "TPAG", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "TPAG") + 4, 0xFFFFFFF0); }},
    {"StringRecordOutside", "STRG", [](auto& image, auto& p) { archfix::WriteWord(image, At(p, "STRG") + 4, 0xFFFFFFF0); }},
    {"StringWithoutTerminator", "STRG",
     [](auto& image, auto& p) {
       const uint32_t record = archfix::ReadWord(image, At(p, "STRG") + 4);
       // The text starts after the length word, so with length 3 its terminator is due at record +
       // 7, where the 't' lies.
       archfix::WriteWord(image, record, 3);  // "Fix" is followed by "ture", not by a terminator
     }},
    {"TextureDataOutside", "TXTR",
     [](auto& image, auto& p) {
       const uint32_t entry = archfix::ReadWord(image, At(p, "TXTR") + 4);
       // The image's size is the first offset past its last byte, the smallest one that lies
       // outside.
       archfix::WriteWord(image, entry + 4, static_cast<uint32_t>(image.size()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Hostile, ArchiveDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A reader of another subsystem that refuses its chunk stops the load the same way, with its reason.
bool RefuseRooms(const uint8_t*, size_t, const uint8_t*, size_t) {
  // The reader gives just the reason; the heading and the chunk tag are added around it, as the
  // full text in the next test shows. The answer is passed on as the reader's own refusal.
  return Archive_Damaged("room 3 names a layer outside the archive");
}

TEST_F(ArchiveFrameTest, AReaderThatRefusesItsChunkStopsTheLoad) {
  ASSERT_TRUE(Archive_SetChunkReader("ROOM", &RefuseRooms));
  ASSERT_TRUE(Archive_SetChunkReader("SPRT", &RecordSprites));
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Raw("ROOM", {0, 0, 0, 0});
  // Placed after ROOM, so that its reader would be called if the walk went on.
  w.Raw("SPRT", {0, 0, 0, 0});
  std::vector<uint8_t> image = Build(w);
  EXPECT_FALSE(Load(image).loaded);
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});
  EXPECT_STREQ(Archive_DamageText(),
               "Error on load\nDamaged data archive (chunk ROOM): room 3 names a layer outside the archive\n");
  EXPECT_TRUE(SpriteCalls().empty());  // the walk stopped at the room chunk
}

TEST_F(ArchiveFrameTest, DuringAGameChangeADamagedArchiveEndsTheGameInstead) {
  // Has to be set in the body, as building scope_ puts the settings back to their defaults.
  g_ArchiveSettings.gameChangeInProgress = true;
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  std::vector<uint8_t> image = Build(w);
  // Bytes 0 to 7 are FORM and its size and bytes 8 to 11 the GEN8 tag, so the chunk size is at 12.
  // The forged 16,777,215 runs past the image.
  archfix::WriteWord(image, 12, 0x00FFFFFF);  // the header chunk's size
  Load(image);
  EXPECT_TRUE(Recorded().exits.empty());
  EXPECT_EQ(Recorded().gameEnds, 1);
}

// The pre-scan alone is enough to give Archive_String its image. The image is read in place, so
// the change to the last byte below is seen without a second pre-scan.
TEST_F(ArchiveFrameTest, ArchiveTextsAreCheckedAgainstTheImage) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  lumarc::BuiltArchive placed;
  std::vector<uint8_t> image = Build(w, &placed);
  Archive_PreScan(image.data(), image.size());
  EXPECT_STREQ(Archive_String(placed.TextOffset("Default")), "Default");
  // Offset 0 means no text, although the image has a byte there.
  EXPECT_EQ(Archive_String(0), nullptr);
  EXPECT_EQ(Archive_String(static_cast<uint32_t>(image.size())), nullptr);
  image.back() = 'x';  // the last text loses its terminator
  // The search starts at the last character of the last text, meets the 'x' and comes to the end
  // of the image without a terminator.
  EXPECT_EQ(Archive_String(static_cast<uint32_t>(image.size() - 2)), nullptr);
}

}  // namespace

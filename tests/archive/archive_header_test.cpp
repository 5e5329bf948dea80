// The archive header: layouts by format number, the flags it maps and what the two reads set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive_support.h"
#include "archive/archive_header.h"
#include "archive/archive.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/frame_clock.h"
#include "runtime/gc.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"

using archfix::Build;
using archfix::Header;
using archfix::Load;

namespace {

// roomList is stepped in bytes, four for each room, and memcpy reads the words whatever their
// alignment. A room count of 0 gives an empty vector.
std::vector<uint32_t> RoomOrder() {
  std::vector<uint32_t> rooms;
  for (int32_t i = 0; i < g_ArchiveHeader.roomCount; ++i) {
    uint32_t room = 0;
    std::memcpy(&room, g_ArchiveHeader.roomList + 4 * i, 4);
    rooms.push_back(room);
  }
  return rooms;
}

class ArchiveHeaderTest : public testing::Test {
 protected:
  archfix::LoaderScope scope_;
};

// Per format: where the room order lies and which of the later fields exist.
struct Layout {
  uint8_t format;
  // Byte offset, within the chunk's data, of the word that counts the rooms; the room numbers
  // follow it. It grows as formats add fields, from 36 in format 7 to 128 in format 14.
  uint32_t roomOrder;
};
// The cast is needed because a uint8_t goes to a stream as a character; format 7 would print as a
// control character.
void PrintTo(const Layout& layout, std::ostream* os) { *os << "format " << int(layout.format); }

class HeaderLayoutTest : public testing::TestWithParam<Layout> {
 protected:
  archfix::LoaderScope scope_;
};

// Fills in the same fields for each format, also where the format has no place for them. The
// checks then show that the reader takes a field from its first format on and otherwise leaves its
// default.
TEST_P(HeaderLayoutTest, ReadsTheRoomOrderAndTheFieldsOfItsFormat) {
  const Layout layout = GetParam();
  EXPECT_EQ(ArchiveHeader_RoomOrderOffset(layout.format), layout.roomOrder);
  lumarc::HeaderSpec h = Header(layout.format);
  h.roomOrder = {4, 2, 7};
  h.windowWidth = 320;
  h.windowHeight = 200;
  h.flags = 0x10;
  h.caption = "Windowed";
  h.optionFlags = 0x5;
  h.steamAppId = 480;
  lumarc::ArchiveWriter w;
  w.Header(h);
  lumarc::BuiltArchive placed;
  std::vector<uint8_t> image = Build(w, &placed);
  ASSERT_TRUE(Load(image).loaded);
  // For format 16 this is 128 + 4 + 12 = 144 bytes: the count word and three rooms of four bytes
  // follow the fixed fields.
  EXPECT_EQ(placed.chunks[0].size, layout.roomOrder + 4 + 12);  // no game speed with major version 1

  EXPECT_EQ(RoomOrder(), (std::vector<uint32_t>{4, 2, 7}));
  const uint8_t f = layout.format;
  EXPECT_EQ(g_ArchiveHeader.windowWidth, f >= 8 ? 320u : 0u);
  EXPECT_EQ(g_ArchiveHeader.flags, f >= 8 ? 0x10u : 0u);
  // The caption comes with format 10, whose room order lies four bytes further on than that of
  // format 9. Older headers fall back to the default text.
  EXPECT_STREQ(ArchiveHeader_Caption(), f >= 10 ? "Windowed" : kHeaderDefaultCaption);
  // Below format 12 every option flag reads as set (the XInput pads are polled).
  EXPECT_EQ(g_ArchiveHeader.optionFlags, f >= 12 ? 0x5 : -1);
  EXPECT_EQ(g_ArchiveHeader.steamAppId, f >= 13 ? 480 : 0);
  // Formats 14 and 16 in the list below lie on the two sides of this switch; the legacy variable
  // names are its exact opposite.
  EXPECT_EQ(g_Archive.newCodeFormat, f >= 15);
  EXPECT_EQ(VariableNames_IsLegacy(), f <= 14);
}

INSTANTIATE_TEST_SUITE_P(Formats, HeaderLayoutTest,
                         testing::Values(Layout{7, 36}, Layout{8, 100}, Layout{9, 100}, Layout{10, 104},
                                         Layout{11, 112}, Layout{12, 120}, Layout{13, 124}, Layout{14, 128},
                                         Layout{16, 128}),
                         [](const testing::TestParamInfo<Layout>& info) {
                           // std::to_string widens the uint8_t to an int, so the name ends in
                           // digits, as in "Format7".
                           return "Format" + std::to_string(info.param.format);
                         });

TEST_F(ArchiveHeaderTest, PreScanKeepsTheStartUpFields) {
  lumarc::HeaderSpec h = Header(16);
  h.debuggingDisabled = 1;
  h.configName = "Release";
  h.internalName = "Tarnwhistle";
  h.displayName = "Tarnwhistle Deluxe";
  h.gameId = 1234;
  h.lastInstanceId = 100123;
  h.lastTileId = 10000042;
  // Each byte gets its own value, 1 to 16, so a short or shifted copy shows in the last byte,
  // which is checked after the load.
  for (int i = 0; i < 16; ++i) h.identifier[i] = static_cast<uint8_t>(i + 1);
  h.windowWidth = 512;
  h.windowHeight = 384;
  h.flags = kHeaderFlagSteam | kHeaderFlagCollector | kHeaderFlagFullscreen;
  lumarc::ArchiveWriter w;
  w.Header(h);
  std::vector<uint8_t> image = Build(w);
  // Both start out false, so that finding them true afterwards proves the pre-scan took them from
  // the header's flags.
  SteamMode = false;
  g_GCEnabled = false;

  Archive_PreScan(image.data(), image.size());
  EXPECT_EQ(g_ArchiveHeader.debuggingDisabled, 1);
  EXPECT_STREQ(g_ArchiveHeader.configName, "Release");
  EXPECT_STREQ(g_ArchiveHeader.internalName, "Tarnwhistle");
  EXPECT_EQ(g_ArchiveHeader.gameId, 1234u);
  EXPECT_EQ(g_ArchiveHeader.applicationSurfaceWidth, 512u);
  EXPECT_EQ(g_ArchiveHeader.applicationSurfaceHeight, 384u);
  EXPECT_TRUE(SteamMode);
  EXPECT_TRUE(g_GCEnabled);
  EXPECT_EQ(g_Archive.chunkFormat, 800);
  // The copies outlive the image.
  std::vector<uint8_t>().swap(image);
  // The swap above gives the image's memory back, which clear() need not do, so a name that still
  // pointed into the image would dangle here.
  EXPECT_STREQ(g_ArchiveHeader.configName, "Release");

  image = Build(w);
  ASSERT_TRUE(Load(image).loaded);
  EXPECT_STREQ(g_ArchiveHeader.displayName, "Tarnwhistle Deluxe");
  EXPECT_EQ(g_ArchiveHeader.lastInstanceId, 100123u);
  EXPECT_EQ(g_ArchiveHeader.lastTileId, 10000042u);
  EXPECT_EQ(g_ArchiveHeader.identifier[15], 16);
}

TEST_F(ArchiveHeaderTest, InAWindowClearsTheFullScreenBitInBothReads) {
  g_ArchiveSettings.inAWindow = true;
  lumarc::HeaderSpec h = Header(16);
  h.flags = kHeaderFlagFullscreen | kHeaderFlagResizable;
  lumarc::ArchiveWriter w;
  w.Header(h);
  std::vector<uint8_t> image = Build(w);
  Archive_PreScan(image.data(), image.size());
  EXPECT_EQ(g_ArchiveHeader.flags, kHeaderFlagResizable);
  // The load takes the flags from the image again, so the bit has to be cleared a second time or
  // full screen would come back.
  ASSERT_TRUE(Archive_LoadChunks(image.data(), image.size()));
  EXPECT_EQ(g_ArchiveHeader.flags, kHeaderFlagResizable);
}

// A window side above the largest image side is held to it in both reads, so that start-up never
// works with a side that is no int (0xFFFFFFFF) or none a float sum keeps inside the int range.
TEST_F(ArchiveHeaderTest, WindowSidesAreHeldToTheLargestImageSide) {
  const struct {
    uint32_t stored, kept;
  } cases[] = {{0, 0}, {640, 640}, {16384, 16384}, {16385, 16384}, {0x7FFFFFFFu, 16384}, {0xFFFFFFFFu, 16384}};
  for (const auto& c : cases) {
    lumarc::HeaderSpec h = Header(16);
    h.windowWidth = c.stored;
    // Mirrors the width, so the two sides run through the range in opposite directions. A stored
    // 640 gives the height 0xFFFFFD7F, which is held to 16384; a stored 0xFFFFFFFF gives the
    // height 0, which stays 0.
    h.windowHeight = 0xFFFFFFFFu - c.stored;
    lumarc::ArchiveWriter w;
    w.Header(h);
    std::vector<uint8_t> image = Build(w);
    Archive_PreScan(image.data(), image.size());
    EXPECT_EQ(g_ArchiveHeader.applicationSurfaceWidth, c.kept) << c.stored;
    ASSERT_TRUE(Archive_LoadChunks(image.data(), image.size())) << c.stored;
    EXPECT_EQ(g_ArchiveHeader.windowWidth, c.kept) << c.stored;
    EXPECT_EQ(g_ArchiveHeader.windowHeight, std::min(0xFFFFFFFFu - c.stored, kHeaderMaxWindowSide)) << c.stored;
  }
}

TEST_F(ArchiveHeaderTest, MajorVersionTwoSetsVersion2ModeAndTheGameSpeed) {
  for (const uint32_t major : {1u, 2u}) {
    lumarc::HeaderSpec h = Header(16, major);
    h.gameSpeed = 30.0f;
    lumarc::ArchiveWriter w;
    w.Header(h);
    lumarc::BuiltArchive placed;
    std::vector<uint8_t> image = Build(w, &placed);
    // The header asks for 30 in both rounds. Setting 60 first shows whether the load touched the
    // clock.
    g_GameClock.SetRate(60.0);
    ASSERT_TRUE(Load(image).loaded);
    EXPECT_EQ(Version2Mode, major == 2);
    // Ten words and the speed follow the room order only with the newer runtime.
    EXPECT_EQ(placed.chunks[0].size, major == 2 ? 128u + 8 + 44 : 128u + 8);
    EXPECT_EQ(g_GameClock.m_rate, major == 2 ? 30.0 : 60.0);
  }
}

std::vector<int32_t>& Rooms() {
  static std::vector<int32_t> rooms;
  return rooms;
}
// Runs inside the load as its headerRead step and copies the rooms, so the test can compare them
// afterwards. Clearing first keeps the second round from adding to the first.
void RecordRoomOrder() {
  Rooms().clear();
  for (int32_t i = 0; i < g_ArchiveHeader.roomCount; ++i) {
    int32_t room = 0;
    std::memcpy(&room, g_ArchiveHeader.roomList + 4 * i, 4);
    Rooms().push_back(room);
  }
}
int g_scriptObjectStarts = 0;
void CountScriptObjectStarts() { ++g_scriptObjectStarts; }
int g_functionInits = 0;
void CountFunctionInits() { ++g_functionInits; }

TEST_F(ArchiveHeaderTest, TheLoadHandsTheRoomOrderOnAndStartsTheScriptObjectsWithTheCollector) {
  Archive_SetLoadSteps({.headerRead = &RecordRoomOrder});
  g_ScriptObjects.startScriptObjects = &CountScriptObjectStarts;
  g_ArchiveHooks.initFunctions = &CountFunctionInits;
  g_scriptObjectStarts = 0;
  g_functionInits = 0;
  for (const bool collector : {false, true}) {
    lumarc::HeaderSpec h = Header(16);
    h.roomOrder = {3, 1};
    h.flags = collector ? kHeaderFlagCollector : 0;
    lumarc::ArchiveWriter w;
    w.Header(h);
    std::vector<uint8_t> image = Build(w);
    ASSERT_TRUE(Load(image).loaded);
    EXPECT_EQ(Rooms(), (std::vector<int32_t>{3, 1}));
  }
  // Both reads see the collector flag, yet the script objects start once in the round with it and
  // not at all in the round without.
  EXPECT_EQ(g_scriptObjectStarts, 1);
  EXPECT_EQ(g_functionInits, 2);  // once per pre-scan
}

TEST_F(ArchiveHeaderTest, OldHeaderTagsReadTheSameFieldsWithFormatNumber700) {
  for (const char* tag : {"GEN7", "GENL"}) {
    lumarc::ArchiveWriter w;
    lumarc::HeaderSpec h = Header(16);
    h.gameId = 77;
    w.Header(h, tag);
    std::vector<uint8_t> image = Build(w);
    // The two reads are called one by one, not through Load, because the number changes between
    // them: 800 after the pre-scan whatever the tag, 700 after the load of an old tag.
    Archive_PreScan(image.data(), image.size());
    EXPECT_EQ(g_Archive.chunkFormat, 800);
    ASSERT_TRUE(Archive_LoadChunks(image.data(), image.size()));
    EXPECT_EQ(g_Archive.chunkFormat, 700) << tag;
    EXPECT_EQ(g_ArchiveHeader.gameId, 77u);
  }
}

// The sign-extended low word and the high word are merged by OR. For field104 the low word
// 0x80000000 extends to 0xFFFFFFFF80000000, whose upper bits already cover the high word 1. For
// optionFlags the low word 4 extends to 4 and the high word 2 survives. A plain 64-bit read would
// keep 0x0000000180000000 in the first case.
TEST_F(ArchiveHeaderTest, WideFieldsSignExtendTheirLowWord) {
  lumarc::HeaderSpec h = Header(16);
  h.field104 = 0x0000000180000000ull;  // low word with its top bit set
  h.optionFlags = 0x0000000200000004ull;
  lumarc::ArchiveWriter w;
  w.Header(h);
  std::vector<uint8_t> image = Build(w);
  Archive_PreScan(image.data(), image.size());
  EXPECT_EQ(static_cast<uint64_t>(g_ArchiveHeader.field104), 0xFFFFFFFF80000000ull);
  EXPECT_EQ(g_ArchiveHeader.optionFlags, 0x0000000200000004);
}

}  // namespace

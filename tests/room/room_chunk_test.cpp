// The ROOM chunk: assets with their backgrounds, views, instance and tile records, and records that
// do not fit the archive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/subsystem_loader.h"
#include "room/room_install.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room_fixture.h"
#include "archive/archive.h"
#include "archive/archive_header.h"
#include "archive/archive_support.h"
#include "world/instance.h"
#include "runtime/draw_interface.h"
#include "runtime/code.h"
#include "runtime/constants.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "tools/archive_manifest.h"

using roomfix::Record;
using roomfix::RoomGame;

namespace {

// Knows a size for background 4 alone. For any other index it answers false and leaves both
// outputs untouched, which is how background 9 in FullRoom comes to count as missing.
bool Background64x32(int32_t background, int32_t* width, int32_t* height) {
  if (background != 4) return false;
  *width = 64;
  *height = 32;
  return true;
}

// Gives nearly every field a value that can be told apart from a default, so that a field read
// from the wrong offset shows up in the checks of ReadsAssetsWithTheirRecordsAndEmptySlots.
// Changing a number here means changing the expected value there.
lumarc::RoomSpec FullRoom() {
  lumarc::RoomSpec r;
  r.name = "rm_full";
  r.caption = "The Hall";
  r.width = 640;
  r.height = 480;
  r.speed = 60;
  r.persistent = true;
  r.colour = 0x123456;
  r.showColour = false;
  r.creationCode = roomfix::kRoomCode;
  // The bit worth 2 is left out, and the test expects m_clearWindowBeforeViews to be false. The 4
  // works in reverse: setting it makes m_clearDisplayBuffer false, while the bare room without it
  // reads true.
  r.flags = 1 | 4;  // views on, display buffer kept
  lumarc::RoomBackgroundSpec stretched;
  stretched.visible = 1;
  stretched.index = 4;
  stretched.x = 3;
  stretched.y = -2;
  stretched.hspeed = 1;
  stretched.vspeed = 2;
  stretched.stretch = 1;
  lumarc::RoomBackgroundSpec missing = stretched;  // stretch over a background that does not exist
  missing.index = 9;
  r.backgrounds = {stretched, missing};
  lumarc::RoomViewSpec view;
  view.visible = 1;
  view.xview = 10;
  view.wview = 320;
  view.hview = 240;
  view.object = 2;
  r.views = {view};
  lumarc::RoomInstanceSpec a = Record(roomfix::kPlain, 100007, 16, 32);
  a.creationCode = roomfix::kInstanceCode;
  a.preCreationCode = roomfix::kPreCreationCode;
  a.xscale = 2;
  // The top bit is set, so the value only compares correctly as an unsigned word.
  a.colour = 0x80FF0000;
  a.rotation = 90;
  // The second record names no object and no code, covering the path where a code field has
  // nothing to resolve to.
  r.instances = {a, Record(-1, 100008)};
  lumarc::RoomTileSpec tile;
  tile.depth = 100;
  r.tiles = {tile, tile};
  r.physics = true;
  // A negative fraction tells truncation from rounding down: -3.7 must become -3, where a floor
  // would give -4. Likewise 9.8 must become 9, not 10.
  r.gravityX = -3.7f;
  r.gravityY = 9.8f;
  r.pixelsToMetres = 0.25f;
  return r;
}

// Frees what a load through the archive loader left in the room tables.
struct RoomTablesGuard {
  // Declared after the LoaderScope in each test, so it is destroyed first and the rooms go while
  // that scope still stands. The counters are put back because a load through the archive loader
  // overwrites them with the header's values.
  ~RoomTablesGuard() {
    Room_FreeAll();
    Code_FreeTable();
    g_LastInstanceId = 100000;
    g_LastTileId = 10000000;
  }
};

}  // namespace

TEST(RoomChunk, ReadsAssetsWithTheirRecordsAndEmptySlots) {
  // The two formats lie on either side of 6, where the physics words begin. The same rooms are
  // written and read in both, so a wrong entry size in either would upset the fields that follow.
  for (const uint8_t format : {uint8_t{5}, uint8_t{16}}) {
    SCOPED_TRACE(format);
    RoomGame game(format);
    // Must be in place before Load, since the stretch scales are worked out while the chunk is
    // read. It is set in each pass because the fixture's destructor resets the draw interface.
    g_Draw.backgroundSize = &Background64x32;
    lumarc::RoomSpec empty;
    empty.present = false;
    lumarc::RoomSpec bare;
    bare.name = "rm_bare";
    // The absent room still takes a slot, so rm_bare lands at index 2 and not 1.
    ASSERT_TRUE(game.Load({FullRoom(), empty, bare}));

    ASSERT_EQ(Room_Count(), 3);
    EXPECT_FALSE(Room_Exists(1));
    // Index 1 is in range but empty and index 3 is one past the end; callers get null for both and
    // cannot tell them apart by this call.
    EXPECT_EQ(Room_Data(1), nullptr);
    EXPECT_EQ(Room_Data(3), nullptr);
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_STREQ(Room_GetName(2), "rm_bare");
    EXPECT_EQ(Room_FindByName("rm_bare"), 2);
    // Name lookup is case sensitive.
    EXPECT_EQ(Room_FindByName("rm_Bare"), -1);

    const Room* r = Room_Data(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->m_caption, "The Hall");
    EXPECT_EQ(r->m_speed, 60);
    EXPECT_TRUE(r->m_persistent);
    EXPECT_EQ(r->m_colour, 0x123456);
    EXPECT_FALSE(r->m_showColour);
    EXPECT_TRUE(r->m_enableViews);
    EXPECT_FALSE(r->m_clearWindowBeforeViews);
    EXPECT_FALSE(r->m_clearDisplayBuffer);
    ASSERT_NE(r->m_creationCode, nullptr);
    EXPECT_EQ(r->m_creationCode->m_index, roomfix::kRoomCode);
    EXPECT_STREQ(r->m_creationCodeText, "");

    // Backgrounds: positions as floats, blend and alpha set, stretched only over an existing one.
    const RoomBackground& b = r->m_backgrounds[0];
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.index, 4);
    EXPECT_EQ(b.x, 3.0f);
    EXPECT_EQ(b.y, -2.0f);
    EXPECT_EQ(b.vspeed, 2.0f);
    // The scale is room size over background size: 640 / 64 = 10 across and 480 / 32 = 15 down.
    EXPECT_EQ(b.xscale, 10.0f);
    EXPECT_EQ(b.yscale, 15.0f);
    EXPECT_EQ(b.blend, 0xFFFFFF);
    // Background 9 has no size to divide by, so its scale stays 1 although its stretch flag is
    // set.
    EXPECT_EQ(r->m_backgrounds[1].xscale, 1.0f);
    // Slots beyond the two given in the spec exist all the same and are marked unused by index -1.
    EXPECT_EQ(r->m_backgrounds[2].index, -1);
    EXPECT_EQ(r->m_views[0].xview, 10.0f);
    EXPECT_EQ(r->m_views[0].wview, 320.0f);
    EXPECT_EQ(r->m_views[0].object, 2);
    EXPECT_EQ(r->m_views[0].angle, 0.0f);
    EXPECT_EQ(r->m_views[1].wview, 640.0f);

    // Instance records are the room's own copies; the code fields became instance-code positions.
    ASSERT_EQ(r->m_instanceRecordCount, 2);
    const RoomInstanceRecord& a = r->m_instanceRecords[0];
    EXPECT_EQ(a.id, 100007);
    EXPECT_EQ(a.x, 16);
    EXPECT_EQ(a.xscale, 2.0f);
    EXPECT_EQ(a.colour, 0x80FF0000u);
    // The loaded field is a position for Code_GetByIndex, not the archive's code index. The
    // archive's index is found again in m_index of the entry that the lookup returns.
    ASSERT_NE(Code_GetByIndex(a.creationCode), nullptr);
    EXPECT_EQ(Code_GetByIndex(a.creationCode)->m_index, roomfix::kInstanceCode);
    EXPECT_EQ(Code_GetByIndex(a.preCreationCode)->m_index, roomfix::kPreCreationCode);
    // A record without code resolves to null, so code that runs creation code has to check the
    // lookup.
    EXPECT_EQ(Code_GetByIndex(r->m_instanceRecords[1].creationCode), nullptr);
    // Tiles: counted, the array waits for a running copy.
    EXPECT_EQ(r->m_tileRecordCount, 2);
    EXPECT_EQ(r->m_tileCount, 2);
    EXPECT_EQ(r->m_tiles, nullptr);

    // Physics words exist from format 6 on; gravity is truncated toward zero.
    EXPECT_EQ(r->m_physicsWorld, format >= 6);
    EXPECT_EQ(r->m_gravityX, format >= 6 ? -3 : 0);
    EXPECT_EQ(r->m_gravityY, format >= 6 ? 9 : 0);
    EXPECT_EQ(r->m_pixelsToMetres, format >= 6 ? 0.25f : 0.0f);

    // A room without instances keeps no records; defaults elsewhere.
    const Room* plain = Room_Data(2);
    EXPECT_EQ(plain->m_instanceRecords, nullptr);
    EXPECT_EQ(plain->m_instanceRecordCount, 0);
    EXPECT_EQ(plain->m_creationCode, nullptr);
    EXPECT_TRUE(plain->m_clearDisplayBuffer);
    EXPECT_EQ(plain->m_active.count, 0);
  }
}

// Follows the room order first, then rooms made, copied and assigned at run time. The parts build
// on each other: the indices 3, 4 and 5 expected below depend on exactly three loaded rooms and on
// the order of the calls.
TEST(RoomChunk, TheOrderNeighboursAndRunTimeRooms) {
  RoomGame game;
  lumarc::RoomSpec a;
  a.name = "rm_a";
  a.width = 320;
  a.instances = {Record(roomfix::kPlain, 100002, 5, 6)};
  lumarc::RoomSpec b;
  b.name = "rm_b";
  lumarc::RoomSpec c;
  c.name = "rm_c";
  ASSERT_TRUE(game.Load({a, b, c}));

  // Room 0 stands at positions 1 and 3, so the answers show which occurrence each search picks.
  const int32_t order[] = {2, 0, 1, 0};
  Room_SetOrder(order, 4);
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Last(), 0);
  EXPECT_EQ(Room_Previous(2), -1);
  EXPECT_EQ(Room_Next(0), 1);  // from the back: the last but one entry decides
  // Previous uses the first occurrence of room 0, at position 1, and answers the entry before it,
  // 2. The occurrence at position 3 would have given 1.
  EXPECT_EQ(Room_Previous(0), 2);
  EXPECT_EQ(Room_Previous(1), 0);
  EXPECT_EQ(Room_Next(1), 0);
  // A room that is not in the order has no neighbour, the same answer as at either end.
  EXPECT_EQ(Room_Next(7), -1);
  const int32_t single[] = {1};
  Room_SetOrder(single, 1);
  EXPECT_EQ(Room_Next(1), -1);
  EXPECT_EQ(Room_Previous(1), -1);

  // New rooms are appended after the loaded ones, and the generated name carries the new index.
  EXPECT_EQ(Room_Add(), 3);
  EXPECT_EQ(Room_Add(), 4);
  EXPECT_STREQ(Room_GetName(3), "__newroom3");
  EXPECT_STREQ(Room_GetName(4), "__newroom4");
  EXPECT_EQ(Room_FindByName("__newroom4"), 4);
  EXPECT_EQ(Room_Data(4)->m_speed, 30);
  EXPECT_EQ(Room_Data(4)->m_instanceRecordCount, 0);

  const int32_t copy = Room_Duplicate(0);
  EXPECT_EQ(copy, 5);
  EXPECT_STREQ(Room_GetName(5), "__newroom5");
  EXPECT_TRUE(Room_Data(5)->m_madeAtRunTime);
  EXPECT_EQ(Room_Data(5)->m_width, 320);
  ASSERT_EQ(Room_Data(5)->m_instanceRecordCount, 1);
  // The copy owns its own record array. Sharing the source's array would leave one room with a
  // dangling pointer once the other is freed.
  EXPECT_NE(Room_Data(5)->m_instanceRecords, Room_Data(0)->m_instanceRecords);
  // Duplicating copies records only and creates no instances, unlike Room_Assign below.
  EXPECT_EQ(Room_Data(5)->m_active.count, 0);
  EXPECT_EQ(Room_Duplicate(17), -1);

  // room_assign makes the source's records instances of the assigned asset at once.
  EXPECT_FALSE(Room_Assign(1, 42));
  EXPECT_FALSE(Room_Assign(-1, 0));
  ASSERT_TRUE(Room_Assign(1, 0));
  EXPECT_EQ(Room_Data(1)->m_width, 320);
  ASSERT_EQ(Room_Data(1)->m_active.count, 1);
  EXPECT_EQ(Room_Data(1)->m_active.head->m_id, 100002);
  // Assigning replaces the contents but the target keeps its own name.
  EXPECT_STREQ(Room_GetName(1), "rm_b");
  // Assigning a room to itself copies it before the old slot goes.
  ASSERT_TRUE(Room_Assign(0, 0));
  EXPECT_EQ(Room_Data(0)->m_width, 320);
}

// Goes through the subsystems and the archive loader, where the fixture's Load calls
// Room_LoadChunk directly. This is what shows that the room order, the id counters and the
// constant names get connected.
TEST(RoomChunk, InstallationHooksTheLoaderAndTheRuntime) {
  archfix::LoaderScope scope;
  RoomTablesGuard rooms;
  // The archive's own record answers whether bytes lie in its image.
  Subsystem_Load(kArchiveSubsystem);
  // Has to come before archfix::Load, because this is what connects the room reader to the loader.
  Subsystem_Load(kRoomSubsystem);
  lumarc::ArchiveWriter w;
  lumarc::HeaderSpec header = archfix::Header(16);
  // The order is the reverse of the slot order, so Room_First answering 1 can only come from the
  // header. The two counters below differ from the usual 100000 and 10000000 for the same reason.
  header.roomOrder = {1, 0};
  header.lastInstanceId = 100050;
  header.lastTileId = 10000020;
  w.Header(header);
  lumarc::RoomSpec a;
  a.name = "rm_first";
  a.instances = {Record(-1, 100003)};
  lumarc::RoomSpec b;
  b.name = "rm_second";
  w.Rooms({a, b});
  lumarc::BuiltArchive placed;
  std::vector<uint8_t> image = archfix::Build(w, &placed);
  const archfix::LoadResult r = archfix::Load(image);
  ASSERT_TRUE(r.loaded) << r.out;
  EXPECT_EQ(Room_Count(), 2);
  EXPECT_EQ(Room_First(), 1);
  EXPECT_EQ(Room_Last(), 0);
  EXPECT_EQ(g_LastInstanceId, 100050);
  EXPECT_EQ(g_LastTileId, 10000020);
  Runtime_SetArchiveImage(image.data(), image.size());
  EXPECT_TRUE(IsInArchive(image.data() + placed.DataOffset("ROOM")));
  // The range is half open: the address one past the last byte is already outside.
  EXPECT_FALSE(IsInArchive(image.data() + image.size()));
  EXPECT_FALSE(IsInArchive(&rooms));
  // The image is a local vector, so the runtime must let go of it before the test ends.
  Runtime_SetArchiveImage(nullptr, 0);
  RValue value;
  // A room name resolves to the room's index as a real, here 1 for the second room.
  EXPECT_TRUE(Constant_ResolveName("rm_second", &value));
  EXPECT_EQ(value.real, 1.0);
  // The archive is never written: the record's code fields keep their indices.
  const uint32_t entry = archfix::ReadWord(image, placed.DataOffset("ROOM") + 4);
  const uint32_t list = archfix::ReadWord(image, entry + 48);
  const uint32_t record = archfix::ReadWord(image, list + 4);
  EXPECT_EQ(archfix::ReadWord(image, record + 16), 0xFFFFFFFFu);
}

TEST(RoomChunk, RecordsThatDoNotFitFailTheLoadWithAReasonAndBuildNothing) {
  // Each forgery edits a valid archive of two rooms (the second one bad where the forgery says).
  struct Forgery {
    const char* what;
    // Only a part of the damage text, searched for as a substring, so it must be specific enough
    // to tell one check from another.
    const char* reason;
    // Arguments: the image, the ROOM data offset, the first and second entry offsets.
    void (*forge)(std::vector<uint8_t>& image, uint32_t chunk, uint32_t first, uint32_t second);
  };
  using archfix::ReadWord;
  using archfix::WriteWord;
  // Within an entry, +0 is the name, +4 the caption, and +40, +44, +48 and +52 are the offsets of
  // the background, view, instance and tile lists. Each list starts with its count, followed by
  // the record offsets. The lambdas capture nothing, which lets them convert to the plain function
  // pointer in Forgery.
  const Forgery forgeries[] = {
      {"room count past the chunk", "rooms do not fit the room chunk",
       [](std::vector<uint8_t>& i, uint32_t c, uint32_t, uint32_t) { WriteWord(i, c, 1000); }},
      {"entry past the end", "room 1: its entry",
       [](std::vector<uint8_t>& i, uint32_t c, uint32_t, uint32_t) {
         // The entry starts inside the image but has only 20 bytes left, so checking the start
         // alone would not catch it.
         WriteWord(i, c + 8, static_cast<uint32_t>(i.size() - 20));
       }},
      {"entry cut before its physics words", "room 1: its entry",
       [](std::vector<uint8_t>& i, uint32_t c, uint32_t, uint32_t) {
         // 60 bytes cover the list offsets, the last of which ends at byte 56, but not the rest of
         // a format 16 entry. The length check therefore has to depend on the format.
         WriteWord(i, c + 8, static_cast<uint32_t>(i.size() - 60));
       }},
      {"name outside the archive", "room 0: its name",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t e, uint32_t) {
         // The image size is the smallest offset that lies outside.
         WriteWord(i, e, static_cast<uint32_t>(i.size()));
       }},
      {"caption outside the archive", "room 1: its caption",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t, uint32_t e) { WriteWord(i, e + 4, 0xFFFFFFF0u); }},
      {"background list outside", "room 1: its background list",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t, uint32_t e) {
         WriteWord(i, e + 40, static_cast<uint32_t>(i.size() + 100));
       }},
      {"view record outside", "room 1: view record 0",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t, uint32_t e) {
         WriteWord(i, ReadWord(i, e + 44) + 4, static_cast<uint32_t>(i.size() - 8));
       }},
      {"instance count past the image", "room 1: its instance list of",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t, uint32_t e) { WriteWord(i, ReadWord(i, e + 48), 0x10000000); }},
      {"negative tile count", "room 0: its tile list of -1",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t e, uint32_t) { WriteWord(i, ReadWord(i, e + 52), 0xFFFFFFFFu); }},
      {"instance record outside", "room 1: instance record 1",
       [](std::vector<uint8_t>& i, uint32_t, uint32_t, uint32_t e) {
         // The word at +8 is the offset of the second record, hence "record 1" in the reason. 39
         // bytes remain, too few for a whole record.
         WriteWord(i, ReadWord(i, e + 48) + 8, static_cast<uint32_t>(i.size() - 39));
       }},
  };
  for (const Forgery& f : forgeries) {
    SCOPED_TRACE(f.what);
    archfix::LoaderScope scope;
    RoomTablesGuard rooms;
    Subsystem_Load(kRoomSubsystem);
    lumarc::ArchiveWriter w;
    w.Header(archfix::Header(16));
    lumarc::RoomSpec room;
    // The rooms need at least one view, one tile and two instances, because the forgeries write
    // into those lists and their offsets.
    room.instances = {Record(roomfix::kPlain, 100001), Record(roomfix::kPlain, 100002)};
    room.views = {lumarc::RoomViewSpec{}};
    room.tiles = {lumarc::RoomTileSpec{}};
    w.Rooms({room, room});
    lumarc::BuiltArchive placed;
    std::vector<uint8_t> image = archfix::Build(w, &placed);
    const uint32_t chunk = placed.DataOffset("ROOM");
    // Both entry offsets are read before the forgery runs, so they are still those of the valid
    // archive.
    f.forge(image, chunk, ReadWord(image, chunk + 4), ReadWord(image, chunk + 8));

    const archfix::LoadResult r = archfix::Load(image);
    EXPECT_FALSE(r.loaded);
    // A refused load asks for exactly one exit, with code 1.
    EXPECT_EQ(archfix::Recorded().exits, std::vector<int>{1});
    const std::string text = Archive_DamageText();
    EXPECT_NE(text.find("(chunk ROOM)"), std::string::npos) << text;
    EXPECT_NE(text.find(f.reason), std::string::npos) << text;
    // Holds even where only room 1 is bad: the valid room 0 must not stay behind, nor any code
    // entry made for it.
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_EQ(CodeTable.count, 0);
  }
}

// Runs the manifest text through the writer and then the room reader, so a field lost on either
// side fails here. The code numbers in the text, 10, 11 and 12, have to match the constants of the
// fixture.
TEST(RoomChunk, TheManifestWritesRoomsWithTheirRecords) {
  RoomGame game;
  const char* manifest = R"(
chunk ROOM
  room rm_hall caption="Hall" width=320 height=240 speed=60 persistent=1 code=12 flags=0x1 gravity_y=9.8
    background visible=1 index=4 stretch=1 hspeed=2
    view visible=1 wview=160 hview=120 object=3
    instance x=8 y=16 object=1 id=100005 code=10 precode=11 xscale=2 colour=0x7F00FF00 rotation=30
    tile x=4 depth=200 id=10000009 yscale=-1
  empty
  room rm_bare
end
)";
  lumarc::ArchiveWriter writer;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(manifest, ".", &writer, &error)) << error;
  lumarc::BuiltArchive built;
  ASSERT_TRUE(writer.Build(&built, &error)) << error;
  const uint32_t at = built.DataOffset("ROOM");
  // ROOM is the only chunk in this manifest, which is why chunks[0] gives its size.
  ASSERT_TRUE(Room_LoadChunk(built.bytes.data() + at, built.chunks[0].size, built.bytes.data(), built.bytes.size()));

  ASSERT_EQ(Room_Count(), 3);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_STREQ(Room_GetName(2), "rm_bare");
  const Room* r = Room_Data(0);
  EXPECT_STREQ(r->m_caption, "Hall");
  EXPECT_EQ(r->m_width, 320);
  EXPECT_EQ(r->m_speed, 60);
  EXPECT_TRUE(r->m_persistent);
  EXPECT_TRUE(r->m_enableViews);
  EXPECT_EQ(r->m_gravityY, 9);
  EXPECT_EQ(r->m_creationCode->m_index, roomfix::kRoomCode);
  EXPECT_EQ(r->m_backgrounds[0].hspeed, 2.0f);
  EXPECT_EQ(r->m_views[0].wview, 160.0f);
  EXPECT_EQ(r->m_views[0].object, 3);
  ASSERT_EQ(r->m_instanceRecordCount, 1);
  EXPECT_EQ(r->m_instanceRecords[0].id, 100005);
  EXPECT_EQ(r->m_instanceRecords[0].colour, 0x7F00FF00u);
  EXPECT_EQ(r->m_instanceRecords[0].rotation, 30.0f);
  EXPECT_EQ(Code_GetByIndex(r->m_instanceRecords[0].preCreationCode)->m_index, roomfix::kPreCreationCode);
  ASSERT_EQ(r->m_tileRecordCount, 1);
  EXPECT_EQ(r->m_tileRecords[0].depth, 200);
  EXPECT_EQ(r->m_tileRecords[0].yscale, -1.0f);

  // Mistakes name their line.
  lumarc::ArchiveWriter bad;
  EXPECT_FALSE(lumarc::Manifest_ReadText("chunk ROOM\n  instance x=1\nend\n", ".", &bad, &error));
  EXPECT_NE(error.find(":2: "), std::string::npos) << error;
  // A tile has a depth but a room does not, so the field is judged by the kind of record it stands
  // on.
  EXPECT_FALSE(lumarc::Manifest_ReadText("chunk ROOM\n  room r depth=3\nend\n", ".", &bad, &error));
  EXPECT_NE(error.find("unknown room field \"depth\""), std::string::npos) << error;
}

namespace {

// The header's room order is held against the rooms once both are read: an order naming a room the
// archive lacks, first or later, is damage of the header chunk; a whole order loads, and each room
// gives its speed.
TEST(RoomChunk, ARoomOrderNamingAMissingRoomIsRefused) {
  struct Case {
    std::vector<uint32_t> order;
    const char* reason;  // nullptr: loads
  };
  // The archive has rooms in slots 0 and 2 and an empty slot 1. Room 1 is thus within the count
  // yet missing, room 7 is past the count, and 0xFFFFFFFF is reported as the signed -1.
  const Case cases[] = {
      {{2, 0}, nullptr},
      {{1, 0}, "the first room of the room order (room 1) is missing"},
      {{0, 7}, "entry 1 of the room order names room 7, which the archive lacks"},
      {{0xFFFFFFFFu}, "the first room of the room order (room -1) is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.size());
    archfix::LoaderScope scope;
    RoomTablesGuard rooms;
    Subsystem_Load(kRoomSubsystem);
    lumarc::ArchiveWriter w;
    lumarc::HeaderSpec header = archfix::Header(16);
    header.roomOrder = c.order;
    w.Header(header);
    lumarc::RoomSpec first;
    first.name = "rm_first";
    first.speed = 45;
    lumarc::RoomSpec missing;
    missing.present = false;
    lumarc::RoomSpec third;
    third.name = "rm_third";
    w.Rooms({first, missing, third});
    std::vector<uint8_t> image = archfix::Build(w);
    const archfix::LoadResult r = archfix::Load(image);
    if (c.reason == nullptr) {
      EXPECT_TRUE(r.loaded) << Archive_DamageText();
      EXPECT_TRUE(archfix::Recorded().exits.empty());
      ASSERT_NE(Room_Data(0), nullptr);
      // 45 differs from the default speed of 30, so the value must have come from the archive.
      EXPECT_EQ(Room_Data(0)->m_speed, 45);
      continue;
    }
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(archfix::Recorded().exits, std::vector<int>{1});
    const std::string text = Archive_DamageText();
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // damage is charged to the header chunk, although it shows only once the rooms are known.
    EXPECT_EQ(text.rfind("Error on load\nDamaged data archive (chunk GEN8): ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
}

}  // namespace

// The room resource builtins on the room assets, the screen snapshot of action_snapshot on the GL
// device, and zip extraction into the save area, as the actions and scripts call them.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/file_builtins.h"
#include "data/file_layer.h"
#include "draw/background.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/frame.h"
#include "gfx/gfx_install.h"
#include "gfx/screen_snapshot.h"
#include "gfx/gl_fixture.h"
#include "actions/action_builtins.h"
#include "room/room.h"
#include "actions/room_resource_builtins.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/room_fixture.h"
#include "support/builtin_call.h"
#include "world/instance.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/code.h"
#include "runtime/gfx_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/value.h"

namespace fs = std::filesystem;
using roomfix::Enter;
using roomfix::Record;
using roomfix::RoomGame;
using vm::Call;
using vm::Num;
using vm::Str;

namespace {

// Takes the records by value and moves them into the spec, so a caller may pass a braced list;
// with none given the room has no instances.
lumarc::RoomSpec NamedRoom(const char* name, std::vector<lumarc::RoomInstanceSpec> records = {}) {
  lumarc::RoomSpec r;
  r.name = name;
  r.instances = std::move(records);
  return r;
}

// Room rows with the layer system on (viewports and cameras), and backgrounds 0 and 1 while it lives.
struct RoomRows {
  // Emptying the table first makes the two new backgrounds 0 and 1. The tile test depends on this:
  // it draws from 1 and uses 4 as an index that does not exist.
  RoomRows() {
    Room_AddResourceRows(true);
    Background_ResetTable();
    Background_CreateEmpty();
    Background_CreateEmpty();
  }
  ~RoomRows() { Background_FreeAll(); }
};

// For builtins that answer a number. The kind of the result is not checked here, so a caller
// compares the value itself.
double Real(const char* fn, std::vector<RValue> args) { return Call(fn, std::move(args)).Real(); }

// The save area of one test under the test's own temporary folder.
class SaveArea {
 public:
  // Must be constructed inside a running test, because the folder takes the current test's name.
  // That name keeps two tests from sharing a save area.
  SaveArea() {
    // An empty optional means the variable was not set at all, which the destructor restores with
    // unsetenv instead of an empty value.
    if (const char* v = std::getenv("XDG_DATA_HOME")) saved_ = v;
    root_ = fs::path(testing::TempDir()) /
            (std::string("lumenar_action_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run of the same test may have left, so that checks for a
    // file's absence start from an empty folder.
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("ActionTest");
  }
  ~SaveArea() {
    if (saved_) {
      setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    LoadSave_SetGameName("ActionTest");
    fs::remove_all(root_);
  }
  // The game name set in the constructor is the last part of the path. Only the folder above it is
  // created here, so a test that writes into the save area directly has to create this one first.
  fs::path Save() const { return root_ / "ActionTest"; }

 private:
  std::optional<std::string> saved_;
  fs::path root_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Room resources

TEST(action_RoomResources, SettersChangeTheAssetAndNotTheRunningCopy) {
  // Entering room 0 gives a running copy next to the asset. The setters are then called on the
  // asset, and both are read back to show that only the asset moved.
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm_a"), NamedRoom("rm_b")}));
  const RoomRows rows;
  Enter(0);
  Room* running = g_RunRoom;
  // If the two were the same object, the width checks below could not tell the asset from the
  // copy.
  ASSERT_NE(running, Room_Data(0));
  // The fraction is cut off, not rounded: 999.7 is stored as 999.
  Call("room_set_width", {Num(0), Num(999.7)});
  Call("room_set_caption", {Num(0), Str("Cave")});
  // Slot 2 of room 1 gets background index 5, although only 0 and 1 exist: the setter stores the
  // index without looking it up. The horizontal position keeps its fraction, 3.5.
  Call("room_set_background", {Num(1), Num(2), Num(1), Num(0), Num(5), Num(3.5), Num(4), Num(0), Num(1), Num(1),
                               Num(2), Num(0.25)});
  EXPECT_EQ(Room_Data(0)->m_width, 999);
  EXPECT_EQ(running->m_width, 640);
  EXPECT_STREQ(Room_Data(0)->m_caption, "Cave");
  const RoomBackground& b = Room_Data(1)->m_backgrounds[2];
  EXPECT_TRUE(b.visible);
  EXPECT_EQ(b.index, 5);
  EXPECT_EQ(b.x, 3.5f);
  EXPECT_FALSE(b.htiled);
  EXPECT_EQ(b.vspeed, 2);
  EXPECT_EQ(b.alpha, 0.25f);

  // Missing rooms and slots outside 0..7 change nothing.
  Call("room_set_width", {Num(7), Num(5)});
  // Slots 8 and -1 lie just outside the range on either side, and 7 is the last one that counts,
  // so the three calls pin both the limit and the refusal.
  Call("room_set_viewport", {Num(0), Num(8), Num(1), Num(1), Num(2), Num(3), Num(4)});
  Call("room_set_viewport", {Num(0), Num(-1), Num(1), Num(1), Num(2), Num(3), Num(4)});
  Call("room_set_viewport", {Num(0), Num(7), Num(1), Num(10), Num(20), Num(30), Num(40)});

  // Reads the five cells of the answer: visible, x, y, width and height. The cells are reached
  // through pointers taken from r, so r has to stay alive during the loop. A cell that is absent
  // becomes -1, which keeps a short array from passing as zeros.
  auto viewport = [](double room, double slot) {
    vm::Result r = Call("room_get_viewport", {Num(room), Num(slot)});
    std::vector<double> out;
    for (int32_t i = 0; i < 5; ++i) {
      RValue* cell = Array_ElementPtr(&r.v, i);
      out.push_back(cell != nullptr ? cell->real : -1);
    }
    return out;
  };
  // A bad slot or a missing room still answers a full array of five zeros, so scripts can index it
  // without a check.
  EXPECT_EQ(viewport(0, 8), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(viewport(0, -1), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(viewport(9, 0), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(viewport(0, 7), (std::vector<double>{1, 10, 20, 30, 40}));
  // The camera getter marks a bad slot with -1, unlike the viewport getter with its zeros.
  EXPECT_EQ(Real("room_get_camera", {Num(0), Num(8)}), -1);
  Call("room_set_camera", {Num(0), Num(1), Num(12)});
  EXPECT_EQ(Real("room_get_camera", {Num(0), Num(1)}), 12);

  EXPECT_EQ(Real("room_duplicate", {Num(9)}), -1);
  Call("room_assign", {Num(9), Num(0)});
  EXPECT_NE(vm::TakeReportedError().find("Error assigning a room."), std::string::npos);
  roomfix::Leave();
}

TEST(action_RoomResources, InstanceRecordsGetNewIdsAndNoCode) {
  RoomGame game;
  // The room's own record runs code: it sits at position 0 of the instance-code table.
  lumarc::RoomInstanceSpec coded = Record(roomfix::kDeep, 100050, 1, 1);
  coded.creationCode = roomfix::kInstanceCode;
  coded.preCreationCode = roomfix::kPreCreationCode;
  ASSERT_TRUE(game.Load({NamedRoom("rm", {coded})}));
  // Position 0 has to be taken for this test to mean anything: a new record whose code index were
  // 0 instead of "none" would pick up this code.
  ASSERT_NE(Code_GetByIndex(0), nullptr);
  const RoomRows rows;
  const int32_t before = g_LastInstanceId;
  // Positions are cut toward zero: 10.9 becomes 10 and -3.7 becomes -3, where rounding down would
  // give -4.
  const int32_t a = static_cast<int32_t>(Real("room_instance_add", {Num(0), Num(10.9), Num(-3.7), Num(roomfix::kFront)}));
  const int32_t b = static_cast<int32_t>(Real("room_instance_add", {Num(0), Num(0), Num(0), Num(roomfix::kFront)}));
  EXPECT_GT(a, before);
  // The new id must also lie above the ids the loaded room already uses, or two instances could
  // share one.
  EXPECT_GT(a, 100050);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(Real("room_instance_add", {Num(5), Num(0), Num(0), Num(0)}), -1);
  const Room* asset = Room_Data(0);
  ASSERT_EQ(asset->m_instanceRecordCount, 3);
  // The room's own record is at 0 and additions go to the end, so 1 is the first added record.
  const RoomInstanceRecord& r = asset->m_instanceRecords[1];
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, -3);
  EXPECT_EQ(r.colour, 0xFFFFFFFFu);
  EXPECT_EQ(r.xscale, 1);

  // Entered, the added records make instances that run no code; the room's own record keeps its.
  Call("room_instance_clear", {Num(0)});
  // Drops hits recorded earlier, so that the loop at the end judges only code run from here on.
  objfix::Hits().clear();
  Enter(0);
  int32_t added = 0;
  for (CInstance* i : roomfix::Active()) {
    if (i->m_id == 100050) {
      EXPECT_NE(i->m_creationCode, nullptr);
    } else {
      EXPECT_EQ(i->m_creationCode, nullptr) << i->m_id;
      EXPECT_EQ(i->m_preCreateCode, nullptr) << i->m_id;
      ++added;
    }
  }
  EXPECT_EQ(added, 2);
  for (const objfix::Hit& h : objfix::Hits()) {
    if (h.code == roomfix::kInstanceCode || h.code == roomfix::kPreCreationCode) {
      EXPECT_EQ(h.self->m_id, 100050);
    }
  }
  roomfix::Leave();
}

// Adds five tiles with different alphas and one without, checks the refusals, then enters the room
// to compare the asset's records with the tiles laid from them.
TEST(action_RoomResources, TileRecordsWithTheirAlphaAndRefusals) {
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm")}));
  const RoomRows rows;
  struct Case {
    double alpha;
    uint32_t colour;
  };
  // Alpha is clamped to 0..1, scaled to 255 and cut to a whole number in the colour's top byte:
  // 0.5 gives 127.5, so 0x7F, while 2 counts as 1 and -3 as 0. The lower three bytes stay white.
  const Case cases[] = {{0.5, 0x7FFFFFFFu}, {2, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {0, 0x00FFFFFFu}, {-3, 0x00FFFFFFu}};
  int32_t last = g_LastTileId;
  for (const Case& c : cases) {
    const double id = Real("room_tile_add_ext", {Num(0), Num(1), Num(2), Num(3), Num(16), Num(8), Num(40), Num(50),
                                                 Num(1000), Num(2), Num(0.5), Num(c.alpha)});
    // Tile ids run on by one from the last id handed out, whichever of the two add functions made
    // the tile.
    EXPECT_EQ(id, ++last) << c.alpha;
    const Room* asset = Room_Data(0);
    const RoomTileRecord& t = asset->m_tileRecords[asset->m_tileRecordCount - 1];
    EXPECT_EQ(t.colour, c.colour) << c.alpha;
    EXPECT_EQ(t.background, 1);
    EXPECT_EQ(t.sourceLeft, 2);
    EXPECT_EQ(t.x, 40);
    EXPECT_EQ(t.depth, 1000);
    EXPECT_EQ(t.xscale, 2);
    EXPECT_EQ(t.yscale, 0.5f);
  }
  EXPECT_EQ(Real("room_tile_add", {Num(0), Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0)}), ++last);
  // The sixth record, after the five of the loop. The short form takes no alpha and leaves the
  // tile opaque white.
  EXPECT_EQ(Room_Data(0)->m_tileRecords[5].colour, 0xFFFFFFFFu);

  // A missing background is reported before the room is looked at; a missing room answers -1.
  EXPECT_EQ(Real("room_tile_add", {Num(7), Num(4), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0)}), -1);
  EXPECT_NE(vm::TakeReportedError().find("Background does not exist."), std::string::npos);
  // Background 0 exists here, so the call gets as far as the missing room, which answers -1
  // without reporting an error.
  EXPECT_EQ(Real("room_tile_add", {Num(7), Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(vm::TakeReportedError(), "");
  EXPECT_EQ(Room_Data(0)->m_tileRecordCount, 6);

  // Entered, the room lays its tiles from the records; cleared, the asset has none.
  Enter(0);
  EXPECT_EQ(g_RunRoom->m_tileCount, 6);
  Call("room_tile_clear", {Num(0)});
  EXPECT_EQ(Room_Data(0)->m_tileRecordCount, 0);
  // The running room laid its own tiles on entry, so clearing the asset's records leaves its six
  // in place.
  EXPECT_EQ(g_RunRoom->m_tileCount, 6);
  roomfix::Leave();
}

// ---------------------------------------------------------------------------------------------
// The screen snapshot

TEST(action_Snapshot, AnEmptyNameIsReportedAndNoDeviceWritesNothing) {
  // No GL window is opened in this test, so the second call has a valid name but no device to read
  // from. It must end quietly, with neither an error nor a file.
  RoomGame game;
  SaveArea area;
  Action_RegisterFunctions();
  Call("action_snapshot", {Str("")});
  EXPECT_NE(vm::TakeReportedError().find("Trying to save screen to empty image file name."), std::string::npos);
  Call("action_snapshot", {Str("shot.png")});
  EXPECT_EQ(vm::TakeReportedError(), "");
  EXPECT_FALSE(fs::exists(area.Save() / "shot.png"));
}

TEST(action_Snapshot, WritesWhatTheWindowShowsAsAPngInTheSaveArea) {
  RoomGame game;
  SaveArea area;
  ASSERT_TRUE(GLTest_Open(24, 16));
  GfxInterface_Reset();
  Action_RegisterFunctions();
  Frame_Begin();
  // A checker page on a plain ground, one copy drawn half transparent: the file is opaque.
  const int32_t page = GLTest_CheckerTexture();
  ASSERT_GE(page, 0);
  Frame_Clear(0xFF204080u, 1.0f, 0, 7);
  // Without interpolation the texels are drawn unblended, which keeps the checker's edges sharp
  // for the comparison with the stored image.
  Graphics_SetTextureInterpolation(false);
  EXPECT_TRUE(Texture_Draw(page, 2, 2));
  EXPECT_TRUE(Texture_DrawExt(page, 0, 0, 12, 4, 1, 1, 0, 0xFFFFFF, 0.5f));
  // The draws are batched; this hands them to the device before the snapshot is taken.
  GraphicsFlush();
  // Nothing in the test creates the "shots" folder, so the action has to make the folders in the
  // name itself.
  Call("action_snapshot", {Str("shots/snap.png")});
  // A name that climbs out of the save area writes nothing outside it.
  Call("action_snapshot", {Str("../../escaped.png")});
  Frame_End(false);
  GfxInterface_Reset();
  GLTest_Close();

  GoldenImage got;
  ASSERT_TRUE(Png_Read((area.Save() / "shots" / "snap.png").string(), &got));
  // The comparison answers an empty string for a match and otherwise a text that shows up in the
  // failure.
  EXPECT_EQ(Golden_Compare("action_snapshot", got), "");
  // From the save folder, "../../" leads past the test's root to the temporary folder, so that is
  // where an escaped file would appear.
  EXPECT_FALSE(fs::exists(area.Save().parent_path().parent_path() / "escaped.png"));
}

// ---------------------------------------------------------------------------------------------
// Zip extraction

TEST(action_Zip, FoldersAreCountedAndNamesThatClimbOutAreRefused) {
  RoomGame game;
  SaveArea area;
  File_RegisterFunctions();
  // zip_open creates the archive file but not the folder it goes into.
  fs::create_directories(area.Save());
  // Writes an archive into the save area; a name ending in "/" becomes a folder entry, and names
  // must not be empty because their last character is read. A failed ASSERT leaves only this
  // lambda, not the test.
  auto make = [&](const char* file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open((area.Save() / file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : entries) {
      if (name.back() == '/') {
        ASSERT_GE(zip_dir_add(z, name.c_str(), 0), 0);
        continue;
      }
      // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
      // zip_close. The entries must therefore outlive the close, which they do as arguments of the
      // call.
      zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
      ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
  };
  make("one.zip", {{"maps/", ""}, {"maps/cave.txt", "stalactites"}});
  // The answer counts entries, not just files: "maps/" and "maps/cave.txt" make 2.
  EXPECT_EQ(Real("zip_unzip", {Str("one.zip"), Str("out")}), 2);
  std::ifstream in(area.Save() / "out" / "maps" / "cave.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "stalactites");
  EXPECT_TRUE(fs::is_directory(area.Save() / "out" / "maps"));

  make("bad.zip", {{"../x", "out"}, {"ok.txt", "in"}});
  // The refused entry comes first, so a result of 1 shows that extraction skips it and goes on to
  // "ok.txt".
  EXPECT_EQ(Real("zip_unzip", {Str("bad.zip"), Str("b")}), 1);
  // Unpacked into "b", the name "../x" would land here, one folder up.
  EXPECT_FALSE(fs::exists(area.Save() / "x"));
  EXPECT_TRUE(fs::exists(area.Save() / "b" / "ok.txt"));
}

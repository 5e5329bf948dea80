// Backgrounds: the BGND reader and its damaged entries, the table, run-time backgrounds from files
// (sniffed by their first bytes), colours and oversized images, copies, and the drawing builtins.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/background.h"
#include "draw/draw_builtins.h"
#include "draw/sprite_builtins.h"
#include "gfx/bitmap.h"
#include "gfx/image_fixtures.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/draw_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/builtin.h"
#include "sprite_support.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"

namespace {

using spritetest::Region;
using spritetest::TV;
namespace fs = std::filesystem;

// Keeps the background table empty between tests and loads it from small archives built in memory.
// The archive stays in built_, so a test can overwrite a word in it and read the same chunk again.
class background_Table : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Background_ResetTable();
  }
  void TearDown() override {
    Background_FreeAll();
    SpriteTest::TearDown();
  }
  // Returns what the reader says of the BGND chunk. The build is checked with EXPECT because the
  // fatal ASSERT macros return void and cannot be used in a function returning bool.
  bool LoadBackgrounds(const std::vector<lumarc::BackgroundSpec>& specs,
                       const std::vector<lumarc::TextureRegionSpec>& regions, uint32_t major = 1) {
    lumarc::ArchiveWriter w;
    w.SetFormat(16, major);
    w.TexturePages(regions);
    w.Backgrounds(specs);
    std::string error;
    EXPECT_TRUE(w.Build(&built_, &error)) << error;
    return ReadBackgrounds();
  }
  // The reader gets the chunk and the whole archive, since the names and regions an entry refers
  // to are checked against the archive and not the chunk. An archive without a BGND chunk also
  // gives false.
  bool ReadBackgrounds() {
    for (const lumarc::ChunkPlacement& c : built_.chunks) {
      if (c.tag == "BGND") {
        return Background_LoadChunk(built_.bytes.data() + c.dataOffset, c.size, built_.bytes.data(),
                                    built_.bytes.size());
      }
    }
    return false;
  }
};

lumarc::BackgroundSpec Named(const char* name, int32_t region) {
  lumarc::BackgroundSpec b;
  b.name = name;
  b.region = region;
  return b;
}

TEST_F(background_Table, ReadsEntriesAndFindsNamesPastEmptySlots) {
  lumarc::BackgroundSpec gap;
  gap.present = false;
  lumarc::BackgroundSpec b = Named("bg_b", 0);
  b.transparent = 1;
  // Slot 0 has no region, slot 1 is absent, and slot 2 shows a 30 x 20 piece of page 0 in a 40 x
  // 25 frame.
  ASSERT_TRUE(LoadBackgrounds({Named("bg_a", -1), gap, b}, {Region(0, 0, 30, 20, 0, 40, 25)}));
  EXPECT_EQ(Background_GetCount(), 3);
  EXPECT_FALSE(Background_Exists(1));
  // An empty slot, the index just past the end and a negative index all give the same placeholder
  // name.
  for (int32_t missing : {1, 3, -1}) EXPECT_STREQ(Background_GetName(missing), "<undefined>") << missing;
  EXPECT_EQ(Background_Find("bg_b"), 2);
  EXPECT_EQ(Background_Find("bg_c"), -1);
  const Background* a = Background_Get(0);
  EXPECT_EQ(a->m_region, nullptr);
  EXPECT_EQ(a->m_width, 0);
  const Background* bb = Background_Get(2);
  // Width and height are packed into one number: 40 * 100 + 25 = 4025.
  EXPECT_EQ(bb->m_width * 100 + bb->m_height, 4025);  // the region's frame size
  EXPECT_TRUE(bb->m_transparent);
  EXPECT_TRUE(Background_Delete(2));
  EXPECT_FALSE(Background_Delete(2));
  EXPECT_EQ(Background_Find("bg_b"), -1);
  // Deleting empties the slot but does not shorten the table, so the indices of other backgrounds
  // stay valid.
  EXPECT_EQ(Background_GetCount(), 3);
}

// A room background with "stretch" is scaled to the room by the size of its image, which the
// backgrounds' install hands the room loader: 64 x 32 in a 640 x 480 room is 10 x 15.
using stretch = background_Table;
TEST_F(stretch, ARoomsStretchedBackgroundIsScaledToTheRoomBySizeOfItsImage) {
  // Has to run before the rooms are read, because the scale is worked out during Room_LoadChunk.
  // DrawInterface_Reset at the end of the test takes the installed functions out again.
  Background_FillTables();
  ASSERT_TRUE(LoadBackgrounds({Named("bg_wall", 0)}, {Region(0, 0, 64, 32, 0)}));
  lumarc::RoomSpec room;
  room.name = "rm_hall";
  room.width = 640;
  room.height = 480;
  lumarc::RoomBackgroundSpec stretched;
  stretched.visible = 1;
  stretched.index = 0;
  stretched.stretch = 1;
  lumarc::RoomBackgroundSpec plain = stretched;
  plain.stretch = 0;
  lumarc::RoomBackgroundSpec missing = stretched;
  // No background has index 5, so there is no image size to scale by and the scale stays 1
  // although stretch is set.
  missing.index = 5;
  room.backgrounds = {stretched, plain, missing};
  // The rooms come from an archive of their own; index 0 in them means the background already in
  // the table.
  lumarc::ArchiveWriter w;
  w.SetFormat(16, 1);
  w.Rooms({room});
  lumarc::BuiltArchive rooms;
  std::string error;
  ASSERT_TRUE(w.Build(&rooms, &error)) << error;
  bool loaded = false;
  for (const lumarc::ChunkPlacement& c : rooms.chunks) {
    if (c.tag == "ROOM") {
      loaded = Room_LoadChunk(rooms.bytes.data() + c.dataOffset, c.size, rooms.bytes.data(), rooms.bytes.size());
    }
  }
  ASSERT_TRUE(loaded);
  const Room* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  const struct {
    int32_t slot;
    float xscale, yscale;
  } cases[] = {{0, 10, 15}, {1, 1, 1}, {2, 1, 1}};
  // The scales can be compared exactly: 640 / 64 and 480 / 32 are whole numbers, which a float
  // holds without rounding.
  for (const auto& c : cases) {
    EXPECT_EQ(r->m_backgrounds[c.slot].xscale, c.xscale) << c.slot;
    EXPECT_EQ(r->m_backgrounds[c.slot].yscale, c.yscale) << c.slot;
  }
  Room_FreeAll();
  DrawInterface_Reset();
}

TEST_F(background_Table, LayerGamesKeepTheTileSet) {
  const bool saved = LayerGame;
  Version2Mode = true;
  lumarc::BackgroundSpec t = Named("tiles", 0);
  t.tileSetVersion = 2;
  // The last two words give 2 frames for each of 3 tiles, so the frame table below has 2 * 3 = 6
  // entries and its last index is 5.
  const int32_t words[7] = {16, 8, 1, 2, 4, 2, 3};
  std::copy(words, words + 7, t.tileSet);
  t.further[0] = 7;
  t.further[1] = 9;
  t.tileFrames = {0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(LoadBackgrounds({t}, {Region(0, 0, 64, 32, 0)}, 2));
  const Background* b = Background_Get(0);
  EXPECT_EQ(b->m_tileWidth, 16);
  EXPECT_EQ(b->m_tileCount, 3);
  EXPECT_EQ(b->m_further[1], 9);
  ASSERT_NE(b->m_tileFrames, nullptr);
  EXPECT_EQ(b->m_tileFrames[5], 5);

  // The tile-frame table must fit the chunk.
  const uint32_t entry = built_.DataOffset("BGND") + 8;
  PutU32(entry + 48, 1000);
  EXPECT_FALSE(ReadBackgrounds());
  // A refused chunk leaves the table empty: the background read successfully above is gone too.
  EXPECT_EQ(Background_GetCount(), 0);
  Version2Mode = saved;
}

TEST_F(background_Table, DamagedEntriesAreRefused) {
  // One word to overwrite: its byte offset from the start of the chunk's data, and the value put
  // there.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // In a chunk with one background, offset 0 is the slot count, 4 the entry's offset, 8 the
  // entry's name and 8 + 16 its region. The values near the top of the 32-bit range also test for
  // wrapping: 0xFFFFFFF0 + 16 is 0 in 32 bits, so a bounds check that adds before it compares
  // would let it through.
  const Case cases[] = {
      {"slot count past the chunk", 0, 50},
      {"entry outside the chunk", 4, 0x7FFFFFF0u},
      {"region outside the archive", 8 + 16, 0xFFFFFFF0u},
      {"name outside the archive", 8, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so the damage of one does not carry over into the next.
    ASSERT_TRUE(LoadBackgrounds({Named("bg", 0)}, {Region(0, 0, 8, 8, 0)})) << c.what;
    PutU32(built_.DataOffset("BGND") + c.at, c.value);
    EXPECT_FALSE(ReadBackgrounds()) << c.what;
    EXPECT_EQ(Background_GetCount(), 0) << c.what;
  }
}

TEST_F(background_Table, CopiesOfArchiveBackgroundsGetImagesOfTheirOwn) {
  std::vector<uint32_t> ink(64 * 64, 0xFF445566u);
  const int32_t page = Texture_Create(64, 64, reinterpret_cast<uint8_t*>(ink.data()), 64 * 64 * 4);
  // A 4 x 3 piece of the page placed at (2, 1) in an 8 x 8 frame. The copy's image has the size of
  // the whole frame, hence 8 * 100 + 8 = 808 below.
  ASSERT_TRUE(LoadBackgrounds({Named("bg", 0)}, {Region(0, 0, 4, 3, static_cast<int16_t>(page), 8, 8, 2, 1)}));
  const int32_t copy = Background_Duplicate(0);
  ASSERT_EQ(copy, 1);
  const Background* b = Background_Get(copy);
  ASSERT_NE(b->m_image, nullptr);
  EXPECT_EQ(b->m_image->GetWidth() * 100 + b->m_image->GetHeight(), 808);
  const uint32_t* px = b->m_image->GetData().pixels;
  // Row 1, column 2 is the piece's top-left pixel and carries the page's colour; pixel 0 lies
  // outside the piece and stays transparent.
  EXPECT_EQ(px[1 * 8 + 2], 0xFF445566u);
  EXPECT_EQ(px[0], 0u);
  EXPECT_TRUE(b->m_ownsRegion);
  // The name is made from the new slot's index, here 1.
  EXPECT_STREQ(Background_GetName(copy), "__newbackground1");

  // The target comes first and the source second. Source 7 does not exist, and target 9 lies
  // beyond the table.
  EXPECT_FALSE(Background_Assign(0, 7));
  EXPECT_FALSE(Background_Assign(9, 0));
  ASSERT_TRUE(Background_Delete(copy));
  // A deleted slot cannot be a source, but it is still within the table and so can be filled again
  // as a target.
  EXPECT_FALSE(Background_Assign(0, copy));
  EXPECT_TRUE(Background_Assign(copy, 0));
  EXPECT_TRUE(Background_Exists(copy));
}

TEST_F(background_Table, TextureQueriesGiveTheArchiveRegionOrTheCopysOwnTexture) {
  // Empties the builtin table first, so that the calls below find just the functions registered
  // here.
  BuiltinFunction_FreeAll();
  RegisterSpriteFunctions();
  ASSERT_TRUE(LoadBackgrounds({Named("bg", 0)}, {Region(0, 0, 4, 3, static_cast<int16_t>(page_), 8, 8, 2, 1)}));
  const Background* archive = Background_Get(0);
  RValue texture = vm::CallBuiltin("background_get_texture", {vm::Num(0)});
  EXPECT_EQ(texture.Kind(), VALUE_PTR);
  // An archive background answers with the handle of its region; a copy, further down, with the id
  // of the texture made for it.
  EXPECT_EQ(texture.v64, TextureRegion_Handle(archive->m_region));
  RValue uvs = vm::CallBuiltin("background_get_uvs", {vm::Num(0), vm::Num(5)});
  double expected[8];
  TextureValue_Uvs(texture.v64, expected);
  ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
  // Element 2 must exist before it is read below.
  ASSERT_NE(Array_ElementPtr(&uvs, 2), nullptr);
  EXPECT_EQ(Array_ElementPtr(&uvs, 0)->real, expected[0]);
  EXPECT_EQ(Array_ElementPtr(&uvs, 2)->real, expected[2]);
  // Ties the expected values to a worked number, since TextureValue_Uvs alone would only show that
  // the two agree.
  EXPECT_EQ(expected[2], 4.0 / 64.0);  // 4 texels of the 64-wide page
  // The array belongs to the caller and has to be released here.
  Value_Free(&uvs);

  const int32_t copy = Background_Duplicate(0);
  ASSERT_GE(copy, 0);
  texture = vm::CallBuiltin("background_get_texture", {vm::Num(copy)});
  EXPECT_EQ(texture.v64, Background_Get(copy)->m_texture);

  // Must be in place before the failing call, whose message is then collected.
  ScriptErrorCatcher errors;
  vm::CallBuiltin("background_get_uvs", {vm::Num(9), vm::Num(0)});
  EXPECT_NE(vm::TakeReportedError().find("Trying to get texture from non-existing background."), std::string::npos);
  BuiltinFunction_FreeAll();
}

TEST_F(background_Table, ImagesOverTheLargestTextureSideBecomeRed) {
  // Lowers the limit on the fixture's device, so a 100 pixel wide image is already too large.
  device_.maxTextureSize = 64;
  std::vector<uint32_t> pixels(100 * 10, 0xFF00FF00u);
  Background b;
  testing::internal::CaptureStdout();
  b.CreateFromPixels(pixels.data(), 100, 10, false, false, true, true);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("exceeds maximum texture size of 64"), std::string::npos) << log;
  ASSERT_NE(b.m_image, nullptr);
  // Only the side over the limit is cut: 100 becomes 64 while the height stays 10, and 64 * 100 +
  // 10 = 6410.
  EXPECT_EQ(b.m_width * 100 + b.m_height, 6410);
  const BitmapData d = b.m_image->GetData();
  // Opaque red everywhere, with nothing left of the green source pixels.
  for (int32_t i = 0; i < 64 * 10; ++i) ASSERT_EQ(d.pixels[i], 0xFFFF0000u) << i;

  b.CreateColour(5, 4, 0x0000FF, true);
  EXPECT_EQ(b.m_width * 10 + b.m_height, 54);
  // The colour argument has red in its lowest byte, the image has it above green and blue, so
  // 0x0000FF becomes 0xFFFF0000.
  EXPECT_EQ(b.m_image->GetData().pixels[0], 0xFFFF0000u);
  ASSERT_TRUE(b.m_ownsRegion);
  EXPECT_EQ(b.m_region->page, b.m_texture);
}

// Adds a scratch folder whose "program" subfolder serves as the game's program folder, so that
// relative file names resolve to what Write puts there.
class background_Files : public background_Table {
 protected:
  void SetUp() override {
    background_Table::SetUp();
    root_ = fs::path(testing::TempDir()) / spritetest::FolderName("lumenar_background_files");
    // Clears what an interrupted earlier run may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    // Points the user data folder into the scratch folder as well, which keeps the test away from
    // the real one.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("BackgroundFiles");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
  }
  void TearDown() override {
    LoadSave_SetGameName("BackgroundFiles");
    fs::remove_all(root_);
    background_Table::TearDown();
  }
  void Write(const char* name, const imagefix::Bytes& bytes) {
    std::ofstream out(root_ / "program" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path root_;
};

// Images are recognised by their first bytes, not by their names; what decodes as nothing fails
// the load and leaves no slot.
TEST_F(background_Files, FilesAreSniffedByTheirFirstBytes) {
  // The first three extensions contradict the contents on purpose: a JPEG named .png, a GIF named
  // .dat and a PNG named .jpg.
  Write("a.png", imagefix::NoiseJpeg(7, 5));
  Write("b.dat", imagefix::NoiseGif(6, 4));
  Write("c.jpg", imagefix::NoisePng(5, 3));
  Write("d.png", imagefix::Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  struct Case {
    const char* name;
    int32_t index, width, height;
  };
  // The good files take slots 0, 1 and 2 in turn. The last three cases are text that is no image
  // and two paths where no file was written; each gives -1.
  const Case cases[] = {{"a.png", 0, 7, 5}, {"b.dat", 1, 6, 4}, {"c.jpg", 2, 5, 3},
                        {"d.png", -1, 0, 0}, {"missing.png", -1, 0, 0}, {"../a.png", -1, 0, 0}};
  for (const Case& c : cases) {
    // Captured and dropped, so the messages of the expected failures do not clutter the test's
    // output.
    testing::internal::CaptureStdout();
    const int32_t index = Background_Add(c.name, false, false, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(index, c.index) << c.name;
    if (index < 0) continue;
    EXPECT_EQ(Background_Get(index)->m_width, c.width) << c.name;
    EXPECT_EQ(Background_Get(index)->m_height, c.height) << c.name;
  }
  EXPECT_EQ(Background_GetCount(), 3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Background_ReplaceFromFile(0, "d.png", false, false, true));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to decode background data in"), std::string::npos);
  EXPECT_TRUE(Background_ReplaceAlpha(1, "c.jpg", true));
  // Slot 1 held the 6 pixel wide GIF; a width of 5 shows it was replaced in place.
  EXPECT_EQ(Background_Get(1)->m_width, 5);
  // The failed loads used up no slots, so the next free index is 3.
  EXPECT_EQ(Background_AddAlpha("b.dat", true), 3);
}

class background_Draw : public background_Table {
 protected:
  void SetUp() override {
    background_Table::SetUp();
    BuiltinFunction_FreeAll();
    RegisterBackgroundFunctions();
    // A 16 x 8 piece starting 8 texels into the page, so its left edge has u = 8 / 64.
    ASSERT_TRUE(LoadBackgrounds({Named("bg", 0)}, {Region(8, 0, 16, 8, static_cast<int16_t>(page_))}));
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    background_Table::TearDown();
  }
};

TEST_F(background_Draw, BuiltinsDrawTheBackgroundOrInLayerGamesFrameZeroOfASprite) {
  vm::CallBuiltin("draw_background", {vm::Num(0), vm::Num(10), vm::Num(20)});
  ASSERT_EQ(Draws().size(), 1u);
  std::vector<TV> v = Last();
  EXPECT_EQ(v[0].x, 10.0f);
  // The opposite corner: 10 plus the background's width of 16.
  EXPECT_EQ(v[2].x, 26.0f);
  EXPECT_EQ(v[0].u, 8.0f / 64.0f);
  vm::CallBuiltin("draw_background_stretched", {vm::Num(0), vm::Num(0), vm::Num(0), vm::Num(32), vm::Num(4)});
  ASSERT_EQ(Draws().size(), 1u);
  v = Last();
  // Stretching takes the size in pixels, not a scale: from 0 the far corner lands on (32, 4).
  EXPECT_EQ(v[2].x, 32.0f);
  EXPECT_EQ(v[2].y, 4.0f);

  ScriptErrorCatcher errors;
  vm::CallBuiltin("draw_background_ext", {vm::Num(4), vm::Num(0), vm::Num(0), vm::Num(1), vm::Num(1), vm::Num(0),
                                          vm::Num(0xFFFFFF), vm::Num(1)});
  EXPECT_NE(vm::TakeReportedError().find("Trying to draw non-existing background."), std::string::npos);
  EXPECT_TRUE(Draws().empty());

  // In a layer game the index names a sprite.
  lumarc::SpriteSpec s;
  s.name = "spr";
  s.width = s.height = 8;
  s.frames = {0, 1};
  // The sprite's two frames start at 24 and 32 on the page and the background at 8, so u alone
  // tells which of them was drawn.
  ASSERT_TRUE(Load({s}, {Region(24, 0, 8, 8, static_cast<int16_t>(page_)), Region(32, 0, 8, 8, static_cast<int16_t>(page_))}));
  const bool saved = LayerGame;
  Version2Mode = true;
  vm::CallBuiltin("draw_background", {vm::Num(0), vm::Num(0), vm::Num(0)});
  ASSERT_EQ(Draws().size(), 1u);
  // 24 / 64 is frame 0 of sprite 0, although background 0 is still loaded.
  EXPECT_EQ(Last()[0].u, 24.0f / 64.0f);
  vm::CallBuiltin("draw_background", {vm::Num(3), vm::Num(0), vm::Num(0)});
  // A missing sprite is reported with the same words as a missing background.
  EXPECT_NE(vm::TakeReportedError().find("Trying to draw non-existing background."), std::string::npos);
  Version2Mode = saved;
}

}  // namespace

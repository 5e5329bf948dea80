// The SPRT reader and the sprite table: entries of every form, damaged entries, names and their
// lookup, run-time additions from files and URLs, deletion and copies; the sprite drawing forms
// against the recording device (frame choice, culling, the builtins' messages).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/sprite_builtins.h"
#include "gfx/bitmap.h"
#include "gfx/png_write.h"
#include "runtime/builtin.h"
#include "runtime/memory_manager.h"
#include "runtime/http_interface.h"
#include "sprite_support.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/instance.h"

namespace {

using spritetest::Region;
using spritetest::SpriteTest;
using spritetest::TV;
namespace fs = std::filesystem;

// Drives the sprite table from three sides: archives built from specs, run-time additions, and
// drawing by direct calls and builtins. Specs made here go through Load, which builds an archive
// and has its sprite chunk read, and the frame numbers in a spec pick regions from the list passed
// alongside. The table is then queried by index and by name. Addition tests use a small PNG in a
// temporary folder or a fake HTTP layer that the test answers itself. Drawing tests must call
// Draws() before Last(), since Draws() flushes the batch whose vertices Last() returns.
lumarc::SpriteSpec Plain(const char* name, std::vector<int32_t> frames) {
  lumarc::SpriteSpec s;
  s.name = name;
  s.frames = std::move(frames);
  return s;
}

class sprite_Table : public SpriteTest {};

TEST_F(sprite_Table, ReadsPlainEntriesEmptySlotsAndOldStyleVersionedEntries) {
  lumarc::SpriteSpec a = Plain("spr_a", {0, 1});
  a.width = 10;
  a.height = 2;
  a.bboxLeft = 1;
  a.bboxRight = 8;
  a.bboxBottom = 1;
  a.bboxTop = 0;
  a.xOrigin = 5;
  a.yOrigin = 1;
  // A row of 10 pixels takes 2 bytes, so the two rows need 4 bytes for the mask.
  a.masks = {{0xFF, 0xC0, 0x80, 0x40}};  // one mask for two frames
  lumarc::SpriteSpec gap;
  // The absent entry still takes up index 1, so the sprite after it is found at 2.
  gap.present = false;
  lumarc::SpriteSpec versioned = Plain("spr_v", {});
  versioned.versioned = true;
  ASSERT_TRUE(Load({a, gap, versioned}, {Region(0, 0, 10, 2, 0), Region(10, 0, 10, 2, 0)}));

  EXPECT_EQ(Sprite_GetCount(), 3);
  ASSERT_TRUE(Sprite_Exists(0));
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_EQ(Sprite_Get(1), nullptr);
  // An empty slot, an index past the end and a negative index get the same placeholder name, so
  // callers needn't expect null.
  for (int32_t missing : {1, 3, -1}) EXPECT_STREQ(Sprite_GetName(missing), "<undefined>") << missing;
  EXPECT_STREQ(Sprite_GetName(0), "spr_a");
  EXPECT_EQ(Sprite_Find("spr_a"), 0);
  EXPECT_EQ(Sprite_Find("spr_v"), 2);
  EXPECT_EQ(Sprite_Find("spr_b"), -1);

  const CSprite* s = Sprite_Get(0);
  EXPECT_EQ(s->m_frameCount, 2);
  EXPECT_FALSE(s->m_oneMaskPerFrame);
  EXPECT_EQ(s->m_bbox.left, 1);
  EXPECT_EQ(s->m_bbox.right, 8);
  EXPECT_EQ(s->m_bbox.bottom, 1);
  EXPECT_EQ(s->m_bbox.top, 0);
  EXPECT_EQ(s->m_index, 0);
  EXPECT_STREQ(s->m_name, "spr_a");
  ASSERT_NE(Sprite_FrameRegion(0, 1), nullptr);
  // Region 1 starts at x 10 on the page. Frame -1 wraps to the last of the two frames and so gives
  // the same region.
  EXPECT_EQ(Sprite_FrameRegion(0, 1)->sourceX, 10);
  EXPECT_EQ(Sprite_FrameRegion(0, -1)->sourceX, 10);
  int32_t ox = 0, oy = 0;
  EXPECT_TRUE(Sprite_Origin(0, &ox, &oy));
  // Origin x 5 and y 1 folded into one number.
  EXPECT_EQ(ox * 10 + oy, 51);
  EXPECT_EQ(Sprite_FrameCount(2), 0);  // old-style versioned bitmap entries carry no frames
  EXPECT_EQ(Sprite_Get(2)->m_kind, kSpriteBitmap);
}

TEST_F(sprite_Table, LayerGamesReadSpeedAndFramesOfVersionedEntries) {
  const bool saved = LayerGame;
  Version2Mode = true;
  lumarc::SpriteSpec v = Plain("spr_v", {0, 0, 0});
  v.versioned = true;
  // 12.5 has an exact binary form, so it can be compared for equality after its trip through the
  // archive.
  v.playbackSpeed = 12.5f;
  v.speedType = 1;
  lumarc::SpriteSpec skeleton = Plain("spr_s", {});
  skeleton.versioned = true;
  skeleton.kind = 2;
  skeleton.kindData = std::vector<uint8_t>(24, 0);
  ASSERT_TRUE(Load({v, skeleton}, {Region(0, 0, 8, 8, 0)}, 2));
  Version2Mode = saved;

  EXPECT_EQ(Sprite_FrameCount(0), 3);
  EXPECT_EQ(Sprite_Get(0)->m_playbackSpeed, 12.5f);
  EXPECT_EQ(Sprite_Get(0)->m_speedType, 1);
  // A skeleton entry lists no frames, yet its count is the largest int32_t. Code that loops up to
  // the frame count must not do so for this kind.
  EXPECT_EQ(Sprite_FrameCount(1), 2147483647);
  EXPECT_EQ(Sprite_Get(1)->m_kind, kSpriteSkeleton);
}

// Counts, offsets and mask sizes are checked against the chunk: a damaged entry is refused and
// leaves the table empty instead of pointing outside the archive.
TEST_F(sprite_Table, DamagedEntriesAreRefused) {
  struct Case {
    const char* what;
    size_t at;  // from the chunk's start
    uint32_t value;
  };
  // Layout: count, one entry offset, then the entry: 15 words, one region offset, mask count.
  const Case cases[] = {
      {"slot count past the chunk", 0, 1000},
      {"entry offset outside the chunk", 4, 0x7FFFFFF0u},
      {"frame count past the chunk", 8 + 56, 100000},
      {"region offset outside the archive", 8 + 60, 0xFFFFFF00u},
      {"mask count past the chunk", 8 + 64, 3},
      {"mask count that overflows", 8 + 64, 0x40000000u},
      {"negative frame count other than -1", 8 + 56, 0xFFFFFFFEu},
      {"negative size", 8 + 4, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    lumarc::SpriteSpec s = Plain("spr", {0});
    s.width = 8;
    s.height = 2;
    s.masks = {{1, 2}};
    // The archive is built afresh for each case, so a patch never carries over, and this first
    // read proves that the entry is accepted before it is damaged.
    ASSERT_TRUE(Load({s}, {Region(0, 0, 8, 2, 0)})) << c.what;
    // The word is overwritten inside the built archive and the chunk is read again without
    // rebuilding it.
    PutU32(SpriteChunk() + c.at, c.value);
    EXPECT_FALSE(ReadChunk()) << c.what;
    // The first read had filled the table, so a count of 0 shows that a refused chunk also clears
    // what was loaded before it.
    EXPECT_EQ(Sprite_GetCount(), 0) << c.what;
    EXPECT_EQ(Sprite_Find("spr"), -1) << c.what;
  }
  // A sprite of no pixels has masks of no bytes: each still counts a byte against the chunk, so
  // it cannot claim 2^31 - 1 of them (whose first collision test would ask for 32 GiB).
  for (const uint32_t masks : {0x7FFFFFFFu, 0x10000u}) {
    lumarc::SpriteSpec s = Plain("spr", {0});
    s.width = 0;
    s.height = 0;
    ASSERT_TRUE(Load({s}, {Region(0, 0, 8, 2, 0)}));
    PutU32(SpriteChunk() + 8 + 64, masks);
    EXPECT_FALSE(ReadChunk()) << masks;
    EXPECT_EQ(Sprite_GetCount(), 0) << masks;
  }
}

TEST_F(sprite_Table, BoundingRadiusIsTheFarthestCornerRoundedUp) {
  struct Case {
    int32_t w, h, ox, oy, radius;
  };
  // The origin (16, 16) is sqrt(512) = 22.6 from a corner, giving 23; from (0, 0) it is 45.3,
  // giving 46. A distance that is already whole, such as 10, stays as it is. An origin outside the
  // sprite counts too: from x = -3 the far corner is 7 across and 3 down, 7.6, giving 8.
  const Case cases[] = {{32, 32, 16, 16, 23}, {32, 32, 0, 0, 46}, {1, 1, 0, 0, 2}, {10, 0, 0, 0, 10}, {4, 3, -3, 0, 8}};
  for (const Case& c : cases) {
    CSprite s;
    s.m_width = c.w;
    s.m_height = c.h;
    s.m_xOrigin = c.ox;
    s.m_yOrigin = c.oy;
    s.ComputeRadius();
    EXPECT_EQ(s.m_radius, c.radius) << c.w << "x" << c.h << " origin " << c.ox << "," << c.oy;
  }
}

TEST_F(sprite_Table, DeletingEmptiesTheSlotAndItsNameOnly) {
  std::vector<lumarc::SpriteSpec> specs;
  std::vector<std::string> names;
  // Two hundred similar names make it likely that some share a probe run, which is what removal
  // could break.
  for (int32_t i = 0; i < 200; ++i) names.push_back("spr_" + std::to_string(i));
  for (const std::string& n : names) specs.push_back(Plain(n.c_str(), {0}));
  ASSERT_TRUE(Load(specs, {Region(0, 0, 8, 8, 0)}));
  for (int32_t i = 0; i < 200; i += 3) EXPECT_TRUE(Sprite_Delete(i));
  // Slot 0 has just been emptied and 500 is past the end; both are reported as not deleted.
  EXPECT_FALSE(Sprite_Delete(0));
  EXPECT_FALSE(Sprite_Delete(500));
  // The count is of slots, not of living sprites, so indices held elsewhere keep their meaning
  // after a deletion.
  EXPECT_EQ(Sprite_GetCount(), 200);
  // Removing names shifts the probe runs back: every other name is still found at its index.
  for (int32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(Sprite_Exists(i), i % 3 != 0) << i;
    EXPECT_EQ(Sprite_Find(names[static_cast<size_t>(i)].c_str()), i % 3 == 0 ? -1 : i) << i;
  }
}

// Copies of archive sprites read their frames back from the page into bitmaps of their own.
TEST_F(sprite_Table, DuplicatesOfArchiveSpritesReadTheirFramesBackFromThePage) {
  // The whole page has one colour, so any pixel copied from it can be told from the clear surround
  // of a frame.
  std::vector<uint32_t> ink(64 * 64, 0xFF112233u);
  const int32_t page = Texture_Create(64, 64, reinterpret_cast<uint8_t*>(ink.data()), 64 * 64 * 4);
  lumarc::TextureRegionSpec cropped;  // a 100 x 100 frame stored as its 40 x 30 ink at (10, 20)
  // Source x, y, width and height come first, then the offset within the frame, the drawn size and
  // the full frame size.
  const uint16_t c[10] = {0, 0, 40, 30, 10, 20, 40, 30, 100, 100};
  std::memcpy(cropped.fields, c, sizeof c);
  cropped.page = static_cast<int16_t>(page);
  lumarc::TextureRegionSpec half;  // a 16 x 16 frame stored at half size
  // The source is 8 x 8 but the drawn size is 16 x 16, so drawing doubles it.
  const uint16_t h[10] = {0, 0, 8, 8, 0, 0, 16, 16, 16, 16};
  std::memcpy(half.fields, h, sizeof h);
  half.page = static_cast<int16_t>(page);
  lumarc::TextureRegionSpec nowhere = half;  // on a page that does not exist
  // With no such page there are no pixels to read back, which forces the fallback checked at the
  // end of the test.
  nowhere.page = 999;
  lumarc::SpriteSpec a = Plain("spr_crop", {0});
  a.width = a.height = 100;
  lumarc::SpriteSpec b = Plain("spr_half", {1});
  lumarc::SpriteSpec c2 = Plain("spr_nowhere", {2});
  ASSERT_TRUE(Load({a, b, c2}, {cropped, half, nowhere}));

  const int32_t crop = Sprite_Duplicate(0);
  // Three sprites were loaded, so the first copy is appended at index 3.
  ASSERT_EQ(crop, 3);
  const CSprite* copy = Sprite_Get(crop);
  ASSERT_EQ(copy->m_bitmapCount, 1);
  ASSERT_TRUE(copy->m_ownsRegions);
  const CBitmap32* bitmap = copy->m_bitmaps[0];
  // Width and height folded into one number: the copy has the full 100 x 100 frame, not just the
  // 40 x 30 ink.
  ASSERT_EQ(bitmap->GetWidth() * 1000 + bitmap->GetHeight(), 100100);
  const uint32_t* px = bitmap->GetData().pixels;
  struct Probe {
    int32_t x, y;
    uint32_t pixel;
  };
  // The ink covers x 10..49 and y 20..49. Two probes hit its opposite corners and the other four
  // sit one pixel outside each side, where the copy must be clear.
  for (const Probe& p : {Probe{10, 20, 0xFF112233u}, Probe{49, 49, 0xFF112233u}, Probe{9, 20, 0u}, Probe{50, 20, 0u},
                         Probe{10, 19, 0u}, Probe{10, 50, 0u}}) {
    EXPECT_EQ(px[p.y * 100 + p.x], p.pixel) << p.x << "," << p.y;
  }

  const int32_t halfCopy = Sprite_Duplicate(1);
  ASSERT_EQ(halfCopy, 4);
  // The copy keeps the stored 8 pixels and leaves the enlargement to its region, whose drawn width
  // is still 16.
  EXPECT_EQ(Sprite_Get(halfCopy)->m_bitmaps[0]->GetWidth(), 8);
  EXPECT_EQ(Sprite_Get(halfCopy)->m_regions[0]->targetWidth, 16);
  Sprite_Get(halfCopy)->DrawSimple(0, 0, 0);
  ASSERT_EQ(Draws().size(), 1u);
  const std::vector<TV> v = Last();
  // Vertex 0 is the quad's top left corner and vertex 2 its bottom right, so their difference is
  // the drawn width.
  EXPECT_EQ(v[2].x - v[0].x, 16.0f);  // drawn at the source's size

  // Without a read-back the copy keeps drawing from the source's regions.
  const int32_t shared = Sprite_Duplicate(2);
  ASSERT_EQ(shared, 5);
  EXPECT_TRUE(Sprite_Get(shared)->DrawsFromForeignRegions());
  // Both sprites return the same region pointer, so a change to that region would show in both.
  EXPECT_EQ(Sprite_FrameRegion(shared, 0), Sprite_FrameRegion(2, 0));
}

// ---------------------------------------------------------------------------------------------
// Run-time additions

class sprite_Add : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    root_ = fs::path(testing::TempDir()) / spritetest::FolderName("lumenar_sprite_add");
    // Clears whatever an interrupted earlier run left, so that files of that run can't affect the
    // result.
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    // Puts the save area inside the temporary folder, away from the user's own data.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("SpriteAdd");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
    // A 4 x 2 strip of two frames: left frame red, right frame half-transparent blue.
    const uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128,
                            255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128};
    // The plain file name is resolved by the file layer, so the strip lands in the save area set
    // up above, where the tests read it back.
    ASSERT_TRUE(write_png_file("strip.png", rgba, 4, 2));
    // The URL test replaces a callback in this global table, so it is kept and put back in
    // TearDown.
    savedHttp_ = g_Http;
  }
  void TearDown() override {
    g_Http = savedHttp_;
    LoadSave_SetGameName("SpriteAdd");
    fs::remove_all(root_);
    SpriteTest::TearDown();
  }
  fs::path root_;
  HttpInterface savedHttp_{};
};

TEST_F(sprite_Add, AFileMakesARunTimeSpriteWithItsOwnTexturesAndRegions) {
  const int32_t index = Sprite_Add("strip.png", 2, true, true, false, true, 1, 1);
  ASSERT_EQ(index, 0);
  // The generated name ends in the sprite's index, which is why the tests can look for
  // __newsprite1 at index 1.
  EXPECT_STREQ(Sprite_GetName(index), "__newsprite0");
  EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
  const CSprite* s = Sprite_Get(index);
  EXPECT_EQ(s->m_frameCount, 2);
  EXPECT_EQ(s->m_width, 2);
  EXPECT_EQ(s->m_height, 2);
  ASSERT_TRUE(s->m_ownsRegions);
  const TextureRegion* r = s->m_regions[1];
  // The frame has a texture of its own, so its source starts at (0, 0) and not at x 2 of the
  // strip. The comparison covers 22 raw bytes and so relies on TextureRegion beginning with these
  // eleven 16-bit fields in this order.
  const int16_t expected[11] = {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(s->m_textures[1])};
  EXPECT_EQ(std::memcmp(r, expected, sizeof expected), 0);
  EXPECT_EQ(s->GetFrameTexture(-1), s->m_textures[1]);
  EXPECT_EQ(Sprite_Add("strip.png", 1, false, true, false, true, 0, 0), 1);
  EXPECT_EQ(Sprite_FrameCount(1), 1);
  // Read as a single frame, the same file gives a sprite of the strip's full width.
  EXPECT_EQ(Sprite_Width(1), 4);
}

// A failed addition leaves no sprite, name or hash entry behind, and its index is handed out again.
TEST_F(sprite_Add, AFailedAddLeavesNothingAndItsIndexIsReused) {
  ASSERT_EQ(Sprite_Add("strip.png", 1, false, true, false, true, 0, 0), 0);
  // A missing file, a path through the parent folder, an absolute path and a URL with an
  // upper-case scheme must each fail in both forms of the call without leaving a trace.
  for (const char* name : {"missing.png", "../strip.png", "/etc/passwd", "HTTP://example.com/a.png"}) {
    EXPECT_EQ(Sprite_Add(name, 1, false, true, false, true, 0, 0), -1) << name;
    EXPECT_EQ(Sprite_AddAlpha(name, 1, false, true, 0, 0), -1) << name;
    EXPECT_EQ(Sprite_GetCount(), 1) << name;
    EXPECT_EQ(Sprite_Find("__newsprite1"), -1) << name;
  }
  EXPECT_EQ(Sprite_Add(nullptr, 1, false, true, false, true, 0, 0), -1);
  // The index refused above is given out now, with the name belonging to it.
  EXPECT_EQ(Sprite_Add("strip.png", 1, false, true, false, true, 0, 0), 1);
  EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
  // A failed replacement returns false, and the sprite keeps the frame it had.
  EXPECT_FALSE(Sprite_ReplaceFromFile(1, "missing.png", 1, false, true, false, true, 0, 0));
  EXPECT_EQ(Sprite_FrameCount(1), 1);
}

// Stands in for the network by holding one request until the test answers it. The members are
// static because the HTTP table takes a plain function pointer, so a second request overwrites the
// first.
struct FakeHttp {
  static inline std::string url;
  static inline HttpGetDone done = nullptr;
  static inline HttpGetCleanup cleanup = nullptr;
  static inline void* user = nullptr;
  static bool Get(const char* u, HttpGetDone d, HttpGetCleanup c, void* us) {
    url = u;
    done = d;
    cleanup = c;
    user = us;
    // True reports the request as queued; nothing is called back until Answer runs.
    return true;
  }
  // What the request list's pump does when the answer arrives.
  static int32_t Answer(int32_t status, const std::vector<uint8_t>& body, int32_t* map) {
    // An empty body is passed as a null pointer with size 0, so the callback has to cope with null
    // data even under status 200.
    const int32_t event =
        done(url.c_str(), status, body.empty() ? nullptr : body.data(), static_cast<int64_t>(body.size()), user, map);
    // Cleanup comes last because the completion callback is given the same user pointer. Answer
    // may therefore run just once for each request.
    cleanup(user);
    return event;
  }
};

TEST_F(sprite_Add, AUrlSpriteIsEmptyUntilItsDataArrive) {
  int64_t size = 0;
  uint8_t* png = LoadSave_ReadSaveFile("strip.png", &size);
  ASSERT_NE(png, nullptr);
  // The bytes are copied so that the buffer can go back to the memory manager at once and the body
  // can serve several answers.
  const std::vector<uint8_t> body(png, png + size);
  Memory_Free(png);

  // Without networking nothing is queued and nothing is left behind.
  EXPECT_EQ(Sprite_Add("http://example.com/strip.png", 2, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_GetCount(), 0);

  g_Http.httpGet = &FakeHttp::Get;
  const int32_t index = Sprite_Add("https://example.com/strip.png?token=secret", 2, false, true, false, true, 0, 0);
  ASSERT_EQ(index, 0);
  EXPECT_TRUE(Sprite_Exists(index));
  // The index is valid right away, but the sprite has no frames, so code using it before the
  // answer must allow for a count of 0.
  EXPECT_EQ(Sprite_FrameCount(index), 0);
  int32_t map = -1;
  // The same 60 comes back for failed answers below, so success has to be read from the frame
  // count and not from this value.
  EXPECT_EQ(FakeHttp::Answer(200, body, &map), 60);
  EXPECT_GE(map, 0);
  // The callback creates the map and leaves it to the caller, so the test destroys it here and
  // after each later answer.
  DsMap_DestroyById(map);
  EXPECT_EQ(Sprite_FrameCount(index), 2);

  // Undecodable data and other statuses leave the sprite as it was; the log shows no query.
  struct Case {
    int32_t status;
    std::vector<uint8_t> body;
    bool logged;
  };
  // Two bodies that are not usable images under status 200 are logged as decoding failures. A good
  // image under status 404 is not decoded, and an empty body counts as no data, so neither of
  // these logs that message.
  const Case cases[] = {{200, {'G', 'I', 'F', '8', 0}, true},
                        {200, {'n', 'o', 'p', 'e'}, true},
                        {404, body, false},
                        {200, {}, false}};
  for (const Case& c : cases) {
    const int32_t again = Sprite_Add("https://example.com/strip.png?token=secret#frag", 1, false, true, false, true, 0, 0);
    // Capturing starts after the request is made, so the checks below see just what the answer
    // prints.
    testing::internal::CaptureStdout();
    map = -1;
    EXPECT_EQ(FakeHttp::Answer(c.status, c.body, &map), 60);
    const std::string log = testing::internal::GetCapturedStdout();
    DsMap_DestroyById(map);
    EXPECT_EQ(Sprite_FrameCount(again), 0) << c.status;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    // The newline straight after .png matters: it proves that the address is cut before the query
    // and the fragment, not merely that the one word is missing.
    EXPECT_EQ(log.find("Failed to decode data in Sprite_Add https://example.com/strip.png\n") != std::string::npos,
              c.logged)
        << log;
  }
}

TEST_F(sprite_Add, DuplicatesAndAssignmentsCopyFramesIntoSlotsOfTheirOwn) {
  ASSERT_EQ(Sprite_Add("strip.png", 2, true, true, false, true, 1, 0), 0);
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_EQ(copy, 1);
  EXPECT_STREQ(Sprite_GetName(copy), "__newsprite1");
  EXPECT_EQ(Sprite_FrameCount(copy), 2);
  // The copy has textures of its own, so the source's textures are not shared with it.
  EXPECT_NE(Sprite_FrameTextureId(copy, 0), Sprite_FrameTextureId(0, 0));
  EXPECT_EQ(Sprite_Duplicate(7), -1);
  ASSERT_TRUE(Sprite_Delete(copy));
  // Deletion leaves the slot in the table, so an assignment can fill it again.
  EXPECT_TRUE(Sprite_Assign(copy, 0));
  EXPECT_EQ(Sprite_FrameCount(copy), 2);
  // Neither a missing source, here index 6, nor a target slot past the end, as in the next line,
  // is accepted; assignment does not extend the table.
  EXPECT_FALSE(Sprite_Assign(0, copy + 5));
  EXPECT_FALSE(Sprite_Assign(9, 0));
}

// ---------------------------------------------------------------------------------------------
// Drawing

class sprite_Draw : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    BuiltinFunction_FreeAll();
    RegisterSpriteFunctions();
    // Four 8 x 8 frames side by side on the page, origin in the middle.
    lumarc::SpriteSpec s = Plain("spr", {0, 1, 2, 3});
    s.width = s.height = 8;
    s.xOrigin = s.yOrigin = 4;
    // Frame k starts at page column 8 * k, which lets DrawnColumn tell the drawn frame from a
    // vertex alone.
    ASSERT_TRUE(Load({s},
                     {Region(0, 0, 8, 8, static_cast<int16_t>(page_)), Region(8, 0, 8, 8, static_cast<int16_t>(page_)),
                      Region(16, 0, 8, 8, static_cast<int16_t>(page_)),
                      Region(24, 0, 8, 8, static_cast<int16_t>(page_))}));
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    SpriteTest::TearDown();
  }
  // The page column the last drawn quad starts at.
  float DrawnColumn() {
    // Called for its flush: without it the quad would still wait in the batch and Last() would not
    // yet see it.
    Draws();
    const std::vector<TV> v = Last();
    // The page is 64 wide, so u * 64 is the column: frame 3 has u = 0.375 and gives 24. With no
    // vertices the result is -1, which matches no frame.
    return v.empty() ? -1.0f : std::round(v[0].u * 64.0f);
  }
};

TEST_F(sprite_Draw, FramesWrapIntoTheFrameCount) {
  struct Case {
    int32_t frame;
    float column;
  };
  // The remainder is made non-negative: 9 gives frame 1, column 8, and -6 gives frame 2, column
  // 16.
  const Case cases[] = {{0, 0}, {3, 24}, {-1, 24}, {9, 8}, {-6, 16}};
  for (const Case& c : cases) {
    Sprite_Get(0)->DrawSimple(c.frame, 10, 10);
    EXPECT_EQ(DrawnColumn(), c.column) << "simple " << c.frame;
    Sprite_Get(0)->Draw(c.frame, 10, 10, 2, 2, 30, 0xFFFFFF, 1);
    EXPECT_EQ(DrawnColumn(), c.column) << "general " << c.frame;
    // The part begins at the frame's own top left, so its first vertex has the same column as a
    // full draw.
    Sprite_Get(0)->DrawPart(c.frame, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(DrawnColumn(), c.column) << "part " << c.frame;
  }
  vm::CallBuiltin("draw_sprite", {vm::Num(0), vm::Num(-1), vm::Num(0), vm::Num(0)});  // no instance: frame -1
  EXPECT_EQ(DrawnColumn(), 24);
}

// A negative sub-image takes the calling instance's image_index rounded down; draw_self and the
// room's instance draw use the instance's own sprite, frame and transform.
TEST_F(sprite_Draw, InstancesChooseTheirFrameAndTransform) {
  auto* instance = new CInstance(40, 50, 100001, -1, false);
  instance->m_spriteIndex = 0;
  instance->m_imageIndex = 3.9f;
  vm::CallBuiltin("draw_sprite", {vm::Num(0), vm::Num(-1), vm::Num(0), vm::Num(0)}, instance);
  EXPECT_EQ(DrawnColumn(), 24);
  // Rounding towards zero would give frame 0 and column 0 here, so this value tells the two
  // roundings apart.
  instance->m_imageIndex = -0.5f;  // rounded down: frame -1, the last
  vm::CallBuiltin("draw_sprite_ext", {vm::Num(0), vm::Num(-1), vm::Num(0), vm::Num(0), vm::Num(1), vm::Num(1),
                                      vm::Num(0), vm::Num(0xFFFFFF), vm::Num(1)},
                  instance);
  EXPECT_EQ(DrawnColumn(), 24);

  instance->m_imageIndex = 1.2f;
  instance->m_imageXScale = 2;
  vm::CallBuiltin("draw_self", {}, instance);
  ASSERT_EQ(Draws().size(), 1u);
  std::vector<TV> v = Last();
  EXPECT_EQ(std::round(v[0].u * 64.0f), 8.0f);
  // The instance stands at x = 40, so the left edge is 40 - 4 * 2 = 32 and the right edge is 32 +
  // 8 * 2 = 48.
  EXPECT_EQ(v[0].x, 32.0f);  // origin 4 at scale 2
  EXPECT_EQ(v[2].x, 48.0f);
  // draw_self must not leave the instance set as the current one once it returns.
  EXPECT_EQ(Sprite_DrawingInstance(), nullptr);

  // The room's draw of an untransformed instance is the plain draw with the draw alpha.
  instance->m_imageXScale = 1;
  g_TextureDrawState.alpha = 0.5f;
  Sprite_DrawInstance(instance, 2);
  ASSERT_EQ(Draws().size(), 1u);
  v = Last();
  // 0.5 * 255 is 127.5, cut to 127.
  EXPECT_EQ(v[0].colour >> 24, 127u);
  instance->m_imageAlpha = 0.25f;
  Sprite_DrawInstance(instance, 2);
  ASSERT_EQ(Draws().size(), 1u);
  // 0.25 * 255 is 63.75, cut to 63. The draw alpha is still 0.5 but does not multiply in, or the
  // result would be 31.
  EXPECT_EQ(Last()[0].colour >> 24, 63u);
  g_TextureDrawState.alpha = 1;

  ScriptErrorCatcher errors;
  // Index 9 is not in the table: draw_self must report it by message and draw nothing.
  instance->m_spriteIndex = 9;
  vm::CallBuiltin("draw_self", {}, instance);
  EXPECT_NE(vm::TakeReportedError().find("Trying to draw non-existing sprite."), std::string::npos);
  EXPECT_TRUE(Draws().empty());
  delete instance;
}

TEST_F(sprite_Draw, SimpleDrawsPlaceTheFrameByItsOrigin) {
  Sprite_Get(0)->DrawSimple(0, 10, 20);
  ASSERT_EQ(Draws().size(), 1u);
  const std::vector<TV> v = Last();
  ASSERT_EQ(v.size(), 6u);
  // The position less the origin: 10 - 4 = 6 and 20 - 4 = 16. The opposite corner, vertex 2, is 8
  // further each way.
  EXPECT_EQ(v[0].x, 6.0f);
  EXPECT_EQ(v[0].y, 16.0f);
  EXPECT_EQ(v[2].x, 14.0f);
  EXPECT_EQ(v[2].y, 24.0f);
}

// The radius of an 8 x 8 sprite with origin (4, 4) is 6.
TEST_F(sprite_Draw, CullingKeepsFramesWithinTheRadiusOfTheView) {
  g_Transform.localLeft = 100;
  g_Transform.localTop = 100;
  g_Transform.localRight = 200;
  g_Transform.localBottom = 200;
  CSprite* s = Sprite_Get(0);
  ASSERT_EQ(s->m_radius, 6);
  struct Case {
    float x, y, scale;
    bool mode3D, drawnGeneral, drawnSimple;
  };
  // The view spans 100..200. At x = 94 the reach is 94 + 6 = 100, just touching it, while 93 stops
  // at 99. Scale 2 doubles the radius, so 93 + 12 = 105 is in view. Below, 206 - 6 = 200 still
  // touches and 207 - 6 = 201 does not.
  const Case cases[] = {
      {94, 150, 1, false, true, true},     // exactly the radius away
      {93, 150, 1, false, false, false},   // one further
      {93, 150, 2, false, true, false},    // the scale widens the general draw's radius only
      {150, 207, 1, false, false, false},  // below
      {150, 206, 1, false, true, true},
      {93, 150, 1, true, true, false},  // 3-D mode draws every general draw
  };
  for (const Case& c : cases) {
    g_Graphics3D.mode3D = c.mode3D;
    s->Draw(0, c.x, c.y, c.scale, c.scale, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Draws().size(), c.drawnGeneral ? 1u : 0u) << c.x << "," << c.y << " x" << c.scale;
    s->DrawSimple(0, c.x, c.y);
    EXPECT_EQ(Draws().size(), c.drawnSimple ? 1u : 0u) << c.x << "," << c.y;
  }
  // The fixture's TearDown resets g_Transform but not this global, so the test has to clear it for
  // the tests that follow.
  g_Graphics3D.mode3D = false;
  g_Transform.noCulling = true;
  // This is far outside the view, so it is drawn only because culling is off.
  s->DrawSimple(0, -5000, -5000);
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(sprite_Draw, BuiltinsReportMissingAndUnsuitableSprites) {
  ScriptErrorCatcher errors;
  struct Case {
    const char* builtin;
    int32_t argc;
    const char* message;
  };
  const Case missing[] = {{"draw_sprite", 4, "Trying to draw non-existing sprite."},
                          {"draw_sprite_ext", 9, "Trying to draw non-existing sprite."},
                          {"draw_sprite_part", 8, "Trying to draw non-existing sprite."},
                          {"draw_sprite_pos", 11, "Trying to draw non-existing sprite."},
                          {"sprite_get_texture", 2, "Trying to get texture from non-existing sprite."},
                          {"sprite_get_uvs", 2, "Trying to get texture from non-existing sprite."}};
  for (const Case& c : missing) {
    std::vector<RValue> args(static_cast<size_t>(c.argc), vm::Num(1));
    // The fixture loads one sprite, at index 0, so 5 names none. The remaining arguments are
    // harmless ones that merely fill the expected count.
    args[0] = vm::Num(5);
    vm::CallBuiltin(c.builtin, args);
    EXPECT_NE(vm::TakeReportedError().find(c.message), std::string::npos) << c.builtin;
  }
  EXPECT_TRUE(Draws().empty());

  // Only the kind is changed; the sprite still exists, so the calls get past the existence check
  // and reach the one for vector sprites.
  Sprite_Get(0)->m_kind = kSpriteVector;
  const Case vector[] = {{"draw_sprite_part", 8, "draw_sprite_part: not supported for vector sprites"},
                         {"draw_sprite_general", 16, "draw_sprite_general: not supported for vector sprites"},
                         {"draw_sprite_pos", 11, "draw_sprite_pos: not supported for vector sprites"},
                         {"sprite_get_uvs", 2, "sprite_get_uvs: not supported for vector sprites"}};
  for (const Case& c : vector) {
    std::vector<RValue> args(static_cast<size_t>(c.argc), vm::Num(0));
    vm::CallBuiltin(c.builtin, args);
    EXPECT_NE(vm::TakeReportedError().find(c.message), std::string::npos) << c.builtin;
  }
  // Puts back the kind that matches the sprite's contents before TearDown clears the table.
  Sprite_Get(0)->m_kind = kSpriteBitmap;
  EXPECT_TRUE(Draws().empty());
}

TEST_F(sprite_Draw, TextureQueriesGiveTheFrameRegionAndItsUvs) {
  RValue texture = vm::CallBuiltin("sprite_get_texture", {vm::Num(0), vm::Num(-1)});
  ASSERT_EQ(texture.Kind(), VALUE_PTR);
  // The returned handle converts back to the very region of frame 3, the last one, which -1 wraps
  // to.
  EXPECT_EQ(TextureRegion_FromHandle(texture.v64), Sprite_FrameRegion(0, 3));
  RValue uvs = vm::CallBuiltin("sprite_get_uvs", {vm::Num(0), vm::Num(1)});
  ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
  RValue* left = Array_ElementPtr(&uvs, 0);
  RValue* right = Array_ElementPtr(&uvs, 2);
  ASSERT_NE(left, nullptr);
  // Frame 1 covers page columns 8 to 16 of 64, so element 0 is 0.125 and element 2 is 0.25. Both
  // are exact in binary, so plain equality works.
  EXPECT_EQ(left->real, 8.0 / 64.0);
  EXPECT_EQ(right->real, 16.0 / 64.0);
  // The builtin returns a new array value that the test has to release itself.
  Value_Free(&uvs);
}

}  // namespace

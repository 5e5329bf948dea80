// The sprite and background resource builtins: queries of missing assets, settings, strips, masks
// made by sprite_collision_mask, merging, re-alphaing, PNG saves read back, and the page prefetch
// and flush of arrays of indices.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/file_layer.h"
#include "draw/asset_builtins.h"
#include "draw/background.h"
#include "gfx/bitmap.h"
#include "gfx/device_texture.h"
#include "gfx/png_write.h"
#include "gfx/surface.h"
#include "runtime/builtin.h"
#include "sprite_support.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"

namespace {

namespace fs = std::filesystem;
using vm::Num;
using vm::Str;

// Drives the sprite and background builtins by name, as a script would, and checks what they leave
// in the asset tables. The usual path is a PNG written into the save area, loaded by a builtin
// such as sprite_add, changed by others, and then inspected through query builtins or directly in
// the CSprite. Tables, registered builtins and the save folder are rebuilt for each test, which is
// why tests can expect the first asset they make to get index 0. Messages are checked either on
// captured stdout or through the reported script error, depending on how the builtin complains.
class sprite_Assets : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Background_ResetTable();
    BuiltinFunction_FreeAll();
    Sprite_AddResourceRows(800, true);
    Background_AddResourceRows(800);
    Sprite_AddResourceRows(700, false);  // the older forms (sprite_add_alpha) behind the current ones
    root_ = fs::path(testing::TempDir()) / spritetest::FolderName("lumenar_sprite_assets");
    // A run that was cut short may have left files here, and the checks that a file does not exist
    // would then fail.
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    // Puts the save area below root_/data, so files written by the builtins disappear with root_
    // at the end.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("SpriteAssets");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
  }
  // The base class goes down last, mirroring SetUp, where it came up first.
  void TearDown() override {
    BuiltinFunction_FreeAll();
    Background_FreeAll();
    LoadSave_SetGameName("SpriteAssets");
    fs::remove_all(root_);
    SpriteTest::TearDown();
  }
  // Writes a PNG of w x h pixels into the save area; pixel(x, y) gives 0xAARRGGBB.
  template <typename Pixel>
  void WritePng(const char* name, int32_t w, int32_t h, Pixel pixel) {
    // PNG data wants the bytes in the order R, G, B, A, whatever the machine's byte order:
    // 0x80FF0000 is appended as FF 00 00 80.
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = pixel(x, y);
        rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                 static_cast<uint8_t>(p >> 24)});
      }
    }
    // ASSERT needs a void function and returns from this helper alone. After a failed write the
    // test is marked as failed but its body goes on.
    ASSERT_TRUE(write_png_file(name, rgba.data(), w, h));
  }
  // Also used for calls made just for their effect, whose number is dropped.
  double Real(const char* builtin, std::vector<RValue> args) { return vm::Call(builtin, std::move(args)).Real(); }
  fs::path root_;
};

TEST_F(sprite_Assets, QueriesOfAMissingSpriteOrBackgroundGiveMinusOne) {
  const char* sprites[] = {"sprite_get_number",      "sprite_get_width",     "sprite_get_height",
                           "sprite_get_transparent", "sprite_get_smooth",    "sprite_get_preload",
                           "sprite_get_xoffset",     "sprite_get_yoffset",   "sprite_get_bbox_mode",
                           "sprite_get_bbox_left",   "sprite_get_bbox_right", "sprite_get_bbox_top",
                           "sprite_get_bbox_bottom", "sprite_get_precise",   "sprite_get_speed",
                           "sprite_get_speed_type",  "background_get_width", "background_get_height",
                           "background_get_transparent", "background_get_smooth", "background_get_preload"};
  // A missing asset is reported on stdout and not as a script error, so the output is captured
  // around the whole loop.
  testing::internal::CaptureStdout();
  // The tables are still empty, so index 3 is a valid number with nothing behind it. The builtin's
  // name is streamed because the loop would otherwise hide which one failed.
  for (const char* b : sprites) EXPECT_EQ(Real(b, {Num(3)}), -1.0) << b;
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Sprite id 3 not found"), std::string::npos);
  // Existence is a yes or no question and answers 0 here, not the -1 of the queries above; the
  // name queries answer with a text.
  EXPECT_EQ(Real("sprite_exists", {Num(3)}), 0.0);
  EXPECT_EQ(vm::Call("sprite_get_name", {Num(3)}).Text(), "<undefined>");
  EXPECT_EQ(vm::Call("background_get_name", {Num(-1)}).Text(), "<undefined>");
}

TEST_F(sprite_Assets, StripsSplitIntoWholeFramesAndSettingsApply) {
  // 100 x 20 in three frames: 33 pixels each, the last column unused.
  WritePng("strip.png", 100, 20, [](int32_t x, int32_t) { return x == 99 ? 0xFF00FF00u : 0xFF000000u + x; });
  // Blue holds the column number, so a pixel tells which column of the strip it came from. 100 / 3
  // gives 33, three frames use columns 0 to 98, and the green column 99 must not turn up. The last
  // two arguments are the origin (2, 3).
  const int32_t index = static_cast<int32_t>(Real("sprite_add", {Str("strip.png"), Num(3), Num(0), Num(0), Num(2), Num(3)}));
  ASSERT_EQ(index, 0);
  EXPECT_EQ(Real("sprite_get_number", {Num(index)}), 3.0);
  EXPECT_EQ(Real("sprite_get_width", {Num(index)}), 33.0);
  EXPECT_EQ(Real("sprite_get_xoffset", {Num(index)}), 2.0);
  const CSprite* s = Sprite_Get(index);
  // Frame 2 starts at column 2 x 33 = 66, so its pixel 32 is column 66 + 32 = 98; the mask keeps
  // the blue byte.
  EXPECT_EQ(s->m_bitmaps[2]->GetData().pixels[32] & 0xFFu, 98u);  // column 98 ends frame 2

  Real("sprite_set_bbox", {Num(index), Num(1), Num(1), Num(5), Num(5)});  // mode 0: ignored
  // Still the full frame: the right edge is inclusive, so a width of 33 gives 32.
  EXPECT_EQ(Real("sprite_get_bbox_right", {Num(index)}), 32.0);
  // In mode 2 the box set by hand is accepted. The order is left, top, right, bottom, and the four
  // values differ so that a swapped pair shows.
  Real("sprite_set_bbox_mode", {Num(index), Num(2)});
  Real("sprite_set_bbox", {Num(index), Num(1), Num(2), Num(5), Num(6)});
  EXPECT_EQ(Real("sprite_get_bbox_right", {Num(index)}), 5.0);
  EXPECT_EQ(Real("sprite_get_bbox_top", {Num(index)}), 2.0);
  Real("sprite_set_offset", {Num(index), Num(16), Num(10)});
  // Moving the origin has to refresh the radius too. The expected 20 agrees with the distance from
  // (16, 10) to the farthest corner of 33 x 20, sqrt(17 x 17 + 10 x 10) = 19.7, taken up to a
  // whole number.
  EXPECT_EQ(s->m_radius, 20);
  Real("sprite_set_speed", {Num(index), Num(15), Num(1)});
  EXPECT_EQ(Real("sprite_get_speed", {Num(index)}), 15.0);
  EXPECT_EQ(Real("sprite_get_speed_type", {Num(index)}), 1.0);
}

TEST_F(sprite_Assets, CollisionMaskBoxesAreClampedAndMasksShareFrameZero) {
  // Three 32 x 32 frames with one opaque pixel apiece on a clear ground: (0, 0) in frame 0, (1, 1)
  // in frame 1 and (2, 2) in frame 2. The differing places show which frame a mask cell came from.
  WritePng("three.png", 96, 32, [](int32_t x, int32_t y) {
    const int32_t f = x / 32, u = x % 32;
    return (f == 0 && u == 0 && y == 0) || (f > 0 && u == f && y == f) ? 0xFFFFFFFFu : 0u;
  });
  const int32_t index =
      static_cast<int32_t>(Real("sprite_add_alpha", {Str("three.png"), Num(3), Num(0), Num(1), Num(0), Num(0)}));
  ASSERT_EQ(index, 0);
  // The box from -5 to 1000 overshoots the frame on all four sides and must come back as 0, 0, 31,
  // 31.
  Real("sprite_collision_mask", {Num(index), Num(0), Num(2), Num(-5), Num(-5), Num(1000), Num(1000), Num(0), Num(0)});
  const double box[4] = {Real("sprite_get_bbox_left", {Num(index)}), Real("sprite_get_bbox_top", {Num(index)}),
                         Real("sprite_get_bbox_right", {Num(index)}), Real("sprite_get_bbox_bottom", {Num(index)})};
  EXPECT_EQ(box[0] + box[1], 0.0);
  // Packs two edges into one number: 31 x 100 + 31 = 3131.
  EXPECT_EQ(box[2] * 100 + box[3], 3131.0);
  EXPECT_EQ(Real("sprite_get_precise", {Num(index)}), 1.0);
  const CSprite* s = Sprite_Get(index);
  // Has to stop the test on a mismatch, since the loop indexes m_masks up to 2.
  ASSERT_EQ(s->m_maskCount, 3);
  for (int32_t f = 1; f < 3; ++f) {
    EXPECT_EQ(s->m_masks[f].cells[0], 1) << f;              // frame 0's pixel
    EXPECT_EQ(s->m_masks[f].cells[f * 32 + f], 1) << f;     // its own
    // (3 - f) x 33 is the diagonal cell of the other frame: for f = 1 it is 66, row 2 and column
    // 2, the pixel of frame 2.
    EXPECT_EQ(s->m_masks[f].cells[(3 - f) * 33], 0) << f;   // not the other frame's
  }
}

TEST_F(sprite_Assets, MergingAndReAlphaingNeedFrameBitmaps) {
  WritePng("a.png", 8, 4, [](int32_t, int32_t) { return 0xFFFF0000u; });
  // Loaded as two frames, this becomes one 4 x 4 frame of grey 0x80 and one of grey 0x20. Both are
  // opaque, so the alphas expected later can come only from the grey level.
  WritePng("grey.png", 8, 4, [](int32_t x, int32_t) { return x < 4 ? 0xFF808080u : 0xFF202020u; });
  const int32_t five = static_cast<int32_t>(Real("sprite_add_alpha", {Str("a.png"), Num(1), Num(0), Num(1), Num(0), Num(0)}));
  const int32_t two = static_cast<int32_t>(Real("sprite_add_alpha", {Str("grey.png"), Num(2), Num(0), Num(1), Num(0), Num(0)}));
  // Checks both indices at once: 0 x 10 + 1 means that the first sprite is 0 and the second 1.
  ASSERT_EQ(five * 10 + two, 1);
  // Merging makes 1 + 2 + 2 = 5 frames, every one resized to 8 x 4.
  Real("sprite_merge", {Num(five), Num(two)});
  Real("sprite_merge", {Num(five), Num(two)});
  CSprite* s = Sprite_Get(five);
  ASSERT_EQ(s->m_frameCount, 5);
  // The last frame came from a source 4 pixels wide, so a width of 8 proves the resize.
  EXPECT_EQ(s->m_bitmaps[4]->GetWidth(), 8);
  // Each frame takes its alpha from source frame i mod 2: 0x80 from frame 0, 0x20 from frame 1.
  for (int32_t f = 0; f < 5; ++f) {
    CBitmap32* b = s->m_bitmaps[f];
    // Makes all 8 x 4 = 32 pixels opaque white, so an alpha of 0x80 or 0x20 afterwards must have
    // been written by the next call.
    std::fill(b->GetData().pixels, b->GetData().pixels + 32, 0xFFFFFFFFu);
  }
  Real("sprite_set_alpha_from_sprite", {Num(five), Num(two)});
  for (int32_t f = 0; f < 5; ++f) EXPECT_EQ(s->m_bitmaps[f]->GetData().pixels[0] >> 24, f % 2 == 0 ? 0x80u : 0x20u) << f;

  // From here the failures are script errors, collected by this object and read back as text, not
  // lines on stdout.
  ScriptErrorCatcher errors;
  Real("sprite_merge", {Num(five), Num(9)});
  EXPECT_NE(vm::TakeReportedError().find("Cannot merge to or from non-existing sprite"), std::string::npos);
  // The kind is switched by hand just to reach the refusal; the sprite still holds bitmaps, so the
  // kind is put back before it is deleted.
  Sprite_Get(two)->m_kind = kSpriteVector;
  Real("sprite_assign", {Num(five), Num(two)});
  EXPECT_NE(vm::TakeReportedError().find("sprite_assign: not supported for vector sprites - source sprite is a vector sprite"),
            std::string::npos);
  Sprite_Get(two)->m_kind = kSpriteBitmap;
  EXPECT_EQ(Real("sprite_delete", {Num(two)}), 1.0);
  // The first delete emptied the slot, so the same index now counts as missing.
  EXPECT_EQ(Real("sprite_delete", {Num(two)}), -1.0);
}

TEST_F(sprite_Assets, SavedFramesStripsAndBackgroundsReadBackUnchanged) {
  // Gives each pixel of the 32 x 6 image its own value at half alpha. From x = 16 on, x * 16
  // passes 255 and carries into red: pixel(16, 0) is 0x80010000. y * 40 reaches at most 200 and
  // stays within blue.
  auto pixel = [](int32_t x, int32_t y) { return 0x80000000u | static_cast<uint32_t>(x * 16) << 8 | static_cast<uint32_t>(y * 40); };
  // Loaded without background removal, so every pixel keeps its alpha.
  WritePng("in.png", 32, 6, pixel);
  const int32_t index =
      static_cast<int32_t>(Real("sprite_add", {Str("in.png"), Num(2), Num(0), Num(0), Num(0), Num(0)}));
  ASSERT_EQ(index, 0);
  // Frame 1 of the two is the right half, columns 16 to 31.
  Real("sprite_save", {Num(index), Num(1), Str("frame1.png")});
  Real("sprite_save_strip", {Num(index), Str("strip.png")});
  const int32_t frame = static_cast<int32_t>(Real("sprite_add", {Str("frame1.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}));
  // The strip is read back as a single frame, so its full width of 32 can be compared in one
  // bitmap.
  const int32_t strip = static_cast<int32_t>(Real("sprite_add", {Str("strip.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}));
  ASSERT_GE(frame, 0);
  ASSERT_GE(strip, 0);
  EXPECT_EQ(Real("sprite_get_width", {Num(frame)}), 16.0);
  EXPECT_EQ(Real("sprite_get_width", {Num(strip)}), 32.0);
  const uint32_t* saved = Sprite_Get(frame)->m_bitmaps[0]->GetData().pixels;
  const uint32_t* whole = Sprite_Get(strip)->m_bitmaps[0]->GetData().pixels;
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      // The two bitmaps have different row lengths, 16 and 32. The same source pixel is at x in
      // the saved frame and at 16 + x in the strip.
      ASSERT_EQ(saved[y * 16 + x], pixel(16 + x, y)) << x << "," << y;
      ASSERT_EQ(whole[y * 32 + 16 + x], pixel(16 + x, y)) << x << "," << y;
    }
  }
  // Saving names are mapped into the save area: a name leading out of it writes nothing.
  testing::internal::CaptureStdout();
  Real("sprite_save", {Num(index), Num(0), Str("../escape.png")});
  Real("sprite_save", {Num(index), Num(2), Str("nothing.png")});  // no frame 2: nothing
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("sprite_save() failed - no bitmap data available"), std::string::npos);
  // The save area is a folder of its own below data, so a ".." that was followed would have put
  // the file here.
  EXPECT_FALSE(fs::exists(root_ / "data" / "escape.png"));
  EXPECT_FALSE(LoadSave_SaveFileExists("nothing.png"));

  const int32_t gradient = static_cast<int32_t>(
      Real("background_create_gradient", {Num(12), Num(3), Num(0x0000FF), Num(0xFF0000), Num(0)}));
  EXPECT_EQ(Real("background_get_width", {Num(gradient)}), 12.0);
  Real("background_save", {Num(gradient), Str("bg.png")});
  const int32_t back = static_cast<int32_t>(Real("background_add", {Str("bg.png"), Num(0), Num(0)}));
  ASSERT_GE(back, 0);
  const BitmapData a = Background_Get(gradient)->m_image->GetData(), b = Background_Get(back)->m_image->GetData();
  // Equal sizes are required first, because memcmp reads a.byteSize bytes from both buffers.
  ASSERT_EQ(a.byteSize, b.byteSize);
  EXPECT_EQ(std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.byteSize)), 0);
}

// Surfaces read back through the device: the recording device answers every texel with one pixel.
TEST_F(sprite_Assets, GrabsOfASurfaceMakeSpritesFramesAndBackgrounds) {
  // The alpha is 0x80 and not 0xFF so that the pixel check below can tell whether the grab kept
  // it.
  device_.readPixel = 0x80FF0000u;
  const int32_t surface = Surface_Create(16, 8, -1);
  ASSERT_GE(surface, 0);
  // 11 arguments: precise, transparent, smooth, preload, origin; alpha is kept.
  const int32_t index = static_cast<int32_t>(Real(
      "sprite_create_from_surface",
      {Num(surface), Num(0), Num(0), Num(6), Num(4), Num(1), Num(0), Num(0), Num(1), Num(3), Num(2)}));
  ASSERT_EQ(index, 0);
  EXPECT_EQ(Real("sprite_get_width", {Num(index)}), 6.0);
  EXPECT_EQ(Real("sprite_get_xoffset", {Num(index)}), 3.0);
  EXPECT_EQ(Sprite_Get(index)->m_bitmaps[0]->GetData().pixels[0], 0x80FF0000u);
  // A further frame is resized to the sprite's size.
  Real("sprite_add_from_surface", {Num(index), Num(surface), Num(0), Num(0), Num(10), Num(8), Num(0), Num(0)});
  EXPECT_EQ(Real("sprite_get_number", {Num(index)}), 2.0);
  EXPECT_EQ(Sprite_Get(index)->m_bitmaps[1]->GetWidth(), 6);
  // A grab that reads nothing still gives a new, empty sprite.
  const int32_t empty = static_cast<int32_t>(Real(
      "sprite_create_from_surface", {Num(surface + 5), Num(0), Num(0), Num(6), Num(4), Num(0), Num(0), Num(0), Num(0)}));
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(Real("sprite_get_number", {Num(empty)}), 0.0);

  const int32_t background = static_cast<int32_t>(
      Real("background_create_from_surface", {Num(surface), Num(2), Num(2), Num(5), Num(3), Num(0), Num(0)}));
  ASSERT_EQ(background, 0);
  EXPECT_EQ(Real("background_get_width", {Num(background)}), 5.0);
  EXPECT_EQ(Real("background_get_preload", {Num(background)}), 1.0);
  FreeAllSurfaces();
}

// The _multi forms walk a one-row array: bad entries and missing assets are reported and passed
// over, a vector sprite stops the walk with -1, and the named pages really come and go.
TEST_F(sprite_Assets, PrefetchAndFlushOfArraysActOnEveryEntryAndReportTheRest) {
  lumarc::SpriteSpec spec;
  spec.name = "spr_a";
  spec.width = spec.height = 8;
  spec.frames = {0};
  // Places the one frame on page_, the page whose coming and going is watched below.
  ASSERT_TRUE(Load({spec}, {spritetest::Region(0, 0, 8, 8, static_cast<int16_t>(page_))}));
  const int32_t background = vm::Call("background_create_colour", {Num(8), Num(8), Num(0xFF)}).Id();
  ASSERT_TRUE(Background_Exists(background));
  // Both handles are kept across the calls: the texture field is 0 after a flush and not 0 after a
  // prefetch.
  DeviceTexture* spritePage = Texture_GetDeviceTexture(page_);
  DeviceTexture* backgroundPage = Texture_GetDeviceTexture(Background_Get(background)->m_texture);
  ASSERT_NE(spritePage, nullptr);
  ASSERT_NE(backgroundPage, nullptr);
  // This flag is global and is put back at the end. The checks after this point are all EXPECTs;
  // an ASSERT that failed here would return early and skip both the restore and the Value_Free
  // calls.
  const bool savedOnDemand = g_TexturesOnDemand;
  g_TexturesOnDemand = true;

  // Returns what the builtin printed and passes its numeric result out through the pointer, so a
  // test can compare the complete output.
  auto run = [](const char* builtin, const RValue& list, double* result) {
    testing::internal::CaptureStdout();
    *result = vm::CallBuiltin(builtin, {list}).real;
    return testing::internal::GetCapturedStdout();
  };
  // Entry 0 is the loaded sprite, entry 1 has the wrong type and entry 2 names no sprite. Bad
  // entries follow the good one, and the call must still finish with 0.
  RValue mixed;
  Value_Clear(&mixed);
  vm::Put(&mixed, 0, Num(0));
  vm::Put(&mixed, 1, Str("a"));
  vm::Put(&mixed, 2, Num(999));
  // Starts at a value that is not expected, so the 0 must come from the call.
  double result = 1;
  EXPECT_EQ(run("sprite_flush_multi", mixed, &result),
            "sprite_flush_multi: array entry 1 has wrong type\nsprite_flush_multi: Sprite id 999 not found\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(spritePage->texture, 0u);
  // Runs after the flush on purpose: the page is out at this point, so a texture afterwards proves
  // that the prefetch loaded it.
  EXPECT_EQ(run("sprite_prefetch_multi", mixed, &result),
            "sprite_prefetch_multi: array entry 1 has wrong type\nsprite_prefetch_multi: Sprite id 999 not found\n");
  EXPECT_EQ(result, 0);
  EXPECT_NE(spritePage->texture, 0u);

  RValue backgrounds;
  Value_Clear(&backgrounds);
  vm::MakeRow(&backgrounds, {static_cast<double>(background), 77});
  EXPECT_EQ(run("background_flush_multi", backgrounds, &result), "background_flush_multi: Background id 77 not found\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(backgroundPage->texture, 0u);
  EXPECT_EQ(run("background_prefetch_multi", backgrounds, &result),
            "background_prefetch_multi: Background id 77 not found\n");
  EXPECT_NE(backgroundPage->texture, 0u);

  // The shape of the argument: not an array, an array of two rows.
  RValue twoRows;
  // A local RValue has to be cleared before the first Put, which builds the array in it.
  Value_Clear(&twoRows);
  vm::Put(&twoRows, 0, Num(0));
  // Row 1, column 0: this second row is what makes the argument invalid.
  vm::Put(&twoRows, ArrayIndex_Make(1, 0), Num(0));
  // A named variable, because the cases below keep its address.
  const RValue number = Num(0);
  struct Case {
    const char* builtin;
    const RValue* list;
    const char* said;
  };
  const Case cases[] = {
      {"sprite_prefetch_multi", &number, "sprite_prefetch_multi: parameter should be array of sprite indices\n"},
      {"background_flush_multi", &number, "background_flush_multi: parameter should be array of sprite indices\n"},
      {"sprite_flush_multi", &twoRows, "sprite_flush_multi: array parameter invalid\n"},
      {"background_prefetch_multi", &twoRows, "background_prefetch_multi: array parameter invalid\n"},
  };
  for (const Case& c : cases) {
    // Reset on each round, or the -1 of the case before could pass for this one's.
    result = 0;
    EXPECT_EQ(run(c.builtin, *c.list, &result), c.said);
    EXPECT_EQ(result, -1) << c.builtin;
  }

  // A vector sprite ends the walk: the sprite after it keeps its page.
  const int32_t vector = Sprite_CreateEmpty();
  Sprite_Get(vector)->m_kind = kSpriteVector;
  RValue stops;
  Value_Clear(&stops);
  // Sprite 0 stands after the vector sprite. Its page was loaded by the prefetch above, so a walk
  // that went on would flush it and the last check would fail.
  vm::MakeRow(&stops, {static_cast<double>(vector), 0});
  EXPECT_EQ(run("sprite_flush_multi", stops, &result),
            "sprite_flush_multi: not supported for vector sprites (sprite id " + std::to_string(vector) + ")\n");
  EXPECT_EQ(result, -1);
  EXPECT_NE(spritePage->texture, 0u);

  g_TexturesOnDemand = savedOnDemand;
  Value_Free(&mixed);
  Value_Free(&backgrounds);
  Value_Free(&twoRows);
  Value_Free(&stops);
}

}  // namespace

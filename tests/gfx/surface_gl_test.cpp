// Surfaces on the GL device: drawing into a surface and reading it back pixel for pixel, copies
// between surfaces, and saving the screen and surfaces as PNG files in the save area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gl_fixture.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;

// The GL device is opened once and shared by the whole suite, while each test gets its own empty
// save folder, a fresh builtin table and a frame that SetUp begins and TearDown ends. Device state
// can therefore carry over from one test to the next, so each test clears its target and sets
// blending itself where it matters.
class surface_GL : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GLTest_Open(kWidth, kHeight)); }
  static void TearDownTestSuite() { GLTest_Close(); }
  // A fatal failure in here makes googletest skip the test body. The old XDG_DATA_HOME has to be
  // remembered before setenv replaces it.
  void SetUp() override {
    ASSERT_NE(g_Device, nullptr);
    if (const char* v = std::getenv("XDG_DATA_HOME")) saved_ = v;
    // The test's name is part of the path, so no test can pick up a PNG another one left. A folder
    // remaining from an earlier run is removed first.
    root_ = fs::path(testing::TempDir()) /
            (std::string("lumenar_surface_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    LoadSave_SetGameName("SurfaceTest");
    BuiltinFunction_FreeAll();
    Surface_RegisterFunctions();
    Frame_Begin();
    // Filtering would blend neighbouring texels and spoil the exact comparisons.
    Graphics_SetTextureInterpolation(false);
  }
  void TearDown() override {
    Frame_End(false);
    FreeAllSurfaces();
    BuiltinFunction_FreeAll();
    if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1); else unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }
  // The PNG saved under name as device words, empty when there is none.
  std::vector<uint32_t> LoadSaved(const char* name, int32_t* w, int32_t* h) {
    // A missing file simply reads as zero bytes. In that case w and h keep whatever the caller had
    // in them.
    std::ifstream in(root_ / "SurfaceTest" / name, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint32_t> out;
    if (file.empty()) return out;
    uint32_t* pixels = ReadPNG_FromMemory(file.data(), file.size(), w, h);
    if (pixels == nullptr) return out;
    // The decoded block is copied before ReadPNG_Release gives it back. Widening both factors
    // first keeps the product out of 32-bit arithmetic.
    out.assign(pixels, pixels + static_cast<size_t>(*w) * static_cast<size_t>(*h));
    ReadPNG_Release(pixels);
    return out;
  }
  // A 128 x 72 page whose every pixel differs: red across, green down, blue and alpha mixed.
  static std::vector<uint32_t> Pattern() {
    std::vector<uint32_t> page(128 * 72);
    for (uint32_t y = 0; y < 72; ++y) {
      for (uint32_t x = 0; x < 128; ++x) {
        // At x = 3, y = 2 this gives 0xFF06061F. Red reaches at most 254 and green 213, so neither
        // spills into the next channel; blue could reach 1244 and needs the mask. Alpha stays
        // 0xFF.
        page[y * 128 + x] = 0xFF000000u | (x * 2) << 16 | (y * 3) << 8 | ((x * 7 + y * 5) & 0xFF);
      }
    }
    return page;
  }
  fs::path root_;
  // Empty when the variable was not set at all, which tells TearDown to unset it rather than
  // restore a value.
  std::optional<std::string> saved_;
  ScriptErrorCatcher errors_;
};

TEST_F(surface_GL, AFrameDrawnIntoASurfaceReadsBackPixelExact) {
  std::vector<uint32_t> page = Pattern();
  const int32_t tex = Texture_Create(128, 72, reinterpret_cast<uint8_t*>(page.data()), 128 * 72 * 4);
  ASSERT_GE(tex, 0);
  const int32_t s = Call("surface_create", {Num(128), Num(72)}).Id();
  ASSERT_GE(s, 0);
  ASSERT_EQ(RealOf("surface_set_target", {Num(s)}), 1.0);
  Frame_Clear(0xFF000000u, 1.0f, 0, 7);
  // With blending off the texture's words replace the surface's instead of mixing with them.
  GPUState::SetRenderState(kDevRS_AlphaBlendEnable, 0);
  ASSERT_TRUE(Texture_Draw(tex, 0, 0));
  ASSERT_EQ(RealOf("surface_reset_target", {}), 1.0);
  int32_t wrong = 0;
  for (int32_t y = 0; y < 72; ++y) {
    for (int32_t x = 0; x < 128; ++x) {
      const uint32_t p = page[static_cast<size_t>(y) * 128 + x];
      // surface_getpixel answers with red in the low byte and no alpha, so red and blue trade
      // places: 0xFF06061F is expected as 0x1F0606.
      const double expected = (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
      // The right side of && runs only on a mismatch, so every wrong pixel is counted but only the
      // first four are named.
      if (RealOf("surface_getpixel", {Num(s), Num(x), Num(y)}) != expected && ++wrong < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(RealOf("surface_getpixel_ext", {Num(s), Num(0), Num(0)}), static_cast<double>(0xFF000000u | 0x00));
  // Drawing into it again makes the kept copy stale.
  ASSERT_TRUE(Surface_SetTarget(s));
  Frame_Clear(0xFFFFFFFFu, 1.0f, 0, 7);
  ASSERT_TRUE(Surface_ResetTarget());
  // All 32 bits set must come back as a positive number; going through a signed integer would give
  // -1.
  EXPECT_EQ(RealOf("surface_getpixel_ext", {Num(s), Num(5), Num(5)}), 4294967295.0);
  EXPECT_EQ(RealOf("surface_getpixel", {Num(s), Num(5), Num(5)}), 16777215.0);
  // A copy of a part lands where asked and changes nothing else.
  const int32_t d = Surface_Create(16, 16, -1);
  ASSERT_TRUE(Surface_SetTarget(d));
  // Frame_Clear takes red in the low byte, as surface_getpixel returns it, so this red reads back
  // as 255.
  Frame_Clear(0xFF0000FFu, 1.0f, 0, 7);
  ASSERT_TRUE(Surface_ResetTarget());
  // The 2 x 2 block covers columns 4 and 5, which makes (6, 4) the first pixel to its right that
  // must keep the clear colour.
  Call("surface_copy_part", {Num(d), Num(4), Num(4), Num(s), Num(0), Num(0), Num(2), Num(2)});
  EXPECT_EQ(RealOf("surface_getpixel", {Num(d), Num(4), Num(4)}), 16777215.0);
  EXPECT_EQ(RealOf("surface_getpixel", {Num(d), Num(6), Num(4)}), 255.0);
  Texture_Free(tex);
}

TEST_F(surface_GL, SurfacesDrawOntoTheScreenStretched) {
  const int32_t s = Surface_Create(2, 2, -1);
  ASSERT_TRUE(Surface_SetTarget(s));
  Frame_Clear(0xFF00FF00u, 1.0f, 0, 7);
  ASSERT_TRUE(Surface_ResetTarget());
  Frame_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState::SetRenderState(kDevRS_AlphaBlendEnable, 0);
  Call("draw_surface_stretched", {Num(s), Num(10), Num(20), Num(8), Num(6)});
  Call("draw_surface_stretched", {Num(s), Num(40), Num(20), Num(0), Num(6)});  // nothing
  // Batched draws have to reach the back buffer before it is read.
  GraphicsFlush();
  std::vector<uint32_t> screen(static_cast<size_t>(kWidth) * kHeight);
  ASSERT_TRUE(g_Device->ReadBackBuffer(0, 0, kWidth, kHeight, screen.data()));
  int32_t green = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= 10 && x < 18 && y >= 20 && y < 26;
      const uint32_t p = screen[static_cast<size_t>(y) * kWidth + x];
      if (p == 0xFF00FF00u) ++green;
      if (inside) {
        EXPECT_EQ(p, 0xFF00FF00u) << x << "," << y;
      }
    }
  }
  // 8 x 6 is 48. The count runs over the whole screen, so together with the check on each inside
  // pixel it proves nothing green lies outside, including from the zero-width draw.
  EXPECT_EQ(green, 48);
}

TEST_F(surface_GL, ScreenSavesAreClippedAndOpaqueSurfaceSavesKeepAlpha) {
  Frame_Clear(0x40102030u, 1.0f, 0, 7);
  GraphicsFlush();
  // Ten of the 50 columns lie left of the screen, leaving 40 x 8, or 320 pixels.
  Call("screen_save_part", {Str("part.png"), Num(-10), Num(5), Num(50), Num(8)});
  int32_t w = 0, h = 0;
  std::vector<uint32_t> saved = LoadSaved("part.png", &w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 8);
  ASSERT_EQ(saved.size(), 320u);
  // The clear colour 0x102030 has its red and blue swapped in the device word, and its alpha of
  // 0x40 is saved as 0xFF.
  for (uint32_t p : saved) ASSERT_EQ(p, 0xFF302010u);
  // The part starts one column past the right edge, so nothing is left after clipping and no file
  // may appear.
  Call("screen_save_part", {Str("none.png"), Num(kWidth), Num(0), Num(5), Num(5)});
  EXPECT_TRUE(LoadSaved("none.png", &w, &h).empty());

  const int32_t s = Surface_Create(6, 4, -1);
  ASSERT_TRUE(Surface_SetTarget(s));
  Frame_Clear(0x80FF0000u, 1.0f, 0, 7);
  ASSERT_TRUE(Surface_ResetTarget());
  // SetUp does not make the shots folder, so the save has to create it. Unlike the screen save,
  // alpha 0x80 must survive.
  Call("surface_save", {Num(s), Str("shots/surface.png")});
  saved = LoadSaved("shots/surface.png", &w, &h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  ASSERT_EQ(saved.size(), 24u);
  for (uint32_t p : saved) ASSERT_EQ(p, 0x800000FFu);
}

}  // namespace

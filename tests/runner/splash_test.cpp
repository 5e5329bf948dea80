// The splash screen: "splash.png" beside the program, fitted into the window with its aspect kept
// (black around it) for the frames before the first room, and released afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/subsystem_loader.h"
#include "data/file_layer.h"
#include "draw/draw_install.h"
#include "draw/draw_state.h"
#include "draw/splash.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/render_state_cache.h"
#include "gfx/image_fixtures.h"
#include "runtime/console.h"
#include "runtime/draw_interface.h"
#include "runtime/subsystem_interfaces.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

class splash_Screen : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = LoadSave_GetProgramDirectory() != nullptr ? LoadSave_GetProgramDirectory() : "";
    folder_ = fs::path(testing::TempDir()) / "lumenar_splash";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    LoadSave_SetProgramFolder(folder_.string().c_str());
    // 8 x 4: the left half red, the right half blue.
    imagefix::PngSpec png;
    png.width = 8;
    png.height = 4;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint8_t px[3] = {static_cast<uint8_t>(x < 4 ? 255 : 0), 0, static_cast<uint8_t>(x < 4 ? 0 : 255)};
        png.rows.insert(png.rows.end(), px, px + 3);
      }
    }
    const imagefix::Bytes bytes = imagefix::MakePng(png);
    std::ofstream(folder_ / "splash.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(GLTest_Open(kWidth, kHeight));
  }
  void TearDown() override {
    Splash_DrawFrame(-1);
    GLTest_Close();
    SubsystemInterfaces_ResetAll();
    LoadSave_SetProgramFolder(savedFolder_.c_str());
    fs::remove_all(folder_);
  }
  fs::path folder_;
  std::string savedFolder_;
};

// One frame at one texel a pixel step: the 8 x 4 image scaled by 8 fills the width and is centred
// between two black bands of 8 rows.
TEST_F(splash_Screen, AFrameFitsTheImageIntoTheWindowKeepingItsAspect) {
  Graphics_SetTextureInterpolation(false);
  Frame_Begin();
  Draw_Clear(kBlack);
  Splash_DrawFrame(0);
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  Frame_End(false);
  const struct {
    int32_t x, y;
    uint32_t colour;
  } cases[] = {{0, 0, kBlack}, {31, 7, kBlack}, {0, 8, kRed}, {31, 39, kRed}, {32, 8, kBlue}, {63, 39, kBlue},
               {63, 40, kBlack}, {10, 47, kBlack}};
  for (const auto& c : cases) {
    EXPECT_EQ(got.pixels[static_cast<size_t>(c.y * kWidth + c.x)], c.colour) << c.x << "," << c.y;
  }
  EXPECT_EQ(Golden_Compare("splash_frame", got), "");
}

// The start-up's splash: five frames with the texture filtered, the last one left on show.
TEST_F(splash_Screen, TheStartUpShowsItThroughTheDrawSlotOnlyWhenTheImageIsThere) {
  Subsystem_Load(kDrawSubsystem);
  const bool headless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = false;
  Graphics_SetTextureInterpolation(false);
  Splash_Show();
  EXPECT_FALSE(Graphics_GetTextureInterpolation());  // put back as it was
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  EXPECT_EQ(Golden_Compare("splash_shown", got), "");

  // Without the image the slot draws nothing.
  fs::remove(folder_ / "splash.png");
  Frame_Begin();
  Draw_Clear(kBlack);
  Frame_End(false);
  Splash_Show();
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  for (uint32_t p : got.pixels) ASSERT_EQ(p, kBlack);
  g_ConsoleSettings.headless = headless;
}

}  // namespace

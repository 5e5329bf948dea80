// The display modes on the off-screen driver: a mode is tested and set only when the display lists
// it, each part of 0 or less standing for the desktop's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/display.h"
#include "gl_fixture.h"
#include "platform/display_sdl.h"

namespace {

TEST(display_mode, OnlyModesTheDisplayListsAreTestedAndSet) {
  ASSERT_TRUE(GLTest_Open(64, 48));
  PlatformDisplayMode desk;
  ASSERT_TRUE(PlatformDisplay_GetDesktopMode(&desk));
  std::vector<PlatformDisplayMode> modes;
  ASSERT_TRUE(PlatformDisplay_GetModes(&modes));
  ASSERT_FALSE(modes.empty());
  const struct {
    const char* what;
    int32_t width, height, frequency, bits;
    bool offered;
  } cases[] = {
      {"the current mode", desk.width, desk.height, desk.refreshRate, desk.bitsPerPixel, true},
      {"every part kept", 0, 0, 0, 0, true},
      {"the size alone", desk.width, desk.height, -1, -1, true},
      {"a width the display lacks", desk.width + 1, desk.height, 0, 0, false},
      {"a depth the display lacks", 0, 0, 0, 7, false},
      {"a rate the display lacks", 0, 0, desk.refreshRate + 1, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Display_TestAll(c.width, c.height, c.frequency, c.bits), c.offered) << c.what;
    EXPECT_EQ(Display_SetMode(c.width, c.height, c.frequency, c.bits), c.offered) << c.what;
  }
  GLTest_Close();
}

}  // namespace

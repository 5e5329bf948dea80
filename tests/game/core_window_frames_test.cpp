// What the window shows from the start: every swap of the device's window, as the swap is about to
// show it, is black until the game draws, and after that the frame the game's step drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/support/game_harness.h"
#include "platform/gl_device.h"

namespace {

using gametest::GameHarness;

struct Shown {
  std::vector<uint32_t> pixels;
  int32_t width, height;
};
std::vector<Shown> g_shown;

void Watch(const uint32_t* pixels, int32_t width, int32_t height) {
  g_shown.push_back({std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height)),
                     width, height});
}

// The window's alpha is never seen: only the colour counts.
bool Black(const std::vector<uint32_t>& pixels) {
  for (const uint32_t p : pixels) {
    if ((p & 0xFFFFFFu) != 0) return false;
  }
  return true;
}

bool SameColours(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (((a[i] ^ b[i]) & 0xFFFFFFu) != 0) return false;
  }
  return true;
}

uint32_t FirstColour(const std::vector<uint32_t>& pixels) {
  for (const uint32_t p : pixels) {
    if ((p & 0xFFFFFFu) != 0) return p;
  }
  return 0;
}

class core_WindowFrames : public testing::Test {
 protected:
  void SetUp() override { g_shown.clear(); GLDevice_WatchSwaps(&Watch); }
  void TearDown() override { GLDevice_WatchSwaps(nullptr); g_shown.clear(); }
};

TEST_F(core_WindowFrames, TheWindowShowsBlackUntilTheGameDrawsAndThenTheGamesOwnFrames) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  // Whatever start-up swaps (the device's measurements included) must look black.
  for (size_t i = 0; i < g_shown.size(); ++i) {
    EXPECT_TRUE(Black(g_shown[i].pixels)) << "start-up swap " << i << " shows 0x" << std::hex
                                          << FirstColour(g_shown[i].pixels);
  }
  bool gameShown = false;
  for (int32_t step = 1; step <= 90; ++step) {
    const size_t before = g_shown.size();
    h.Step();
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> drawn = h.WindowPixels(&width, &height);
    ASSERT_FALSE(drawn.empty());
    for (size_t i = before; i < g_shown.size(); ++i) {
      const Shown& s = g_shown[i];
      const bool own = s.width == width && s.height == height && SameColours(s.pixels, drawn);
      EXPECT_TRUE(Black(s.pixels) || own) << "step " << step << ", swap " << i << " shows 0x" << std::hex
                                          << FirstColour(s.pixels);
      gameShown = gameShown || (own && !Black(s.pixels));
    }
  }
  EXPECT_TRUE(gameShown) << "the title never reached the window";
}

}  // namespace

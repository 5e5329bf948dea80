#include "devtools/debug_overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "devtools/devtools_install.h"
#include "devtools/overlay_clock_double.h"
#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/image_pack.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "world/world_room.h"

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

class overlay_Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    g_DebugOverlay = DebugOverlayState{};
    OverlayClockDouble_Use(&FakeClock);
    g_now = 1000;
    g_Frame.lastPresentTime = 0;
  }
  void TearDown() override {
    g_DebugOverlay = DebugOverlayState{};
    OverlayClockDouble_Use(nullptr);
  }

  // One frame of the given length with the switch word 0 (nothing drawn).
  void Frame(int64_t length, int32_t word = 0, const DebugOverlayFrame& input = {}) {
    DebugOverlay_BeginFrame();
    g_now += length;
    word_ = word;
    DebugOverlay_Draw(&word_, input);
  }

  int32_t word_ = 0;
};

TEST_F(overlay_Frame, MarkersStopAtCapacityAndTheLostPopClosesTheInnermostRecordedOne) {
  DebugOverlay_BeginFrame();  // "Total" is marker 0
  for (int32_t i = 1; i < kDebugMarkerCapacity; ++i) DebugMarker_Push(0xFF0000FFu, "m");
  ASSERT_EQ(g_DebugOverlay.used, kDebugMarkerCapacity);
  DebugMarker_Push(0xFF00FF00u, "ignored");
  EXPECT_EQ(g_DebugOverlay.used, kDebugMarkerCapacity);
  EXPECT_STREQ(g_DebugOverlay.markers[kDebugMarkerCapacity - 1].name, "m");
  g_now = 5000;
  DebugMarker_Pop();
  EXPECT_EQ(g_DebugOverlay.markers[kDebugMarkerCapacity - 1].end, 5000u);
  // Every marker closed, further pops do nothing.
  for (int32_t i = 0; i < kDebugMarkerCapacity + 5; ++i) DebugMarker_Pop();
  EXPECT_EQ(g_DebugOverlay.depth, 0);
}

TEST_F(overlay_Frame, APushBeforeTheFrameBeginsItWithTotalFirst) {
  DebugMarker_Push(0xFF808080u, "Garbage Collector");
  ASSERT_EQ(g_DebugOverlay.used, 2);
  EXPECT_STREQ(g_DebugOverlay.markers[0].name, "Total");
  EXPECT_EQ(g_DebugOverlay.depth, 2);
}

TEST_F(overlay_Frame, FpsRealComesFromTheFrameEvenWithNothingShown) {
  // A phase left open is closed by the drawing with "Total"; the fps line adds the present.
  DebugOverlay_BeginFrame();
  DebugMarker_Push(0xFF0000FFu, "Update");
  g_now += 20000;
  g_Frame.lastPresentTime = 5000;
  word_ = 0;
  DebugOverlay_Draw(&word_, {});
  EXPECT_FLOAT_EQ(g_DebugOverlay.fpsReal, 50.0f);
  EXPECT_EQ(g_DebugOverlay.fps, 40);
  EXPECT_EQ(g_DebugOverlay.depth, 0);
  EXPECT_FALSE(g_DebugOverlay.started);
  // A frame the clock cannot tell from no time at all.
  g_Frame.lastPresentTime = 0;
  Frame(0);
  EXPECT_FLOAT_EQ(g_DebugOverlay.fpsReal, 1000000.0f);
}

TEST_F(overlay_Frame, StatisticsLeaveOutTheFirstHundredAndOneFrames) {
  for (int32_t i = 0; i < 101; ++i) Frame(i % 2 == 0 ? 1000 : 100000);  // 1000 and 10 fps
  EXPECT_EQ(g_DebugOverlay.frameCounter, 101);
  EXPECT_EQ(g_DebugOverlay.minFps, 0x7FFFFFFF);
  EXPECT_EQ(g_DebugOverlay.maxFps, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(g_DebugOverlay.avgFps, 30);
  Frame(20000);  // 50 fps
  Frame(10000);  // 100 fps
  EXPECT_EQ(g_DebugOverlay.minFps, 50);
  EXPECT_EQ(g_DebugOverlay.maxFps, 100);
  EXPECT_EQ(g_DebugOverlay.avgFps, ((50 + 30) / 2 + 100) / 2);
  const std::string rule(63, '-');
  EXPECT_EQ(Debug_FPSSummaryText(), rule + "\nminFPS, maxFPS, avgFPS\n50, 100, 70\n" + rule + "\n");
}

TEST_F(overlay_Frame, TabsMoveThePenToTheNextMultipleOfSixtyFour) {
  // Glyphs are 9 pixels wide, a space 7; codes above 136 have no glyph.
  const struct {
    float x;
    const char* text;
    int32_t maximum;
    float advance;
  } cases[] = {
      {0, "a\tb", 99, 64 + 9},
      {0, "\t", 99, 0},          // already on a stop
      {1, "\t", 99, 63},
      {10, "ab\t\tc", 99, 64 + 9 - 10},  // the second tab is on a stop already
      {0, "a b", 99, 9 + 7 + 9},
      {0, "a\x89z", 99, 18},
      {0, "abc", 2, 18},          // at most the maximum
      {2.75f, "a", 99, 9 - 0.75f},  // the pen starts on a whole pixel
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(DebugFont_DrawText(c.x, 0, 1, 1, 0xFFFFFFFFu, c.text, c.maximum), c.advance) << c.text;
  }
  EXPECT_FLOAT_EQ(DebugFont_DrawText(0, 0, 2, 1, 0xFFFFFFFFu, "a\tb", 99), 64 + 18);
  EXPECT_FLOAT_EQ(DebugFont_TextWidth("a b", 99), 25);
  EXPECT_FLOAT_EQ(Debug_DrawTextOutlined(0, 0, 0, 0, "%d", 42), 20);
}

TEST_F(overlay_Frame, ClicksUnlockThePanelAndTheMenuAndCloseThemTogether) {
  const DisplaySettings saved = g_Display;
  g_Display.backWidth = 640;
  g_Display.backHeight = 480;
  WorldRoom room;
  room.m_width = 200;
  room.m_height = 100;
  g_WorldRoom = &room;
  // The window is twice the room: clicks are mapped onto it before the 10 x 10 grid.
  auto click = [this](int32_t cellX, int32_t cellY, int32_t word) {
    DebugOverlayFrame input;
    input.released = true;
    input.windowWidth = 400;
    input.windowHeight = 200;
    input.mouseX = cellX * 40 + 20;
    input.mouseY = cellY * 20 + 10;
    Frame(1000, word, input);
    return word_;
  };
  // The panel's sequence: the corners clockwise from the top left, then the centre twice.
  const int32_t panel[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {5, 5}, {5, 5}};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(click(panel[i][0], panel[i][1], 0), 0) << i;
  EXPECT_EQ(click(panel[6][0], panel[6][1], 0), kOverlayPanel);
  // A wrong cell starts the sequence over.
  click(0, 0, 0);
  click(5, 5, 0);
  for (int32_t i = 0; i < 6; ++i) click(panel[i][0], panel[i][1], 0);
  EXPECT_EQ(click(panel[6][0], panel[6][1], 0), kOverlayPanel);
  // With the panel shown, the menu's own sequence.
  const int32_t menu[8][2] = {{5, 5}, {0, 0}, {5, 5}, {9, 0}, {5, 5}, {9, 9}, {5, 5}, {0, 9}};
  for (int32_t i = 0; i < 7; ++i) click(menu[i][0], menu[i][1], kOverlayPanel);
  EXPECT_EQ(click(menu[7][0], menu[7][1], kOverlayPanel), kOverlayPanel | kOverlayMenu);
  g_WorldRoom = nullptr;

  // The menu's rows toggle, CLOSE (right of the drawing width) hides panel and menu.
  struct Case {
    int32_t x, y, word, want;
  } cases[] = {
      {40, 20, kOverlayPanel | kOverlayMenu, kOverlayPanel | kOverlayMenu | kOverlayFpsLine},
      {40, 20, kOverlayPanel | kOverlayMenu | kOverlayFpsLine, kOverlayPanel | kOverlayMenu},
      {40, 40, kOverlayPanel | kOverlayMenu, kOverlayPanel | kOverlayMenu | kOverlayAudioPage},
      {590, 90, kOverlayPanel | kOverlayMenu | kOverlayFpsLine, kOverlayFpsLine},
  };
  for (const Case& c : cases) {
    DebugOverlayFrame input;
    input.released = true;
    input.windowWidth = 640;
    input.windowHeight = 480;
    input.mouseX = c.x;
    input.mouseY = c.y;
    Frame(1000, c.word, input);
    EXPECT_EQ(word_, c.want) << c.x << "," << c.y;
  }
  g_Display = saved;
}

// The bar, the FPS line and the panel with its menu over a grey frame on the GL device, with a fake
// clock: the overlay as -debug shows it, and with the panel unlocked.
class overlay_Golden : public overlay_Frame {
 protected:
  void SetUp() override {
    overlay_Frame::SetUp();
    size_t size = 0;
    const uint8_t* pack = ImagePack_Runner(&size);
    ASSERT_TRUE(EmbeddedImage_Init(pack, size));
    ASSERT_TRUE(GLTest_Open(kWidth, kHeight));
  }
  void TearDown() override {
    Font_DeleteDefault();
    GLTest_Close();
    overlay_Frame::TearDown();
  }
  static constexpr int32_t kWidth = 240;
  static constexpr int32_t kHeight = 120;
};

TEST_F(overlay_Golden, BarFpsLineAndPanel) {
  const struct {
    const char* golden;
    int32_t word;
  } cases[] = {{"overlay_debug", kOverlayFpsLine}, {"overlay_panel_menu", kOverlayFpsLine | kOverlayPanel | kOverlayMenu}};
  for (const auto& c : cases) {
    Frame_Begin();
    Frame_Clear(0xFF606060u, 1.0f, 0, 7);
    g_now = 1000;
    DebugOverlay_BeginFrame();
    auto phase = [](uint32_t colour, const char* name, int64_t length) {
      DebugMarker_Push(colour, name);
      g_now += length;
      DebugMarker_Pop();
    };
    phase(0xFF808080u, "Garbage Collector", 2000);
    phase(0xFF00FF00u, "IO&Tavi", 1000);
    DebugMarker_Push(0xFF0000FFu, "Update");
    phase(0x00FFFF00u, "Text", 3000);
    g_now += 4000;
    DebugMarker_Pop();
    phase(0xFF00FFFFu, "Draw", 8000);
    phase(0xFF008080u, "Scroll", 500);
    g_now += 1500;  // 20 ms: 50 fps
    g_Frame.lastPresentTime = 0;
    word_ = c.word;
    DebugOverlay_Draw(&word_, {});
    GraphicsFlush();
    GoldenImage got;
    ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
    Frame_End(false);
    EXPECT_EQ(Golden_Compare(c.golden, got), "") << c.golden;
  }
}

}  // namespace

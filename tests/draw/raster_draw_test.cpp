// The built-in shapes as a game calls them, with their offset and corner points, on the GL device:
// the pixels they light follow the device's rules (a centre on a top or left edge is inside, a
// point is a 1 x 1 square, a line lights its first and last pixel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"

namespace {

// The window is small enough to read back and check pixel by pixel, yet large enough to hold the
// rightmost and lowest shapes below, which reach x 39 and y 20.
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;
// These are whole read-back pixels, alpha in the top byte. The comparison includes alpha, so the
// clear passes 0xFF there as well.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Case {
  const char* name;
  void (*draw)();
  bool (*lit)(int32_t x, int32_t y);
};

// Both corners are inclusive: Box(x, y, 20, 3, 25, 7) holds 6 x 5 pixels.
bool Box(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

TEST(raster_Draw, ScriptShapesLightTheDevicesPixels) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));
  g_DrawState = DrawState{};
  // The outlined rectangle is expected as its full box minus the same box drawn in by one pixel,
  // which leaves a border one pixel wide. The triangle's slanted edge is x + y < 42, so column 30
  // is lit from y 2 to 11.
  const Case cases[] = {
      {"draw_rectangle(20.5, 3.5, 25.5, 7.5, false)", [] { Draw_Rectangle(20.5f, 3.5f, 25.5f, 7.5f, false); },
       [](int32_t x, int32_t y) { return Box(x, y, 20, 3, 25, 7); }},
      {"draw_rectangle(3, 4, 20, 15, false)", [] { Draw_Rectangle(3, 4, 20, 15, false); },
       [](int32_t x, int32_t y) { return Box(x, y, 3, 4, 20, 15); }},
      {"draw_rectangle(3, 4, 20, 15, true)", [] { Draw_Rectangle(3, 4, 20, 15, true); },
       [](int32_t x, int32_t y) { return Box(x, y, 3, 4, 20, 15) && !Box(x, y, 4, 5, 19, 14); }},
      {"draw_point(10, 10), draw_point_colour(16, 4, c_white)",
       [] {
         // This point takes the current colour, the white set in the loop; the next call brings
         // its own.
         Draw_Point(10, 10);
         Draw_PointColour(16, 4, 0xFFFFFF);
       },
       [](int32_t x, int32_t y) { return (x == 10 && y == 10) || (x == 16 && y == 4); }},
      {"draw_line(20.5, 2.5, 20.5, 12.5)", [] { Draw_Line(20.5f, 2.5f, 20.5f, 12.5f); },
       [](int32_t x, int32_t y) { return x == 21 && y >= 3 && y <= 13; }},
      {"draw_line(2, 20, 12, 20)", [] { Draw_Line(2, 20, 12, 20); },
       [](int32_t x, int32_t y) { return y == 20 && x >= 3 && x <= 12; }},
      {"draw_triangle(29.5, 1.5, 39.5, 1.5, 29.5, 11.5, false)",
       [] { Draw_Triangle(29.5f, 1.5f, 39.5f, 1.5f, 29.5f, 11.5f, false); },
       [](int32_t x, int32_t y) { return x >= 30 && y >= 2 && x + y < 42; }},
  };
  Frame_Begin();
  for (const Case& c : cases) {
    Draw_Clear(kBlack);
    Draw_SetColour(0xFFFFFF);
    c.draw();
    // Drawing is batched, so the flush has to come before the read back or the shape could be
    // missing from the pixels.
    GraphicsFlush();
    std::vector<uint32_t> got(static_cast<size_t>(kWidth) * kHeight);
    ASSERT_TRUE(g_Device->ReadBackBuffer(0, 0, kWidth, kHeight, got.data()));
    std::string wrong;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t want = c.lit(x, y) ? kWhite : kBlack;
        // The length check keeps a shape that is wholly wrong from flooding the log.
        if (got[static_cast<size_t>(y * kWidth + x)] != want && wrong.size() < 200) {
          wrong += " (" + std::to_string(x) + "," + std::to_string(y) + (want == kWhite ? " unlit)" : " lit)");
        }
      }
    }
    EXPECT_EQ(wrong, "") << c.name;
  }
  Frame_End(false);
  GLTest_Close();
}

}  // namespace

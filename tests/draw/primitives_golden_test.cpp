// Every built-in shape through the whole back end onto the GL device, compared with a PNG golden
// to the pixel (see tests/gfx/png_golden.h for regenerating it). The picture uses only the key
// colours black, blue, red and white over magenta, so any difference is plain to see.
#include <gtest/gtest.h>

#include "draw/draw_state.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kBlack = 0x000000, kBlue = 0xFF0000, kRed = 0x0000FF, kWhite = 0xFFFFFF, kMagenta = 0xFF00FF;

TEST(primitives_Golden, EveryShapeInTheKeyColours) {
  ASSERT_TRUE(GLTest_Open(kSize, kSize));
  g_DrawState = DrawState{};
  Draw_ResetCirclePrecision();

  Frame_Begin();
  Draw_Clear(0xFF000000u | kMagenta);
  // Row 1: points, lines and wide lines.
  Draw_SetColour(kBlack);
  Draw_Point(2, 2);
  Draw_PointColour(4, 2, kWhite);
  Draw_Line(2, 6, 28, 6);
  Draw_LineColour(2, 9, 28, 18, kBlue, kBlue);
  Draw_LineWidth(32, 4, 60, 4, 3);
  Draw_LineWidthColour(32, 10, 60, 18, 4, kRed, kRed);
  // Triangles, filled and outlined.
  Draw_SetColour(kBlue);
  Draw_Triangle(64, 2, 90, 2, 64, 28, false);
  Draw_Triangle(94, 2, 124, 28, 94, 28, true);
  Draw_TriangleColour(66, 28, 90, 28, 90, 6, kWhite, kWhite, kWhite, true);
  // Row 2: rectangles.
  Draw_SetColour(kRed);
  Draw_Rectangle(2, 32, 20, 50, false);
  Draw_Rectangle(24, 32, 42, 50, true);
  Draw_RectangleColour(46, 32, 62, 50, kWhite, kWhite, kWhite, kWhite, false);
  Draw_RectangleColour(66, 32, 84, 50, kBlack, kBlack, kBlack, kBlack, true);
  Draw_SetColour(kBlack);
  Draw_RoundRect(88, 32, 124, 50, 10, 10, false);
  // Row 3: circles and ellipses.
  Draw_SetColour(kWhite);
  Draw_Circle(12, 66, 9, false);
  Draw_Circle(34, 66, 9, true);
  Draw_CircleColour(56, 66, 9, kBlue, kBlue, false);
  Draw_Ellipse(68, 58, 96, 74, true);
  Draw_EllipseColour(100, 58, 124, 74, kRed, kRed, false);
  // Row 4: arrows, buttons, healthbars and a rounded outline.
  Draw_SetColour(kBlue);
  Draw_Arrow(2, 84, 30, 84, 8);
  Draw_Arrow(2, 100, 24, 90, 6);
  Draw_SetColour(kRed);
  Draw_Button(34, 80, 60, 100, true);
  Draw_RoundRectColour(64, 80, 92, 100, 8, 8, kWhite, kWhite, true);
  Draw_Healthbar(96, 80, 124, 88, 50, kBlack, kRed, kRed, kRed, 0, true, true);
  Draw_Healthbar(96, 92, 124, 100, 100, kBlack, kWhite, kWhite, kWhite, 1, true, false);
  // Row 5: a script-built fan in the draw colour and a strip with its own colour.
  Draw_SetColour(kBlack);
  Draw_PrimitiveBegin(6, -1);
  Draw_Vertex(16, 116);
  Draw_Vertex(4, 106);
  Draw_Vertex(28, 106);
  Draw_Vertex(28, 126);
  Draw_Vertex(4, 126);
  Draw_PrimitiveEnd();
  Draw_PrimitiveBegin(3, -1);
  for (int32_t i = 0; i < 8; ++i) Draw_VertexColour(34.0f + i * 12, i % 2 == 0 ? 108.0f : 124.0f, kWhite, 1.0f);
  Draw_PrimitiveEnd();
  GraphicsFlush();

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
  Frame_End(true);
  EXPECT_EQ(Golden_Compare("primitives", got), "");

  GLTest_Close();
}

}  // namespace

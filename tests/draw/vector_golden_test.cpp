// Vector frames through the whole back end onto the GL device, compared with a PNG golden to the
// pixel (see tests/gfx/png_golden.h for regenerating it): a linear and a radial gradient, a repeated
// bitmap fill, a stencil mask clipping one square and not the next, fringes on and off, a turned frame.
#include <gtest/gtest.h>

#include <vector>

#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "tools/vector_block.h"

namespace {

using lumarc::VectorFillSpec;
using lumarc::VectorItemSpec;
using lumarc::VectorPlacedSpec;
using lumarc::VectorStyleGroupSpec;
using lumarc::VectorSubshapeSpec;

constexpr int32_t kSize = 128;

// A square of side twips at the origin with its fringe edges and normals.
VectorSubshapeSpec Square(float side) {
  VectorSubshapeSpec s;
  s.points = {0, 0, side, 0, side, side, 0, side};
  s.triangles = {0, 1, 2, 0, 2, 3};
  s.fillEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  s.fillNormals = {-0.7f, -0.7f, 0.7f, -0.7f, 0.7f, 0.7f, -0.7f, 0.7f};
  return s;
}

// A triangle for the mask.
VectorSubshapeSpec Triangle(float side) {
  VectorSubshapeSpec s;
  s.points = {side / 2, 0, side, side, 0, side};
  s.triangles = {0, 1, 2};
  return s;
}

VectorItemSpec Shape(int32_t id, const VectorFillSpec& fill, const VectorSubshapeSpec& sub) {
  VectorItemSpec item;
  item.id = id;
  VectorStyleGroupSpec g;
  g.fills = {fill};
  g.subshapes = {sub};
  item.groups = {g};
  return item;
}

VectorFillSpec Solid(uint32_t rgba) {
  VectorFillSpec f;
  f.rgba = rgba;
  return f;
}

// The gradient square -16384 .. 16384 spread over 0 .. side twips.
VectorFillSpec Gradient(int32_t type, uint32_t from, uint32_t to, float side) {
  VectorFillSpec f;
  f.kind = 2;
  f.gradientType = type;
  f.stops = {{0, from}, {255, to}};
  const float k = 32768.0f / side;
  const float m[6] = {k, 0, -16384, 0, k, -16384};
  std::copy(m, m + 6, f.matrix);
  return f;
}

VectorPlacedSpec Placed(int32_t index, int32_t depth, float x, float y, int32_t clip = 0) {
  VectorPlacedSpec p;
  p.index = index;
  p.depth = depth;
  p.clipDepth = clip;
  p.matrix[2] = x;
  p.matrix[5] = y;
  return p;
}

TEST(vector_Golden, GradientsBitmapFillAndMaskedFrames) {
  ASSERT_TRUE(GLTest_Open(kSize, kSize));
  g_DrawState = DrawState{};
  g_TextureDrawState = TextureDrawState{};
  g_DrawSwitches = DrawSwitches{};

  lumarc::VectorDataSpec spec;
  spec.version = 7;
  // A 4 x 4 checker of red and white as raw pixels (red, green, blue, alpha bytes).
  VectorItemSpec bitmap;
  bitmap.kind = 2;
  bitmap.id = 50;
  bitmap.bitmapType = 6;
  bitmap.width = bitmap.height = 4;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const bool red = ((x / 2) + (y / 2)) % 2 == 0;
      const uint8_t px[4] = {255, static_cast<uint8_t>(red ? 0 : 255), static_cast<uint8_t>(red ? 0 : 255), 255};
      bitmap.colourData.insert(bitmap.colourData.end(), px, px + 4);
    }
  }
  spec.items.push_back(bitmap);
  spec.items.push_back(Shape(1, Gradient(0, 0xFF0000FFu, 0xFFFF0000u, 400), Square(400)));  // red to blue
  spec.items.push_back(Shape(2, Gradient(1, 0xFFFFFFFFu, 0xFF000000u, 400), Square(400)));  // white centre
  VectorFillSpec checker;
  checker.kind = 3;
  checker.fillType = 0;
  checker.bitmapId = 50;
  const float m[6] = {8.0f / 400, 0, 0, 0, 8.0f / 400, 0};  // two repeats across the square
  std::copy(m, m + 6, checker.matrix);
  spec.items.push_back(Shape(3, checker, Square(400)));
  spec.items.push_back(Shape(4, Solid(0xFF00C000u), Square(400)));  // green
  spec.items.push_back(Shape(5, Solid(0xFFFFFFFFu), Triangle(400)));  // the mask
  spec.items.push_back(Shape(6, Solid(0xFF00FFFFu), Square(200)));  // yellow
  spec.bounds[1] = spec.bounds[3] = 1000;
  spec.frames.resize(2);
  spec.frames[0].objects = {Placed(1, 1, 0, 0), Placed(2, 2, 480, 0), Placed(3, 3, 0, 480),
                            Placed(5, 4, 480, 480, 5), Placed(4, 5, 480, 480), Placed(6, 6, 580, 580)};
  spec.frames[1].objects = {Placed(3, 1, 0, 0), Placed(1, 2, 200, 200)};
  const std::vector<uint8_t> block = lumarc::VectorData_Write(spec);
  CSprite s;
  ASSERT_TRUE(s.LoadVectorData(block.data(), block.size(), 0, 0));

  Frame_Begin();
  Draw_Clear(0xFF404040u);
  g_Transform.noCulling = true;
  VectorSprite_DrawFrame(&s, 0, 0, 0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
  g_DrawSwitches.swfAntiAlias = true;
  VectorSprite_DrawFrame(&s, 0, 0, 0, 64, 4, 1, 1, 0, 0xFFFFFF, 1);
  g_DrawSwitches.swfAntiAlias = false;
  VectorSprite_DrawFrame(&s, 1, 20, 20, 32, 96, 1, 1, 30, 0xFFFFFF, 1);
  VectorSprite_DrawFrame(&s, -1, 0, 0, 80, 72, 1.5f, 1.5f, 0, 0x80FF80, 0.75f);
  GraphicsFlush();
  g_Transform.noCulling = false;

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
  Frame_End(true);
  EXPECT_EQ(Golden_Compare("vector_frames", got), "");

  s.Clear();
  GLTest_Close();
}

// draw_sprite_tiled of a vector sprite: repeats of the whole frame from the sprite's position over
// the room, each drawn as the sprite is drawn once (its origin, scales, colour and alpha).
TEST(vector_tiled, ATiledVectorSpriteCoversTheRoom) {
  ASSERT_TRUE(GLTest_Open(kSize, kSize));
  g_DrawState = DrawState{};
  g_TextureDrawState = TextureDrawState{};
  g_DrawSwitches = DrawSwitches{};

  lumarc::VectorDataSpec spec;
  spec.version = 7;
  spec.items.push_back(Shape(1, Solid(0xFF0000FFu), Square(400)));    // red, the whole 20 x 20 tile
  spec.items.push_back(Shape(2, Solid(0xFF00FFFFu), Square(160)));    // yellow, 8 x 8
  spec.items.push_back(Shape(3, Solid(0xFFFF0000u), Triangle(120)));  // blue, in one corner
  spec.bounds[1] = spec.bounds[3] = 400;
  spec.frames.resize(1);
  spec.frames[0].objects = {Placed(0, 1, 0, 0), Placed(1, 2, 40, 40), Placed(2, 3, 260, 260)};
  const std::vector<uint8_t> block = lumarc::VectorData_Write(spec);
  CSprite s;
  ASSERT_TRUE(s.LoadVectorData(block.data(), block.size(), 5, 3));
  s.m_width = s.m_height = 20;
  s.m_xOrigin = 5;
  s.m_yOrigin = 3;

  constexpr uint32_t kClear = 0xFF404040u;
  Frame_Begin();
  Draw_Clear(kClear);
  g_Transform.noCulling = true;
  s.DrawTiled(0, 47, 29, 1, 1, true, true, 0, 0, kSize, kSize, 0xFFFFFF, 1);
  GraphicsFlush();
  g_Transform.noCulling = false;

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
  Frame_End(true);
  int32_t uncovered = 0;
  for (uint32_t pixel : got.pixels) uncovered += pixel == kClear ? 1 : 0;
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(Golden_Compare("vector_tiled", got), "");

  // Nothing is drawn at a scale of 0, and a tiny scale over the room is refused rather than repeated
  // without end.
  Frame_Begin();
  Draw_Clear(kClear);
  g_Transform.noCulling = true;
  s.DrawTiled(0, 47, 29, 0, 1, true, true, 0, 0, kSize, kSize, 0xFFFFFF, 1);
  s.DrawTiled(0, 47, 29, 1e-4f, 1e-4f, true, true, 0, 0, kSize, kSize, 0xFFFFFF, 1);
  GraphicsFlush();
  g_Transform.noCulling = false;
  ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
  Frame_End(true);
  uncovered = 0;
  for (uint32_t pixel : got.pixels) uncovered += pixel == kClear ? 1 : 0;
  EXPECT_EQ(uncovered, kSize * kSize);

  s.Clear();
  GLTest_Close();
}

}  // namespace

// Which pixels a shape lights on the GL device, for the back buffer, a surface and a user shader
// alike: a pixel centre on a top or left edge belongs to the shape and one on a bottom or right
// edge does not, on both axes; a point is a 1 x 1 square under the same rule; a line lights its
// first and its last pixel, each once.
//
// Coordinates are what the drawers hand to the batcher: the room's pixel (x, y) has its centre at
// (x + 0.5, y + 0.5), and the built-in shapes have already added their offset of 1, so
// draw_rectangle(20.5, 3.5, 25.5, 7.5, false) arrives as the quad (20.5, 3.5) - (26.5, 8.5).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gl_fixture.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

enum Kind : int32_t { kPoints = 1, kLines = 2, kStrip = 3, kTriangles = 4 };

struct Vertex {
  float x, y;
  uint32_t colour = kWhite;
};
struct Draw {
  int32_t kind;
  std::vector<Vertex> vertices;
};
struct Case {
  const char* name;
  std::vector<Draw> draws;
  bool (*lit)(int32_t x, int32_t y);
};

std::vector<Vertex> Quad(float x1, float y1, float x2, float y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// An outlined rectangle as the drawers send it: the closed strip, then its corners as points.
std::vector<Draw> Outline(float x1, float y1, float x2, float y2) {
  return {{kStrip, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}},
          {kPoints, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}}};
}

bool Perimeter(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
  return inside && (x == x1 || x == x2 || y == y1 || y == y2);
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // draw_rectangle(20.5, 3.5, 25.5, 7.5, false): every edge on pixel centres.
      {"fill at half coordinates", {{kTriangles, Quad(20.5f, 3.5f, 26.5f, 8.5f)}},
       [](int32_t x, int32_t y) { return x >= 20 && x <= 25 && y >= 3 && y <= 7; }},
      // draw_rectangle(3, 4, 20, 15, false).
      {"fill at whole coordinates", {{kTriangles, Quad(3, 4, 21, 16)}},
       [](int32_t x, int32_t y) { return x >= 3 && x <= 20 && y >= 4 && y <= 15; }},
      // draw_rectangle(3, 4, 20, 15, true): on the filled one's border, corners included.
      {"outline at whole coordinates", Outline(4, 5, 21, 16),
       [](int32_t x, int32_t y) { return Perimeter(x, y, 3, 4, 20, 15); }},
      // draw_rectangle(20.5, 3.5, 25.5, 7.5, true): the lines run through the centres of the
      // offset corners, one pixel right of and below the filled one, whose top-left corner takes
      // no offset.
      {"outline at half coordinates", Outline(21.5f, 4.5f, 26.5f, 8.5f),
       [](int32_t x, int32_t y) { return Perimeter(x, y, 21, 4, 26, 8); }},
      // Top and left edges on centres keep them; the sloped right edge passes centres and drops them.
      {"triangle with its top edge on centres", {{kTriangles, {{30.5f, 2.5f}, {40.5f, 2.5f}, {30.5f, 12.5f}}}},
       [](int32_t x, int32_t y) { return x >= 30 && y >= 2 && x + y < 42; }},
      // draw_point(10, 10), draw_point_colour(16, 4, ...), and points off the corners.
      {"points", {{kPoints, {{11, 11}, {17, 5}, {20.5f, 20.5f}, {25.3f, 25.7f}}}},
       [](int32_t x, int32_t y) {
         return (x == 10 && y == 10) || (x == 16 && y == 4) || (x == 20 && y == 20) || (x == 25 && y == 25);
       }},
      // draw_line(20.5, 2.5, 20.5, 12.5).
      {"vertical line on centres", {{kLines, {{21.5f, 3.5f}, {21.5f, 13.5f}}}},
       [](int32_t x, int32_t y) { return x == 21 && y >= 3 && y <= 13; }},
      {"horizontal line on centres", {{kLines, {{3.5f, 21.5f}, {13.5f, 21.5f}}}},
       [](int32_t x, int32_t y) { return y == 21 && x >= 3 && x <= 13; }},
      {"line drawn backwards", {{kLines, {{13.5f, 30.5f}, {3.5f, 30.5f}}}},
       [](int32_t x, int32_t y) { return y == 30 && x >= 3 && x <= 13; }},
      // draw_line(2, 20, 12, 20): between rows, it ends where no pixel centre is.
      {"line at whole coordinates", {{kLines, {{3, 21}, {13, 21}}}},
       [](int32_t x, int32_t y) { return y == 20 && x >= 3 && x <= 12; }},
      {"diagonal line", {{kLines, {{30.5f, 20.5f}, {40.5f, 30.5f}}}},
       [](int32_t x, int32_t y) { return x >= 30 && x <= 40 && y - x == -10; }},
      // A strip lights each joint once and its own end.
      {"line strip", {{kStrip, {{30.5f, 35.5f}, {40.5f, 35.5f}, {40.5f, 40.5f}}}},
       [](int32_t x, int32_t y) { return (y == 35 && x >= 30 && x <= 40) || (x == 40 && y >= 35 && y <= 40); }},
  };
  return cases;
}

// A program of the game's own: the room's projection written out, with its half-pixel shift.
const char* const kUserVertex = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
out vec4 v_colour;
void main() {
  gl_Position = vec4((in_Position.x - 0.5) / 32.0 - 1.0, 1.0 - (in_Position.y - 0.5) / 24.0, 0.0, 1.0);
  v_colour = in_Colour;
}
)";
const char* const kUserFragment = R"(#version 330 core
in vec4 v_colour;
out vec4 colour;
void main() { colour = v_colour; }
)";

struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

class raster_GL : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GLTest_Open(kWidth, kHeight)); }
  static void TearDownTestSuite() { GLTest_Close(); }
  void SetUp() override {
    ASSERT_NE(g_Device, nullptr);
    Frame_Begin();
    Graphics_SetTextureInterpolation(false);
    GPUState::SetRenderState(kRS_BlendEnable, 0);
  }
  void TearDown() override {
    if (surface_ >= 0) {
      Surface_ResetTarget();
      Surface_Free(surface_, true);
    }
    Frame_End(false);
  }

  // Draws into a surface of the back buffer's size from now on.
  void UseSurface() {
    surface_ = Surface_Create(kWidth, kHeight, -1);
    ASSERT_GE(surface_, 0);
    ASSERT_TRUE(Surface_SetTarget(surface_));
  }

  static void Send(const Draw& d) {
    auto* v = static_cast<ColourVertex*>(
        Graphics_Batch_AllocVerts(d.kind, 0, 16, static_cast<int32_t>(d.vertices.size())));
    ASSERT_NE(v, nullptr);
    for (const Vertex& p : d.vertices) *v++ = ColourVertex{p.x, p.y, 0.0f, p.colour};
    GraphicsFlush();
  }

  std::vector<uint32_t> Pixels() {
    GraphicsFlush();
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    if (surface_ < 0) {
      EXPECT_TRUE(g_Device->ReadBackBuffer(0, 0, kWidth, kHeight, out.data()));
    } else {
      DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(surface_));
      EXPECT_NE(t, nullptr);
      if (t != nullptr) {
        EXPECT_TRUE(g_Device->ReadTexture(t->texture, 0, 0, kWidth, kHeight, out.data()));
      }
    }
    return out;
  }

  // Each case on a cleared target; lists the pixels that differ from what it must light.
  void RunTable() {
    for (const Case& c : Cases()) {
      Frame_Clear(kBlack, 1.0f, 0, 7);
      for (const Draw& d : c.draws) Send(d);
      const std::vector<uint32_t> got = Pixels();
      std::string wrong;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const uint32_t want = c.lit(x, y) ? kWhite : kBlack;
          if (got[static_cast<size_t>(y * kWidth + x)] != want && wrong.size() < 200) {
            wrong += " (" + std::to_string(x) + "," + std::to_string(y) + (want == kWhite ? " unlit)" : " lit)");
          }
        }
      }
      EXPECT_EQ(wrong, "") << c.name;
    }
  }

  // An 8 x 8 page of distinct colours with a 4 x 4 image in its top-left corner, drawn by the
  // region drawer with its top-left corner on the centre of pixel (4, 4); reports pixels that do
  // not show their texel.
  std::string DrawImageAtHalfCoordinates() {
    std::vector<uint32_t> page(64);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) page[y * 8 + x] = 0xFF000000u | (x * 30 + 10) << 16 | (y * 30 + 10) << 8 | 0x80;
    }
    const int32_t id = Texture_Create(8, 8, reinterpret_cast<uint8_t*>(page.data()), 64 * 4);
    if (id < 0) return "no texture";
    TextureRegion image{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(id)};
    Frame_Clear(kBlack, 1.0f, 0, 7);
    if (!TextureRegion_Draw(&image, 4.5f, 4.5f)) return "not drawn";
    const std::vector<uint32_t> got = Pixels();
    Texture_Free(id);
    std::string wrong;
    for (int32_t y = 0; y < 12; ++y) {
      for (int32_t x = 0; x < 12; ++x) {
        const bool image = x >= 4 && x < 8 && y >= 4 && y < 8;
        const uint32_t want = image ? page[static_cast<size_t>((y - 4) * 8 + (x - 4))] : kBlack;
        if (got[static_cast<size_t>(y * kWidth + x)] != want) {
          wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
      }
    }
    return wrong;
  }

  // Lines blended at half strength: a pixel drawn twice would come out brighter than the rest.
  void ExpectLineEndsDrawnOnce() {
    GPUState::SetRenderState(kRS_BlendEnable, 1);
    GPUState::SetRenderState(kRS_SrcBlend, 5);
    GPUState::SetRenderState(kRS_DestBlend, 6);
    const uint32_t half = 0x80FFFFFFu;
    Frame_Clear(kBlack, 1.0f, 0, 7);
    Send({kLines, {{3, 21, half}, {13, 21, half}, {3.5f, 30.5f, half}, {13.5f, 30.5f, half}}});
    Send({kStrip, {{30.5f, 35.5f, half}, {40.5f, 35.5f, half}, {40.5f, 40.5f, half}}});
    const std::vector<uint32_t> got = Pixels();
    GPUState::SetRenderState(kRS_BlendEnable, 0);
    const uint32_t once = got[static_cast<size_t>(20 * kWidth + 3)];
    EXPECT_NE(once, kBlack);
    int32_t lit = 0, twice = 0;
    for (uint32_t p : got) {
      if (p == kBlack) continue;
      ++lit;
      if (p != once) ++twice;
    }
    EXPECT_EQ(lit, 10 + 11 + 16);
    EXPECT_EQ(twice, 0);
  }

  int32_t surface_ = -1;
};

TEST_F(raster_GL, ShapesOnTheBackBufferLightTheDevicesPixels) { RunTable(); }

TEST_F(raster_GL, ShapesInASurfaceLightTheSamePixels) {
  UseSurface();
  RunTable();
}

TEST_F(raster_GL, ShapesThroughAUserShaderLightTheSamePixels) {
  DeviceShaderError error;
  const uint32_t program = g_Device->CreateShaderProgram(kUserVertex, kUserFragment, &error);
  ASSERT_NE(program, 0u) << error.text;
  g_Device->SetShaderProgram(program);
  RunTable();
  ExpectLineEndsDrawnOnce();
  UseSurface();
  RunTable();
  g_Device->SetShaderProgram(0);
  g_Device->ReleaseShaderProgram(program);
}

TEST_F(raster_GL, AnImageAtHalfCoordinatesShowsEveryTexelRowAndColumnOnce) {
  EXPECT_EQ(DrawImageAtHalfCoordinates(), "");
  UseSurface();
  EXPECT_EQ(DrawImageAtHalfCoordinates(), "");
}

TEST_F(raster_GL, LineEndsAreDrawnOnceInTheLinesColour) {
  ExpectLineEndsDrawnOnce();

  // A flat-shaded line keeps its first colour up to its last pixel; a smooth one ends in its second.
  Frame_Clear(kBlack, 1.0f, 0, 7);
  GPUState::SetRenderState(kRS_ShadeMode, 1);
  Send({kLines, {{3.5f, 10.5f, 0xFFFF0000u}, {13.5f, 10.5f, 0xFF0000FFu}}});
  Send({kStrip, {{3.5f, 12.5f, 0xFFFF0000u}, {8.5f, 12.5f, 0xFF00FF00u}, {13.5f, 12.5f, 0xFF0000FFu}}});
  GPUState::SetRenderState(kRS_ShadeMode, 2);
  Send({kLines, {{3.5f, 14.5f, 0xFFFF0000u}, {13.5f, 14.5f, 0xFF0000FFu}}});
  const std::vector<uint32_t> got = Pixels();
  auto at = [&got](int32_t x, int32_t y) { return got[static_cast<size_t>(y * kWidth + x)]; };
  EXPECT_EQ(at(13, 10), 0xFFFF0000u);
  EXPECT_EQ(at(13, 12), 0xFF00FF00u);
  EXPECT_EQ(at(13, 14), 0xFF0000FFu);
  EXPECT_EQ(at(3, 14), 0xFFFF0000u);
}

}  // namespace

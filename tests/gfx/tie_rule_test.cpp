// Pixel centres that lie exactly on a shape's edge, on the GL device: each pixel must come out as
// the top-left rule puts it (a centre on a top or a left edge is inside, one on a bottom or a right
// edge is not). The expected pixels come from an exact rasteriser of that rule over the vertices on
// the device's sub-pixel grid (1/256 pixel).
//
// Coordinates are what the drawers hand to the batcher: pixel (x, y) has its centre at
// (x + 0.5, y + 0.5).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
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

struct Point {
  float x, y;
};
using Triangles = std::vector<Point>;  // three points a triangle

Triangles Quad(float x1, float y1, float x2, float y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// A shape as the ellipse drawer fans it: the centre and each pair of neighbouring edge points, on
// single-precision tables of `precision` + 1 angles growing from +x towards +y.
Triangles Ellipse(float x1, float y1, float x2, float y2, int32_t precision) {
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  const float rx = std::fabs((x1 - x2) * 0.5f), ry = std::fabs((y1 - y2) * 0.5f);
  std::vector<Point> edge;
  for (int32_t i = 0; i <= precision; ++i) {
    const float angle = 2.0f * static_cast<float>(i) * 3.1415927f / static_cast<float>(precision);
    edge.push_back({std::cos(angle) * rx + cx, std::sin(angle) * ry + cy});
  }
  Triangles tris;
  for (int32_t i = 0; i < precision; ++i) tris.insert(tris.end(), {{cx, cy}, edge[i], edge[i + 1]});
  return tris;
}

Triangles Circle(float x, float y, float r, int32_t precision) { return Ellipse(x - r, y - r, x + r, y + r, precision); }

Triangles Join(std::vector<Triangles> parts) {
  Triangles all;
  for (const Triangles& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The top-left rule over the vertices snapped to 1/256 pixel, in exact integer arithmetic.
std::vector<bool> Expected(const Triangles& tris) {
  std::vector<bool> lit(static_cast<size_t>(kWidth) * kHeight, false);
  auto snap = [](float v) { return static_cast<int64_t>(std::lrint(static_cast<double>(v) * 256.0)); };
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    int64_t x[3], y[3];
    for (int32_t k = 0; k < 3; ++k) {
      x[k] = snap(tris[i + k].x);
      y[k] = snap(tris[i + k].y);
    }
    const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0) continue;
    if (area < 0) {  // wind every triangle so that its inside is where the edge functions are positive
      std::swap(x[1], x[2]);
      std::swap(y[1], y[2]);
    }
    for (int32_t py = 0; py < kHeight; ++py) {
      for (int32_t px = 0; px < kWidth; ++px) {
        const int64_t cx = px * 256 + 128, cy = py * 256 + 128;
        bool inside = true;
        for (int32_t e = 0; e < 3 && inside; ++e) {
          const int64_t dx = x[(e + 1) % 3] - x[e], dy = y[(e + 1) % 3] - y[e];
          const int64_t f = dx * (cy - y[e]) - dy * (cx - x[e]);
          // A top edge is horizontal with the inside below it (rows grow downwards); a left edge
          // has the inside to its right.
          const bool topOrLeft = (dy == 0 && dx > 0) || dy < 0;
          inside = f > 0 || (f == 0 && topOrLeft);
        }
        if (inside) lit[static_cast<size_t>(py * kWidth + px)] = true;
      }
    }
  }
  return lit;
}

struct Case {
  const char* name;
  Triangles tris;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // draw_rectangle(20.5, 3.5, 25.5, 7.5, false) and draw_rectangle(3, 4, 20, 15, false).
      {"fill at half coordinates", Quad(20.5f, 3.5f, 26.5f, 8.5f)},
      {"fill at whole coordinates", Quad(3, 4, 21, 16)},
      // Upright rectangles in one list, which the device draws as such.
      {"fills in one list", Join({Quad(20.5f, 3.5f, 26.5f, 8.5f), Quad(3, 4, 21, 16), Quad(40.5f, 20.5f, 45.5f, 31.5f),
                                  Quad(50.25f, 2.75f, 60.5f, 9.5f), Quad(30, 33.5f, 36.5f, 40)})},
      {"triangle with its top edge on centres", {{30.5f, 2.5f}, {40.5f, 2.5f}, {30.5f, 12.5f}}},
      // Sloped edges through centres, shallow (two across, one down) and steep (one across, two
      // down), with the inside below and right of them or above and left.
      {"upper-left and lower-right edges",
       Join({Triangles{{2.5f, 30.5f}, {18.5f, 22.5f}, {18.5f, 30.5f}}, Triangles{{22.5f, 22.5f}, {38.5f, 22.5f}, {22.5f, 30.5f}},
             Triangles{{26.5f, 18.5f}, {34.5f, 2.5f}, {34.5f, 18.5f}}, Triangles{{38.5f, 2.5f}, {46.5f, 2.5f}, {38.5f, 18.5f}}})},
      // Four-point circles are diamonds: every edge is sloped and, with the centre on a pixel
      // centre or a pixel corner, runs through pixel centres.
      {"four-point circles",
       Join({Circle(8.5f, 8.5f, 6, 4), Circle(24, 8, 6, 4), Circle(40.5f, 8.5f, 5, 4), Circle(55, 9, 7, 4),
             Circle(10, 30, 9, 4), Circle(30.5f, 30.5f, 8, 4), Circle(51.5f, 34.5f, 11, 4)})},
      // Its extreme points on pixel centres: each is a vertex shared by two wedges with a vertical
      // or horizontal edge between them.
      {"ellipse", Ellipse(4.5f, 6.5f, 58.5f, 40.5f, 24)},
  };
  return cases;
}

struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

class tie_rule_GL : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GLTest_Open(kWidth, kHeight)); }
  static void TearDownTestSuite() { GLTest_Close(); }
  void SetUp() override {
    ASSERT_NE(g_Device, nullptr);
    Frame_Begin();
    GPUState::SetRenderState(kRS_BlendEnable, 0);
  }
  void TearDown() override {
    if (surface_ >= 0) {
      Surface_ResetTarget();
      Surface_Free(surface_, true);
    }
    Frame_End(false);
  }

  std::vector<uint32_t> Draw(const Triangles& tris) {
    Frame_Clear(kBlack, 1.0f, 0, 7);
    auto* v = static_cast<ColourVertex*>(Graphics_Batch_AllocVerts(4, 0, 16, static_cast<int32_t>(tris.size())));
    EXPECT_NE(v, nullptr);
    if (v != nullptr) {
      for (const Point& p : tris) *v++ = ColourVertex{p.x, p.y, 0.0f, kWhite};
    }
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

  void RunTable() {
    for (const Case& c : Cases()) {
      const std::vector<bool> want = Expected(c.tris);
      const std::vector<uint32_t> got = Draw(c.tris);
      std::string wrong;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const size_t i = static_cast<size_t>(y * kWidth + x);
          if (got[i] != (want[i] ? kWhite : kBlack) && wrong.size() < 300) {
            wrong += " (" + std::to_string(x) + "," + std::to_string(y) + (want[i] ? " unlit)" : " lit)");
          }
        }
      }
      EXPECT_EQ(wrong, "") << c.name;
    }
  }

  int32_t surface_ = -1;
};

TEST_F(tie_rule_GL, EdgesThroughPixelCentresOnTheBackBuffer) { RunTable(); }

TEST_F(tie_rule_GL, EdgesThroughPixelCentresInASurface) {
  surface_ = Surface_Create(kWidth, kHeight, -1);
  ASSERT_GE(surface_, 0);
  ASSERT_TRUE(Surface_SetTarget(surface_));
  RunTable();
}

}  // namespace

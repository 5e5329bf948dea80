// World to screen and back for a camera given in full: the projected point's place as fractions of
// the view, the ray through a screen pixel, and the two as inverses at a 45 degree view.
#include <gtest/gtest.h>

#include <cmath>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

// Eye at the origin looking along +x, up +z, aspect 1.
Value Screen(GameHarness& h, double angle, double px, double py, double pz) {
  return h.Call(script::c3d_screen, {0, 0, 0, 10, 0, 0, 0, 0, 1, angle, 1, px, py, pz});
}

void Ray(GameHarness& h, double sx, double sy) {
  h.Call(script::c3d_vector, {0, 0, 0, 10, 0, 0, 0, 0, 1, 45, 1, sx, sy, 128, 128});
}

TEST(cam3d_Projection, PointsOnTheScreenAsFractionsOfTheView) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const double t = 0.41421357;  // tan 22.5 degrees as the single-precision tangent gives it
  const struct {
    double angle, px, py, pz, result, x, y;
  } cases[] = {
      {45, 100, 0, 0, 1, 0.5, 0.5},         {45, 100, 0, 100 * t, 1, 0.5, 0},   {45, 100, 100 * t, 0, 1, 1, 0.5},
      {45, 100, 20, -10, 1, 0.7414, 0.6207}, {45, -100, 0, 0, 0, 0, -1},        {45, 0, 0, 0, 0, 0, -1},
      {45, 0, 50, 0, 0, 0, -1},             {90, 100, 100, 0, 1, 3.4142, 0.5},
  };
  for (const auto& c : cases) {
    global.c3d_x = 7;
    global.c3d_y = 7;
    EXPECT_EQ(Screen(h, c.angle, c.px, c.py, c.pz).Real(), c.result) << c.px << " " << c.py << " " << c.pz;
    EXPECT_NEAR(global.c3d_x.real(), c.x, 1e-4) << c.px << " " << c.py << " " << c.pz;
    EXPECT_NEAR(global.c3d_y.real(), c.y, 1e-4) << c.px << " " << c.py << " " << c.pz;
  }
  // The caller keeps the view's height and the aspect.
  h.Call(script::c3d_screen, {0, 0, 0, 3, 0, 4, 0, 0, 1, 45, 2, 10, 0, 0});
  EXPECT_NEAR(h.Var("dz").Real(), 0.8, 1e-12);
  EXPECT_EQ(h.Var("a_fov").Real(), 2);
  // An eye on its target has no view: the results are not numbers, the answer still 1.
  EXPECT_EQ(h.Call(script::c3d_screen, {5, 5, 5, 5, 5, 5, 0, 0, 1, 45, 1, 10, 0, 0}).Real(), 1);
  EXPECT_TRUE(std::isnan(global.c3d_x.real()));
}

TEST(cam3d_Projection, TheRayThroughAPixelAndBackAgain) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    double sx, sy, x, y, z;
  } cases[] = {{64, 64, 1, 0, 0}, {0, 0, 0.8629, -0.3574, 0.3574}, {128, 128, 0.8629, 0.3574, -0.3574}};
  for (const auto& c : cases) {
    Ray(h, c.sx, c.sy);
    EXPECT_NEAR(global.c3d_mouse_x.real(), c.x, 1e-4) << c.sx << ", " << c.sy;
    EXPECT_NEAR(global.c3d_mouse_y.real(), c.y, 1e-4) << c.sx << ", " << c.sy;
    EXPECT_NEAR(global.c3d_mouse_z.real(), c.z, 1e-4) << c.sx << ", " << c.sy;
  }
  for (const double sx : {32.0, 5.0, 100.0}) {
    Ray(h, sx, 96);
    const double rx = global.c3d_mouse_x.real(), ry = global.c3d_mouse_y.real(), rz = global.c3d_mouse_z.real();
    EXPECT_EQ(Screen(h, 45, 50 * rx, 50 * ry, 50 * rz).Real(), 1);
    EXPECT_NEAR(global.c3d_x.real(), sx / 128, 1e-6);
    EXPECT_NEAR(global.c3d_y.real(), 0.75, 1e-6);
  }
}

}  // namespace

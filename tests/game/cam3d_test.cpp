// The 3-D cameras of obj_game: their record, the three ways of placing one, the listener that follows
// it, the device states around a 3-D frame, the frustum test and the palette shader's teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/core/assets.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/scene3d_state.h"
#include "gfx/render_state_cache.h"
#include "gfx/transform.h"
#include "runtime/instance_ids.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr const char* kPerCamera[] = {"cam3d_xfrom", "cam3d_yfrom", "cam3d_zfrom",     "cam3d_xto",       "cam3d_yto",
                                      "cam3d_zto",   "cam3d_angle", "cam3d_direction", "cam3d_zdirection"};

struct Placement {
  double xf, yf, zf, xt, yt, zt, angle, direction, elevation;
};

Placement CameraOf(const GameHarness& h, int32_t c) {
  return {h.Var("cam3d_xfrom", c).Real(),     h.Var("cam3d_yfrom", c).Real(),     h.Var("cam3d_zfrom", c).Real(),
          h.Var("cam3d_xto", c).Real(),       h.Var("cam3d_yto", c).Real(),       h.Var("cam3d_zto", c).Real(),
          h.Var("cam3d_angle", c).Real(),     h.Var("cam3d_direction", c).Real(), h.Var("cam3d_zdirection", c).Real()};
}

double ListenerValue(const char* key) {
  const int32_t map = vm::Call("audio_listener_get_data", {vm::Num(0)}).Id();
  const double v = vm::Call("ds_map_find_value", {vm::Num(map), vm::Str(key)}).Real();
  vm::Call("ds_map_destroy", {vm::Num(map)});
  return v;
}

TEST(cam3d_Camera, TheSetUpPutsBothCamerasAtTheOriginLookingAtIt) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  // Start-up ran it already; spoil the record to see the script put every value back.
  for (int32_t c = 0; c < 2; ++c) h.Call(script::scr_cam3d_set_real, {c, 1, 2, 3, 4, 9, 6, 70});
  g.cam3d_draw_distance = 5;
  g.cam3d_fog_on = true;
  h.Call(script::scr_cam3d_init);
  for (const char* name : kPerCamera) {
    for (int32_t c = 0; c < 2; ++c) {
      const double want = std::string(name) == "cam3d_angle" ? 45 : 0;
      EXPECT_EQ(h.Var(name, c).Real(), want) << name << "[" << c << "]";
    }
  }
  EXPECT_EQ(h.Var("cam3d_draw_distance").Real(), 90000);
  EXPECT_EQ(h.Var("cam3d_fog_on").Real(), 0);
}

TEST(cam3d_Camera, PlacingAtOnceDerivesDirectionAndElevation) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    double xt, yt, zt, direction, elevation;
  } cases[] = {
      {10, 0, 0, 0, 0},     {0, 10, 0, 270, 0},  {0, -10, 0, 90, 0},  {0, 0, 10, 0, 90},
      {0, 0, -10, 0, 270},  {-10, 0, 10, 180, 45}, {0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    h.Call(script::scr_cam3d_set_real, {1, 0, 0, 0, c.xt, c.yt, c.zt, 60});
    const Placement p = CameraOf(h, 1);
    EXPECT_EQ(p.xt, c.xt);
    EXPECT_EQ(p.zt, c.zt);
    EXPECT_EQ(p.angle, 60);
    EXPECT_NEAR(p.direction, c.direction, 1e-4) << c.xt << " " << c.yt << " " << c.zt;
    EXPECT_NEAR(p.elevation, c.elevation, 1e-4) << c.xt << " " << c.yt << " " << c.zt;
  }
  // The other camera stays where the set-up put it; a fractional number is cut toward zero.
  EXPECT_EQ(CameraOf(h, 0).angle, 45);
  h.Call(script::scr_cam3d_set_real, {0.9, 1, 0, 0, 0, 0, 0, 30});
  EXPECT_EQ(CameraOf(h, 0).angle, 30);
  EXPECT_NEAR(CameraOf(h, 0).direction, 180, 1e-4);
}

TEST(cam3d_Camera, SoftPlacingCoversAQuarterOfTheWayAndLandsWithinAHundredth) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const double first[] = {0.25, 0.4375, 0.578125};
  for (int32_t call = 1; call <= 18; ++call) {
    h.Call(script::scr_cam3d_set_soft, {0, 1, 0, 0, 0, 0, 0, 45});
    const double x = h.Var("cam3d_xfrom", 0).Real();
    if (call <= 3) {
      EXPECT_EQ(x, first[call - 1]) << "call " << call;
    }
    if (call < 18) {
      EXPECT_LT(x, 1) << "call " << call;
    } else {
      EXPECT_EQ(x, 1);
    }
  }
  // The eye now lies ahead of the target along +x: the camera looks back along 180.
  EXPECT_NEAR(h.Var("cam3d_direction", 0).Real(), 180, 1e-4);
}

TEST(cam3d_Camera, PlacingTheEyeAroundATargetMovesItThirtyPercentAndLooksDown) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Call(script::scr_cam3d_set_eye, {0, 0, 100, 50, 0, 0, 0, 45});
  Placement p = CameraOf(h, 0);
  EXPECT_EQ(p.xt, 0);
  EXPECT_EQ(p.yt, 0);
  EXPECT_EQ(p.zt, 0);
  EXPECT_NEAR(p.xf, 30, 1e-9);
  EXPECT_NEAR(p.yf, 0, 1e-9);
  EXPECT_NEAR(p.zf, 15, 1e-9);
  EXPECT_NEAR(p.direction, 180, 1e-4);
  EXPECT_NEAR(p.elevation, 333.43, 0.005);

  // A moving target: the eye follows the target as already eased in the same call.
  h.Call(script::scr_cam3d_set_eye, {0, 90, 100, 0, 10, 0, 0, 45});
  p = CameraOf(h, 0);
  EXPECT_NEAR(p.xt, 3, 1e-9);
  EXPECT_NEAR(p.xf, 30 + (3 - 30) * 0.3, 1e-9);
  EXPECT_NEAR(p.yf, -30, 1e-4);  // lengthdir_y(100, 90) is -100: 30 percent of it
}

TEST(cam3d_Camera, TheListenerFollowsTheEyeAndLooksFromTheTargetBack) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Call(script::scr_cam3d_set_real, {0, 10, 20, 30, 14, 17, 30, 45});
  EXPECT_EQ(ListenerValue("x"), 10);
  EXPECT_EQ(ListenerValue("y"), 20);
  EXPECT_EQ(ListenerValue("z"), 30);
  EXPECT_EQ(ListenerValue("lookat_x"), -4);
  EXPECT_EQ(ListenerValue("lookat_y"), 3);
  EXPECT_EQ(ListenerValue("lookat_z"), 0);
  EXPECT_EQ(ListenerValue("up_z"), 1);
  // The audio keeps one listener: placing camera 1 leaves it where camera 0 put it.
  h.Call(script::scr_cam3d_set_real, {1, 50, 60, 70, 0, 0, 0, 45});
  EXPECT_EQ(ListenerValue("x"), 10);
}

TEST(cam3d_Camera, StartSwitchesTo3DAndEndBackKeepingAlphaTestAndRepeat) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Call(script::scr_cam3d_set_real, {0, 0, 0, 100, 100, 0, 0, 45});
  g.cam3d_fog_on = false;
  h.Call(script::scr_cam3d_start, {0, 256, 128});
  EXPECT_TRUE(g_Graphics3D.mode3D);
  EXPECT_TRUE(Graphics_GetAlphaTest());
  EXPECT_EQ(Graphics_GetAlphaTestRef(), 1u);
  EXPECT_TRUE(g_TextureStages.repeat[0]);
  EXPECT_TRUE(g_Graphics3D.hidden);
  EXPECT_FALSE(g_Transform.orthographic);
  EXPECT_EQ(g_Transform.depthFar, 90000.0f);
  // The view sends the target straight ahead of the eye, its distance away.
  const Matrix& view = g_Transform.matrices[kMatrixView];
  const float z = 100 * view.m[2] + 0 * view.m[6] + 0 * view.m[10] + view.m[14];
  EXPECT_NEAR(z, 100 * std::sqrt(2.0), 1e-3);

  // The end also ends a palette shader a set-up left in force.
  h.Call(script::scr_start_overlord_3D, {640});
  h.Call(script::scr_cam3d_end, {128, 128});
  EXPECT_EQ(vm::Call("shader_current").Real(), -1);
  EXPECT_EQ(g.cam3d_fog_on.real(), 0);
  EXPECT_FALSE(g_Graphics3D.mode3D);
  EXPECT_FALSE(g_Graphics3D.hidden);
  EXPECT_TRUE(g_Transform.orthographic);
  EXPECT_TRUE(Graphics_GetAlphaTest());
  EXPECT_TRUE(g_TextureStages.repeat[0]);
}

TEST(cam3d_Frustum, PointsOutsideTheWidenedWedgeOfCameraZero) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    bool looking;  // false: eye and target both at the origin, as the set-up leaves them
    double x, y, margin, want;
  } cases[] = {
      {false, 100, 0, 0, 0},   {false, -100, 0, 0, 1}, {false, -50, 0, 0, 0},  {false, -64, 0, 0, 0},
      {true, 100, 0, 0, 0},    {true, 0, 100, 0, 1},   {true, 100, 99, 0, 0},  {true, 50, 0, 0, 0},
      {true, 0, 100, 10, 0},   {true, -100, 0, 45, 1}, {true, -100, 1, 45, 0}, {true, 0, -100, 0, 1},
      {true, -30, -50, 0, 0},
  };
  for (const auto& c : cases) {
    h.Call(script::scr_cam3d_set_real, {0, 0, 0, 0, c.looking ? 10 : 0, 0, 0, 45});
    // Camera 1 plays no part.
    h.Call(script::scr_cam3d_set_real, {1, 0, 0, 0, -10, 0, 0, 45});
    EXPECT_EQ(h.Call(script::scr_cam3d_frutsum, {c.x, c.y, c.margin}).Real(), c.want)
        << "looking " << c.looking << " (" << c.x << ", " << c.y << ") margin " << c.margin;
  }
}

TEST(cam3d_Fog, TheTeardownResetsTheShaderOnlyWhileTheFlagIsRaised) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const int32_t teardowns[] = {script::scr_cam3d_end_fog, script::scr_cam3d_clear_fog, script::scr_cam3d_reset_fog};
  for (int32_t teardown : teardowns) {
    h.Call(script::scr_start_overlord_3D, {640});
    ASSERT_EQ(vm::Call("shader_current").Real(), shd::shd_overlord_fog);
    EXPECT_TRUE(g.cam3d_fog_on.truth());
    h.Call(teardown);
    EXPECT_EQ(vm::Call("shader_current").Real(), -1) << teardown;
    EXPECT_EQ(g.cam3d_fog_on.real(), 0);
    // A second call in a row finds the flag clear and leaves a shader set since alone.
    vm::Call("shader_set", {vm::Num(shd::shd_overlord_flat)});
    h.Call(teardown);
    EXPECT_EQ(vm::Call("shader_current").Real(), shd::shd_overlord_flat) << teardown;
    vm::Call("shader_reset");
  }
  // Called by another instance, the two with-forms still clear obj_game's flag.
  CInstance* other = Instance_FindById(bi::instance_create(0, 0, obj::obj_gameobject).Int());
  ASSERT_NE(other, nullptr);
  for (int32_t teardown : {script::scr_cam3d_clear_fog, script::scr_cam3d_reset_fog}) {
    h.Call(script::scr_start_overlord_3D, {640});
    {
      gapi::Frame frame("another instance", other, other);
      gapi::CallScript(teardown, 0, nullptr);
    }
    EXPECT_EQ(vm::Call("shader_current").Real(), -1) << teardown;
    EXPECT_EQ(g.cam3d_fog_on.real(), 0) << teardown;
  }
}

}  // namespace

// Cameras and their builtins: creation, matrices, applying, following, lookups and the view slots,
// driven through the builtins as scripts call them.
#include "room/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "room/running_room.h"
#include "room_fixture.h"
#include "runtime/builtin.h"
#include "runtime/builtin_variables.h"
#include "runtime/gfx_interface.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/instance.h"
#include "world/world_install.h"
#include "world/world_interface.h"

using roomfix::Enter;
using roomfix::Leave;
using roomfix::Record;
using roomfix::RoomGame;
using vm::Call;
using vm::Num;

namespace {

struct Bounds {
  float x, y, w, h, angle;
};
Bounds g_bounds;
float g_deviceView[16];
float g_deviceProjection[16];

// The camera manager and the builtins, with the device's share recorded here.
class CameraScope {
 public:
  CameraScope() : savedGfx_(g_Gfx) {
    CameraManager::Clear();
    Camera_RegisterFunctions();
    g_Gfx.setViewBounds = [](float x, float y, float w, float h, float a) { g_bounds = Bounds{x, y, w, h, a}; };
    g_Gfx.setViewProjection = [](const float v[16], const float p[16]) {
      for (int32_t i = 0; i < 16; ++i) {
        g_deviceView[i] = v[i];
        g_deviceProjection[i] = p[i];
      }
    };
  }
  ~CameraScope() {
    CameraManager::Clear();
    g_DefaultCamera = -1;
    g_Gfx = savedGfx_;
  }
  CameraScope(const CameraScope&) = delete;
  CameraScope& operator=(const CameraScope&) = delete;

 private:
  GfxInterface savedGfx_;
};

double Real(const char* fn, std::vector<RValue> args) { return Call(fn, std::move(args)).Real(); }

RValue Row15() {
  RValue v;
  Value_Clear(&v);
  vm::MakeRow(&v, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  return v;
}

// The handler with exactly these arguments (no count check before it), as the interpreter may call it.
double Handler(const char* fn, std::vector<RValue> args) {
  RValue r = vm::CallHandler(fn, args, static_cast<int32_t>(args.size()));
  const double d = r.Kind() == VALUE_REAL ? r.real : NAN;
  Value_Free(&r);
  vm::FreeAll(args);
  return d;
}

}  // namespace

TEST(room_camera, CreateViewGivesAPlain2DCameraShowingItsRectangle) {
  CameraScope scope;
  const double id = Real("camera_create_view", {Num(0), Num(0), Num(320), Num(240)});
  ASSERT_GE(id, 0);
  const struct {
    const char* fn;
    double expected;
  } fields[] = {
      {"camera_get_view_x", 0},         {"camera_get_view_y", 0},         {"camera_get_view_width", 320},
      {"camera_get_view_height", 240},  {"camera_get_view_speed_x", -1},  {"camera_get_view_speed_y", -1},
      {"camera_get_view_border_x", 0},  {"camera_get_view_border_y", 0},  {"camera_get_view_angle", 0},
      {"camera_get_view_target", -1},   {"camera_get_update_script", -1}, {"camera_get_begin_script", -1},
      {"camera_get_end_script", -1},
  };
  for (const auto& f : fields) EXPECT_EQ(Real(f.fn, {Num(id)}), f.expected) << f.fn;
  Camera* c = CameraManager::GetCamera(static_cast<int32_t>(id));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Is2D());
  EXPECT_FALSE(c->GetViewSetFlag());

  // Applying it shows the rectangle, and the device's projection has its y column negated.
  Call("camera_apply", {Num(id)});
  EXPECT_NEAR(g_bounds.x, 0, 1e-3);
  EXPECT_NEAR(g_bounds.y, 0, 1e-3);
  EXPECT_NEAR(g_bounds.w, 320, 1e-3);
  EXPECT_NEAR(g_bounds.h, 240, 1e-3);
  EXPECT_NEAR(g_bounds.angle, 0, 1e-3);
  for (int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(g_deviceProjection[r * 4 + 1], -c->m_projection[r * 4 + 1]) << r;
    EXPECT_EQ(g_deviceProjection[r * 4], c->m_projection[r * 4]) << r;
  }
  EXPECT_EQ(Real("camera_get_active", {}), id);
  // A room point at the centre lands on the clip origin.
  float vp[16];
  c->GetViewProjMatrix(vp);
  EXPECT_NEAR(160 * vp[0] + 120 * vp[4] + vp[12], 0, 1e-4);
  EXPECT_NEAR(160 * vp[1] + 120 * vp[5] + vp[13], 0, 1e-4);
}

TEST(room_camera, ApplyReadsOffsetAndTurnedViewsBack) {
  CameraScope scope;
  const struct {
    float x, y, w, h, angle;
  } cases[] = {{100, 50, 200, 100, 0}, {-40, 30, 64, 48, 90}, {10, 20, 300, 200, 45}};
  for (const auto& k : cases) {
    const double id = Real("camera_create_view", {Num(k.x), Num(k.y), Num(k.w), Num(k.h), Num(k.angle)});
    Call("camera_apply", {Num(id)});
    EXPECT_NEAR(g_bounds.w, k.w, 1e-2) << k.angle;
    EXPECT_NEAR(g_bounds.h, k.h, 1e-2) << k.angle;
    EXPECT_NEAR(g_bounds.x, k.x, 1e-2) << k.angle;
    EXPECT_NEAR(g_bounds.y, k.y, 1e-2) << k.angle;
    // The bounds turn the other way round from the camera's angle.
    EXPECT_NEAR(std::fmod(g_bounds.angle + k.angle, 360.0f), 0, 1e-2) << k.angle;
  }
}

TEST(room_camera, WrongCallsReportAndChangeNothing) {
  CameraScope scope;
  ScriptErrorCatcher catcher;
  const double id = Real("camera_create", {});
  ASSERT_EQ(id, 0);
  float before[16];
  for (int32_t i = 0; i < 16; ++i) before[i] = CameraManager::GetCamera(0)->m_view[i];
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
  };
  std::vector<Case> cases = {
      {"camera_create", {Num(1)}, "camera_create() - doesn't take any arguments"},
      {"camera_create_view", {Num(1), Num(2), Num(3)}, "camera_create_view() - must have at least 4 arguments"},
      {"camera_get_view_x", {Num(0), Num(1)}, "camera_get_view_x() - wrong number of arguments"},
      {"camera_set_view_pos", {Num(0), Num(1)}, "camera_set_view_pos() - wrong number of arguments"},
      {"camera_set_view_mat", {Num(0), Row15()}, "camera_set_view_mat() - must be 16 entries in array"},
      {"camera_set_proj_mat", {Num(0), Num(3)}, "camera_set_proj_mat() - array invalid (has it been created properly?)"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Handler(k.fn, k.args), -1) << k.fn;
    EXPECT_NE(vm::TakeReportedError().find(k.message), std::string::npos) << k.fn;
  }
  EXPECT_EQ(CameraManager::Count(), 1);
  EXPECT_FALSE(CameraManager::GetCamera(0)->GetViewSetFlag());
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(CameraManager::GetCamera(0)->m_view[i], before[i]) << i;
}

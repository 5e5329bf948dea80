// Cameras and their builtins: creation, matrices, applying, following, lookups and the view slots,
// driven through the builtins as scripts call them.
#include "room/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "room/room_variables.h"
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

// The rectangle and angle of the latest setViewBounds call, kept so that a test can compare what a
// camera showed without a real device.
struct Bounds {
  float x, y, w, h, angle;
};
Bounds g_bounds;
float g_deviceView[16];
float g_deviceProjection[16];

// The camera manager and the builtins, with the device's share recorded here.
class CameraScope {
 public:
  // Clearing the manager makes ids start at 0 again, which tests that pass a literal Num(0) rely
  // on. The whole device table is saved before two of its entries are replaced, and the
  // replacements capture nothing and write to the globals above.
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
    // The default camera is a global of its own, so it is put back here as well; otherwise the
    // next test could start with the id of a camera that is gone.
    g_DefaultCamera = -1;
    g_Gfx = savedGfx_;
  }
  // A copy would clear the manager and restore the device table a second time when it is
  // destroyed, perhaps in the middle of a test.
  CameraScope(const CameraScope&) = delete;
  CameraScope& operator=(const CameraScope&) = delete;

 private:
  GfxInterface savedGfx_;
};

// Calls a builtin by name and reads its result as a number, which covers ids and the -1 that
// stands for none.
double Real(const char* fn, std::vector<RValue> args) { return Call(fn, std::move(args)).Real(); }

// One entry short of a 4 x 4 matrix, so a matrix setter gets a proper array and has to object to
// its length.
RValue Row15() {
  RValue v;
  Value_Clear(&v);
  vm::MakeRow(&v, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  return v;
}

// The handler with exactly these arguments (no count check before it), as the interpreter may call it.
double Handler(const char* fn, std::vector<RValue> args) {
  RValue r = vm::CallHandler(fn, args, static_cast<int32_t>(args.size()));
  // A result that is not a real becomes NAN, which compares unequal to everything, so the caller's
  // check against -1 fails instead of passing by chance.
  const double d = r.Kind() == VALUE_REAL ? r.real : NAN;
  Value_Free(&r);
  vm::FreeAll(args);
  return d;
}

}  // namespace

// Only the four required arguments are given, so the other fields show their defaults: speed -1,
// border 0, and -1 for the target and the scripts.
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
  // Matrices are stored as four rows of four, so r * 4 + 1 walks down the y column and r * 4 down
  // the x column, which must reach the device unchanged.
  for (int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(g_deviceProjection[r * 4 + 1], -c->m_projection[r * 4 + 1]) << r;
    EXPECT_EQ(g_deviceProjection[r * 4], c->m_projection[r * 4]) << r;
  }
  EXPECT_EQ(Real("camera_get_active", {}), id);
  // A room point at the centre lands on the clip origin.
  float vp[16];
  c->GetViewProjMatrix(vp);
  // The point (160, 120, 0, 1) is multiplied as a row vector, so x uses entries 0, 4 and 12 and y
  // uses 1, 5 and 13. The centre of a 320 x 240 view must give 0 for both, and with 0 no division
  // by w is needed.
  EXPECT_NEAR(160 * vp[0] + 120 * vp[4] + vp[12], 0, 1e-4);
  EXPECT_NEAR(160 * vp[1] + 120 * vp[5] + vp[13], 0, 1e-4);
}

TEST(room_camera, ApplyReadsOffsetAndTurnedViewsBack) {
  CameraScope scope;
  // The sides differ in length in each case, so a quarter turn that swapped width and height would
  // show, and one origin is negative.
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
  // The cases below name the camera by the literal id 0, so the test stops here if it got another
  // one.
  ASSERT_EQ(id, 0);
  // A copy of the view matrix, compared at the end to show that the rejected setters wrote no part
  // of it.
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
  // Still one camera: neither camera_create with an argument too many nor camera_create_view with
  // one too few added another.
  EXPECT_EQ(CameraManager::Count(), 1);
  EXPECT_FALSE(CameraManager::GetCamera(0)->GetViewSetFlag());
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(CameraManager::GetCamera(0)->m_view[i], before[i]) << i;
}

TEST(room_camera, FollowingKeepsTheTargetInsideTheBordersAndTheRoom) {
  CameraScope scope;
  RoomGame game;
  lumarc::RoomSpec spec;
  spec.name = "rm";
  spec.width = 400;
  spec.height = 300;
  ASSERT_TRUE(game.Load({spec}));
  ASSERT_TRUE(Enter(0));
  // One instance serves all the cases and is moved for each. A camera can name it by its instance
  // id or through its object, and the byObject case takes the second way.
  CInstance* target = g_RunRoom->AddInstanceAtDepth(0, 0, 0, roomfix::kPlain);
  // Past the right or lower border the view moves to target + border - size: 150 + 10 - 100 = 60.
  // Past the left one it moves to target - border: 100 - 10 = 90. The room then limits it: 395 +
  // 10 - 100 = 305 is cut to 400 - 100 = 300, and a view 500 wide ends at 400 - 500 = -100. Speed
  // caps the step, so a wanted move of 210 becomes 7, while -1 sets no cap.
  const struct {
    const char* what;
    bool byObject;
    float tx, ty;         // the target (its floor counts)
    float x, y, w, h;     // the view before
    float bx, by, sx, sy; // borders and speeds
    float ex, ey;         // the view after one update
  } cases[] = {
      {"border at half the width centres", false, 200.7f, 150, 0, 0, 100, 100, 50, 10, -1, -1, 150, 60},
      {"inside the borders stays", false, 50, 50, 0, 0, 100, 100, 10, 10, -1, -1, 0, 0},
      {"past the right border moves", false, 150, 50, 0, 0, 100, 100, 10, 10, -1, -1, 60, 0},
      {"past the left and lower borders, by object", true, 100, 230, 120, 120, 100, 100, 10, 10, -1, -1, 90, 140},
      {"held to the room", false, 395, 295, 250, 150, 100, 100, 10, 10, -1, -1, 300, 200},
      {"wider than the room ends before it", false, 200, 150, 0, 0, 500, 100, 10, 10, -1, -1, -100, 60},
      {"speed 0 holds", false, 300, 250, 0, 0, 100, 100, 10, 10, 0, 0, 0, 0},
      {"speed limits the step", false, 300, 250, 0, 0, 100, 100, 10, 10, 7, 3, 7, 3},
  };
  for (const auto& k : cases) {
    // The builtin takes the speeds before the borders, the reverse of the order in the table
    // above.
    const double id = Real("camera_create_view", {Num(k.x), Num(k.y), Num(k.w), Num(k.h), Num(0),
                                                  Num(k.byObject ? roomfix::kPlain : target->m_id), Num(k.sx),
                                                  Num(k.sy), Num(k.bx), Num(k.by)});
    target->SetPosition(k.tx, k.ty);
    Camera* c = CameraManager::GetCamera(static_cast<int32_t>(id));
    c->RunUpdate();
    EXPECT_EQ(c->GetViewX(), k.ex) << k.what;
    EXPECT_EQ(c->GetViewY(), k.ey) << k.what;
    // The matrices follow the rectangle.
    c->Apply();
    // The rectangle alone could be right while the matrices are stale, so the bounds that reach
    // the device are checked too.
    EXPECT_NEAR(g_bounds.x, k.ex, 1e-2) << k.what;
    EXPECT_NEAR(g_bounds.y, k.ey, 1e-2) << k.what;
  }
  // A target that is gone leaves the view where it was.
  const double id = Real("camera_create_view", {Num(10), Num(10), Num(100), Num(100), Num(0), Num(target->m_id)});
  // The last case left the target at (300, 250), well outside this view. Followed with the default
  // border of 0, it would pull x to 300 + 0 - 100 = 200, so an x still at 10 shows that a
  // deactivated target is not followed.
  target->SetDeactivated(true);
  CameraManager::GetCamera(static_cast<int32_t>(id))->RunUpdate();
  EXPECT_EQ(Real("camera_get_view_x", {Num(id)}), 10);
  target->SetDeactivated(false);
  Leave();
}

TEST(room_camera, SetRectangleRebuildsOnEveryUpdateAndPerspectiveSwitchesTo3D) {
  CameraScope scope;
  const double id = Real("camera_create_view", {Num(0), Num(0), Num(320), Num(240)});
  Camera* c = CameraManager::GetCamera(static_cast<int32_t>(id));
  Call("camera_set_view_pos", {Num(40), Num(30)});  // wrong count: nothing
  EXPECT_FALSE(c->GetViewSetFlag());
  Call("camera_set_view_pos", {Num(id), Num(40), Num(30)});
  EXPECT_TRUE(c->GetViewSetFlag());
  // Round 0 expects x = 40 from the builtin. The setter at the end of the body then stores 45,
  // which round 1 expects as 40 + 1 * 5 after another update, so the set flag must outlast the
  // first rebuild.
  for (int32_t round = 0; round < 2; ++round) {
    c->RunUpdate();
    c->Apply();
    EXPECT_NEAR(g_bounds.x, 40 + round * 5, 1e-2) << round;
    EXPECT_NEAR(g_bounds.y, 30, 1e-2) << round;
    EXPECT_TRUE(c->GetViewSetFlag());
    c->SetViewX(45);
  }
  // A perspective projection: no longer 2-D, and later updates build a perspective view.
  RValue proj;
  Value_Clear(&proj);
  // Entry 11 is 1 and entry 15 is 0, so w comes from z instead of being constant, which is what
  // makes the projection a perspective one.
  vm::MakeRow(&proj, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0});
  Call("camera_set_proj_mat", {Num(id), proj});
  EXPECT_FALSE(c->Is2D());
  c->RunUpdate();
  // The update has replaced the matrix, so entry 11 is tested again: not 0 means that the rebuilt
  // projection still divides by depth.
  EXPECT_NE(c->m_projection[11], 0.0f);
  EXPECT_FALSE(c->Is2D());
  vm::Result back = Call("camera_get_proj_mat", {Num(id)});
  ASSERT_EQ(back.Kind(), VALUE_ARRAY);
  ASSERT_EQ(back.v.arr->rows[0].length, 16);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(back.v.arr->rows[0].cells[i].real, c->m_projection[i]) << i;
  // Applying a perspective camera shows the whole room (1 x 1 with none).
  c->Apply();
  EXPECT_EQ(g_bounds.w, 1);
  EXPECT_EQ(g_bounds.h, 1);
  // A view matrix turned out of the x-y plane is not 2-D either.
  const double flat = Real("camera_create", {});
  RValue view;
  Value_Clear(&view);
  // The second and third rows of the identity are swapped, so the room's y axis runs into depth
  // and the view no longer lies flat.
  vm::MakeRow(&view, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1});
  Call("camera_set_view_mat", {Num(flat), view});
  EXPECT_FALSE(CameraManager::GetCamera(static_cast<int32_t>(flat))->Is2D());
}

TEST(room_camera, IdsStayAscendingThroughDestroyAndLookups) {
  CameraScope scope;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Real("camera_create", {}), i);
  Call("camera_apply", {Num(2)});
  EXPECT_EQ(Real("camera_get_active", {}), 2);
  Call("camera_set_default", {Num(3)});
  EXPECT_EQ(Real("camera_get_default", {}), 3);
  Call("camera_set_default", {Num(77)});  // no such camera: unchanged
  EXPECT_EQ(Real("camera_get_default", {}), 3);
  Call("camera_destroy", {Num(2)});
  // Camera 2 was the active one; destroying it must reset the active id instead of leaving one
  // that no longer finds a camera.
  EXPECT_EQ(Real("camera_get_active", {}), -1);
  // A getter given an id that no longer exists answers -1.
  EXPECT_EQ(Real("camera_get_view_x", {Num(2)}), -1);
  Call("camera_destroy", {Num(3)});
  EXPECT_EQ(Real("camera_get_default", {}), -1);
  // The rest are still found, from any cached position, and a new camera takes the next id.
  for (int32_t id : {4, 0, 1, 4, 1}) EXPECT_EQ(CameraManager::GetCamera(id)->GetID(), id);
  EXPECT_EQ(CameraManager::FindIndex(2), -1);
  EXPECT_EQ(Real("camera_create", {}), 5);
  // With 2 and 3 destroyed the list holds 0, 1, 4 and 5, so id 5 sits at position 3: ids are not
  // reused, and positions close up.
  EXPECT_EQ(CameraManager::FindIndex(5), 3);
  // A copy is a new camera with the same view.
  Call("camera_set_view_size", {Num(1), Num(64), Num(48)});
  Camera* copy = CameraManager::CopyCamera(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetID(), 6);
  EXPECT_EQ(copy->GetViewWidth(), 64);
  EXPECT_EQ(CameraManager::CopyCamera(2), nullptr);
}

TEST(room_camera, ViewBuiltinsActLikeTheViewVariables) {
  CameraScope scope;
  for (const BuiltinVariableAccessors& row : Room_VariableRows()) BuiltinVariable_Provide(row.name, row.getter, row.setter);
  Variable_InitBuiltins();
  Room room;
  // The current room points at a local variable, so it has to be set back to null before this test
  // returns.
  Room_SetCurrent(&room, 0);
  CInstance self(0, 0, 100001, -1, false);
  auto set = [&](const char* fn, double view, double value) { Call(fn, {Num(view), Num(value)}, &self, &self); };
  auto get = [&](const char* fn, double view) { return Call(fn, {Num(view)}, &self, &self).Real(); };
  set("view_set_xport", 0, 10.6);
  // 10.6 is stored as 11: the value is rounded, not cut to 10.
  EXPECT_EQ(room.m_views[0].xport, 11);
  set("view_set_visible", 9, 1);
  // Index 9 is expected to act on view 0 instead of being ignored or writing past the views.
  EXPECT_TRUE(room.m_views[0].visible);
  set("view_set_visible", 0, 0.4);
  // 0.4 counts as false for a flag.
  EXPECT_FALSE(room.m_views[0].visible);
  // Member pointers let one loop set each field through its builtin, check it in the room itself
  // and read it back through the getter. View 3 is used so that a builtin that ignored its index
  // would be noticed.
  const struct {
    const char* setter;
    const char* getter;
    int32_t RoomView::*field;
  } ints[] = {
      {"view_set_yport", "view_get_yport", &RoomView::yport},
      {"view_set_wport", "view_get_wport", &RoomView::wport},
      {"view_set_hport", "view_get_hport", &RoomView::hport},
      {"view_set_surface_id", "view_get_surface_id", &RoomView::surfaceId},
      {"view_set_camera", "view_get_camera", &RoomView::cameraId},
  };
  for (const auto& k : ints) {
    set(k.setter, 3, 7.5);
    // 7.5 must become 8, not 7. As 8 is also the nearest even number, this does not tell apart the
    // ways of rounding a half.
    EXPECT_EQ(room.m_views[3].*k.field, 8) << k.setter;
    EXPECT_EQ(get(k.getter, 3), 8) << k.getter;
  }
  EXPECT_EQ(get("view_get_xport", 0), 11);
  Room_SetCurrent(nullptr, -1);
  BuiltinVariable_FreeAll();
  BuiltinVariable_ResetProviders();
}

TEST(room_camera_savegame, CamerasRoundTripWithTheirIdsAndNewIdsGoPastThem) {
  CameraScope scope;
  for (int32_t i = 0; i < 4; ++i) Real("camera_create", {});
  // Leaves ids 1 and 3, so that position and id differ and the block has to carry the ids
  // themselves.
  CameraManager::Destroy(0);
  CameraManager::Destroy(2);
  Camera* c = CameraManager::GetCamera(3);
  c->m_viewX = 10.75f;
  c->m_viewWidth = 64;
  c->m_viewHeight = 48;
  c->m_target = 100004;
  c->m_updateScript = 6;
  c->m_viewSet = true;
  c->Build3DView(5, 6);
  // Taken before saving, to be compared entry by entry with the inverse of the loaded camera.
  float inverse[16];
  c->GetInverseViewProjMatrix(inverse);
  Buffer_Standard saved(64, kBufferGrow, 1);
  CameraManager::Serialise(&saved);
  // The count, then per camera 1, the id, 96 matrix floats, 9 floats, 4 ints and two flags.
  EXPECT_EQ(saved.usedSize, 4 + 2 * (4 + 4 + 96 * 4 + 9 * 4 + 4 * 4 + 8));

  CameraManager::Clear();
  Real("camera_create", {});  // id 0, replaced by the load
  // Writing left the position at the end of the data, so it goes back to the start before the
  // load.
  saved.Seek(0, 0);
  ASSERT_TRUE(CameraManager::Deserialise(&saved));
  EXPECT_EQ(CameraManager::Count(), 2);
  EXPECT_EQ(CameraManager::GetCamera(0), nullptr);
  ASSERT_NE(CameraManager::GetCamera(1), nullptr);
  Camera* back = CameraManager::GetCamera(3);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_viewX, 10.75f);
  EXPECT_EQ(back->m_target, 100004);
  EXPECT_EQ(back->m_updateScript, 6);
  EXPECT_TRUE(back->GetViewSetFlag());
  EXPECT_FALSE(back->Is2D());
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(back->m_invViewProj[i], inverse[i]) << i;
  // The next camera takes an id above every loaded one, so lookups still find them all.
  EXPECT_EQ(Real("camera_create", {}), 4);
  for (int32_t id : {1, 3, 4}) EXPECT_NE(CameraManager::GetCamera(id), nullptr) << id;
}

TEST(room_camera_savegame, DamagedCameraBlocksChangeNothing) {
  CameraScope scope;
  Real("camera_create", {});
  Real("camera_create", {});
  Buffer_Standard saved(64, kBufferGrow, 1);
  CameraManager::Serialise(&saved);
  // Loads from a fresh buffer each time, so a failed attempt leaves no read position behind for
  // the next one.
  auto load = [](const std::vector<uint8_t>& bytes) {
    Buffer_Standard b(64, kBufferGrow, 1);
    b.WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()), 1);
    b.Seek(0, 0);
    return CameraManager::Deserialise(&b);
  };
  std::vector<uint8_t> whole(saved.data, saved.data + saved.usedSize);
  // Only the last field of the last camera is damaged, so the loader has read nearly everything
  // before it can fail, and must still not have touched the manager.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
  std::vector<uint8_t> huge = whole;
  // 0x10000000 is 268435456 cameras, far more than the few hundred bytes that follow can hold.
  const int32_t many = 0x10000000;
  std::memcpy(huge.data(), &many, 4);
  std::vector<uint8_t> descending = whole;
  const int32_t five = 5;
  // Offset 8 skips the count and the first camera's leading 1, four bytes each. The ids then read
  // 5, 1, which breaks the ascending order.
  std::memcpy(descending.data() + 8, &five, 4);  // the first camera's id above the second's
  // Ids 1 and 2 differ from the saved 0 and 1, so even a partly applied load would show in the
  // checks below.
  CameraManager::Destroy(0);
  Real("camera_create", {});  // the manager now holds ids 1 and 2
  for (const auto* bytes : {&cut, &huge, &descending}) {
    EXPECT_FALSE(load(*bytes));
    EXPECT_EQ(CameraManager::Count(), 2);
    EXPECT_NE(CameraManager::GetCamera(2), nullptr);
    EXPECT_EQ(CameraManager::NextId(), 3);
  }
  // The undamaged bytes load through the same helper, so the refusals above come from the damage
  // itself.
  EXPECT_TRUE(load(whole));
  EXPECT_NE(CameraManager::GetCamera(0), nullptr);
  EXPECT_EQ(CameraManager::GetCamera(2), nullptr);
  // The next id follows the loaded cameras, highest id 1 plus one, and so drops from 3 back to 2.
  EXPECT_EQ(CameraManager::NextId(), 2);
}

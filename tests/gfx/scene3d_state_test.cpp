// The 3-D state, the world transform, the lights and the gpu_* builtins as scripts reach them,
// checked against the render-state cache and the recording device.
#include "gfx/scene3d_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "gfx/batch.h"
#include "gfx/d3d_builtins.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/lights.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// A one-row array of numbers, handed over to the argument list.
RValue Row(std::initializer_list<double> values) {
  // The pointer is cleared first, so the null test below tells whether MakeRow produced an array.
  RValue v = OfKind(VALUE_ARRAY);
  v.arr = nullptr;
  MakeRow(&v, values);
  // The value is returned by copy, so the array must not go on naming this local variable as its
  // owner.
  if (v.arr != nullptr) v.arr->owner = nullptr;
  return v;
}

// Anything but an array with at least one row gives an empty vector, so a test that expected
// numbers fails in its comparison instead of reading through a null pointer. Only row 0 is read,
// and its cells are taken as reals without a look at their kind.
std::vector<double> RowOf(const Result& r) {
  std::vector<double> out;
  if (r.Kind() != VALUE_ARRAY || r.v.arr == nullptr || r.v.arr->rowCount < 1) return out;
  for (int32_t i = 0; i < r.v.arr->rows[0].length; ++i) out.push_back(r.v.arr->rows[0].cells[i].real);
  return out;
}

// Fog start and end lie in the cache as the bits of a float, so they need this getter to be
// compared as numbers.
float FloatState(int32_t id) { return GPUState::GetRenderStateFloat(id); }

// Registers the 3-D group for a game with or without room layers on the recording device.
class d3d_Fixture : public testing::Test {
 protected:
  // Puts all the global state these tests touch back to its starting point. The game kind must be
  // set before D3D_RegisterFunctions, which picks the names to register by it, and the device
  // before anything that sends. The flush and Take come last, so a test sees none of the set-up
  // calls. It may be called again within a test to switch the kind of game.
  void Start(bool layerGame) {
    Version2Mode = layerGame;
    g_Device = &device_;
    GPUState::Reset();
    LightTable_Reset();
    g_Graphics3D = Graphics3DState{};
    g_TextureDrawState = TextureDrawState{};
    g_DeviceFogCaps = 1;
    // The stages wrap after GPUState::Reset alone, but clamp once this has run. The sampler tests
    // below count on the clamped start.
    Graphics_RestoreDefaultStates();  // as graphics start-up leaves the cache
    Graphics_SetViewport(0, 0, 640, 480);
    Graphics_SetViewArea(0, 0, 640, 480, 0);
    Graphics_TransformStackClear();
    Graphics_TransformSetIdentity();
    // A second Start in the same test would otherwise add its names to those of the other kind of
    // game.
    BuiltinFunction_FreeAll();
    D3D_RegisterFunctions();
    GraphicsFlush();
    device_.Take();
  }
  // The mode is saved before Start overwrites it.
  void SetUp() override {
    savedMode_ = Version2Mode;
    Start(false);
  }
  // The tables, the cache and the game kind are globals shared with other tests, so they are put
  // back here. device_ goes away with the fixture, hence the null pointer.
  void TearDown() override {
    BuiltinFunction_FreeAll();
    Graphics_Batch_FreeAll();
    g_DeviceFogCaps = 1;
    g_Graphics3D = Graphics3DState{};
    GPUState::Reset();
    g_Device = nullptr;
    Version2Mode = savedMode_;
  }

  double Real(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).Real(); }
  std::vector<double> Array(const char* name, std::vector<RValue> args = {}) {
    return RowOf(Call(name, std::move(args)));
  }
  // The text of the error reported since the last take, "" when none.
  std::string TakeError() {
    // The flags are cleared along with the text, so an error that one call was meant to raise does
    // not carry over into the next call.
    std::string report = TakeReportedError();
    g_ErrorState.abortFlag = 0;
    g_ErrorState.errorOccurred = 0;
    return report;
  }
  // Calls the handler with exactly the arguments given, as an interpreter may.
  Result Direct(const char* name, std::vector<RValue> args) {
    // The argument count passed is the size of the list, which lets a test reach the handler's own
    // count check with too few or too many. The arguments still belong to this method after the
    // call and are freed here.
    Result r;
    r.v = CallHandler(name, args, static_cast<int32_t>(args.size()));
    FreeAll(args);
    return r;
  }
  // Looks for the message anywhere in the report, since the report may hold more text around it.
  // The error is taken in doing so, so a second call for the same error answers false.
  bool Reported(const std::string& message) {
    const std::string report = TakeError();
    return report.find(message) != std::string::npos;
  }

  RecordingDevice device_;
  ScriptErrorCatcher catcher_;
  bool savedMode_ = false;
};

using d3d_State = d3d_Fixture;

// ---------------------------------------------------------------------------------------------
// Modes, switches and fog

TEST_F(d3d_State, ModeHiddenAndSwitchesReachTheCache) {
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZTestEnable), 0u);
  EXPECT_EQ(Real("d3d_start"), 1);
  EXPECT_TRUE(g_Graphics3D.mode3D);
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZTestEnable), 1u);  // hidden is on with 3-D mode
  EXPECT_EQ(Real("d3d_start"), 1);                           // already on: still 1
  // The hidden switch acts through the depth test: each change shows at once in the cached state,
  // without a flush.
  Call("d3d_set_hidden", {Num(0)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZTestEnable), 0u);
  Call("d3d_set_hidden", {Num(1)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZTestEnable), 1u);

  Call("d3d_set_culling", {Num(1)});
  Call("d3d_set_shading", {Num(0)});
  Call("d3d_set_zwriteenable", {Num(0)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_CullMode), 2u);
  EXPECT_EQ(GPUState::GetRenderState(kRS_ShadeMode), 1u);
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZWriteEnable), 0u);
  // The cache holds its own numbering and the device numbers appear only in a flush. Culling 1 is
  // cull mode 2 in the cache and 3 on the device, while shade mode 1 stays 1.
  GraphicsFlush();
  // Counter-clockwise triangles are culled, shading is flat.
  const std::vector<std::string> sent = device_.Matching("SetRenderState");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SetRenderState 22 3"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SetRenderState 9 1"), sent.end());

  EXPECT_EQ(Real("d3d_end"), 1);
  EXPECT_FALSE(g_Graphics3D.mode3D);
  EXPECT_FALSE(g_Graphics3D.perspective);
  EXPECT_FALSE(g_Graphics3D.hidden);
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZTestEnable), 0u);
}

// Without layers, depth counts only in 3-D mode: 500 becomes 0 when it is off. With layers the
// mode makes no difference, so 77 is kept with 3-D mode off. Where depth counts it is limited to
// 16000 either way.
TEST_F(d3d_State, DepthIsClampedInThreeDModeAndZeroOutsideIt) {
  struct Case {
    bool layerGame, mode3D;
    double z;
    float expected;
  };
  const Case cases[] = {
      {false, false, 500, 0.0f},    {false, true, 20000, 16000.0f}, {false, true, -20000, -16000.0f},
      {false, true, 123.5, 123.5f}, {true, false, 20000, 16000.0f}, {true, false, 77, 77.0f},
  };
  for (const Case& c : cases) {
    Version2Mode = c.layerGame;
    g_Graphics3D.mode3D = c.mode3D;
    Graphics_SetDepth(static_cast<float>(c.z));
    EXPECT_EQ(g_TextureDrawState.depth, c.expected) << c.layerGame << " " << c.mode3D << " " << c.z;
  }
}

TEST_F(d3d_State, FogRangeIsCutToSixteenBitsAndTheColourRoundsHalvesToEven) {
  // A perspective projection is set first, because under an orthographic one the fog range would
  // be rescaled and the stored numbers could not be compared directly.
  Call("d3d_set_projection_ext", {Num(0), Num(0), Num(-10), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0), Num(60),
                                  Num(1.333), Num(1), Num(1000)});
  struct Case {
    double colour;
    int32_t start, end;
    uint32_t argb;
    float storedStart, storedEnd;
  };
  // Start and end keep their low 16 bits, read as signed: 70000 - 65536 is 4464, 40000 - 65536 is
  // -25536, and 65535 becomes -1. Script colours have red in the lowest byte, the device colour
  // has blue there, so 254 turns into 0xFFFE0000.
  const Case cases[] = {
      {255.5, 70000, 100, 0xFF000100u, 4464.0f, 100.0f},  // 255.5 -> 256: green 1
      {254.5, 0, 40000, 0xFFFE0000u, 0.0f, -25536.0f},    // 254.5 -> 254: red 254
      {0x00FF00, -5, 65535, 0xFF00FF00u, -5.0f, -1.0f},
  };
  for (const Case& c : cases) {
    Call("d3d_set_fog", {Num(1), Num(c.colour), Num(c.start), Num(c.end)});
    EXPECT_EQ(GPUState::GetRenderState(kRS_FogEnable), 1u);
    EXPECT_EQ(GPUState::GetRenderState(kRS_FogTableMode), 3u);
    EXPECT_EQ(GPUState::GetRenderState(kRS_FogColour), c.argb) << c.colour;
    EXPECT_EQ(g_Fog.start, c.storedStart) << c.start;
    EXPECT_EQ(g_Fog.end, c.storedEnd) << c.end;
    // A perspective projection passes the range unchanged.
    EXPECT_EQ(FloatState(kRS_FogStart), c.storedStart);
    EXPECT_EQ(FloatState(kRS_FogEnd), c.storedEnd);
  }
  Call("d3d_set_fog", {Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_FogEnable), 0u);
  EXPECT_FALSE(g_Fog.enable);
}

// The orthographic depth range runs from 1 to 32000. A fog range with the same ends therefore
// lands exactly on 0 and 1.
TEST_F(d3d_State, AnOrthographicProjectionScalesTheFogRangeIntoDepth) {
  Call("d3d_set_projection_ortho", {Num(0), Num(0), Num(640), Num(480), Num(0)});
  EXPECT_TRUE(g_Transform.orthographic);
  Call("d3d_set_fog", {Num(1), Num(0), Num(1), Num(32000)});
  EXPECT_EQ(FloatState(kRS_FogStart), 0.0f);
  EXPECT_EQ(FloatState(kRS_FogEnd), 1.0f);
  // The range follows a projection set afterwards.
  Call("d3d_set_projection_perspective", {Num(0), Num(0), Num(640), Num(480), Num(0)});
  // No new fog call was made: setting the projection works the cached range out again from the
  // start and end kept in g_Fog, which must hold the unscaled numbers for this.
  EXPECT_EQ(FloatState(kRS_FogStart), 1.0f);
  EXPECT_EQ(FloatState(kRS_FogEnd), 32000.0f);
}

// Start sets the capability value to 1, under which the fog test above sees the table mode set.
// With 2 the vertex mode and range fog are used instead.
TEST_F(d3d_State, FogFollowsWhatTheDeviceCanDo) {
  g_DeviceFogCaps = 2;  // vertex fog only
  Call("d3d_set_fog", {Num(1), Num(0), Num(10), Num(20)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_FogEnable), 1u);
  EXPECT_EQ(GPUState::GetRenderState(kRS_FogVertexMode), 3u);
  EXPECT_EQ(GPUState::GetRenderState(kRS_RangeFogEnable), 1u);
  EXPECT_TRUE(g_Fog.enable);

  // Fog is still on from the call before, so the 0 below shows that a device without fog has it
  // switched off, not merely left as it was.
  g_DeviceFogCaps = 0;  // no fog at all: stays off, and is stored as off
  Call("d3d_set_fog", {Num(1), Num(0), Num(10), Num(20)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_FogEnable), 0u);
  EXPECT_FALSE(g_Fog.enable);
}

TEST_F(d3d_State, ProjectionsSetTheDepthRangeKindAndCulling) {
  // The area starts at 10, 20 and measures 320 by 240, so its centre is 10 + 160 = 170 and 20 +
  // 120 = 140. The eye sits 16000 away from the plane at depth 0, so depths from -16000 to 16000
  // lie between 0 and 32000 in front of it or at its far limit.
  Call("d3d_set_projection_ortho", {Num(10), Num(20), Num(320), Num(240), Num(0)});
  EXPECT_TRUE(g_Transform.orthographic);
  EXPECT_TRUE(g_Transform.noCulling);
  EXPECT_EQ(g_Transform.depthNear, 1.0f);
  EXPECT_EQ(g_Transform.depthFar, 32000.0f);
  // The view looks from the area's centre: the centre lands on the view's origin.
  const Matrix& view = g_Transform.matrices[kMatrixView];
  const Vec3 centre = Matrix_TransformPoint(view, Vec3{170, 140, 0});
  EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
  EXPECT_NEAR(centre.z, 16000.0f, 1e-2f);

  Call("d3d_set_projection_perspective", {Num(0), Num(0), Num(640), Num(480), Num(0)});
  EXPECT_FALSE(g_Transform.orthographic);
  EXPECT_FALSE(g_Transform.noCulling);

  // The arguments are the eye, the point looked at, the up vector, the angle, the aspect, and the
  // near and far distances. Here the angle is 90, the aspect 1, and the range 2 to 500.
  Call("d3d_set_projection_ext",
       {Num(0), Num(0), Num(-10), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0), Num(90), Num(1), Num(2), Num(500)});
  EXPECT_EQ(g_Transform.depthNear, 2.0f);
  EXPECT_EQ(g_Transform.depthFar, 500.0f);
  EXPECT_FALSE(g_Transform.orthographic);
  // A 90 degree field of view with aspect 1 scales x and y by 1/tan(45).
  EXPECT_NEAR(g_Transform.matrices[kMatrixProjection].at(1, 1), 1.0f, 1e-5f);
  EXPECT_EQ(device_.Matching("SetTransform").size(), 6u);  // a view and a projection per form
}

// ---------------------------------------------------------------------------------------------
// The world transform

Vec3 Transformed(float x, float y, float z) {
  // Graphics_TransformVertex writes its result back through the pointers. The parameters are
  // copies, so the caller's numbers stay as they were.
  Graphics_TransformVertex(&x, &y, &z);
  return Vec3{x, y, z};
}

TEST_F(d3d_State, TransformVertexUsesTheWorldMatrix) {
  Call("d3d_transform_set_translation", {Num(10), Num(20), Num(30)});
  EXPECT_EQ(Array("d3d_transform_vertex", {Num(1), Num(0), Num(0)}), (std::vector<double>{11, 20, 30}));

  // Added transforms apply after the ones set: translate, then turn +x toward -y.
  Call("d3d_transform_add_rotation_z", {Num(90)});
  // The translation takes 1, 0, 0 to 11, 20, 30. The quarter turn then makes x the old y and y the
  // negated old x, which gives 20, -11, 30.
  const std::vector<double> p = Array("d3d_transform_vertex", {Num(1), Num(0), Num(0)});
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 20, 1e-4);
  EXPECT_NEAR(p[1], -11, 1e-4);
  EXPECT_NEAR(p[2], 30, 1e-4);

  // A set call replaces the whole matrix, so nothing of the earlier turn remains. The point is
  // scaled to 2, 3, 4 and then moved to 3, 4, 5; moving first would have given 4, 6, 8.
  Call("d3d_transform_set_scaling", {Num(2), Num(3), Num(4)});
  Call("d3d_transform_add_translation", {Num(1), Num(1), Num(1)});
  EXPECT_EQ(Array("d3d_transform_vertex", {Num(1), Num(1), Num(1)}), (std::vector<double>{3, 4, 5}));
}

TEST_F(d3d_State, EveryRotationTurnsTheSameWay) {
  struct Case {
    const char* set;
    std::vector<double> axis;  // for the axis form
    Vec3 from, to;
  };
  // Each plain rotation is paired with the axis form for the same axis, and both must give the
  // same result. The last axis has length 2 and still turns the point without stretching it, so
  // the length of the axis does not matter.
  const Case cases[] = {
      {"d3d_transform_set_rotation_z", {}, {1, 0, 0}, {0, -1, 0}},
      {"d3d_transform_set_rotation_axis", {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      {"d3d_transform_set_rotation_x", {}, {0, 1, 0}, {0, 0, -1}},
      {"d3d_transform_set_rotation_axis", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"d3d_transform_set_rotation_y", {}, {0, 0, 1}, {-1, 0, 0}},
      {"d3d_transform_set_rotation_axis", {0, 2, 0}, {0, 0, 1}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    // The axis form takes its three components before the angle. For the plain forms the list is
    // empty and the angle is the only argument.
    for (double a : c.axis) args.push_back(Num(a));
    args.push_back(Num(90));
    Call(c.set, std::move(args));
    const Vec3 p = Transformed(c.from.x, c.from.y, c.from.z);
    EXPECT_NEAR(p.x, c.to.x, 1e-5f) << c.set;
    EXPECT_NEAR(p.y, c.to.y, 1e-5f) << c.set;
    EXPECT_NEAR(p.z, c.to.z, 1e-5f) << c.set;
  }
}

TEST_F(d3d_State, TheWorldStackHoldsFiftyAndRefusesWithoutChanges) {
  EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
  // Pop, top and discard on an empty stack fail and leave the world matrix alone.
  Call("d3d_transform_set_translation", {Num(5), Num(0), Num(0)});
  // A translation away from identity makes a change visible, and comparing the bytes covers all
  // the matrix elements at once.
  const Matrix before = g_Transform.matrices[kMatrixWorld];
  for (const char* name : {"d3d_transform_stack_pop", "d3d_transform_stack_top", "d3d_transform_stack_discard"}) {
    EXPECT_EQ(Real(name), 0) << name;
    EXPECT_EQ(std::memcmp(&g_Transform.matrices[kMatrixWorld], &before, sizeof before), 0) << name;
  }

  // Entry i moves by i along x, so the x of a transformed origin tells which entry is in the world
  // matrix.
  for (int32_t i = 0; i < kWorldStackDepth; ++i) {
    Call("d3d_transform_set_translation", {Num(i), Num(0), Num(0)});
    ASSERT_EQ(Real("d3d_transform_stack_push"), 1) << i;
  }
  EXPECT_EQ(Real("d3d_transform_stack_push"), 0);  // the 51st
  EXPECT_EQ(Graphics_TransformStackSize(), kWorldStackDepth);

  // Top keeps the entry; pop takes it; discard drops one without touching the world.
  Call("d3d_transform_set_identity");
  EXPECT_EQ(Real("d3d_transform_stack_top"), 1);
  EXPECT_EQ(Transformed(0, 0, 0).x, 49.0f);
  EXPECT_EQ(Graphics_TransformStackSize(), kWorldStackDepth);
  Call("d3d_transform_set_identity");
  // Cleared by hand, so the check after the pop proves that the pop itself marks the world matrix
  // as changed.
  g_Transform.localDirty = false;
  EXPECT_EQ(Real("d3d_transform_stack_pop"), 1);
  EXPECT_TRUE(g_Transform.localDirty);
  EXPECT_EQ(Transformed(0, 0, 0).x, 49.0f);
  // The pop removed entry 49 and this drops entry 48, so the world stays at 49 and the next pop
  // brings 47.
  EXPECT_EQ(Real("d3d_transform_stack_discard"), 1);
  EXPECT_EQ(Transformed(0, 0, 0).x, 49.0f);
  EXPECT_EQ(Real("d3d_transform_stack_pop"), 1);
  EXPECT_EQ(Transformed(0, 0, 0).x, 47.0f);
  EXPECT_EQ(Real("d3d_transform_stack_empty"), 0);
  Call("d3d_transform_stack_clear");
  EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
  EXPECT_EQ(Real("d3d_transform_stack_pop"), 0);
}

// ---------------------------------------------------------------------------------------------
// Lights

using d3d_Lights = d3d_Fixture;

// Only the lower three bytes are reordered: 0x11223344 reaches the device as 0x11443322. The table
// keeps the script's order, which is why the getter can return the number it was given. No flush
// comes before Take, as the ambient colour goes to the device at once.
TEST_F(d3d_Lights, AmbientKeepsTheTopByteAndSwapsRedAndBlue) {
  Call("d3d_light_define_ambient", {Num(static_cast<double>(0x11223344))});
  EXPECT_EQ(device_.Take(), (std::vector<std::string>{"SetRenderState 139 " + std::to_string(0x11443322)}));
  EXPECT_EQ(g_LightTable.ambient, 0x11223344);
  Start(true);
  Call("draw_light_define_ambient", {Num(static_cast<double>(0x7F0000FF))});
  EXPECT_EQ(Real("draw_light_get_ambient"), static_cast<double>(0x7F0000FF));
  EXPECT_EQ(device_.Take(), (std::vector<std::string>{"SetRenderState 139 " + std::to_string(0x7FFF0000)}));
}

TEST_F(d3d_Lights, DirectionalLightsStoreTheWayTowardTheLight) {
  // The direction 0, 0, 2 is brought to length 1. The table stores it negated as 0, 0, -1 with a
  // fourth value of 1, while the device gets 0, 0, 1. A negated zero still compares equal to 0.
  Call("d3d_light_define_direction", {Num(0), Num(0), Num(0), Num(2), Num(0x80FF40)});
  const LightTable& t = g_LightTable;
  EXPECT_EQ(t.type[0], 0);
  EXPECT_EQ(std::vector<float>(t.direction[0], t.direction[0] + 4), (std::vector<float>{0, 0, -1, 1}));
  EXPECT_EQ(std::vector<float>(t.positionRange[0], t.positionRange[0] + 4), (std::vector<float>{0, 0, 0, 0}));
  // Red is the lowest byte of the script colour, 0x40. The table scales bytes by this constant and
  // the device colour by 255, so the expected values are worked out in the same way to match
  // exactly. The fourth component also differs: 1 in the table, 0 on the device.
  EXPECT_EQ(t.colour[0][0], static_cast<float>(0x40 * 0.003921568859368563));
  EXPECT_EQ(t.colour[0][1], 1.0f);
  EXPECT_EQ(t.colour[0][2], static_cast<float>(0x80 * 0.003921568859368563));
  EXPECT_EQ(t.colour[0][3], 1.0f);
  EXPECT_EQ(t.enabled[0], 0.0f);  // defining does not enable

  const DeviceLight& d = device_.lights[0];
  EXPECT_EQ(d.type, 3);
  EXPECT_EQ(std::vector<float>(d.direction, d.direction + 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(d.diffuse[0], 64.0f / 255.0f);
  EXPECT_EQ(d.diffuse[2], 128.0f / 255.0f);
  EXPECT_EQ(d.diffuse[3], 0.0f);
}

TEST_F(d3d_Lights, PointLightsAttenuateByTheirRange) {
  struct Case {
    double range;
    float attenuation1;
  };
  // The linear attenuation is 1 divided by the range, so 4 gives 0.25. A range of 0 or below gives
  // 0 instead, which keeps the division from running on zero.
  for (const Case& c : {Case{0, 0.0f}, Case{4, 0.25f}, Case{-2, 0.0f}}) {
    Call("d3d_light_define_point", {Num(3), Num(10), Num(20), Num(30), Num(c.range), Num(0x0000FF)});
    const DeviceLight& d = device_.lights[3];
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(std::vector<float>(d.position, d.position + 3), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(d.range, static_cast<float>(c.range));
    EXPECT_EQ(d.attenuation[0], 1.0f);
    EXPECT_EQ(d.attenuation[1], c.attenuation1) << c.range;
    EXPECT_EQ(d.attenuation[2], 0.0f);
    EXPECT_EQ(d.diffuse[0], 1.0f);
  }
  EXPECT_EQ(g_LightTable.type[3], 1);
  // All three rounds defined the same light, so the table holds the last range, -2. It is stored
  // as given, although no attenuation came of it.
  EXPECT_EQ(std::vector<float>(g_LightTable.positionRange[3], g_LightTable.positionRange[3] + 4),
            (std::vector<float>{10, 20, 30, -2}));
  // For a point light the direction is all zeros. The fourth value, 1 for a directional light,
  // tells the two kinds apart here.
  EXPECT_EQ(std::vector<float>(g_LightTable.direction[3], g_LightTable.direction[3] + 4),
            (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(d3d_Lights, AnIndexOutsideZeroToSevenChangesNothing) {
  const std::string message = "Light index out of range - must be between 0 and 7 (inclusive)";
  struct Case {
    const char* name;
    int32_t argc;
  };
  // 8 and -1 are the nearest indices outside the range, 1000 one far beyond it.
  for (int32_t index : {8, -1, 1000}) {
    for (const Case& c :
         {Case{"d3d_light_define_direction", 5}, Case{"d3d_light_define_point", 6}, Case{"d3d_light_enable", 2}}) {
      // The index comes first and the rest is filled up with ones to the count each function
      // takes, so the index is the only thing wrong with the call.
      std::vector<RValue> args = {Num(index)};
      while (static_cast<int32_t>(args.size()) < c.argc) args.push_back(Num(1));
      Call(c.name, std::move(args));
      EXPECT_TRUE(Reported(message)) << c.name << " " << index;
    }
  }
  // A freshly reset table equals a zero-initialised one, so one comparison shows that none of the
  // nine calls wrote to it.
  const LightTable empty{};
  EXPECT_EQ(std::memcmp(&g_LightTable, &empty, sizeof empty), 0);
  EXPECT_TRUE(device_.Take().empty());
}

TEST_F(d3d_Lights, LayerGamesReadLightsBack) {
  // These names exist only for games with layers, so the fixture is started again for that kind.
  Start(true);
  EXPECT_EQ(Real("draw_get_lighting"), 0);
  Call("draw_set_lighting", {Num(1)});
  EXPECT_EQ(Real("draw_get_lighting"), 1);  // before any light is defined
  EXPECT_EQ(GPUState::GetRenderState(kRS_Lighting), 1u);

  Call("draw_light_define_point", {Num(2), Num(1), Num(2), Num(3), Num(50), Num(0x0000FF)});
  // Defined but never enabled: the enabled value is 0, so shaders see no colour from it.
  EXPECT_EQ(Array("draw_light_get", {Num(2)}), (std::vector<double>{0, 1, 1, 2, 3, 50, 255.0 + 255.0 * 16777216.0}));
  Call("draw_light_enable", {Num(2), Num(1)});
  EXPECT_EQ(device_.Matching("LightEnable"), (std::vector<std::string>{"LightEnable 2 1"}));
  // The vector 3, 0, 4 has length 5, so it becomes 0.6, 0, 0.8 and is read back negated. For a
  // directional light the coordinates are the stored direction, and the sixth number is its fourth
  // value, 1.
  Call("draw_light_define_direction", {Num(5), Num(3), Num(0), Num(4), Num(0xFFFFFF)});
  Call("draw_light_enable", {Num(5), Num(1)});
  const std::vector<double> dir = Array("draw_light_get", {Num(5)});
  ASSERT_EQ(dir.size(), 7u);
  EXPECT_EQ(dir[0], 1);
  EXPECT_EQ(dir[1], 0);
  EXPECT_NEAR(dir[2], -0.6, 1e-6);
  EXPECT_EQ(dir[3], 0);
  EXPECT_NEAR(dir[4], -0.8, 1e-6);
  EXPECT_EQ(dir[5], 1);
  EXPECT_EQ(dir[6], static_cast<double>(0xFFFFFFFFu));

  struct Bad {
    std::vector<double> args;
    const char* message;
  };
  const Bad bad[] = {
      {{}, "draw_light_get() - wrong number of arguments - should take light index"},
      {{1, 2}, "draw_light_get() - wrong number of arguments - should take light index"},
      {{8}, "draw_light_get() - light index out of range"},
      {{-1}, "draw_light_get() - light index out of range"},
  };
  for (const Bad& b : bad) {
    std::vector<RValue> args;
    for (double a : b.args) args.push_back(Num(a));
    // Direct is used because two of these calls have the wrong argument count, which the handler
    // is to judge for itself. A refused call returns something other than an array.
    EXPECT_NE(Direct("draw_light_get", std::move(args)).Kind(), VALUE_ARRAY);
    EXPECT_TRUE(Reported(b.message)) << b.message;
  }
}

// ---------------------------------------------------------------------------------------------
// gpu_* builtins (layer games)

class d3d_Gpu : public d3d_Fixture {
 protected:
  // Takes the place of the base SetUp, which would start a game without layers. The mode has to be
  // saved here too, because the inherited TearDown restores it.
  void SetUp() override {
    savedMode_ = Version2Mode;
    Start(true);
  }
  // Copies the raw 32-bit values, render states first and samplers after them. Float states are
  // thus compared bit for bit, with no rounding to hide a difference.
  void Snapshot(std::vector<uint32_t>* out) {
    out->assign(g_GPUState.currentRender, g_GPUState.currentRender + kRenderStateCount);
    out->insert(out->end(), g_GPUState.currentSampler, g_GPUState.currentSampler + kSamplerIndexCount);
  }
};

// Several texts spell the name differently from the function called: gpu_set_tex_max_aniso reports
// gpu_set_texmaxaniso, for example. The table is what scripts see, so the texts must be compared
// as written and not built from the function name.
TEST_F(d3d_Gpu, WrongCountsReportTheirTextsAndChangeNothing) {
  struct Case {
    const char* name;
    int32_t argc;
    const char* message;
  };
  // The true/false texts carry a form feed where the f of "false" stands.
  const Case cases[] = {
      {"gpu_set_blendenable", 0,
       "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_ztestenable", 2,
       "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_zwriteenable", 0,
       "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_alphatestenable", 3,
       "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_zfunc", 0, "gpu_set_zfunc() - should be passed a single parameter"},
      {"gpu_set_cullmode", 2, "gpu_set_cullmode() - should be passed a single parameter"},
      {"gpu_set_fog", 2, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters"},
      {"gpu_set_colorwriteenable", 2, "gpu_set_colourwriteenable() - should be passed four parameters"},
      {"gpu_set_tex_filter_ext", 1,
       "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
      {"gpu_set_tex_max_aniso", 0, "gpu_set_texmaxaniso() - should be passed a single parameter"},
      {"gpu_get_blendenable", 1, "gpu_get_blendenable() - shouldn't take any arguments"},
      {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_get_tex_max_mip_ext", 0, "gpu_get_texmaxmip_ext() - should take stage index"},
      {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
  };
  std::vector<uint32_t> before, after;
  Snapshot(&before);
  for (const Case& c : cases) {
    // Passes as many ones as the row asks for, none when the count is 0.
    Result r = Direct(c.name, std::vector<RValue>(static_cast<size_t>(c.argc), Num(1)));
    const std::string report = TakeError();
    EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
  }
  // One comparison after the loop is enough: a state changed by any of the calls would still
  // differ here.
  Snapshot(&after);
  EXPECT_EQ(before, after);
  // The form feed is character 12, with the rest of the word after it.
  const std::string formFeed = "true\false";
  EXPECT_EQ(formFeed, std::string("true") + static_cast<char>(12) + "alse");
}

TEST_F(d3d_Gpu, FogTakesFourValuesOrAnArrayOfFour) {
  // The setter answers -1. The colour is read back in device order with a full top byte, so
  // 0x0000FF comes back as 0xFFFF0000 and not as the number passed in. Start and end keep their
  // fractions here, unlike with d3d_set_fog.
  EXPECT_EQ(Real("gpu_set_fog", {Num(1), Num(0x0000FF), Num(10.5), Num(90)}), -1);
  EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{1, static_cast<double>(0xFFFF0000u), 10.5, 90}));
  // Enable 0 leaves colour, start and end as they were.
  Call("gpu_set_fog", {Num(0), Num(0x00FF00), Num(1), Num(2)});
  EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{0, static_cast<double>(0xFFFF0000u), 10.5, 90}));
  Call("gpu_set_fog", {Row({1, 0x00FF00, 3, 4})});
  EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{1, static_cast<double>(0xFF00FF00u), 3, 4}));
  // The length must be exactly four: both the shorter and the longer array are refused before
  // anything is written, as the check after the loop shows.
  for (std::initializer_list<double> bad : {std::initializer_list<double>{1, 2, 3}, {1, 2, 3, 4, 5}}) {
    Call("gpu_set_fog", {Row(bad)});
    EXPECT_TRUE(Reported("gpu_set_fog() - invalid array (must be 4 values)"));
  }
  EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{1, static_cast<double>(0xFF00FF00u), 3, 4}));
}

TEST_F(d3d_Gpu, BlendModesAndTheirGetters) {
  // Four different factors, so that a mix-up in their order would show in the getter.
  Call("gpu_set_blendmode_ext_sepalpha", {Num(2), Num(3), Num(4), Num(5)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_SepAlphaEnable), 1u);
  EXPECT_EQ(Real("gpu_get_blendmode"), -1);  // the alpha factors differ
  EXPECT_EQ(Array("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{2, 3, 4, 5}));
  // A plain mode turns the separate alpha off, so the sepalpha getter repeats the factors.
  Call("gpu_set_blendmode", {Num(1)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_SepAlphaEnable), 0u);
  EXPECT_EQ(Array("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{5, 2, 5, 2}));
  struct Mode {
    int32_t mode;
    double read;
    std::vector<double> factors;
  };
  // The mode is worked out from the factors when it is read. Mode 7 is unknown and writes 5 and 6,
  // the factors of mode 0, so it reads back as 0.
  for (const Mode& m :
       {Mode{0, 0, {5, 6}}, Mode{1, 1, {5, 2}}, Mode{2, 2, {5, 4}}, Mode{3, 3, {1, 4}}, Mode{7, 0, {5, 6}}}) {
    Call("gpu_set_blendmode", {Num(m.mode)});
    EXPECT_EQ(Real("gpu_get_blendmode"), m.read) << m.mode;
    EXPECT_EQ(Array("gpu_get_blendmode_ext"), m.factors) << m.mode;
  }
  // An array of three uses its first two; an array of one is refused.
  Call("gpu_set_blendmode_ext", {Row({7, 8, 9})});
  EXPECT_EQ(Array("gpu_get_blendmode_ext"), (std::vector<double>{7, 8}));
  // No alpha factors were given, so they follow the colour factors 7 and 8.
  EXPECT_EQ(Real("gpu_get_blendmode_srcalpha"), 7);
  EXPECT_EQ(Real("gpu_get_blendmode_destalpha"), 8);
  Call("gpu_set_blendmode_ext", {Row({4})});
  EXPECT_TRUE(Reported("gpu_set_blendmode_ext() - invalid array (must be 2 values)"));
  // The refused array left the earlier pair in place, the first factor included.
  EXPECT_EQ(Real("gpu_get_blendmode_src"), 7);
  EXPECT_EQ(Real("gpu_get_blendmode_dest"), 8);
}

TEST_F(d3d_Gpu, ColourMaskAndSingleStates) {
  Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(1), Num(0)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_ColourWriteEnable), 5u);
  EXPECT_EQ(Array("gpu_get_colorwriteenable"), (std::vector<double>{1, 0, 1, 0}));
  // The four values may also come as one array. Green and alpha are the two left out by the call
  // before, so every bit of the mask changes.
  Call("gpu_set_colorwriteenable", {Row({0, 1, 0, 1})});
  EXPECT_EQ(Array("gpu_get_colourwriteenable"), (std::vector<double>{0, 1, 0, 1}));

  struct Case {
    const char* set;
    const char* get;
    double value, read;
  };
  const Case cases[] = {
      {"gpu_set_blendenable", "gpu_get_blendenable", 0, 0},
      {"gpu_set_ztestenable", "gpu_get_ztestenable", 3, 1},  // flags read back as 1 or 0
      {"gpu_set_zfunc", "gpu_get_zfunc", 7, 7},
      {"gpu_set_zwriteenable", "gpu_get_zwriteenable", 0, 0},
      {"gpu_set_cullmode", "gpu_get_cullmode", 1, 1},
      {"gpu_set_alphatestenable", "gpu_get_alphatestenable", 1, 1},
      {"gpu_set_alphatestref", "gpu_get_alphatestref", 128, 128},
      {"gpu_set_alphatestfunc", "gpu_get_alphatestfunc", 6, 6},
      {"gpu_set_cullmode", "gpu_get_cullmode", -1, 4294967295.0},  // integers read back unsigned
  };
  // The flag setter stores any true value as on, so 3 reads back as 1. The integer getters return
  // the unsigned 32-bit value, which turns -1 into 4294967295.
  for (const Case& c : cases) {
    EXPECT_EQ(Real(c.set, {Num(c.value)}), -1) << c.set;
    EXPECT_EQ(Real(c.get), c.read) << c.get;
  }
  // The old alpha-blend switch of games without layers reaches the same state.
  Start(false);
  Call("draw_enable_alphablend", {Num(0)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_BlendEnable), 0u);
  Call("Tavi_EnableAlphaBlend", {Num(1)});
  EXPECT_EQ(GPUState::GetRenderState(kRS_BlendEnable), 1u);
}

TEST_F(d3d_Gpu, SamplerStatesForAllStagesOrOne) {
  EXPECT_EQ(Real("gpu_get_texrepeat"), 0);  // every stage clamps after a reset
  Call("gpu_set_texfilter", {Num(1)});
  EXPECT_EQ(Real("gpu_get_texfilter"), 1);
  // The forms without a stage write to all eight stages, so stage 7 repeats too. The _ext forms
  // touch only the stage named, as stages 2 and 3 show.
  Call("gpu_set_tex_repeat", {Num(1)});
  Call("gpu_set_texfilter_ext", {Num(3), Num(0)});
  EXPECT_EQ(Real("gpu_get_tex_repeat_ext", {Num(7)}), 1);
  EXPECT_EQ(Real("gpu_get_texfilter_ext", {Num(3)}), 0);
  EXPECT_EQ(Real("gpu_get_tex_filter_ext", {Num(2)}), 1);

  Call("gpu_set_tex_mip_bias", {Num(-1.5)});
  Call("gpu_set_tex_max_mip_ext", {Num(6), Num(3.25)});
  Call("gpu_set_tex_mip_filter_ext", {Num(8), Num(2)});  // stage 8: nothing
  Call("gpu_set_tex_mip_enable", {Num(1)});
  EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {Num(5)}), -1.5);
  EXPECT_EQ(Real("gpu_get_tex_max_mip_ext", {Num(6)}), 3.25);
  // Only stage 6 was given 3.25, so the getter without a stage still answers the default.
  EXPECT_EQ(Real("gpu_get_tex_max_mip"), 16);
  EXPECT_EQ(Real("gpu_get_tex_mip_filter"), 1);
  EXPECT_EQ(Real("gpu_get_tex_mip_enable_ext", {Num(4)}), 1);
  EXPECT_TRUE(TakeError().empty());
  // Outside 0-7 the getters keep their start value.
  EXPECT_EQ(Real("gpu_get_tex_mip_filter_ext", {Num(8)}), -1);
  EXPECT_EQ(Real("gpu_get_texfilter_ext", {Num(-1)}), 0);

  // An anisotropy outside 1-16 is written to the debug console and changes nothing.
  testing::internal::CaptureStdout();
  // Headless mode is switched off while the messages are captured, and put back before the checks
  // so that the setting does not leak into other tests.
  const bool headless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = false;
  Call("gpu_set_tex_max_aniso", {Num(0)});
  Call("gpu_set_tex_max_aniso_ext", {Num(99), Num(17)});  // the value is checked before the stage
  g_ConsoleSettings.headless = headless;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("gpu_set_tex_max_aniso() - value must be between 1 and 16"), std::string::npos);
  // The second search starts one character after the first hit, so it succeeds only if the text
  // was written twice, once for each call.
  EXPECT_NE(out.find("between 1 and 16", out.find("between 1 and 16") + 1), std::string::npos);
  EXPECT_EQ(Real("gpu_get_tex_max_aniso"), 16);
  Call("gpu_set_tex_max_aniso_ext", {Num(2), Num(4)});
  EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", {Num(2)}), 4);
}

TEST_F(d3d_Gpu, TheStateMapRoundTripChangesNothing) {
  // A state away from the defaults, floats included.
  Call("gpu_set_blendmode_ext_sepalpha", {Num(2), Num(3), Num(4), Num(5)});
  // 0.1 and 0.3 have no exact float form. The map holds them as doubles made from the stored
  // floats, and turning those back into floats gives the same bits, so the snapshots can be
  // compared exactly.
  Call("gpu_set_fog", {Num(1), Num(0x123456), Num(0.1), Num(1234.5)});
  Call("gpu_set_tex_mip_bias_ext", {Num(3), Num(0.3)});
  Call("gpu_set_tex_repeat_ext", {Num(7), Num(1)});
  Call("gpu_set_alphatestref", {Num(200)});
  std::vector<uint32_t> before;
  Snapshot(&before);

  const int32_t id = static_cast<int32_t>(Real("gpu_get_state"));
  DsMap* map = DsMap_GetByIndex(id);
  ASSERT_NE(map, nullptr);
  // 18 render states, and 10 sampler states for each of the 8 stages: 98 keys.
  EXPECT_EQ(map->GetCount(), 18 + 10 * 8);
  RValue key = Str("magfilter3");
  ASSERT_NE(map->Find(&key), nullptr);
  Value_Free(&key);
  key = Str("fogcolor");
  ASSERT_NE(map->Find(&key), nullptr);
  // Red is the lowest byte of 0x123456, so 56, 34, 12 become red, green and blue, with a full top
  // byte in front.
  EXPECT_EQ(map->Find(&key)->value.real, static_cast<double>(0xFF563412u));
  Value_Free(&key);

  // Giving it back as it is changes nothing, also on a cache that was marked clean in between.
  GraphicsFlush();
  Call("gpu_set_state", {Num(id)});
  std::vector<uint32_t> after;
  Snapshot(&after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(g_GPUState.combinedDirty, 0u);

  // After a reset the map restores every state.
  GPUState::Reset();
  Call("gpu_set_state", {Num(id)});
  Snapshot(&after);
  EXPECT_EQ(before, after);
  // The map made by gpu_get_state belongs to the caller, who has to destroy it.
  DsMap_DestroyById(id);
}

TEST_F(d3d_Gpu, StateMapKeysPickTheirStage) {
  const int32_t id = CreateDsMap(0);
  DsMap* map = DsMap_GetByIndex(id);
  ASSERT_NE(map, nullptr);
  map->AddPair("addressu10", 0, nullptr);  // stage 10: skipped
  map->AddPair("addressv", 0, nullptr);    // no digits: stage 0
  map->AddPair("maxaniso5", 3, nullptr);
  map->AddPair("mipbias2x", 0.5, nullptr);  // digits end at the first other character
  map->AddPair("zfunc", 2, nullptr);
  // A key that names no state is passed over without an error, and the keys after it are still
  // applied.
  map->AddPair("nothing", 9, nullptr);
  map->AddPair("fogend", 77.25, nullptr);
  RValue numberKey = Num(12);
  RValue value = Num(1);
  map->Add(&numberKey, &value);  // not a string: skipped
  Call("gpu_set_state", {Num(id)});
  EXPECT_EQ(GPUState::GetSamplerState(0, kSS_AddressV), 0u);
  // Clamping, 1, is the starting value on all stages. Had addressu10 been cut down to stage 1 or
  // 0, one of them would read 0 here.
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    EXPECT_EQ(GPUState::GetSamplerState(stage, kSS_AddressU), 1u) << stage;
  }
  EXPECT_EQ(GPUState::GetSamplerState(5, kSS_MaxAniso), 3u);
  EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {Num(2)}), 0.5);
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZFunc), 2u);
  EXPECT_EQ(FloatState(kRS_FogEnd), 77.25f);
  DsMap_DestroyById(id);

  // The map has just been destroyed, so its index is no longer valid and the call reports that
  // instead of reading it.
  Call("gpu_set_state", {Num(id)});
  EXPECT_TRUE(Reported("gpu_set_state() - ds_map index is invalid"));
}

TEST_F(d3d_Gpu, PushAndPopKeepTheWholeState) {
  // The values set after the push differ from the defaults, so 4 and 0 below can only have come
  // back through the pop. A render state and a sampler state of one stage are both covered.
  Call("gpu_push_state");
  Call("gpu_set_zfunc", {Num(1)});
  Call("gpu_set_tex_min_mip_ext", {Num(1), Num(2.5)});
  Call("gpu_pop_state");
  EXPECT_EQ(Real("gpu_get_zfunc"), 4);
  EXPECT_EQ(Real("gpu_get_tex_min_mip_ext", {Num(1)}), 0);
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(d3d_State, TheGroupNamesDependOnTheKindOfGame) {
  struct Name {
    const char* name;
    bool legacy, layer;
  };
  const Name names[] = {
      {"d3d_start", true, false},
      {"d3d_transform_vertex", true, false},
      {"d3d_light_enable", true, false},
      {"d3d_set_lighting", true, false},
      {"Tavi_EnableAlphaBlend", true, false},
      {"draw_enable_alphablend", true, false},
      {"matrix_build", true, true},
      {"frustum_test_sphere", true, true},
      {"draw_flush", true, true},
      {"draw_texture_flush", true, true},
      {"matrix_stack_push", false, true},
      {"gpu_set_tex_repeat_ext", false, true},
      {"gpu_get_state", false, true},
      {"gpu_set_state", false, true},
      {"draw_light_get", false, true},
      {"draw_set_lighting", false, true},
      {"draw_get_lighting", false, true},
      {"draw_light_define_ambient", false, true},
  };
  // Start removes the old registrations before adding the new ones, so a name found here belongs
  // to the kind of game just started. The id is only an output the lookup needs; its value is not
  // checked.
  for (bool layer : {false, true}) {
    Start(layer);
    for (const Name& n : names) {
      int32_t id = -1;
      EXPECT_EQ(BuiltinFunction_FindId(n.name, &id), layer ? n.layer : n.legacy) << n.name << " " << layer;
    }
  }
  // The flushes answer 0 and send the dirty states.
  Call("gpu_set_zfunc", {Num(2)});
  EXPECT_EQ(Real("draw_flush"), 0);
  EXPECT_EQ(device_.Matching("SetRenderState 23"), (std::vector<std::string>{"SetRenderState 23 2"}));
  EXPECT_EQ(Real("draw_texture_flush"), 0);
}

}  // namespace

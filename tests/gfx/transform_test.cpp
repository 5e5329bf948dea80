// Matrices, the viewport, the view area and the visible rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "runtime/matrix.h"
#include "gfx/recording_device.h"
#include "gfx/transform.h"

namespace {

using Calls = std::vector<std::string>;

// Gives each test a recording device, a 640x480 viewport and an identity world matrix. The
// transform state is a global, so it is saved before and put back after, and tests may change its
// fields freely.
class state_Transform : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_Transform;
    // The device has to be set before the calls below: with no device, setting a viewport or a
    // matrix changes nothing.
    g_Device = &device_;
    GPUState::Reset();
    Matrix identity;
    Matrix_Identity(&identity);
    Graphics_SetViewport(0, 0, 640, 480);
    Transform_SetMatrix(kMatrixWorld, identity);
    // Drops the calls recorded by the set-up itself, so that a test comparing calls sees only its
    // own.
    device_.Take();
  }
  void TearDown() override {
    g_Device = nullptr;
    g_Transform = saved_;
    g_Graphics3D = Graphics3DState{};
    GPUState::Reset();
  }
  void ExpectVisible(int32_t l, int32_t t, int32_t r, int32_t b) {
    EXPECT_EQ(g_Transform.visibleLeft, l);
    EXPECT_EQ(g_Transform.visibleTop, t);
    EXPECT_EQ(g_Transform.visibleRight, r);
    EXPECT_EQ(g_Transform.visibleBottom, b);
  }
  RecordingDevice device_;
  GraphicsTransform saved_;
};

TEST_F(state_Transform, ViewBoundsTruncateTowardZero) {
  Graphics_SetViewBounds(0, 0, 640, 480, 0);
  ExpectVisible(0, 0, 640, 480);
  Graphics_SetViewBounds(-10.5f, 20.25f, 100, 50, 0);
  // The box runs from -10.5 to 89.5 and from 20.25 to 70.25. Each expected edge lies one unit
  // outside the truncated value (-10, 20, 89, 70), while the whole-number box above stays exact.
  ExpectVisible(-11, 19, 90, 71);
  // A quarter turn swaps width and height about the same centre (the float cosine of 90 degrees is
  // a little above 0, so the left edge lands just below 50).
  Graphics_SetViewBounds(0, 0, 200, 100, 90);
  // About the centre (100, 50) the half extents 100 and 50 change places: x runs from 50 to 150, y
  // from -50 to 150.
  ExpectVisible(49, -50, 150, 150);
}

// Rooms and scripts hand in any float: a bound past the int range is held to it, NaN gives 0.
TEST_F(state_Transform, ViewBoundsOutsideTheIntRangeAreHeldToIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // As floats these two round up to 2^31 and 2^32, so even the first is one past INT32_MAX.
  Graphics_SetViewBounds(0, 0, 2147483647.0f, 4294967295.0f, 0);
  ExpectVisible(0, 0, INT32_MAX, INT32_MAX);
  // The NaN top also makes the bottom NaN (NaN + 10), which is why both come out as 0.
  Graphics_SetViewBounds(-3e9f, nan, 1e30f, 10, 0);
  ExpectVisible(INT32_MIN, 0, INT32_MAX, 0);
  // Turned, the box about the centre reaches past both ends of the range.
  Graphics_SetViewBounds(0, 0, 1e30f, 10, 45);
  // The centre is (5e29, 5) and the turned half extent about 3.5e29. So x runs from about 1.5e29
  // to 8.5e29, both ends above the range, while y reaches past it on either side.
  ExpectVisible(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX);
}

TEST_F(state_Transform, TheStoredProjectionKeepsTheHalfPixelShift) {
  Matrix ortho;
  Matrix_BuildOrtho(&ortho, 640, -480, 1, 32000);
  Transform_SetMatrix(kMatrixProjection, ortho);
  Matrix stored;
  Transform_GetMatrix(kMatrixProjection, &stored);
  // Clip space is 2 units wide over 640 pixels, so half a pixel is 1/640 in x. In y it is 1/480,
  // with the opposite sign.
  EXPECT_FLOAT_EQ(stored.at(3, 0), ortho.at(3, 0) - 1.0f / 640.0f);
  EXPECT_FLOAT_EQ(stored.at(3, 1), ortho.at(3, 1) + 1.0f / 480.0f);
  EXPECT_EQ(stored.at(0, 0), ortho.at(0, 0));
  // The device gets the stored matrix; the products follow.
  EXPECT_EQ(device_.Matching("SetTransform"), Calls{"SetTransform 1"});
  EXPECT_EQ(device_.transforms[kMatrixProjection][12], stored.m[12]);
  Matrix wvp;
  Transform_GetMatrix(kMatrixWorldViewProjection, &wvp);
  Matrix wv;
  Transform_GetMatrix(kMatrixWorldView, &wv);
  Matrix expected;
  // The product must be built from the stored, shifted projection and not from the matrix passed
  // in. The same multiplication is repeated here, so the entries can be compared exactly.
  Matrix_Multiply(&expected, wv, stored);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(wvp.m[i], expected.m[i]) << i;

  // With the flag off, the same call stores the matrix as it was passed.
  g_Transform.halfPixel = false;
  Transform_SetMatrix(kMatrixProjection, ortho);
  Transform_GetMatrix(kMatrixProjection, &stored);
  EXPECT_EQ(stored.at(3, 0), ortho.at(3, 0));
  g_Transform.halfPixel = true;
}

TEST_F(state_Transform, WithoutADeviceMatricesAndViewportStayAsTheyWere) {
  g_Device = nullptr;
  Matrix m;
  Matrix_BuildRotationZ(&m, 30);
  Transform_SetMatrix(kMatrixWorld, m);
  Graphics_SetViewport(1, 2, 3, 4);
  Matrix world;
  Transform_GetMatrix(kMatrixWorld, &world);
  // Still the identity from the set-up; the refused 30 degree turn would have left about 0.866
  // here.
  EXPECT_EQ(world.at(0, 0), 1.0f);
  EXPECT_EQ(g_Transform.viewportWidth, 640);
}

TEST_F(state_Transform, SetScreenSizeResetsTheViewOnlyOnAChange) {
  // Zeroed so that 320x240 is certain to count as a change.
  g_Transform.drawWidth = 0;
  g_Transform.drawHeight = 0;
  Graphics_SetScreenSize(320, 240);
  EXPECT_EQ(device_.Take(), (Calls{"SetViewport 0 0 320 240", "SetTransform 0", "SetTransform 1"}));
  ExpectVisible(0, 0, 320, 240);
  Graphics_SetScreenSize(320, 240);
  // The same size again must not reach the device at all.
  EXPECT_EQ(device_.Take(), Calls{});
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST_F(state_Transform, TheViewAreaMapsItsCornersToTheClipCorners) {
  Graphics_SetViewport(0, 0, 200, 100);
  // The shift would move the corners by 1/200 in x and 1/100 in y, far more than the 1e-5 allowed
  // below.
  g_Transform.halfPixel = false;
  Graphics_SetViewArea(100, 50, 200, 100, 0);
  g_Transform.halfPixel = true;
  Matrix vp;
  // Points are row vectors, so the view matrix comes first in the product.
  Matrix_Multiply(&vp, g_Transform.matrices[kMatrixView], g_Transform.matrices[kMatrixProjection]);
  // Top-left of the area is clip (-1, 1), bottom-right (1, -1): y grows downwards.
  const Vec3 topLeft = Matrix_TransformPoint(vp, Vec3{100, 50, 0});
  // The area starts at (100, 50) and is 200 by 100, which puts its far corner at (300, 150).
  const Vec3 bottomRight = Matrix_TransformPoint(vp, Vec3{300, 150, 0});
  EXPECT_NEAR(topLeft.x, -1.0f, 1e-5);
  EXPECT_NEAR(topLeft.y, 1.0f, 1e-5);
  EXPECT_NEAR(bottomRight.x, 1.0f, 1e-5);
  EXPECT_NEAR(bottomRight.y, -1.0f, 1e-5);
  EXPECT_TRUE(g_Transform.orthographic);
  // Orthographic fog range: start 1 and end 32000 become 0 and 1.
  g_Fog.start = 1.0f;
  g_Fog.end = 32000.0f;
  Graphics_UpdateFogRange();
  EXPECT_EQ(GPUState::GetRenderStateFloat(kRS_FogStart), 0.0f);
  EXPECT_EQ(GPUState::GetRenderStateFloat(kRS_FogEnd), 1.0f);
}

TEST_F(state_Transform, TheLocalVisibleRectangleUndoesTheWorldMatrix) {
  Graphics_SetViewBounds(0, 0, 100, 50, 0);
  Matrix world;
  Matrix_Identity(&world);
  world.at(0, 0) = 2.0f;
  world.at(1, 1) = 2.0f;
  world.at(3, 0) = 10.0f;
  Transform_SetMatrix(kMatrixWorld, world);
  // The local rectangle is worked out again during the update, which also clears the dirty flag
  // checked below.
  Graphics_MarkViewDirty();
  Graphics_UpdateViewBounds();
  // The world matrix maps x to 2x + 10 and y to 2y. Undone on 0..100 and 0..50, that gives (0 -
  // 10) / 2 = -5, (100 - 10) / 2 = 45, and 0 to 25.
  EXPECT_EQ(g_Transform.localLeft, -5);
  EXPECT_EQ(g_Transform.localTop, 0);
  EXPECT_EQ(g_Transform.localRight, 45);
  EXPECT_EQ(g_Transform.localBottom, 25);
  EXPECT_FALSE(g_Transform.localDirty);

  // A world matrix without an inverse is used as it is.
  Matrix flat;
  Matrix_Identity(&flat);
  flat.at(0, 0) = 0.0f;
  flat.at(3, 1) = 7.0f;
  Transform_SetMatrix(kMatrixWorld, flat);
  Graphics_MarkViewDirty();
  Graphics_UpdateViewBounds();
  // Applied forwards, the zero scale squeezes x to 0 on both sides, and y moves by 7: 0 and 50
  // become 7 and 57.
  EXPECT_EQ(g_Transform.localLeft, 0);
  EXPECT_EQ(g_Transform.localRight, 0);
  EXPECT_EQ(g_Transform.localTop, 7);
  EXPECT_EQ(g_Transform.localBottom, 57);
}

TEST(state_Matrix, InverseUndoesAndRefusesSingularMatrices) {
  Matrix m;
  Matrix_BuildTransform(&m, 3, -4, 5, 0.3f, -0.7f, 1.1f, 2, 3, 0.5f);
  Matrix inv = m;
  // The inverse is written over its argument, so the original stays in m for the product.
  ASSERT_TRUE(Matrix_Inverse(&inv));
  Matrix product;
  Matrix_Multiply(&product, m, inv);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(product.at(r, c), r == c ? 1.0f : 0.0f, 1e-5) << r << c;
  }
  Matrix singular;
  Matrix_Identity(&singular);
  singular.at(2, 2) = 0.0f;
  singular.at(3, 0) = 9.0f;
  // Kept for comparison: a refusal must leave the argument untouched, down to the last entry.
  const Matrix before = singular;
  EXPECT_FALSE(Matrix_Inverse(&singular));
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
}

TEST(state_Matrix, RotationsTurnTheWayTheirBuildersSay) {
  Matrix x, y, z, axis;
  Matrix_BuildRotationX(&x, 90);
  Matrix_BuildRotationY(&y, 90);
  Matrix_BuildRotationZ(&z, 90);
  const Vec3 px = Matrix_TransformPoint(x, Vec3{0, 1, 0});
  const Vec3 py = Matrix_TransformPoint(y, Vec3{1, 0, 0});
  const Vec3 pz = Matrix_TransformPoint(z, Vec3{1, 0, 0});
  // Angles are in degrees. A turn of +90 takes +y to -z about X, +x to +z about Y, and +x to -y
  // about Z.
  EXPECT_NEAR(px.z, -1.0f, 1e-6);
  EXPECT_NEAR(py.z, 1.0f, 1e-6);
  EXPECT_NEAR(pz.y, -1.0f, 1e-6);
  // The axis builder turns the other way, and normalises the caller's axis.
  Vec3 a{5, 0, 0};
  Matrix_BuildRotationAxis(&axis, &a, -90);
  EXPECT_EQ(a.x, 1.0f);
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(axis.m[i], x.m[i], 1e-6) << i;
}

TEST(state_Matrix, DegenerateProjectionsGiveTheIdentity) {
  Matrix m;
  // Equal near and far distances leave no depth to divide by; the two calls below do the same with
  // a zero width and a zero aspect.
  Matrix_BuildOrtho(&m, 10, 10, 5, 5);
  EXPECT_EQ(m.m[0], 1.0f);
  EXPECT_EQ(m.m[14], 0.0f);
  Matrix_BuildPerspective(&m, 0, 10, 1, 5);
  // A perspective matrix has a non-zero entry here to make w follow z, so 0 tells the identity
  // apart.
  EXPECT_EQ(m.m[11], 0.0f);
  Matrix_BuildPerspectiveFov(&m, 1, 0, 1, 5);
  EXPECT_EQ(m.m[5], 1.0f);
}

}  // namespace

// The model transform state: the cached world matrix with the inverse of its linear block, refreshed
// only when a value a vertex can feel has moved, and the point and normal transforms over it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

using Vec3 = std::array<double, 3>;

// Copies the elements out into doubles, so whole matrices compare with == and later script calls
// can't alter what a test already holds.
std::vector<double> Values(const Value& array) {
  std::vector<double> out;
  const int32_t n = bi::array_length_1d(array).Int();
  for (int32_t i = 0; i < n; ++i) out.push_back(bi::array_get(array, i).Real());
  return out;
}

// Row i has its 1 at i * size + i: places 0, 5, 10 and 15 for size 4, or 0, 4 and 8 for size 3.
std::vector<double> Identity(int32_t size) {
  std::vector<double> m(static_cast<size_t>(size * size), 0);
  for (int32_t i = 0; i < size; ++i) m[static_cast<size_t>(i * size + i)] = 1;
  return m;
}

// Sets the device's world matrix to the 16 values.
void SetWorld(const std::vector<double>& m) {
  // m must hold at least 16 values, as the indexing below is unchecked. Only the device's matrix
  // changes here; the cached copy follows when tr3d_matrix_update runs.
  Value array = bi::array_create({16});
  for (int32_t i = 0; i < 16; ++i) bi::array_set(array, i, m[static_cast<size_t>(i)]);
  std::vector<RValue> args(2);
  args[0] = vm::Num(2);
  Value_Copy(&args[1], array.Raw());
  vm::Call("matrix_set", std::move(args));
}

std::vector<double> Scaling(double x, double y, double z) {
  std::vector<double> m = Identity(4);
  m[0] = x;
  m[5] = y;
  m[10] = z;
  return m;
}

// The size check is an EXPECT because ASSERT can't be used in a function that returns a value.
// After a failure the zero vector is returned, so a short result is not read past its end.
Vec3 Apply(GameHarness& h, int32_t script, std::initializer_list<Value> args) {
  const std::vector<double> v = Values(h.Call(script, args));
  EXPECT_EQ(v.size(), 3u);
  if (v.size() != 3) return {0, 0, 0};
  return {v[0], v[1], v[2]};
}

// The tolerance covers expected values written to five decimals, such as 0.44721 for 1 / sqrt(5).
void ExpectNear(const Vec3& got, const Vec3& want, const std::string& what) {
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-5) << what << " [" << i << "]";
}

TEST(tr3d_Transform, StartUpLeavesBothIdentities) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  EXPECT_EQ(Values(h.Global("__transformed_model_matrix")), Identity(4));
  EXPECT_EQ(Values(h.Global("__transformed_model_normal_matrix")), Identity(3));
  // Under the identity world matrix the refresh changes nothing.
  h.Call(script::tr3d_matrix_update);
  EXPECT_EQ(Values(h.Global("__transformed_model_matrix")), Identity(4));
}

TEST(tr3d_Transform, PointsAndNormalsUnderWorldMatrices) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  std::vector<double> translation = Identity(4);
  translation[12] = 5;
  translation[13] = 6;
  translation[14] = 7;
  // A quarter turn that takes +x to +y.
  std::vector<double> turn = Identity(4);
  // Points multiply as row vectors, so (1, 0, 0) picks out the first row, which is (0, 1, 0) here.
  // A translation therefore sits in places 12 to 14.
  turn[0] = 0, turn[1] = 1, turn[4] = -1, turn[5] = 0;
  // For normals the fourth argument chooses the length: 1 gives a unit vector, 0 keeps the length
  // of the input. With x scaled by 2, the inverse takes (1, 1, 0) to (0.5, 1, 0), of length
  // 1.11803. Dividing by that gives (0.44721, 0.89443, 0), and multiplying by the input's 1.41421
  // gives (0.63246, 1.26491, 0). A scale of 0 on one axis has no inverse, and there the normal is
  // expected back unchanged.
  const struct {
    const char* what;
    std::vector<double> world;
    int32_t script;
    std::vector<Value> args;
    Vec3 want;
  } cases[] = {
      {"translated point", translation, script::tr3d_transform_point, {1, 2, 3}, {6, 8, 10}},
      {"translated normal", translation, script::tr3d_transform_normal, {0, 3, 4, 1}, {0, 0.6, 0.8}},
      {"uneven scale, unit", Scaling(2, 1, 1), script::tr3d_transform_normal, {1, 1, 0, 1}, {0.44721, 0.89443, 0}},
      {"uneven scale, own length", Scaling(2, 1, 1), script::tr3d_transform_normal, {1, 1, 0, 0}, {0.63246, 1.26491, 0}},
      {"uneven scale point", Scaling(2, 1, 1), script::tr3d_transform_point, {1, 1, 0}, {2, 1, 0}},
      {"uniform scale, unit", Scaling(2, 2, 2), script::tr3d_transform_normal, {0, 0, 1, 1}, {0, 0, 1}},
      {"uniform scale, own length", Scaling(2, 2, 2), script::tr3d_transform_normal, {0, 0, 3, 0}, {0, 0, 3}},
      {"identity, unit", Identity(4), script::tr3d_transform_normal, {3, 0, 4, 1}, {0.6, 0, 0.8}},
      {"identity, own length", Identity(4), script::tr3d_transform_normal, {3, 0, 4, 0}, {3, 0, 4}},
      {"identity, zero normal", Identity(4), script::tr3d_transform_normal, {0, 0, 0, 1}, {0, 0, 0}},
      {"turned point", turn, script::tr3d_transform_point, {1, 0, 0}, {0, 1, 0}},
      {"turned normal", turn, script::tr3d_transform_normal, {1, 0, 0, 1}, {0, 1, 0}},
      {"flattened: normals pass through", Scaling(1, 0, 1), script::tr3d_transform_normal, {0, 3, 4, 0}, {0, 3, 4}},
      {"flattened: points collapse", Scaling(1, 0, 1), script::tr3d_transform_point, {1, 2, 3}, {1, 0, 3}},
  };
  // One harness serves all the cases, so each refresh starts from the matrices the case before it
  // left, not from the identity.
  for (const auto& c : cases) {
    SetWorld(c.world);
    h.Call(script::tr3d_matrix_update);
    EXPECT_EQ(Values(h.Global("__transformed_model_matrix")), c.world) << c.what;
    const Value* args[4];
    std::vector<Value> copy = c.args;
    for (size_t i = 0; i < copy.size(); ++i) args[i] = &copy[i];
    // The count tells the script how many pointers to read: a point case fills three of the four
    // slots and leaves the last unset.
    const Value result = gapi::CallScript(c.script, static_cast<int32_t>(copy.size()), args);
    const std::vector<double> v = Values(result);
    ASSERT_EQ(v.size(), 3u) << c.what;
    ExpectNear({v[0], v[1], v[2]}, c.want, c.what);
  }
  // A pure rotation's normal matrix is the transpose of its linear block.
  SetWorld(turn);
  h.Call(script::tr3d_matrix_update);
  const std::vector<double> n = Values(h.Global("__transformed_model_normal_matrix"));
  for (int32_t r = 0; r < 3; ++r) {
    // The strides differ: 3 for the normal matrix, 4 for the world matrix. For r = 0 and c = 1,
    // n[1] must equal turn[4], which is -1. The normal is applied as a column, so (1, 0, 0) picks
    // out the first column, (0, 1, 0), as the turned normal case expects.
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(n[static_cast<size_t>(3 * r + c)], turn[static_cast<size_t>(4 * c + r)]);
  }
}

TEST(tr3d_Transform, AChangeOnlyInTheUnreadColumnOrWithinEpsilonIsNoChange) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  std::vector<double> scale = Scaling(2, 1, 1);
  SetWorld(scale);
  h.Call(script::tr3d_matrix_update);
  const std::vector<double> normal = Values(h.Global("__transformed_model_normal_matrix"));
  EXPECT_EQ(normal[0], 0.5);
  // These places form the fourth column, which the point and normal transforms don't read. Each
  // pass starts again from scale, so just one value differs from the cached matrix. Had the
  // refresh copied it, a 9 would show up in the comparison with scale.
  for (int32_t index : {3, 7, 11, 15}) {
    std::vector<double> m = scale;
    m[static_cast<size_t>(index)] = 9;
    SetWorld(m);
    h.Call(script::tr3d_matrix_update);
    EXPECT_EQ(Values(h.Global("__transformed_model_matrix")), scale) << "value " << index;
    EXPECT_EQ(Values(h.Global("__transformed_model_normal_matrix")), normal) << "value " << index;
  }
  // Any of the twelve read values moving is a change, the last one compared too.
  std::vector<double> m = scale;
  m[10] = 4;
  SetWorld(m);
  h.Call(script::tr3d_matrix_update);
  EXPECT_EQ(Values(h.Global("__transformed_model_matrix")), m);
  // Place 8 is the z entry of the 3 by 3 matrix. The inverse of a scale of 4 is 0.25, which a
  // double holds exactly, so no tolerance is needed.
  EXPECT_EQ(Values(h.Global("__transformed_model_normal_matrix"))[8], 0.25);
}

TEST(tr3d_Transform, TheTransformsApplyTheLastRefreshNotTheLiveWorldMatrix) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  SetWorld(Scaling(3, 3, 3));
  // The cache still holds the identity from start-up, so the point comes back unscaled although
  // the device already has the new matrix.
  ExpectNear(Apply(h, script::tr3d_transform_point, {1, 1, 1}), {1, 1, 1}, "before a refresh");
  h.Call(script::tr3d_matrix_update);
  ExpectNear(Apply(h, script::tr3d_transform_point, {1, 1, 1}), {3, 3, 3}, "after a refresh");
  // Each result is an array of its own.
  const Value a = h.Call(script::tr3d_transform_point, {1, 0, 0});
  const Value b = h.Call(script::tr3d_transform_point, {0, 1, 0});
  // Both results are read only after the second call. If the script reused one array, a would now
  // hold (0, 3, 0).
  EXPECT_EQ(Values(a), (std::vector<double>{3, 0, 0}));
  EXPECT_EQ(Values(b), (std::vector<double>{0, 3, 0}));
}

}  // namespace

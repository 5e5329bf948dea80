// Grids, rounding, 3D directions, line distances, bounces, triangle heights and instance_kill, run
// through the game's script table.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/assets.h"
#include "game/support/shared_game_test.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gapi::Value;

class util_Numbers : public gametest::SharedGameTest {};

struct Case {
  int32_t script;
  std::initializer_list<Value> args;
  double expected;
};

TEST_F(util_Numbers, GridsRoundingAndRoundness) {
  const Case cases[] = {
      {script::get_index, {3, 2, 7}, 17},
      {script::get_grid, {17, 7, 0}, 3},
      {script::get_grid, {17, 7, 1}, 2},
      {script::get_grid, {17, 7, 2}, 0},
      {script::get_grid, {17, 7, "0"}, 0},  // which must be a number
      {script::get_grid, {-1, 7, 0}, 6},    // floor keeps a negative index's column in range
      {script::get_grid, {-1, 7, 1}, -1},
      {script::round_to, {7, 5}, 5},
      {script::round_to, {7.5, 5}, 10},
      {script::round_to, {12.5, 5}, 10},  // 2.5 goes to the even neighbour
      {script::round_fixed, {3.14159, 2}, 3.14},
      {script::round_fixed, {2.5, 0}, 2},
      {script::round_fixed, {-1.23456, 3}, -1.235},
      {script::is_round, {0, 2}, 0},  // zero never counts as round
      {script::is_round, {5e-11, 2}, 0},
      {script::is_round, {4, 2}, 1},
      {script::is_round, {3, 2}, 0},
      {script::is_round, {-4, 2}, 1},
      {script::is_round, {4 + 5e-11, 2}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness_->Call(c.script, c.args).Real(), c.expected) << "script " << c.script << " case " << (&c - cases);
  }
  // round's 32-bit range: a quotient beyond it does not round to itself.
  EXPECT_NE(harness_->Call(script::round_to, {1e10, 1}).Real(), 1e10);
}

double Element(const Value& array, int32_t i) {
  const RValue* v = array.Raw();
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr || v->arr->rowCount < 1 || i >= v->arr->rows[0].length) {
    return std::nan("");
  }
  return v->arr->rows[0].cells[i].real;
}

TEST_F(util_Numbers, VectorsAndTheirDirections) {
  const Value straight = harness_->Call(script::get_vector, {0, 0});
  ASSERT_EQ(straight.Raw()->Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(straight.Raw()->arr->rows[0].length, 3);
  EXPECT_EQ(Element(straight, 0), 1);
  EXPECT_EQ(Element(straight, 1), 0);
  EXPECT_EQ(Element(straight, 2), 0);
  const Value side = harness_->Call(script::get_vector, {M_PI / 2, 0});
  EXPECT_EQ(Element(side, 0), 0);  // the tiny cosine snaps to 0
  EXPECT_EQ(Element(side, 1), 1);
  EXPECT_EQ(Element(side, 2), 0);
  // A new array each call.
  EXPECT_NE(harness_->Call(script::get_vector, {0, 0}).Raw()->arr, straight.Raw()->arr);

  EXPECT_EQ(harness_->Call(script::get_pitch, {1, 0, 1}).Real(), static_cast<double>(static_cast<float>(M_PI / 4)));
  EXPECT_EQ(harness_->Call(script::get_yaw, {-1, 0, 0}).Real(), 0);  // the quadrant is lost
  EXPECT_EQ(harness_->Call(script::get_yaw, {1, 1, 5}).Real(), static_cast<double>(static_cast<float>(M_PI / 4)));
  // get_yaw and get_pitch undo get_vector for a vector with positive x, to single precision.
  const Value v = harness_->Call(script::get_vector, {0.5, 0.3});
  const Value x(Element(v, 0)), y(Element(v, 1)), z(Element(v, 2));
  EXPECT_NEAR(harness_->Call(script::get_yaw, {x, y, z}).Real(), 0.5, 1e-6);
  EXPECT_NEAR(harness_->Call(script::get_pitch, {x, y, z}).Real(), 0.3, 1e-6);
}

TEST_F(util_Numbers, PointLineDistanceToTheLineOrTheSegment) {
  const Case cases[] = {
      {script::point_line_distance, {5, 5, 0, 0, 10, 0, false}, 5},
      {script::point_line_distance, {15, 5, 0, 0, 10, 0, false}, 5},
      {script::point_line_distance, {15, 5, 0, 0, 10, 0, true}, static_cast<float>(std::sqrt(50.0f))},
      {script::point_line_distance, {-3, -4, 0, 0, 10, 0, true}, 5},  // beyond the first end
      {script::point_line_distance, {3, 4, 0, 0, 0, 0, true}, 5},     // a line of no length
      {script::point_line_distance, {0, 7, 2, 2, 2, 2, false}, static_cast<float>(std::sqrt(29.0f))},
  };
  for (const Case& c : cases) EXPECT_EQ(harness_->Call(c.script, c.args).Real(), c.expected) << (&c - cases);
  EXPECT_NEAR(harness_->Call(script::point_line_distance, {15, 5, 0, 0, 10, 0, true}).Real(), 7.071068, 1e-6);
}

TEST_F(util_Numbers, ReflectAngleMirrorsAboutTheNormalWithoutWrapping) {
  const Case cases[] = {
      {script::reflect_angle, {45, 270}, 315}, {script::reflect_angle, {0, 180}, 180},
      {script::reflect_angle, {90, 0}, 90},    {script::reflect_angle, {225, 0}, -45},
      {script::reflect_angle, {-315, 630}, 315},
  };
  for (const Case& c : cases) EXPECT_EQ(harness_->Call(c.script, c.args).Real(), c.expected) << (&c - cases);
}

TEST_F(util_Numbers, TriangleHeightOnThePlaneOrMinus9999Outside) {
  // The plane z = 1 + 0.1 x + 0.2 y through (0, 0), (10, 0) and (0, 10).
  auto z = [](double px, double py) {
    return harness_->Call(script::triangle_z, {px, py, 0, 0, 1, 10, 0, 2, 0, 10, 3}).Real();
  };
  EXPECT_EQ(z(0, 0), 1);  // the first corner is on the triangle
  EXPECT_EQ(z(2, 3), 1.8);
  EXPECT_EQ(z(10.0 / 3, 10.0 / 3), 2);
  EXPECT_EQ(z(1.0 / 3, 1.0 / 3), 1.1);  // rounded to three places
  EXPECT_EQ(z(20, 20), -9999);
  EXPECT_EQ(z(-1, 5), -9999);
  EXPECT_EQ(harness_->Call(script::triangle_z, {3, 3, 0, 0, 5, 10, 0, 5, 0, 10, 5}).Real(), 5);  // flat
}

TEST_F(util_Numbers, InstanceKillDestroysWhatTheWithSelects) {
  auto make = [] { return vm::Call("instance_create", {vm::Num(0), vm::Num(0), vm::Num(obj::obj_gameobject)}).Id(); };
  auto count = [] { return vm::RealOf("instance_number", {vm::Num(obj::obj_gameobject)}); };
  const int32_t a = make();
  make();
  make();
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(harness_->Call(script::instance_kill, {noone}).Real(), 0);
  EXPECT_EQ(count(), 3);
  harness_->Call(script::instance_kill, {a});
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(vm::RealOf("instance_exists", {vm::Num(a)}), 0);
  harness_->Call(script::instance_kill, {obj::obj_gameobject});
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(vm::RealOf("instance_number", {vm::Num(obj::obj_game)}), 1);  // the game stays
}

}  // namespace

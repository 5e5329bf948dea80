// Angles, colours, tags, rounding down and blinking, run through the game's script table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/core/assets.h"
#include "game/support/shared_game_test.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

class util_Angles : public gametest::SharedGameTest {
 protected:
  static double Fix(double a) { return harness_->Call(script::angle_fix, {a}).Real(); }
};

// The wrapping as passes of one turn each, with the epsilon, stopped after a number of passes.
double FixByPasses(double a, bool* ended) {
  for (int32_t passes = 0; passes < 1000000; ++passes) {
    if (!(a - 360 < -1e-10)) {
      a = a - 360;
    } else if (a - 0 < -1e-10) {
      a = a + 360;
    } else {
      *ended = true;
      return a;
    }
  }
  *ended = false;
  return a;
}

TEST_F(util_Angles, AngleFixWrapsIntoOneTurnAsThePassesDo) {
  struct Case {
    double a, expected;
  };
  const Case cases[] = {
      {360, 0},       {720, 0},         {-90, 270},  {-360, 0},          {725, 5},
      {359.5, 359.5}, {0, 0},           {-720.25, 359.75},
      {360 - 1e-11, (360 - 1e-11) - 360},  // within the epsilon of a turn: one turn off, below 0
      {-1e-11, -1e-11},                    // within the epsilon below 0: stays
  };
  for (const Case& c : cases) EXPECT_EQ(Fix(c.a), c.expected) << "angle_fix(" << c.a << ")";

  // Against the passes themselves, on a sweep and around every turn's edge.
  for (double a = -3000; a <= 3000; a += 0.37) {
    bool ended = false;
    const double expected = FixByPasses(a, &ended);
    ASSERT_TRUE(ended);
    EXPECT_EQ(Fix(a), expected) << a;
  }
  for (int32_t k = -8; k <= 8; ++k) {
    for (double edge : {-2e-10, -1e-10, -5e-11, 0.0, 5e-11, 1e-10, 2e-10}) {
      const double a = 360.0 * k + edge;
      bool ended = false;
      const double expected = FixByPasses(a, &ended);
      EXPECT_EQ(Fix(a), expected) << k << " turns " << edge;
    }
  }
  // Far out, where the passes still end but too many to run here: the whole turns come off.
  EXPECT_EQ(Fix(1e12 + 0.25), std::fmod(1e12 + 0.25, 360.0));
  EXPECT_EQ(Fix(-1e12 - 0.25), std::fmod(-1e12 - 0.25, 360.0) + 360);
}

TEST_F(util_Angles, AngleFixAnswersWhereThePassesWouldNeverEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Fix(inf), 0);
  EXPECT_EQ(Fix(-inf), 0);
  EXPECT_EQ(Fix(std::nan("")), 0);
  // Beyond 2^53 every value is whole: the remainder of the turns.
  EXPECT_EQ(Fix(1e17), std::fmod(1e17, 360.0));
  EXPECT_EQ(Fix(-1e17), std::fmod(-1e17, 360.0) + 360);
  EXPECT_EQ(Fix(1e300), std::fmod(1e300, 360.0));
  const double far = Fix(-1e300);
  EXPECT_GE(far, 0);
  EXPECT_LT(far, 360);
}

TEST_F(util_Angles, FlipsMirrorAcrossTheAxes) {
  struct Case {
    int32_t script;
    double a, expected;
  };
  const Case cases[] = {
      {script::angle_flip_xaxis, 0, 180},  {script::angle_flip_xaxis, 90, 90},   {script::angle_flip_xaxis, 180, 0},
      {script::angle_flip_xaxis, 270, 270}, {script::angle_flip_yaxis, 90, 270}, {script::angle_flip_yaxis, 180, 180},
      {script::angle_flip_yaxis, 0, 0},    {script::angle_flip_yaxis, 270, 90},
  };
  // Axis directions land exactly on axis directions.
  for (const Case& c : cases) EXPECT_EQ(harness_->Call(c.script, {c.a}).Real(), c.expected) << c.a;
  EXPECT_NEAR(harness_->Call(script::angle_flip_xaxis, {30}).Real(), 150, 1e-4);
  EXPECT_NEAR(harness_->Call(script::angle_flip_yaxis, {30}).Real(), 330, 1e-4);
}

TEST_F(util_Angles, AngleTowardsTurnsByTheStepAndStopsOnTheTarget) {
  struct Case {
    double a, g, step, expected;
  };
  const Case cases[] = {
      {350, 10, 5, 355}, {350, 10, 30, 10}, {10, 350, 5, 5},  {10, 350, 30, 350},
      {45, 45, 5, 45},   {405, 405, 5, 45},  // the target itself, wrapped
      {0, 180, 5, 355},                      // opposite: the negative way round
      {90, 100, 0, 90},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness_->Call(script::angle_towards, {c.a, c.g, c.step}).Real(), c.expected)
        << c.a << " toward " << c.g << " by " << c.step;
  }
}

TEST_F(util_Angles, ColourShadeScalesAndClampsEachChannel) {
  const double colour = 200 + 100 * 256 + 50 * 65536;
  EXPECT_EQ(harness_->Call(script::color_shade, {colour, 0}).Real(), 0);
  EXPECT_EQ(harness_->Call(script::color_shade, {colour, 2}).Real(), 255 + 200 * 256 + 100 * 65536);
  EXPECT_EQ(harness_->Call(script::color_shade, {colour, 0.5}).Real(), 100 + 50 * 256 + 25 * 65536);
  EXPECT_EQ(harness_->Call(script::color_shade, {colour, -1}).Real(), 0);
}

// How many draws a call took from the generator: the next draw after it, from a known seed, is
// compared with the sequence of that seed.
int32_t DrawsTaken(GameHarness* h, int32_t script, double colour, double amount) {
  double sequence[5];
  vm::Call("random_set_seed", {vm::Num(1234)});
  for (double& d : sequence) d = vm::RealOf("random", {vm::Num(1)});
  vm::Call("random_set_seed", {vm::Num(1234)});
  h->Call(script, {colour, amount});
  const double next = vm::RealOf("random", {vm::Num(1)});
  for (int32_t i = 0; i < 5; ++i) {
    if (next == sequence[i]) return i;
  }
  return -1;
}

TEST_F(util_Angles, ColourJittersDrawOnceOrThriceAndKeepTheColourAtZero) {
  for (double colour : {0.0, 255.0, 16711680.0, 8421504.0, 16777215.0}) {
    EXPECT_EQ(harness_->Call(script::color_fuzzy, {colour, 0}).Real(), colour);
    EXPECT_EQ(harness_->Call(script::color_fuzzy_all, {colour, 0}).Real(), colour);
  }
  EXPECT_EQ(DrawsTaken(harness_, script::color_fuzzy, 8421504, 0), 1);
  EXPECT_EQ(DrawsTaken(harness_, script::color_fuzzy_all, 8421504, 0), 3);
  // One amount for all three channels against one each.
  bool allSame = true, eachSame = true;
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t one = harness_->Call(script::color_fuzzy, {8421504, 40}).Int();
    const int32_t each = harness_->Call(script::color_fuzzy_all, {8421504, 40}).Int();
    allSame = allSame && (one & 0xFF) == ((one >> 8) & 0xFF) && (one & 0xFF) == (one >> 16);
    eachSame = eachSame && (each & 0xFF) == ((each >> 8) & 0xFF) && (each & 0xFF) == (each >> 16);
  }
  EXPECT_TRUE(allSame);
  EXPECT_FALSE(eachSame);
}

TEST_F(util_Angles, FindByTagGivesTheFirstInstanceWhoseTagMatches) {
  const int32_t door = vm::Call("instance_create", {vm::Num(0), vm::Num(0), vm::Num(obj::obj_gameobject)}).Id();
  const int32_t key = vm::Call("instance_create", {vm::Num(0), vm::Num(0), vm::Num(obj::obj_gameobject)}).Id();
  const int32_t second = vm::Call("instance_create", {vm::Num(0), vm::Num(0), vm::Num(obj::obj_gameobject)}).Id();
  const int32_t numbered = vm::Call("instance_create", {vm::Num(0), vm::Num(0), vm::Num(obj::obj_gameobject)}).Id();
  ASSERT_GE(door, 100000);
  auto setTag = [](int32_t id, const Value& v) {
    for (game::With w(id); w.Next();) game::SetOn(game::Here().self, g.tag.ref(), v);
  };
  setTag(door, "door");
  setTag(key, "key");
  setTag(second, "key");
  setTag(numbered, 7);

  auto find = [](double target, const Value& tag) { return harness_->Call(script::find_by_tag, {target, tag}).Real(); };
  EXPECT_EQ(find(obj::obj_gameobject, "door"), door);
  // Of two, the one the with visits first.
  int32_t firstKey = noone;
  for (game::With w(obj::obj_gameobject); w.Next();) {
    const int32_t id = static_cast<int32_t>(game::GetOn(game::Here().self, bv.id.ref()).Real());
    if (firstKey == noone && (id == key || id == second)) firstKey = id;
  }
  EXPECT_EQ(find(obj::obj_gameobject, "key"), firstKey);
  EXPECT_EQ(find(-3, "key"), firstKey);
  EXPECT_EQ(find(second, "key"), second);
  EXPECT_EQ(find(obj::obj_gameobject, 7 + 5e-11), numbered);  // numbers within the epsilon
  EXPECT_EQ(find(obj::obj_gameobject, "7"), noone);           // a text never equals a number
  EXPECT_EQ(find(obj::obj_gameobject, "gate"), noone);
  EXPECT_EQ(find(obj::obj_effect, "door"), noone);
  EXPECT_EQ(find(noone, "door"), noone);
  EXPECT_EQ(harness_->Call(script::find_by_tag, {"2", "door"}).Real(), noone);

  harness_->Call(script::instance_kill, {obj::obj_gameobject});
}

TEST_F(util_Angles, FloorToAndTheFlashOfTheClock) {
  EXPECT_EQ(harness_->Call(script::floor_to, {7, 2}).Real(), 6);
  EXPECT_EQ(harness_->Call(script::floor_to, {-1, 2}).Real(), -2);
  EXPECT_EQ(harness_->Call(script::floor_to, {7.5, 0.5}).Real(), 7.5);
  for (int32_t t = 0; t < 150; ++t) {
    const double expected = (t >= 60 && t < 90) || t >= 120 ? 1 : 0;
    EXPECT_EQ(harness_->Call(script::get_flash, {t, 30}).Real(), expected) << t;
  }
}

}  // namespace

// Easing and tweening, run through the game's script table in the running game.
#include <gtest/gtest.h>

#include <cmath>

#include "game/support/shared_game_test.h"
#include "game_link.h"

namespace {

using gapi::Value;

class util_Tween : public gametest::SharedGameTest {
 protected:
  static double Tween(double t, double s, double c, double d, double curve, double ease) {
    return harness_->Call(script::get_tween, {t, s, c, d, curve, ease}).Real();
  }
};

TEST_F(util_Tween, TheTreasureSlideStartsAt32AndEndsExactlyAt160) {
  EXPECT_EQ(Tween(0, 32, 128, 1, 4, 0), 32);
  EXPECT_EQ(Tween(1, 32, 128, 1, 4, 0), 160);  // the cosine of the curve's half pi counts as 0
}

TEST_F(util_Tween, EveryCurveStartsAtTheStartAndEndsAtStartPlusChangeSaveTheExponentials) {
  const double s = 10, c = 64, d = 2;
  for (int32_t curve = 2; curve <= 8; ++curve) {
    for (int32_t ease = 0; ease <= 2; ++ease) {
      double atStart = s, atEnd = s + c;
      if (curve == 6) {
        if (ease == 0) atStart = s + c * std::pow(2.0, -10);
        if (ease == 2) atStart = s + c * std::pow(2.0, -11);
        if (ease == 1) atEnd = s + c * (1 - std::pow(2.0, -10));
        if (ease == 2) atEnd = s + c * (1 - std::pow(2.0, -11));
      }
      EXPECT_NEAR(Tween(0, s, c, d, curve, ease), atStart, 1e-12) << "curve " << curve << " ease " << ease;
      EXPECT_NEAR(Tween(d, s, c, d, curve, ease), atEnd, 1e-12) << "curve " << curve << " ease " << ease;
      // In and out: the halves meet at half the duration, which takes the second half.
      if (ease == 2) {
        EXPECT_NEAR(Tween(d / 2, s, c, d, curve, ease), s + c / 2, 1e-12) << "curve " << curve;
      }
    }
  }
  // The exponential ends, exactly as the formula gives them.
  EXPECT_EQ(Tween(0, 32, 128, 1, 6, 0), 32 + 128 * std::pow(2.0, -10));
  EXPECT_EQ(Tween(0, 32, 128, 1, 6, 2), 32 + 128 * std::pow(2.0, -11));
}

// Each curve at a quarter and at half its duration, against the shape it names.
TEST_F(util_Tween, EachCurveFollowsItsShapeInOutAndInAndOut) {
  const double s = 10, c = 64, d = 2;
  const double r = std::sqrt(0.75);
  const double q = std::cos(M_PI / 4);
  struct Case {
    int32_t curve;
    double in;  // the in form at u = 0.5, as a fraction of the change
    double tolerance;
  };
  const Case cases[] = {
      {2, 1.0 / 32, 1e-12}, {3, 1.0 / 4, 1e-12}, {4, 1 - q, 1e-9},       {5, 1.0 / 8, 1e-12},
      {6, 1.0 / 32, 1e-12}, {7, 1.0 / 16, 1e-12}, {8, 1 - r, 1e-12},
  };
  for (const Case& k : cases) {
    const double in = k.in * c + s;
    const double out = (1 - k.in) * c + s;  // the out form mirrors the in form
    EXPECT_NEAR(Tween(d / 2, s, c, d, k.curve, 0), in, k.tolerance) << "curve " << k.curve;
    // The sine's out form works in single precision.
    EXPECT_NEAR(Tween(d / 2, s, c, d, k.curve, 1), out, k.curve == 4 ? 1e-5 : k.tolerance) << "curve " << k.curve;
    // In and out: the in form squeezed into the first half, its mirror into the second.
    EXPECT_NEAR(Tween(d / 4, s, c, d, k.curve, 2), k.in * (c / 2) + s, k.tolerance) << "curve " << k.curve;
    EXPECT_NEAR(Tween(3 * d / 4, s, c, d, k.curve, 2), c - k.in * (c / 2) + s, k.tolerance) << "curve " << k.curve;
  }
  // Linear, and times beyond the duration extrapolate.
  EXPECT_EQ(Tween(0.5, 10, 64, 2, 1, 0), 26);
  EXPECT_EQ(Tween(4, 10, 64, 2, 3, 0), 10 + 4 * 64);
  EXPECT_EQ(Tween(-2, 10, 64, 2, 5, 0), 10 - 64);
}

TEST_F(util_Tween, UnknownCurvesAndEasesGiveZeroAndCurveZeroTheStartItself) {
  EXPECT_EQ(harness_->Call(script::get_tween, {0.5, 32, 128, 1, 0, 7}).Real(), 32);
  const Value text = harness_->Call(script::get_tween, {0.5, "start", 128, 1, 0, 0});
  ASSERT_TRUE(text.IsString());
  EXPECT_STREQ(text.Text(), "start");
  EXPECT_EQ(Tween(0.5, 32, 128, 1, 9, 0), 0);
  EXPECT_EQ(Tween(0.5, 32, 128, 1, -1, 0), 0);
  EXPECT_EQ(Tween(0.5, 32, 128, 1, 4, 3), 0);
  EXPECT_EQ(Tween(0.5, 32, 128, 1, 2, -1), 0);
  EXPECT_EQ(Tween(0.5, 32, 128, 1, 1, 7), 96);  // linear ignores the ease
  EXPECT_EQ(Tween(1, 32, 128, 1, 4 + 5e-11, 0), 160);  // a curve within the epsilon is that curve
  EXPECT_EQ(harness_->Call(script::get_tween, {0.5, 32, 128, 1, "4", 0}).Real(), 0);
}

// Divisions by zero the game never makes: the real division's results, no error, no hang.
TEST_F(util_Tween, ZeroDurationsAndSplitsGiveTheDivisionsResults) {
  EXPECT_TRUE(std::isnan(Tween(0, 10, 64, 0, 3, 0)));        // 0 / 0
  EXPECT_TRUE(std::isinf(Tween(1, 10, 64, 0, 1, 0)));        // 64 / 0
  const Value bump = harness_->Call(script::tween_bump, {1, 1, 10, 100, 40});
  EXPECT_TRUE(bump.IsNumber());
  EXPECT_TRUE(std::isnan(harness_->Call(script::floor_to, {7, 0}).Real()));
  EXPECT_EQ(harness_->Call(script::get_flash, {90, 0}).Real(), 0);
  EXPECT_EQ(harness_->Call(script::get_flash, {0, 0}).Real(), 0);
}

TEST_F(util_Tween, BumpRunsTwoSineLegsThroughTheMiddle) {
  auto bump = [](double p, double split, double a, double m, double z) {
    return harness_->Call(script::tween_bump, {p, split, a, m, z}).Real();
  };
  EXPECT_EQ(bump(0, 0.5, 10, 100, 40), 10);
  EXPECT_EQ(bump(-3, 0.5, 10, 100, 40), 10);
  EXPECT_EQ(bump(0.5, 0.5, 10, 100, 40), 100);
  EXPECT_EQ(bump(1, 0.5, 10, 100, 40), 40);
  EXPECT_EQ(bump(7, 0.5, 10, 100, 40), 40);
  // The first leg eases out, the second eases in.
  EXPECT_NEAR(bump(0.25, 0.5, 0, 100, 0), 100 * std::sin(M_PI / 4), 1e-5);
  EXPECT_NEAR(bump(0.75, 0.5, 0, 100, 0), 100 * std::cos(M_PI / 4), 1e-9);
  // A split of 0 makes the whole range the second leg.
  EXPECT_EQ(bump(0.5, 0, 10, 100, 40), Tween(0.5, 100, -60, 1, 4, 0));
}

TEST_F(util_Tween, ColourTweenRunsEachChannelAndTruncates) {
  const double a = 0x102030, b = 0xF0E0D0;  // BGR: red 0x30, green 0x20, blue 0x10
  auto tween = [](double x, double y, double t) { return harness_->Call(script::col_tween, {x, y, t, 0}).Real(); };
  EXPECT_EQ(tween(a, b, 0), a);
  EXPECT_EQ(tween(a, b, 1), b);
  // Halfway along the sine in: 1 - cos(pi / 4) of each channel's change, truncated.
  const double f = 1 - std::cos(M_PI / 4);
  const int32_t red = static_cast<int32_t>(0x30 + (0xD0 - 0x30) * f);
  const int32_t green = static_cast<int32_t>(0x20 + (0xE0 - 0x20) * f);
  const int32_t blue = static_cast<int32_t>(0x10 + (0xF0 - 0x10) * f);
  EXPECT_EQ(tween(a, b, 0.5), red + green * 256 + blue * 65536);
  // Past the end (the sine in at twice its duration overshoots by the whole change) the channels
  // stay within 0..255.
  EXPECT_EQ(harness_->Call(script::col_tween, {0, 0xFFFFFF, 2, 0}).Real(), 0xFFFFFF);
  EXPECT_EQ(harness_->Call(script::col_tween, {0xFFFFFF, 0, 2, 0}).Real(), 0);
}

TEST_F(util_Tween, ValueApproachesAndSnapsWithinTheDistance) {
  struct Case {
    double v, g, f, n, expected;
  };
  const Case cases[] = {
      {0, 10, 0.5, 1, 5},          {9.5, 10, 0.5, 1, 10},   {7, 10, 0.5, 3, 10},
      {7 - 5e-11, 10, 0.5, 3, 10},  // the snap distance counts within the epsilon
      {7 - 1e-9, 10, 0.5, 3, 8.5 - 5e-10},
      {9.9, 10, 0.5, -1, 9.95},     // a negative distance never snaps
      {0, 10, 1, 0, 10},            {4, 10, 0, 1, 4},        {20, 10, 0.25, 1, 17.5},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(harness_->Call(script::val_tween, {k.v, k.g, k.f, k.n}).Real(), k.expected, 1e-12)
        << k.v << " toward " << k.g;
  }
  // The snap hands back the target argument itself.
  EXPECT_EQ(harness_->Call(script::val_tween, {9.5, 10 + 1e-12, 0.5, 1}).Real(), 10 + 1e-12);
}

TEST_F(util_Tween, AngleTweenTakesTheShorterWayAndWraps) {
  struct Case {
    double a, g, f, n, expected;
  };
  const Case cases[] = {
      {0, 180, 0.5, 1, 270},  // the difference of opposite directions is -180
      {350, 10, 0.5, 1, 0},   {10, 350, 0.5, 1, 0},   {359, 1, 0.5, 5, 1},
      {-10, 370, 1, 0, 10},   {720, 90, 0.5, 1, 45},  {90, 90, 0.5, 0, 90},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(harness_->Call(script::angle_tween, {k.a, k.g, k.f, k.n}).Real(), k.expected, 1e-9)
        << k.a << " toward " << k.g;
  }
}

TEST_F(util_Tween, ColourApproachMovesEachChannelAndSnaps) {
  auto tween = [](double a, double b, double f, double n) {
    return harness_->Call(script::col_val_tween, {a, b, f, n}).Real();
  };
  EXPECT_EQ(tween(0, 255, 0.5, 1), 127);                           // red halfway, truncated
  EXPECT_EQ(tween(0, 0xFF0000, 0.5, 1), 127 * 65536);              // blue
  EXPECT_EQ(tween(0x0A0A0A, 0x0B0B0B, 0.5, 1), 0x0B0B0B);          // every channel within the snap
  EXPECT_EQ(tween(0x808080, 0x808080, 0.5, 0), 0x808080);
}

TEST_F(util_Tween, PaletteTweenPicksOneOfTheFourEntries) {
  const Value pal[4] = {harness_->Var("pal", 0), harness_->Var("pal", 1), harness_->Var("pal", 2),
                        harness_->Var("pal", 3)};
  struct Case {
    double t, k;
    int32_t entry;
  };
  const Case cases[] = {{0, 4, 0}, {0.1, 4, 0}, {-1, 4, 0}, {0.25, 4, 1}, {0.5, 4, 2},
                        {0.75, 4, 3}, {1, 4, 3},  {9, 4, 3},  {0.9, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(harness_->Call(script::pal_tween, {c.t, c.k}) == pal[c.entry]) << c.t << " x " << c.k;
  }
}

TEST_F(util_Tween, AnimationCounterWrapsOnce) {
  auto animate = [](double v, double l, double s) { return harness_->Call(script::easy_animate, {v, l, s}); };
  EXPECT_NEAR(animate(3.9, 4, 0.2).Real(), 0.1, 1e-12);
  EXPECT_TRUE(animate(3.8, 4, 0.2) == Value(0));  // a sum equal to the limit wraps
  EXPECT_NEAR(animate(0, 4, 0.2).Real(), 0.2, 1e-15);
  EXPECT_EQ(animate(1, 4, 10).Real(), 7);  // wrapped once only, still beyond the limit
  // Four frames at 0.2 a step come round after twenty steps.
  double frame = 0;
  for (int32_t i = 0; i < 20; ++i) frame = animate(frame, 4, 0.2).Real();
  EXPECT_NEAR(frame, 0, 1e-9);
}

}  // namespace

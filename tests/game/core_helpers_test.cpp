// The common helper scripts, run through the game's script table in the running game.
#include <gtest/gtest.h>

#include <cmath>

#include "draw/draw_state.h"
#include "draw/text.h"
#include "game/support/shared_game_test.h"
#include "game_link.h"

namespace {

using gapi::Value;

class core_Helpers : public gametest::SharedGameTest {};

TEST_F(core_Helpers, WrapGivesTheLoopsAnswerForWholeValuesAndReturnsWhereTheLoopWouldNot) {
  struct Case {
    double value, lo, hi, expected;
  };
  const Case cases[] = {
      {5, 0, 4, 0},      {-1, 0, 4, 4},  {-7, 0, 4, 3},  {4, 0, 4, 4},     {12, 0, 4, 2},
      {121, 1, 120, 1},  {0, 1, 120, 120}, {3, 3, 3, 3}, {5, 3, 3, 3},     {-1000003, 0, 15, 13},
      {5.5, 0, 4, 0.5},  // a fraction that lands
      {2, 4, 1, 2},      // max below min: the value as it is
      {4.5, 0, 4, 4.5},  // can never land: the value as it is
      {4 + 1e-11, 0, 4, 4 + 1e-11},  // within the epsilon counts as inside
  };
  for (const Case& c : cases) {
    const Value got = harness_->Call(script::wrap, {c.value, c.lo, c.hi});
    EXPECT_EQ(got.Real(), c.expected) << "wrap(" << c.value << ", " << c.lo << ", " << c.hi << ")";
  }
  // Far outside or not a number: still an answer.
  EXPECT_TRUE(harness_->Call(script::wrap, {1e300, 0, 4}).IsNumber());
  EXPECT_TRUE(std::isnan(harness_->Call(script::wrap, {std::nan(""), 0, 4}).Real()));
}

// The closed form against the loop itself, run with a step limit: where the loop ends, the same
// answer; where it would not, the value back.
TEST_F(core_Helpers, WrapAgreesWithTheLoopOverManyValuesAndRanges) {
  auto loop = [](double v, double lo, double hi, bool* ended) {
    for (int32_t steps = 0; steps < 100000; ++steps) {
      if (v - hi > 1e-10) {
        v = (lo + v) - hi - 1;
      } else if (v - lo < -1e-10) {
        v = (hi + v) - lo + 1;
      } else {
        *ended = true;
        return v;
      }
    }
    *ended = false;
    return v;
  };
  const double ranges[][2] = {{0, 4}, {0, 8}, {0, 15}, {1, 120}, {-3, 2}, {3, 3}, {0.5, 2.5}};
  for (const auto& r : ranges) {
    for (double v = -260; v <= 260; v += 0.5) {
      bool ended = false;
      const double expected = loop(v, r[0], r[1], &ended);
      const double got = harness_->Call(script::wrap, {v, r[0], r[1]}).Real();
      EXPECT_EQ(got, ended ? expected : v) << "wrap(" << v << ", " << r[0] << ", " << r[1] << ")";
    }
  }
}

TEST_F(core_Helpers, MRGBTruncatesEachChannelAndLetsItSpill) {
  struct Case {
    double r, g, b, expected;
  };
  const Case cases[] = {{255, 0, 0, 255}, {0, 0, 255, 16711680}, {300, 0, 0, 300}, {1.9, 0, 0, 1},
                        {-1.9, 1, 0, 255}, {10, 10, 10, 657930}};
  for (const Case& c : cases) {
    EXPECT_EQ(harness_->Call(script::MRGB, {c.r, c.g, c.b}).Real(), c.expected) << c.r << ", " << c.g << ", " << c.b;
  }
}

TEST_F(core_Helpers, ColorRandomKeepsAColourAtAmountZeroAndClampsBelowBlack) {
  for (double colour : {0.0, 255.0, 16711680.0, 8421504.0, 16777215.0, 1193046.0}) {
    EXPECT_EQ(harness_->Call(script::color_random, {colour, 0}).Real(), colour);
  }
  for (int i = 0; i < 50; ++i) {
    const int32_t c = harness_->Call(script::color_random, {0, 30}).Int();
    EXPECT_LE(c & 0xFF, 29);
    EXPECT_LE((c >> 8) & 0xFF, 29);
    EXPECT_LE(c >> 16, 29);
  }
}

TEST_F(core_Helpers, GameTimeCountsSixtiethsOfTheClock) {
  const int64_t start = harness_->StepsRun();
  harness_->Step(90);
  // The fake clock moves a sixtieth of a second a step from start-up.
  EXPECT_EQ(harness_->Call(script::get_game_time).Real(), static_cast<double>(start + 90));
}

TEST_F(core_Helpers, DrawSetupSetsFiveStatesAndDrawResetTheDefaults) {
  const Value tiny = harness_->Global("font_tiny");
  harness_->Call(script::draw_setup, {tiny, 1, 1, 0, 0.5});
  EXPECT_EQ(g_TextState.font, tiny.Int());
  EXPECT_EQ(g_TextState.halign, 1);
  EXPECT_EQ(g_TextState.valign, 1);
  EXPECT_EQ(g_DrawState.alpha, 127);  // 0.5 of 255, truncated

  harness_->Call(script::draw_reset);
  EXPECT_EQ(g_TextState.font, harness_->Global("font_main").Int());
  EXPECT_EQ(g_TextState.halign, 0);
  EXPECT_EQ(g_TextState.valign, 0);
  EXPECT_EQ(g_DrawState.colour & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(g_DrawState.alpha, 255);

  // Alpha is clamped to 1; alignments are truncated (1.9 is centre).
  harness_->Call(script::draw_setup, {tiny, 1.9, 2.2, 255, 2});
  EXPECT_EQ(g_DrawState.alpha, 255);
  EXPECT_EQ(g_TextState.halign, 1);
  EXPECT_EQ(g_TextState.valign, 2);
  harness_->Call(script::draw_reset);
}

}  // namespace

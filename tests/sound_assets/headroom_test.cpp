// The fight's loudest stacks as the asset check measures them: voices add sample by sample at
// their steps and pitches, the loudest choice wins, and the music adds its peak where it plays.
#include "tools/sound/headroom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using tsynth::SoundStack;
using tsynth::StackPeak;

// A silent effect of `length` samples with one sample of `value` at `at`.
std::vector<int16_t> Spike(size_t length, size_t at, int16_t value) {
  std::vector<int16_t> s(length, 0);
  s[at] = value;
  return s;
}

TEST(sound_assets_Headroom, VoicesAddAtTheirStepsAndPitchesAndTheMusicWhereItPlays) {
  const std::map<std::string, std::vector<int16_t>> effects = {
      {"early", Spike(2000, 1000, 16384)},  // its spike 1000 samples in
      {"late", Spike(500, 265, 16384)},     // 265 samples in: at 1000 when started a step later
      {"low", Spike(500, 265, -16384)},
      {"quiet", Spike(500, 10, 4096)},
  };
  struct Case {
    const char* what;
    SoundStack stack;
    double peak;
  };
  const Case cases[] = {
      {"one step apart, the spikes meet", {"", {{{{"early"}}, 0}, {{{"late"}}, 1}}, false}, 1.0},
      {"started together, they do not", {"", {{{{"early"}}, 0}, {{{"late"}}, 0}}, false}, 0.5},
      {"opposite samples cancel: the stack is a sum, not its peaks",
       {"", {{{{"early"}}, 0}, {{{"low"}}, 1}}, false},
       0.0},
      {"a negative sample counts by its size", {"", {{{{"low"}}, 0}}, false}, 0.5},
      {"at half pitch the early spike comes at 2000, past the late one",
       {"", {{{{"early", 0.5}}, 0}, {{{"late"}}, 1}}, false},
       0.5},
      {"the loudest of the choices", {"", {{{{"early"}}, 0}, {{{"quiet"}, {"late"}}, 1}}, false}, 1.0},
      {"the music adds half its peak", {"", {{{{"quiet"}}, 0}}, true}, 0.125 + 0.4},
  };
  for (const Case& c : cases) {
    std::vector<StackPeak> out;
    std::string error;
    ASSERT_TRUE(tsynth::MeasureStacks({c.stack}, effects, 0.8, 0.5, &out, &error)) << c.what << ": " << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].peak, c.peak, 1e-6) << c.what;
  }
}

TEST(sound_assets_Headroom, TheLoudestChoiceIsNamedAndAMissingEffectRefused) {
  const std::map<std::string, std::vector<int16_t>> effects = {{"a", Spike(10, 1, 1000)}, {"b", Spike(10, 1, 9000)}};
  std::vector<StackPeak> out;
  std::string error;
  ASSERT_TRUE(tsynth::MeasureStacks({{"pair", {{{{"a"}, {"b", 1.0}}, 2}}}}, effects, 0, 0.5, &out, &error));
  EXPECT_EQ(out[0].loudest, "b x1.0 @2");
  EXPECT_NEAR(tsynth::PeakDb(1.0), 0.0, 1e-12);
  EXPECT_NEAR(tsynth::PeakDb(0.5), -6.0206, 1e-4);

  EXPECT_FALSE(tsynth::MeasureStacks({{"odd", {{{{"a"}, {"gone"}}, 0}}}}, effects, 0, 0.5, &out, &error));
  EXPECT_NE(error.find("gone"), std::string::npos) << error;
  // Every effect the fight's stacks name is one of the game's.
  const std::vector<std::string> game = {
      "nau_move",        "nau_swap",        "nau_place",        "nau_alarm",   "nau_critical", "nau_hurt_monster",
      "nau_hurt_player", "nau_kill_player", "nau_kill_monster", "nau_clear_A", "nau_clear_B",  "nau_clear_C",
      "nau_clear_D",     "nau_answer_YES",  "nau_answer_NO",    "nau_talk",    "nau_combat"};
  std::map<std::string, std::vector<int16_t>> all;
  for (const std::string& name : game) all[name] = Spike(10, 1, 100);
  EXPECT_TRUE(tsynth::MeasureStacks(tsynth::FightStacks(), all, 0, 0.5, &out, &error)) << error;
}

}  // namespace

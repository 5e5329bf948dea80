/*
 * Checks two random number generators: WELL512, whose whole state sits in the global Well512, and
 * the separate 15-bit RuntimeRandom. The tests fix a seed, take raw draws, seed again and compare
 * a reduced draw with the same raw words reduced by hand. From there they move up to the Math_
 * functions and then to the script builtins, which are called by name through the builtin table.
 * Since the generator is global, the fixture saves and restores it around its tests, and a
 * comparison holds only if the seed is set again just before the second draw.
 */
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// Calls a builtin that must answer a number. The kind check is an EXPECT because an ASSERT needs a
// void function, so on a wrong kind the test goes on with whatever r.real holds. Nothing is freed,
// as a number owns no reference.
double CallReal(const char* name, std::vector<RValue> args) {
  RValue r = CallBuiltin(name, args);
  EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
  return r.real;
}

// Seeds first, so the result depends on the arguments alone. Afterwards the generator stands count
// draws past the seed, which is why callers seed again before drawing the same numbers another
// way.
std::vector<uint32_t> Draws(int32_t seed, int count) {
  Random_Seed(seed);
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(Random_Next());
  return out;
}

// Gives each test the generator as it was before, mask and seed included, so tests can switch
// modes and seeds without undoing it themselves.
class RandomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The suite can be set up more than once in a process, for instance with --gtest_repeat. The
    // static flag keeps the builtins from being registered twice.
    static bool registered = false;
    if (!registered) {
      Random_RegisterFunctions();
      registered = true;
    }
  }
  void SetUp() override { saved_ = Well512; }
  void TearDown() override { Well512 = saved_; }
  Well512State saved_;
};

TEST_F(RandomTest, KnownSequences) {
  Random_Seed(0);
  EXPECT_EQ(Well512.state[0], 38u);
  EXPECT_EQ(Well512.state[1], 162u);
  EXPECT_EQ(Well512.state[2], 567u);
  EXPECT_EQ(Well512.state[3], 1890u);
  EXPECT_EQ(Draws(0, 3), (std::vector<uint32_t>{0xCDC05DCFu, 0xF6780AEFu, 0x41457DF1u}));
  EXPECT_EQ(Draws(1, 3), (std::vector<uint32_t>{0x176C4976u, 0x67312AE8u, 0xE23C7AB9u}));

  // A negative intermediate product shifts in ones before the mask: a word of the form 0x7FFFxxxx.
  Random_Seed(12345);
  EXPECT_EQ(Well512.state[0], 0x7FFF9DA0u);

  Random_Seed(0);
  // One raw draw divided by 2^32. The first draw for seed 0 is 0xCDC05DCF, which is 3451936207, so
  // the result is about 0.8037.
  EXPECT_DOUBLE_EQ(Math_Random(1.0), 3451936207.0 / 4294967296.0);
}

TEST_F(RandomTest, SeedingKeepsSeedAndBoundsEveryWord) {
  const int32_t seeds[] = {0, 1, -1, 12345, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  for (int32_t seed : seeds) {
    Random_Next();  // move the index away from 0
    // The seed comes back unchanged, negative ones and both int32 limits included.
    EXPECT_EQ(Random_Seed(seed), seed);
    EXPECT_EQ(Well512.seed, seed);
    EXPECT_EQ(Well512.index, 0);
    // Seeding leaves the top bit of a state word clear. Draws have no such limit: the first one
    // for seed 0 is 0xCDC05DCF.
    for (uint32_t word : Well512.state) EXPECT_LE(word, 0x7FFFFFFFu) << seed;
  }
  // The same seed always gives the same sequence, whatever was drawn before.
  EXPECT_EQ(Draws(-7, 40), Draws(-7, 40));
}

TEST_F(RandomTest, OldModeDrawsTheSameSequence) {
  Random_SetOldMode(false);
  // A WELL512 state has 16 words, so 64 draws go round it four times and a difference between the
  // two masks has room to show.
  const std::vector<uint32_t> normal = Draws(99, 64);
  Random_SetOldMode(true);
  EXPECT_EQ(Well512.mask, kWell512OldMask);
  EXPECT_EQ(Draws(99, 64), normal);
  // Back to the normal mask, which also shows that the switch works in both directions.
  Random_SetOldMode(false);
  EXPECT_EQ(Well512.mask, kWell512Mask);
}

// Every reduction is the raw draw(s) of the same state reduced as documented.
TEST_F(RandomTest, ModAndUniformFollowTheRawDraws) {
  const int32_t mods[] = {1, 2, 7, -7, 1000, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
  for (int32_t n : mods) {
    // Draws leaves the generator one step on. The seed is set again below so that Random_Mod
    // consumes this very word.
    const uint32_t raw = Draws(5, 1)[0];
    Random_Seed(5);
    // Negating the smallest int32 would overflow, so its magnitude 2^31 is written out.
    const uint32_t magnitude =
        n == std::numeric_limits<int32_t>::min() ? 0x80000000u : static_cast<uint32_t>(n < 0 ? -n : n);
    // The sign of n is dropped: -7 gives raw % 7, a value from 0 to 6, just as 7 does.
    EXPECT_EQ(Random_Mod(n), raw % magnitude) << n;
  }

  const int64_t mods64[] = {
      1, 6, -6, 1LL << 40, -(1LL << 40), std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  for (int64_t n : mods64) {
    const std::vector<uint32_t> raw = Draws(6, 2);
    // Random_Mod64 takes two draws. The first is the low half and the second the high half with
    // its top bit cleared, so v stays below 2^63.
    const uint64_t v = (static_cast<uint64_t>(raw[1] & 0x7FFFFFFFu) << 32) | raw[0];
    // Subtracting in unsigned arithmetic gives the magnitude of the smallest int64 too: 0 - 2^63
    // wraps to 2^63.
    const uint64_t magnitude = n >= 0 ? static_cast<uint64_t>(n) : 0u - static_cast<uint64_t>(n);
    // Unlike Random_Mod, the 64-bit form keeps the sign of n: a remainder of 4 for n = -6 is
    // answered as -4. The remainder is below 2^63, so both the cast and the negation fit.
    const int64_t expected = n >= 0 ? static_cast<int64_t>(v % magnitude) : -static_cast<int64_t>(v % magnitude);
    Random_Seed(6);
    EXPECT_EQ(Random_Mod64(n), expected) << n;
  }

  const uint32_t raw = Draws(8, 1)[0];
  Random_Seed(8);
  EXPECT_DOUBLE_EQ(Random_Uniform(10.0), 10.0 * (raw / 4294967296.0));
}

TEST_F(RandomTest, DrawsStayInTheirRanges) {
  Random_Seed(3);
  for (int i = 0; i < 2000; ++i) {
    const double u = Random_Uniform(3.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 3.0);
    // A negative bound mirrors the range, so here the open end is -4 and 0 can be reached.
    const double neg = Math_Random(-4.0);
    EXPECT_LE(neg, 0.0);
    EXPECT_GT(neg, -4.0);
    // The bounds are given high first. The result still lies from -2 up to, but not including, 5.
    const double r = Math_RandomRange(5.0, -2.0);
    EXPECT_GE(r, -2.0);
    EXPECT_LT(r, 5.0);
    // For -9 the 32-bit form answers 0 to 8 and the 64-bit form just below answers -8 to 0.
    EXPECT_LT(Random_Mod(-9), 9u);
    const int64_t m = Random_Mod64(-9);
    EXPECT_LE(m, 0);
    EXPECT_GT(m, -9);
    // The integer draws include both bounds, so -3 and 0 are both allowed.
    const int64_t ir = Math_IRandom(-3);
    EXPECT_GE(ir, -3);
    EXPECT_LE(ir, 0);
    const int32_t rr = Math_IRandomRange(4, -1);
    EXPECT_GE(rr, -1);
    EXPECT_LE(rr, 4);
  }
  EXPECT_EQ(Math_IRandom(0), 0);
  EXPECT_DOUBLE_EQ(Math_RandomRange(5.0, 5.0), 5.0);
  // The extremes of the direct forms neither overflow nor leave the range.
  const int32_t lo = std::numeric_limits<int32_t>::min();
  const int32_t hi = std::numeric_limits<int32_t>::max();
  for (int i = 0; i < 100; ++i) {
    // The span from lo to hi holds 4294967296 values, one more than a uint32_t can count, so the
    // size of the range cannot be kept in 32 bits.
    const int32_t full = Math_IRandomRange(lo, hi);
    EXPECT_GE(full, lo);
    EXPECT_LE(full, hi);
    EXPECT_GE(Math_IRandom(hi), 0);
    EXPECT_LE(Math_IRandom(lo), 0);
  }
}

TEST_F(RandomTest, ChooseCopiesOneValueAndMayOverwriteIt) {
  RValue a = Str("alpha");
  RValue b = Num(2);
  RValue* values[] = {&a, &b};
  std::set<std::string> seen;
  Random_Seed(11);
  for (int i = 0; i < 50; ++i) {
    RValue result = Num(0);
    Math_Choose(&result, 2, values);
    seen.insert(Text(result));
    // Each result holds its own reference to the chosen string. Without this release the count of
    // a, checked after the loop, would not be back at 1.
    Value_Free(&result);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"alpha", "2"}));
  EXPECT_EQ(a.str->m_refCount, 1);

  // The result slot is the only value: its string must survive being chosen into itself.
  RValue* self[] = {&a};
  Math_Choose(&a, 1, self);
  ASSERT_EQ(a.Kind(), VALUE_STRING);
  EXPECT_STREQ(Value_GetText(&a), "alpha");
  EXPECT_EQ(a.str->m_refCount, 1);

  // An ownerless array chosen into the result names the result, not a temporary, as its owner.
  RValue owner;
  MakeRow(&owner, {1, 2});
  RValue shared = Undef();
  Value_Copy(&shared, &owner);
  // The row lives on through the reference in shared, but it no longer has an owner. That is the
  // state the next part needs.
  Value_Free(&owner);
  ASSERT_EQ(shared.arr->owner, nullptr);
  RValue* arrays[] = {&shared};
  RValue result = Undef();
  Math_Choose(&result, 1, arrays);
  ASSERT_EQ(result.Kind(), VALUE_ARRAY);
  // The result points to the same array, so choosing shares the row and does not clone it.
  EXPECT_EQ(result.arr, shared.arr);
  EXPECT_EQ(result.arr->owner, &result);
  Value_Free(&result);
  Value_Free(&shared);

  RValue none = Num(5);
  // With nothing to choose from, the values pointer is not needed and the result becomes 0,
  // replacing the 5.
  Math_Choose(&none, 0, nullptr);
  EXPECT_EQ(none.Kind(), VALUE_REAL);
  EXPECT_EQ(none.real, 0.0);
  Value_Free(&a);
}

TEST_F(RandomTest, BuiltinsAreRegisteredWithTheirCounts) {
  struct Registration {
    const char* name;
    int32_t argc;
  };
  // A count of -1 marks a builtin that takes a varying number of arguments.
  const Registration table[] = {
      {"random", 1},    {"random_range", 2},          {"irandom", 1},         {"irandom_range", 2},
      {"choose", -1},   {"random_set_seed", 1},       {"random_get_seed", 0}, {"randomize", 0},
      {"randomise", 0}, {"random_use_old_version", 1}};
  for (const Registration& r : table) {
    const BuiltinFunction* record = nullptr;
    BuiltinFunction_GetInfo(BuiltinId(r.name), &record, nullptr, nullptr, nullptr);
    ASSERT_NE(record, nullptr) << r.name;
    EXPECT_EQ(record->argc, r.argc) << r.name;
    EXPECT_EQ(record->flag, 0) << r.name;
  }
  const BuiltinFunction* randomize = nullptr;
  const BuiltinFunction* randomise = nullptr;
  BuiltinFunction_GetInfo(BuiltinId("randomize"), &randomize, nullptr, nullptr, nullptr);
  BuiltinFunction_GetInfo(BuiltinId("randomise"), &randomise, nullptr, nullptr, nullptr);
  // Both spellings lead to one handler, so a change to one applies to the other.
  EXPECT_EQ(randomize->handler, randomise->handler);
}

// A call one short reaches the handler; the argument it lacks reads as undefined, so the handler's
// own argument check reports it (and nothing of the caller's beyond its arguments is read).
TEST_F(RandomTest, ShortCallsReportTheMissingArgument) {
  ScriptErrorCatcher catcher;
  const char* names[] = {"random",        "random_range",    "irandom",
                         "irandom_range", "random_set_seed", "random_use_old_version"};
  for (const char* name : names) {
    const BuiltinFunction* record = nullptr;
    BuiltinFunction_GetInfo(BuiltinId(name), &record, nullptr, nullptr, nullptr);
    // One argument fewer than registered: none for random, one for random_range. The listed names
    // all have a count of at least 1. A count of 0 or -1 would turn into a huge size here.
    std::vector<RValue> args(static_cast<size_t>(record->argc - 1), Num(3));
    RValue r = CallBuiltin(name, args);
    Value_Free(&r);
    const std::string message = catcher.TakeOne();
    EXPECT_NE(message.find("incorrect type (undefined)"), std::string::npos) << name << ": " << message;
  }
}

TEST_F(RandomTest, BuiltinEdgeCases) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double low;
    double high;
    bool integral;
  };
  // Each row gives the arguments and the lowest and highest allowed answer. Fractions are cut
  // towards zero for the integer builtins, so 2.9 gives 0 to 2 and -2.9 gives -2 to 0.
  const Case cases[] = {
      {"random", {1}, 0, 1, false},
      {"random", {-4}, -4, 0, false},
      {"random", {0}, 0, 0, false},
      {"random_range", {5, 5}, 5, 5, false},
      {"random_range", {3, -1}, -1, 3, false},
      {"irandom", {0}, 0, 0, true},
      {"irandom", {2.9}, 0, 2, true},
      {"irandom", {-2}, -2, 0, true},
      {"irandom", {-2.9}, -2, 0, true},
      {"irandom_range", {1, 3}, 1, 3, true},
      {"irandom_range", {3, 1}, 1, 3, true},
      {"irandom_range", {-1.5, 1.5}, -1, 1, true},
      {"irandom_range", {7, 7}, 7, 7, true},
  };
  Random_Seed(77);
  for (const Case& c : cases) {
    std::set<double> seen;
    // The widest integer range in the table has three values, so 400 draws leave ample room to
    // meet them all.
    for (int i = 0; i < 400; ++i) {
      std::vector<RValue> args;
      for (double d : c.args) args.push_back(Num(d));
      const double r = CallReal(c.name, args);
      if (c.low == c.high) {
        EXPECT_EQ(r, c.low) << c.name << " " << c.args[0];
      } else {
        EXPECT_GE(r, c.low) << c.name << " " << c.args[0];
        EXPECT_LE(r, c.high) << c.name << " " << c.args[0];
        // Reals never reach the upper end of an open range; this seed gives no exact 0 draw either.
        if (!c.integral) {
          // The open end is the low one for a single negative argument, as with random(-4), and
          // the high one otherwise. For random_range(3, -1) that is 3.
          EXPECT_NE(r, c.args[0] < 0 && c.args.size() == 1 ? c.low : c.high);
        }
      }
      if (c.integral) seen.insert(r);
    }
    // Integer draws reach both ends.
    if (c.integral) {
      EXPECT_EQ(*seen.begin(), c.low) << c.name << " " << c.args[0];
      EXPECT_EQ(*seen.rbegin(), c.high) << c.name << " " << c.args[0];
      // For 1 to 3 the set must hold 3 - 1 + 1 = 3 values, so a draw that skipped the middle would
      // show.
      EXPECT_EQ(seen.size(), static_cast<size_t>(c.high - c.low + 1)) << c.name << " " << c.args[0];
    }
  }

  // The order of irandom_range's arguments does not change the draw.
  Random_Seed(4);
  const double ab = CallReal("irandom_range", {Num(10), Num(20)});
  Random_Seed(4);
  EXPECT_EQ(CallReal("irandom_range", {Num(20), Num(10)}), ab);

  // Extreme int64 arguments stay in range without overflowing.
  const int64_t min64 = std::numeric_limits<int64_t>::min();
  const int64_t max64 = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < 50; ++i) {
    EXPECT_GE(CallReal("irandom", {I64(max64)}), 0.0);
    EXPECT_LE(CallReal("irandom", {I64(min64)}), 0.0);
    const double full = CallReal("irandom_range", {I64(max64), I64(min64)});
    EXPECT_GE(full, static_cast<double>(min64));
    EXPECT_LE(full, static_cast<double>(max64));
    // As doubles, max64 - 1 and max64 both round to 2^63, so this catches a draw that wrapped or
    // fell far below the range, but not one that is off by a few.
    EXPECT_GE(CallReal("irandom_range", {I64(max64 - 1), I64(max64)}), static_cast<double>(max64 - 1));
  }
}

TEST_F(RandomTest, ChooseBuiltin) {
  EXPECT_EQ(CallReal("choose", {}), 0.0);
  for (int i = 0; i < 5; ++i) {
    RValue r = Call("choose", {Str("a")}).Take();
    ASSERT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_STREQ(Value_GetText(&r), "a");
    Value_Free(&r);
  }
  // Every argument can come out, each of its own kind.
  RValue s = Str("x");
  std::set<std::string> seen;
  Random_Seed(12);
  for (int i = 0; i < 200; ++i) {
    RValue r = CallBuiltin("choose", {Num(1), s, Bool(1), I64(9)});
    // The kind is part of the key, so the number 1 and the boolean 1 count as two results even if
    // they print alike.
    seen.insert(std::to_string(r.Kind()) + ":" + Text(r));
    Value_Free(&r);
  }
  EXPECT_EQ(seen.size(), 4u);
  // No reference to the string is left over after 200 calls, whichever of the four values came
  // out.
  EXPECT_EQ(s.str->m_refCount, 1);
  Value_Free(&s);
}

TEST_F(RandomTest, SeedBuiltins) {
  EXPECT_EQ(CallReal("random_set_seed", {Num(-1)}), 0.0);
  // The seed is stored signed but reported unsigned, so -1 reads back as 2^32 - 1.
  EXPECT_EQ(CallReal("random_get_seed", {}), 4294967295.0);
  const std::vector<uint32_t> afterMinusOne = Draws(-1, 4);
  // Draws has moved the generator on by four, so the builtin seeds it anew before the same four
  // numbers are drawn.
  CallReal("random_set_seed", {Num(-1)});
  std::vector<uint32_t> drawn;
  for (int i = 0; i < 4; ++i) drawn.push_back(Random_Next());
  EXPECT_EQ(drawn, afterMinusOne);

  // The fraction of a seed is dropped: 42.9 seeds 42.
  CallReal("random_set_seed", {Num(42.9)});
  EXPECT_EQ(CallReal("random_get_seed", {}), 42.0);

  // randomize answers the seed it used, as random_get_seed reports it.
  const double seed = CallReal("randomize", {});
  EXPECT_EQ(CallReal("random_get_seed", {}), seed);
  EXPECT_GE(seed, 0.0);
  EXPECT_LE(seed, 4294967295.0);
  const Well512State afterRandomize = Well512;
  // The cast goes through uint32_t because a reported seed can be above the int32 maximum, and
  // converting such a double straight to int32_t is undefined.
  Random_Seed(static_cast<int32_t>(static_cast<uint32_t>(seed)));
  EXPECT_EQ(std::memcmp(afterRandomize.state, Well512.state, sizeof Well512.state), 0);
  const double reseeded = CallReal("randomise", {});
  EXPECT_EQ(CallReal("random_get_seed", {}), reseeded);

  EXPECT_EQ(CallReal("random_use_old_version", {Num(1)}), 0.0);
  EXPECT_EQ(Well512.mask, kWell512OldMask);
  CallReal("random_use_old_version", {Num(0)});
  EXPECT_EQ(Well512.mask, kWell512Mask);
}

// RuntimeRandom keeps a state of its own, so this test does without the WELL512 fixture. Repeating
// a sequence takes nothing but the same seed.
TEST(RuntimeRandomTest, DeterministicFifteenBitSequence) {
  RuntimeRandom_Seed(kRuntimeRandomStartSeed);
  std::vector<int32_t> first;
  for (int i = 0; i < 100; ++i) {
    const int32_t r = RuntimeRandom_Next();
    EXPECT_GE(r, 0);
    EXPECT_LE(r, kRuntimeRandomMax);
    first.push_back(r);
  }
  RuntimeRandom_Seed(kRuntimeRandomStartSeed);
  for (int32_t expected : first) EXPECT_EQ(RuntimeRandom_Next(), expected);
  // The generator is independent of WELL512.
  RuntimeRandom_Seed(kRuntimeRandomStartSeed);
  Random_Seed(0);
  Random_Next();
  EXPECT_EQ(RuntimeRandom_Next(), first[0]);
}

}  // namespace

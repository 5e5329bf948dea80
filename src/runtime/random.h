// The runner's one random-number generator (WELL512 over a single process-wide state), the draws
// every subsystem takes from it, the direct forms compiled code calls and the random builtins.
#pragma once
#include <cstdint>

struct RValue;

struct Well512State {
  uint32_t state[16];  // after seeding each word is at most 0x7FFFFFFF
  int32_t index;       // the word the next draw starts from
  uint32_t mask;       // kWell512Mask or kWell512OldMask
  int32_t seed;        // the last seed given to Random_Seed
};
extern Well512State Well512;

constexpr uint32_t kWell512Mask = 0xDA442D24u;
// Differs only in bit 2, which the draw never tests: both masks give the same sequence.
constexpr uint32_t kWell512OldMask = 0xDA442D20u;

// Stores the seed, fills the 16 words from it and starts again at word 0; answers the seed.
int32_t Random_Seed(int32_t seed);
void Random_SetOldMode(bool old);
uint32_t Random_Next();
// x * (draw / 2^32): uniform in [0, x) for positive x.
double Random_Uniform(double x);
// The draw modulo |n| (unsigned remainder). n must not be 0.
uint32_t Random_Mod(int32_t n);
// Two draws (low word, then high word with its top bit cleared) form a 63-bit number, reduced modulo
// |n| and given the sign of n. n must not be 0.
int64_t Random_Mod64(int64_t n);
// Two draws: the first is the low word, the second (top bit cleared) the high word.
uint64_t Random_Draw63();
// A 63-bit draw modulo a magnitude, negated when asked. The magnitude is unsigned so that every
// int64 argument has one without overflow; the draw is below 2^63, so the negation is exact.
int64_t Random_DrawModulo(uint64_t magnitude, bool negative);

// Direct forms of compiled code.
double Math_Random(double x);
double Math_RandomRange(double a, double b);
int64_t Math_IRandom(int32_t n);
int32_t Math_IRandomRange(int32_t a, int32_t b);
// A copy of values[Random_Mod(count)] replaces the old contents of result, which may be one of the
// values. No values give the number 0.
void Math_Choose(RValue* result, int32_t count, RValue** values);

// random, random_range, irandom, irandom_range, choose, random_set_seed, random_get_seed, randomize,
// randomise and random_use_old_version, all with flag 0.
void Random_RegisterFunctions();

// The runtime library's own generator, separate from WELL512: start-up and restart seed it with
// kRuntimeRandomStartSeed; it answers 0 .. kRuntimeRandomMax. Deterministic on every platform.
constexpr uint32_t kRuntimeRandomStartSeed = 2101988u;
constexpr int32_t kRuntimeRandomMax = 32767;
void RuntimeRandom_Seed(uint32_t seed);
int32_t RuntimeRandom_Next();

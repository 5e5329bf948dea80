#include "runtime/random.h"

#include <cstring>

#include "platform/timing.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/value.h"

Well512State Well512{{}, 0, kWell512Mask, 0};

namespace {

constexpr double kTwoTo32 = 4294967296.0;

uint32_t g_runtimeRandom = kRuntimeRandomStartSeed;

// Two draws: the first is the low word, the second (top bit cleared) the high word.
uint64_t Draw63() {
  const uint64_t lo = Random_Next();
  const uint64_t hi = Random_Next() & 0x7FFFFFFFu;
  return (hi << 32) | lo;
}

// A 63-bit draw modulo a magnitude, negated when asked. The magnitude is unsigned so that every
// int64 argument has one without overflow; the draw is below 2^63, so the negation is exact.
int64_t DrawModulo(uint64_t magnitude, bool negative) {
  const uint64_t r = Draw63() % magnitude;
  return negative ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

uint64_t Magnitude(int64_t n) { return n >= 0 ? static_cast<uint64_t>(n) : 0u - static_cast<uint64_t>(n); }

// randomize: the clock reading plus the raw counter value at the clock's start, folded to 32 bits.
int32_t ClockSeed() {
  const uint64_t t = static_cast<uint64_t>(Timing_Time()) + static_cast<uint64_t>(Timing_StartReading());
  const uint32_t lo = static_cast<uint32_t>(t);
  const uint32_t hi = static_cast<uint32_t>(t >> 32);
  const uint32_t seed = (lo + hi) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
  return static_cast<int32_t>(seed);
}

RZL_BUILTIN(F_Random) {
  Result_Real(result, Math_Random(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_RandomRange) {
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  Result_Real(result, Math_RandomRange(a, b));
}

// [0, n] for n >= 0, [n, 0] below: both ends included.
RZL_BUILTIN(F_IRandom) {
  const int64_t n = Arg_GetInt64(args, 0);
  Result_Real(result, static_cast<double>(DrawModulo(Magnitude(n) + 1, n < 0)));
}

// [min, max] whatever the order. The span is taken in unsigned 64-bit arithmetic, so extreme
// arguments neither overflow nor divide by zero; the whole int64 range draws 63 bits from min.
RZL_BUILTIN(F_IRandomRange) {
  const int64_t a = Arg_GetInt64(args, 0);
  const int64_t b = Arg_GetInt64(args, 1);
  const int64_t low = a < b ? a : b;
  const int64_t high = a < b ? b : a;
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1u;
  const uint64_t offset = span == 0 ? Draw63() : Draw63() % span;
  Result_Real(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + offset)));
}

RZL_BUILTIN(F_Choose) {
  if (argc <= 0) {
    Result_Real(result, 0.0);
    return;
  }
  uint32_t k = Random_Mod(argc);
  if (k > static_cast<uint32_t>(argc - 1)) k = static_cast<uint32_t>(argc - 1);
  Result_Copy(result, &args[k]);
}

RZL_BUILTIN(F_RandomSetSeed) {
  Random_Seed(static_cast<int32_t>(Arg_GetUInt32(args, 0)));
  Result_Real(result, 0.0);
}

RZL_BUILTIN(F_RandomGetSeed) {
  Result_Real(result, static_cast<double>(static_cast<uint32_t>(Well512.seed)));
}

RZL_BUILTIN(F_Randomize) {
  const int32_t seed = Random_Seed(ClockSeed());
  Result_Real(result, static_cast<double>(static_cast<uint32_t>(seed)));
}

RZL_BUILTIN(F_RandomUseOldVersion) {
  Random_SetOldMode(Arg_GetInt32(args, 0) > 0);
  Result_Real(result, 0.0);
}

}  // namespace

int32_t Random_Seed(int32_t seed) {
  Well512.seed = seed;
  int32_t x = seed;
  for (uint32_t& word : Well512.state) {
    // The product wraps as a signed 32-bit number; it is formed unsigned and converted back, and the
    // shift of a negative value propagates the sign.
    const uint32_t product = static_cast<uint32_t>(x) * 214013u + 2531011u;
    x = (static_cast<int32_t>(product) >> 16) & 0x7FFFFFFF;
    word = static_cast<uint32_t>(x);
  }
  Well512.index = 0;
  return seed;
}

void Random_SetOldMode(bool old) { Well512.mask = old ? kWell512OldMask : kWell512Mask; }

uint32_t Random_Next() {
  uint32_t* s = Well512.state;
  uint32_t i = static_cast<uint32_t>(Well512.index) & 15u;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15u];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15u];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  const uint32_t d = a ^ ((a << 5) & Well512.mask);
  i = (i + 15) & 15u;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  Well512.index = static_cast<int32_t>(i);
  return s[i];
}

double Random_Uniform(double x) { return x * (static_cast<double>(Random_Next()) / kTwoTo32); }

uint32_t Random_Mod(int32_t n) {
  const uint32_t magnitude = n >= 0 ? static_cast<uint32_t>(n) : 0u - static_cast<uint32_t>(n);
  return Random_Next() % magnitude;
}

int64_t Random_Mod64(int64_t n) { return DrawModulo(Magnitude(n), n < 0); }

double Math_Random(double x) { return Random_Uniform(1.0) * x; }

double Math_RandomRange(double a, double b) {
  const double low = a < b ? a : b;
  const double span = b - a;
  return low + Random_Uniform(1.0) * (span < 0 ? -span : span);
}

int64_t Math_IRandom(int32_t n) {
  const int64_t wide = n;
  return Random_Mod64(n >= 0 ? wide + 1 : wide - 1);
}

int32_t Math_IRandomRange(int32_t a, int32_t b) {
  const int64_t low = a < b ? a : b;
  const int64_t high = a < b ? b : a;
  return static_cast<int32_t>(low + Random_Mod64(high - low + 1));
}

void Math_Choose(RValue* result, int32_t count, RValue** values) {
  RValue chosen;
  chosen.v64 = 0;
  chosen.flags = 0;
  chosen.kind = VALUE_REAL;
  if (count > 0) {
    uint32_t k = Random_Mod(count);
    if (k > static_cast<uint32_t>(count - 1)) k = static_cast<uint32_t>(count - 1);
    Value_Copy(&chosen, values[k]);
  }
  // The old contents go only after the copy: result may be the chosen value itself.
  Value_Free(result);
  std::memcpy(result, &chosen, sizeof(RValue));
  if (result->Kind() == VALUE_ARRAY && result->arr != nullptr && result->arr->owner == &chosen) {
    result->arr->owner = result;
  }
}

void Random_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"random", F_Random, 1, 0},
      {"random_range", F_RandomRange, 2, 0},
      {"irandom", F_IRandom, 1, 0},
      {"irandom_range", F_IRandomRange, 2, 0},
      {"choose", F_Choose, -1, 0},
      {"random_set_seed", F_RandomSetSeed, 1, 0},
      {"random_get_seed", F_RandomGetSeed, 0, 0},
      {"randomize", F_Randomize, 0, 0},
      {"randomise", F_Randomize, 0, 0},
      {"random_use_old_version", F_RandomUseOldVersion, 1, 0},
  };
  Builtin_AddRows(kRows);
}

void RuntimeRandom_Seed(uint32_t seed) { g_runtimeRandom = seed; }

int32_t RuntimeRandom_Next() {
  g_runtimeRandom = g_runtimeRandom * 214013u + 2531011u;
  return static_cast<int32_t>((g_runtimeRandom >> 16) & 0x7FFFu);
}

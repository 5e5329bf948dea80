#include "runtime/random.h"

#include <cstring>

#include "runtime/value.h"

Well512State Well512{{}, 0, kWell512Mask, 0};

namespace {

constexpr double kTwoTo32 = 4294967296.0;

uint32_t g_runtimeRandom = kRuntimeRandomStartSeed;

}  // namespace

uint64_t Random_Draw63() {
  const uint64_t lo = Random_Next();
  const uint64_t hi = Random_Next() & 0x7FFFFFFFu;
  return (hi << 32) | lo;
}

// A 63-bit draw modulo a magnitude, negated when asked. The magnitude is unsigned so that every
// int64 argument has one without overflow; the draw is below 2^63, so the negation is exact.
int64_t Random_DrawModulo(uint64_t magnitude, bool negative) {
  const uint64_t r = Random_Draw63() % magnitude;
  return negative ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

namespace {

uint64_t Magnitude(int64_t n) { return n >= 0 ? static_cast<uint64_t>(n) : 0u - static_cast<uint64_t>(n); }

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

int64_t Random_Mod64(int64_t n) { return Random_DrawModulo(Magnitude(n), n < 0); }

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

void RuntimeRandom_Seed(uint32_t seed) { g_runtimeRandom = seed; }

int32_t RuntimeRandom_Next() {
  g_runtimeRandom = g_runtimeRandom * 214013u + 2531011u;
  return static_cast<int32_t>((g_runtimeRandom >> 16) & 0x7FFFu);
}

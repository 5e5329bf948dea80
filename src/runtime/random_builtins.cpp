// The random builtins over the WELL512 generator.
#include "runtime/random.h"

#include "platform/timing.h"
#include "runtime/builtin_kit.h"
#include "runtime/value.h"

namespace {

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
  Result_Real(result, static_cast<double>(Random_DrawModulo(Magnitude(n) + 1, n < 0)));
}

// [min, max] whatever the order. The span is taken in unsigned 64-bit arithmetic, so extreme
// arguments neither overflow nor divide by zero; the whole int64 range draws 63 bits from min.
RZL_BUILTIN(F_IRandomRange) {
  const int64_t a = Arg_GetInt64(args, 0);
  const int64_t b = Arg_GetInt64(args, 1);
  const int64_t low = a < b ? a : b;
  const int64_t high = a < b ? b : a;
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1u;
  const uint64_t offset = span == 0 ? Random_Draw63() : Random_Draw63() % span;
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

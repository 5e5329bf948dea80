// Numeric builtins: sign and rounding, roots, powers and logarithms, min/max/mean/median, clamp and
// lerp, and the math epsilon.
#include "runtime/math_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

double g_MathEpsilon = kMathEpsilonStart;

namespace {

// What math_set_epsilon(0) stores: comparisons keep a tolerance.
constexpr double kMathEpsilonFloor = 1e-11;

// Arguments are handed over by value: a handful fits on the stack.
constexpr int32_t kInlineValues = 16;

// Strict weak order with NaN after every number, so sorting script numbers that came from texts
// such as "abc" stays well defined.
bool LessNaNLast(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// Equal values keep the earlier argument; the result keeps the chosen argument's kind.
void PickExtreme(RValue& result, int32_t argc, const RValue* args, bool least) {
  Result_Real(result, 0.0);
  if (argc <= 0) return;
  Result_Copy(result, &args[0]);
  double best = Arg_GetReal(args, 0);
  for (int32_t i = 1; i < argc; ++i) {
    const double v = Arg_GetReal(args, i);
    if (least ? v < best : v > best) {
      Result_Copy(result, &args[i]);
      best = v;
    }
  }
}

// The direct forms get pointers: the values are laid out as arguments so that argument errors
// number them like a builtin call does.
void PickExtremeDirect(RValue* result, int32_t count, RValue** values, bool least) {
  RValue inlineArgs[kInlineValues];
  std::vector<RValue> heapArgs;
  RValue* args = inlineArgs;
  if (count > kInlineValues) {
    heapArgs.resize(static_cast<size_t>(count));
    args = heapArgs.data();
  }
  for (int32_t i = 0; i < count; ++i) std::memcpy(&args[i], values[i], sizeof(RValue));

  RValue fresh;
  Value_Clear(&fresh);
  PickExtreme(fresh, count, args, least);

  // The old result may be one of the values: it goes only after the pick has its own reference.
  Value_Free(result);
  std::memcpy(result, &fresh, sizeof(RValue));
  if (fresh.Kind() == VALUE_ARRAY && fresh.arr != nullptr && fresh.arr->owner == &fresh) result->arr->owner = result;
}

RZL_BUILTIN(F_Abs) {
  Result_Real(result, std::fabs(Arg_GetReal(args, 0)));
}

// Ties go to the even neighbour; the value then passes through an int32.
RZL_BUILTIN(F_Round) {
  Result_Real(result, Real_TruncInt32(std::nearbyint(Arg_GetReal(args, 0))));
}

RZL_BUILTIN(F_Floor) {
  Result_Real(result, std::floor(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_Ceil) {
  Result_Real(result, std::ceil(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_Sign) {
  Result_Real(result, Math_Sign(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_Frac) {
  double whole;
  Result_Real(result, std::modf(Arg_GetReal(args, 0), &whole));
}

RZL_BUILTIN(F_Sqrt) {
  Result_Real(result, 0.0);
  const double x = Arg_GetReal(args, 0);
  if (x < 0.0) {
    Error_Report("Cannot apply sqrt to negative number.", false);
    return;
  }
  Result_Real(result, std::sqrt(x));
}

RZL_BUILTIN(F_Sqr) {
  const double x = Arg_GetReal(args, 0);
  Result_Real(result, x * x);
}

RZL_BUILTIN(F_Exp) {
  Result_Real(result, std::exp(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_Ln) {
  Result_Real(result, std::log(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_Log2) {
  Result_Real(result, std::log(Arg_GetReal(args, 0)) / std::log(2.0));
}

RZL_BUILTIN(F_Log10) {
  Result_Real(result, std::log10(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_Power) {
  const double x = Arg_GetReal(args, 0);
  const double y = Arg_GetReal(args, 1);
  Result_Real(result, std::pow(x, y));
}

// logn(n, x): the base-n logarithm of x.
RZL_BUILTIN(F_Logn) {
  const double base = Arg_GetReal(args, 0);
  const double x = Arg_GetReal(args, 1);
  Result_Real(result, std::log(x) / std::log(base));
}

RZL_BUILTIN(F_Min) {
  PickExtreme(result, argc, args, true);
}

RZL_BUILTIN(F_Max) {
  PickExtreme(result, argc, args, false);
}

RZL_BUILTIN(F_Mean) {
  Result_Real(result, 0.0);
  if (argc <= 0) return;
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  Result_Real(result, sum / argc);
}

// For an even count the upper of the two middle values.
RZL_BUILTIN(F_Median) {
  Result_Real(result, 0.0);
  if (argc <= 0) return;
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
  std::sort(values.begin(), values.end(), LessNaNLast);
  Result_Real(result, values[static_cast<size_t>(argc / 2)]);
}

// min(max(x, low), high): when low > high the result is high.
RZL_BUILTIN(F_Clamp) {
  const double x = Arg_GetReal(args, 0);
  const double low = Arg_GetReal(args, 1);
  const double high = Arg_GetReal(args, 2);
  Result_Real(result, std::min(std::max(x, low), high));
}

RZL_BUILTIN(F_Lerp) {
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  const double t = Arg_GetReal(args, 2);
  Result_Real(result, a + t * (b - a));
}

// Values outside [0, 1) are ignored; 0 keeps a small tolerance. The result stays undefined.
RZL_BUILTIN(F_MathSetEpsilon) {
  const double e = Arg_GetReal(args, 0);
  if (e >= 0.0 && e < 1.0) g_MathEpsilon = e == 0.0 ? kMathEpsilonFloor : e;
}

RZL_BUILTIN(F_MathGetEpsilon) { Result_Real(result, g_MathEpsilon); }

}  // namespace

double Math_Abs(double x) { return std::fabs(x); }

double Math_Sign(double x) {
  if (x > 0.0) return 1.0;
  if (x < 0.0) return -1.0;
  return 0.0;
}

void Math_Min(RValue* result, int32_t count, RValue** values) { PickExtremeDirect(result, count, values, true); }

void Math_Max(RValue* result, int32_t count, RValue** values) { PickExtremeDirect(result, count, values, false); }

void Math_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"abs", F_Abs, 1, 0},
      {"round", F_Round, 1, 0},
      {"floor", F_Floor, 1, 0},
      {"ceil", F_Ceil, 1, 0},
      {"sign", F_Sign, 1, 0},
      {"frac", F_Frac, 1, 0},
      {"sqrt", F_Sqrt, 1, 0},
      {"sqr", F_Sqr, 1, 0},
      {"exp", F_Exp, 1, 0},
      {"ln", F_Ln, 1, 0},
      {"log2", F_Log2, 1, 0},
      {"log10", F_Log10, 1, 0},
      {"power", F_Power, 2, 0},
      {"logn", F_Logn, 2, 0},
      {"min", F_Min, -1, 0},
      {"max", F_Max, -1, 0},
      {"min3", F_Min, 3, 0},
      {"max3", F_Max, 3, 0},
      {"mean", F_Mean, -1, 0},
      {"median", F_Median, -1, 0},
      {"clamp", F_Clamp, 3, 1},
      {"lerp", F_Lerp, 3, 1},
      {"math_set_epsilon", F_MathSetEpsilon, 1, 0},
      {"math_get_epsilon", F_MathGetEpsilon, 0, 0},
  };
  Builtin_AddRows(kRows);
}

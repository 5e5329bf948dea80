// Numeric builtins: sign and rounding, roots, powers and logarithms, min/max/mean/median, clamp and
// lerp, and the math epsilon.
#include "runtime/builtins_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/builtin.h"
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
  Value_SetReal(&result, 0.0);
  if (argc <= 0) return;
  Value_Copy(&result, &args[0]);
  double best = Arg_GetReal(args, 0);
  for (int32_t i = 1; i < argc; ++i) {
    const double v = Arg_GetReal(args, i);
    if (least ? v < best : v > best) {
      Value_Free(&result);
      Value_Copy(&result, &args[i]);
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

void SetReal(RValue& result, double d) { Value_SetReal(&result, d); }

void F_Abs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::fabs(Arg_GetReal(args, 0)));
}

// Ties go to the even neighbour; the value then passes through an int32.
void F_Round(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Real_TruncInt32(std::nearbyint(Arg_GetReal(args, 0))));
}

void F_Floor(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::floor(Arg_GetReal(args, 0)));
}

void F_Ceil(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::ceil(Arg_GetReal(args, 0)));
}

void F_Sign(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Math_Sign(Arg_GetReal(args, 0)));
}

void F_Frac(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  double whole;
  SetReal(result, std::modf(Arg_GetReal(args, 0), &whole));
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  const double x = Arg_GetReal(args, 0);
  if (x < 0.0) {
    Error_Report("Cannot apply sqrt to negative number.", false);
    return;
  }
  SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const double x = Arg_GetReal(args, 0);
  SetReal(result, x * x);
}

void F_Exp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::exp(Arg_GetReal(args, 0)));
}

void F_Ln(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::log(Arg_GetReal(args, 0)));
}

void F_Log2(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::log(Arg_GetReal(args, 0)) / std::log(2.0));
}

void F_Log10(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, std::log10(Arg_GetReal(args, 0)));
}

void F_Power(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const double x = Arg_GetReal(args, 0);
  const double y = Arg_GetReal(args, 1);
  SetReal(result, std::pow(x, y));
}

// logn(n, x): the base-n logarithm of x.
void F_Logn(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const double base = Arg_GetReal(args, 0);
  const double x = Arg_GetReal(args, 1);
  SetReal(result, std::log(x) / std::log(base));
}

void F_Min(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PickExtreme(result, argc, args, true);
}

void F_Max(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PickExtreme(result, argc, args, false);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0.0);
  if (argc <= 0) return;
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  SetReal(result, sum / argc);
}

// For an even count the upper of the two middle values.
void F_Median(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0.0);
  if (argc <= 0) return;
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
  std::sort(values.begin(), values.end(), LessNaNLast);
  SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

// min(max(x, low), high): when low > high the result is high.
void F_Clamp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const double x = Arg_GetReal(args, 0);
  const double low = Arg_GetReal(args, 1);
  const double high = Arg_GetReal(args, 2);
  SetReal(result, std::min(std::max(x, low), high));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  const double t = Arg_GetReal(args, 2);
  SetReal(result, a + t * (b - a));
}

// Values outside [0, 1) are ignored; 0 keeps a small tolerance. The result stays undefined.
void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  const double e = Arg_GetReal(args, 0);
  if (e >= 0.0 && e < 1.0) g_MathEpsilon = e == 0.0 ? kMathEpsilonFloor : e;
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, g_MathEpsilon); }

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
  BuiltinFunction_Add("abs", F_Abs, 1, 0);
  BuiltinFunction_Add("round", F_Round, 1, 0);
  BuiltinFunction_Add("floor", F_Floor, 1, 0);
  BuiltinFunction_Add("ceil", F_Ceil, 1, 0);
  BuiltinFunction_Add("sign", F_Sign, 1, 0);
  BuiltinFunction_Add("frac", F_Frac, 1, 0);
  BuiltinFunction_Add("sqrt", F_Sqrt, 1, 0);
  BuiltinFunction_Add("sqr", F_Sqr, 1, 0);
  BuiltinFunction_Add("exp", F_Exp, 1, 0);
  BuiltinFunction_Add("ln", F_Ln, 1, 0);
  BuiltinFunction_Add("log2", F_Log2, 1, 0);
  BuiltinFunction_Add("log10", F_Log10, 1, 0);
  BuiltinFunction_Add("power", F_Power, 2, 0);
  BuiltinFunction_Add("logn", F_Logn, 2, 0);
  BuiltinFunction_Add("min", F_Min, -1, 0);
  BuiltinFunction_Add("max", F_Max, -1, 0);
  BuiltinFunction_Add("min3", F_Min, 3, 0);
  BuiltinFunction_Add("max3", F_Max, 3, 0);
  BuiltinFunction_Add("mean", F_Mean, -1, 0);
  BuiltinFunction_Add("median", F_Median, -1, 0);
  BuiltinFunction_Add("clamp", F_Clamp, 3, 1);
  BuiltinFunction_Add("lerp", F_Lerp, 3, 1);
  BuiltinFunction_Add("math_set_epsilon", F_MathSetEpsilon, 1, 0);
  BuiltinFunction_Add("math_get_epsilon", F_MathGetEpsilon, 0, 0);
}

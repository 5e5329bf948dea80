// The Math object: its constants and methods over the double functions and the runtime's
// generator.
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/random.h"
#include "runtime/variables.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"

namespace {

// Argument i as a number; false after throwing (or with an exception pending).
bool NumberArgument(RValue* args, int32_t i, double* out) {
  // Code 1 means the value has no number form and nothing has been thrown yet, so the TypeError is
  // raised here. Another nonzero code comes with an exception already pending, and throwing again
  // would replace it.
  const int32_t code = JS_NumberOfValue(&args[i], out);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// F is a template argument, so each instantiation is a plain function with the native body
// signature and the method table can hold its address. A missing argument gives NaN, later
// arguments are ignored, and a failed conversion leaves result untouched.
template <double (*F)(double)>
void Unary(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    Result_Real(result, JS_NaN());
    return;
  }
  double x = 0;
  if (NumberArgument(args, 0, &x)) Result_Real(result, F(x));
}

// The std functions are overloaded for several types; these wrappers give Unary one unambiguous
// double(double) function for each.
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

// Ties to even; NaN, infinities and values outside the 32-bit range give the smallest int32.
double Round(double x) {
  // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
  // gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(x);
  // The test is written negated because NaN fails both comparisons and must land in this branch.
  // It runs after rounding, so 2147483647.5, which rounds up to 2147483648, is caught as well.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return -2147483648.0;
  return r;
}

// The first argument is y and the second x, as in the C function. The && stops at the first failed
// conversion, so the second argument is not converted once an exception is pending.
void Atan2(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    Result_Real(result, JS_NaN());
    return;
  }
  double y = 0;
  double x = 0;
  if (NumberArgument(args, 0, &y) && NumberArgument(args, 1, &x)) Result_Real(result, std::atan2(y, x));
}

// max (greater true) and min: a NaN argument sticks.
void Extreme(RValue& result, int32_t argc, RValue* args, bool greater) {
  // The start value loses to any number, and it is also the answer for a call without arguments:
  // -Infinity for max, Infinity for min.
  double value = greater ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < argc; ++i) {
    double x = 0;
    if (!NumberArgument(args, i, &x)) return;
    // The skip comes after the conversion, so later arguments are still converted and can still
    // throw. For max(1, NaN, 5) the value goes 1, NaN, and then 5 is converted but ignored.
    if (std::isnan(value)) continue;
    if (std::isnan(x) || (greater ? x > value : x < value)) value = x;
  }
  Result_Real(result, value);
}

void Max(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { Extreme(result, argc, args, true); }
void Min(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { Extreme(result, argc, args, false); }

// The range test must come before the cast, since casting a double outside int32 is undefined; its
// negated form also turns NaN away. 2.5 casts to 2, which differs from 2.5, so it is no integer.
bool IsInteger(double y) {
  if (!(std::fabs(y) < 2147483648.0)) return false;
  return static_cast<double>(static_cast<int32_t>(y)) == y;
}
bool IsOddInteger(double y) { return IsInteger(y) && (static_cast<int32_t>(y) & 1) != 0; }

// The special cases are settled in a fixed order, so that std::pow sees only finite, nonzero
// operands. y == 0 is tested before a NaN x, which makes NaN to the power 0 equal 1.
double Power(double x, double y) {
  const double inf = std::numeric_limits<double>::infinity();
  if (std::isnan(y)) return JS_NaN();
  if (y == 0) return 1;
  if (std::isnan(x)) return JS_NaN();
  // With an infinite exponent only the size of x counts: 0.5 to -Infinity is Infinity. A base of 1
  // or -1 gives NaN here, where std::pow would answer 1.
  if (std::isinf(y)) {
    const double m = std::fabs(x);
    if (m > 1) return y > 0 ? inf : 0.0;
    if (m == 1) return JS_NaN();
    return y > 0 ? 0.0 : inf;
  }
  // An odd integer exponent keeps the sign of a negative base: -Infinity to 3 is -Infinity, to 2
  // is Infinity, and to -3 is -0.
  if (std::isinf(x)) {
    if (x > 0) return y > 0 ? inf : 0.0;
    if (y > 0) return IsOddInteger(y) ? -inf : inf;
    return IsOddInteger(y) ? -0.0 : 0.0;
  }
  // x == 0 matches both zeros, so signbit has to tell them apart: 0 to -3 is Infinity, but -0 to
  // -3 is -Infinity.
  if (x == 0) {
    if (!std::signbit(x)) return y > 0 ? 0.0 : inf;
    if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
    return IsOddInteger(y) ? -inf : inf;
  }
  if (x < 0 && !IsInteger(y)) return JS_NaN();
  return std::pow(x, y);
}

void Pow(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    Result_Real(result, JS_NaN());
    return;
  }
  double x = 0;
  double y = 0;
  if (NumberArgument(args, 0, &x) && NumberArgument(args, 1, &y)) Result_Real(result, Power(x, y));
}

// The runtime library's generator, never the C library's rand, whose range differs by platform.
void Random(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Result_Real(result, RuntimeRandom_Next() / 32767.0);
}

}  // namespace

// g_GlobalObject must exist before this runs. The new object is entered in g_JSLibrary and in the
// global object first, then filled with constants and methods from the two tables.
void JS_SetupMath() {
  KWObjectBase* math = JS_NewObject();
  ContextStackGuard guard(math);
  math->m_className = "Math";
  g_JSLibrary.math = math;
  g_GlobalObject->SetPropertyObject("Math", math, kAttrNone);
  static const struct {
    const char* name;
    double value;
  } kConstants[] = {{"E", 2.718281828459045},     {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
                    {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
                    {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
  for (const auto& c : kConstants) math->SetPropertyReal(c.name, c.value, kAttrNone);
  // A new one-argument function needs only a double(double) wrapper and a Unary row here; bodies
  // with other argument counts are listed directly.
  static const struct {
    const char* name;
    JSNativeBody body;
  } kMethods[] = {{"abs", &Unary<Abs>},     {"acos", &Unary<Acos>},   {"asin", &Unary<Asin>}, {"atan", &Unary<Atan>},
                  {"atan2", &Atan2},        {"ceil", &Unary<Ceil>},   {"cos", &Unary<Cos>},   {"exp", &Unary<Exp>},
                  {"floor", &Unary<Floor>}, {"log", &Unary<Log>},     {"max", &Max},          {"min", &Min},
                  {"pow", &Pow},            {"random", &Random},      {"round", &Unary<Round>}, {"sin", &Unary<Sin>},
                  {"sqrt", &Unary<Sqrt>},   {"tan", &Unary<Tan>}};
  for (const auto& m : kMethods) JS_DefineMethod(math, m.name, m.body, 0, kAttrNone);
}

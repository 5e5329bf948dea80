// Trigonometry, angle conversion and plane/space geometry builtins. Most compute in single
// precision: the float roundings below are part of the results scripts see.
#include <cmath>

#include "runtime/builtin.h"
#include "runtime/builtins_math.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// Trigonometric results smaller than this are answered as 0, so sin(pi) is exactly 0.
constexpr float kZeroSnap = 1e-5f;
// lengthdir drops a fraction this small, keeping whole-pixel motion whole.
constexpr float kIntegerSnap = 1e-4f;

// The comparison is strict, so 1e-5f itself survives, while a true small result such as
// sin(0.000005) also becomes 0. A negative zero comes out as plain 0, and a NaN fails the
// comparison and passes through unchanged.
double SnapTiny(float s) { return std::fabs(s) < kZeroSnap ? 0.0 : static_cast<double>(s); }

// The function runs in double on an argument already narrowed to float, and only the answer is
// rounded back. Running it in float would change the last digits scripts see.
float NarrowSin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float NarrowCos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float NarrowTan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }

// The degrees are widened first, so the product and the quotient are formed in double and the
// result is rounded to float once.
float DegreesToRadiansF(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kMathPiF / 180.0);
}
float RadiansToDegreesF(float radians) {
  return static_cast<float>(static_cast<double>(radians) * 180.0 / kMathPiF);
}

// modf cuts toward zero, so only a value just past a whole number, away from zero, is snapped:
// 3.00005 gives 3, while 2.99995 has the fraction 0.99995 and stays as it is.
float SnapToInteger(float v) {
  float whole;
  const float fraction = std::modf(v, &whole);
  return std::fabs(fraction) < kIntegerSnap ? whole : v;
}

void SetReal(RValue& result, double d) { Value_SetReal(&result, d); }

// A NaN is not outside by this test, as both comparisons are false. It goes on to asin or acos,
// which answer NaN.
bool OutsideUnit(float x) { return x < -1.0f || x > 1.0f; }

void F_Sin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, SnapTiny(NarrowSin(Arg_GetFloat(args, 0))));
}

void F_Cos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, SnapTiny(NarrowCos(Arg_GetFloat(args, 0))));
}

void F_Tan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, SnapTiny(NarrowTan(Arg_GetFloat(args, 0))));
}

void F_Arcsin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The default is stored before the argument is read, so the early return below leaves a real 0
  // as the answer.
  SetReal(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  // The range is tested after narrowing to float, so 1.00000001 has already become 1 and is
  // accepted.
  if (OutsideUnit(x)) {
    Error_Report("Error in function arcsin().", false);
    return;
  }
  SetReal(result, SnapTiny(static_cast<float>(std::asin(static_cast<double>(x)))));
}

void F_Arccos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arccos().", false);
    return;
  }
  SetReal(result, SnapTiny(static_cast<float>(std::acos(static_cast<double>(x)))));
}

void F_Arctan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // No range check is needed, as atan takes every number and answers between -pi/2 and pi/2.
  SetReal(result, SnapTiny(static_cast<float>(std::atan(static_cast<double>(Arg_GetFloat(args, 0))))));
}

// arctan2(y, x).
void F_Arctan2(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float y = Arg_GetFloat(args, 0);
  const float x = Arg_GetFloat(args, 1);
  // The signs of both arguments pick the quadrant: arctan2(1, -1) gives about 2.356, where arctan
  // of the quotient would give about -0.785.
  SetReal(result, SnapTiny(static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)))));
}

void F_Dsin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The angle is rounded to float in radians before the sine is taken, so dsin(180) leaves a tiny
  // remainder, which SnapTiny turns into 0.
  SetReal(result, SnapTiny(NarrowSin(DegreesToRadiansF(Arg_GetFloat(args, 0)))));
}

void F_Dcos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, SnapTiny(NarrowCos(DegreesToRadiansF(Arg_GetFloat(args, 0)))));
}

void F_Dtan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // A quarter turn rounded to float misses pi/2 slightly, so dtan(90) gives a very large finite
  // number, not an infinity.
  SetReal(result, SnapTiny(NarrowTan(DegreesToRadiansF(Arg_GetFloat(args, 0)))));
}

// The degree forms report with the texts of the radian forms.
void F_Darcsin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arcsin().", false);
    return;
  }
  // The snap comes after the conversion, so its threshold counts in degrees here: an arcsine of
  // 1e-7 radians is about 0.0000057 degrees and is answered as 0.
  SetReal(result, SnapTiny(RadiansToDegreesF(static_cast<float>(std::asin(static_cast<double>(x))))));
}

void F_Darccos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arccos().", false);
    return;
  }
  SetReal(result, SnapTiny(RadiansToDegreesF(static_cast<float>(std::acos(static_cast<double>(x))))));
}

void F_Darctan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = Arg_GetFloat(args, 0);
  SetReal(result, SnapTiny(RadiansToDegreesF(static_cast<float>(std::atan(static_cast<double>(x))))));
}

// darctan2(y, x).
void F_Darctan2(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // As in arctan2, y comes first. The answer lies between -180 and 180 with no flip of the y axis,
  // unlike Math_PointDirection, which answers from 0 upward for y pointing down.
  const float y = Arg_GetFloat(args, 0);
  const float x = Arg_GetFloat(args, 1);
  SetReal(result,
          SnapTiny(RadiansToDegreesF(static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))))));
}

void F_DegToRad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The argument stays a double throughout and nothing is snapped, so this can differ in the last
  // digits from the float conversion inside dsin and its relatives.
  SetReal(result, Math_DegToRad(Arg_GetReal(args, 0)));
}

void F_RadToDeg(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Arg_GetReal(args, 0) * 180.0 / kMathPiF);
}

// Reads `count` float arguments from index 0.
void ReadFloats(const RValue* args, float* out, int32_t count) {
  // out must have room for count floats. The callers pass 4 or 6, the argument count their
  // builtins are registered with.
  for (int32_t i = 0; i < count; ++i) out[i] = Arg_GetFloat(args, i);
}

// The sum has already been rounded to float, so it overflows before the root is taken: a
// difference of 2e19 squares to 4e38, beyond the float range, and the length is infinity.
float LengthF(float sumOfSquares) { return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares))); }

void F_PointDistance(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  float a[4];
  ReadFloats(args, a, 4);
  // The coordinates were narrowed before the subtraction, so 16777217 and 16777216 read as the
  // same number and their distance is 0.
  const float dx = a[2] - a[0];
  const float dy = a[3] - a[1];
  SetReal(result, LengthF(dx * dx + dy * dy));
}

void F_PointDistance3d(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  float a[6];
  ReadFloats(args, a, 6);
  const float dx = a[3] - a[0];
  const float dy = a[4] - a[1];
  const float dz = a[5] - a[2];
  SetReal(result, LengthF(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  float a[4];
  ReadFloats(args, a, 4);
  SetReal(result, Math_PointDirection(a[0], a[1], a[2], a[3]));
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float length = Arg_GetFloat(args, 0);
  const float direction = Arg_GetFloat(args, 1);
  // Only the narrowing happens here. The snap to whole numbers is in the Math_ function, so its
  // direct callers get the same answer as scripts.
  SetReal(result, Math_LengthDirX(length, direction));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float length = Arg_GetFloat(args, 0);
  const float direction = Arg_GetFloat(args, 1);
  SetReal(result, Math_LengthDirY(length, direction));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Unlike the distances, the plain dot products stay in double and are not snapped. With (1, 2)
  // and (3, 4) this gives 3 + 8 = 11.
  double a[4];
  for (int32_t i = 0; i < 4; ++i) a[i] = Arg_GetReal(args, i);
  SetReal(result, a[0] * a[2] + a[1] * a[3]);
}

void F_DotProduct3d(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  double a[6];
  for (int32_t i = 0; i < 6; ++i) a[i] = Arg_GetReal(args, i);
  SetReal(result, a[0] * a[3] + a[1] * a[4] + a[2] * a[5]);
}

// No check for a zero-length vector: the division gives NaN or an infinity.
void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  float a[4];
  ReadFloats(args, a, 4);
  // For (3, 4) and (4, 3) the dot is 24 and both lengths are 5, so the answer is 24 / 25 = 0.96.
  // The quotient is neither snapped nor clamped to [-1, 1].
  const float dot = a[0] * a[2] + a[1] * a[3];
  const float first = LengthF(a[0] * a[0] + a[1] * a[1]);
  const float second = LengthF(a[2] * a[2] + a[3] * a[3]);
  SetReal(result, dot / (first * second));
}

void F_DotProduct3dNormalised(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  float a[6];
  ReadFloats(args, a, 6);
  const float dot = a[0] * a[3] + a[1] * a[4] + a[2] * a[5];
  const float first = LengthF(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const float second = LengthF(a[3] * a[3] + a[4] * a[4] + a[5] * a[5]);
  SetReal(result, dot / (first * second));
}

// Registered with one argument but reads two: a short call is refused instead of reading past the
// arguments.
void F_AngleDifference(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0.0);
  if (argc < 2) {
    Error_Raise("angle_difference: wrong number of arguments (%d, expecting 2)", argc);
    return;
  }
  const float a = Arg_GetFloat(args, 0);
  const float b = Arg_GetFloat(args, 1);
  // The first fmod leaves a value between -360 and 360. Adding 540, a full turn plus a half, makes
  // it positive, and the second fmod and the final subtraction bring it to [-180, 180). For 10 and
  // 350: -340, then 200, then 20. An exact half turn, 180 and 0, gives 720, then 0, then -180.
  const float d = a - b;
  float r = static_cast<float>(std::fmod(static_cast<double>(d), 360.0));
  r = r + 540.0f;
  r = static_cast<float>(std::fmod(static_cast<double>(r), 360.0));
  SetReal(result, static_cast<double>(r) - 180.0);
}

}  // namespace

// Snaps at the same threshold as the cos builtin but stays in double, so the two can differ in the
// last digits.
double Math_Cos(double x) {
  const double c = std::cos(x);
  return std::fabs(c) < static_cast<double>(kZeroSnap) ? 0.0 : c;
}

double Math_DegToRad(double x) { return x * kMathPiF / 180.0; }

// Degrees counter-clockwise with y pointing down, in [0, 360).
float Math_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // Vertical directions are answered without atan2, so they are exactly 270 or 90. Two equal
  // points give 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  const float a = RadiansToDegreesF(static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
  // atan2 measures clockwise on a screen whose y points down, so the angle is negated: from (0, 0)
  // to (1, -1) it is -45 and the answer 45, to (1, 1) it is 45 and the answer 315. Zero takes this
  // branch, so straight right gives 0, not 360.
  if (a <= 0.0f) return -a;
  return 360.0f - a;
}

float Math_LengthDirX(float length, float direction) {
  const float c = NarrowCos(DegreesToRadiansF(direction));
  // The snap applies to the product. Length 100 at 90 degrees leaves about -0.0000044 and becomes
  // zero, but at length 1000000 the remainder is about -0.044 and stays.
  return SnapToInteger(c * length);
}

float Math_LengthDirY(float length, float direction) {
  const float s = NarrowSin(DegreesToRadiansF(direction));
  // Negated because y points down: length 10 at direction 90 gives -10, in agreement with
  // Math_PointDirection.
  return SnapToInteger(-(s * length));
}

void Geometry_RegisterFunctions() {
  BuiltinFunction_Add("sin", F_Sin, 1, 0);
  BuiltinFunction_Add("cos", F_Cos, 1, 0);
  BuiltinFunction_Add("tan", F_Tan, 1, 0);
  BuiltinFunction_Add("arcsin", F_Arcsin, 1, 0);
  BuiltinFunction_Add("arccos", F_Arccos, 1, 0);
  BuiltinFunction_Add("arctan", F_Arctan, 1, 0);
  BuiltinFunction_Add("arctan2", F_Arctan2, 2, 0);
  BuiltinFunction_Add("dsin", F_Dsin, 1, 0);
  BuiltinFunction_Add("dcos", F_Dcos, 1, 0);
  BuiltinFunction_Add("dtan", F_Dtan, 1, 0);
  BuiltinFunction_Add("darcsin", F_Darcsin, 1, 0);
  BuiltinFunction_Add("darccos", F_Darccos, 1, 0);
  BuiltinFunction_Add("darctan", F_Darctan, 1, 0);
  BuiltinFunction_Add("darctan2", F_Darctan2, 2, 0);
  BuiltinFunction_Add("degtorad", F_DegToRad, 1, 0);
  BuiltinFunction_Add("radtodeg", F_RadToDeg, 1, 0);
  BuiltinFunction_Add("point_distance", F_PointDistance, 4, 0);
  BuiltinFunction_Add("point_distance_3d", F_PointDistance3d, 6, 0);
  BuiltinFunction_Add("point_direction", F_PointDirection, 4, 0);
  BuiltinFunction_Add("lengthdir_x", F_LengthDirX, 2, 0);
  BuiltinFunction_Add("lengthdir_y", F_LengthDirY, 2, 0);
  BuiltinFunction_Add("dot_product", F_DotProduct, 4, 0);
  BuiltinFunction_Add("dot_product_3d", F_DotProduct3d, 6, 0);
  BuiltinFunction_Add("dot_product_normalised", F_DotProductNormalised, 4, 0);
  // Both spellings share one function, so a change to it reaches both names.
  BuiltinFunction_Add("dot_product_normalized", F_DotProductNormalised, 4, 0);
  BuiltinFunction_Add("dot_product_3d_normalised", F_DotProduct3dNormalised, 6, 0);
  BuiltinFunction_Add("dot_product_3d_normalized", F_DotProduct3dNormalised, 6, 0);
  BuiltinFunction_Add("angle_difference", F_AngleDifference, 1, 0);
}

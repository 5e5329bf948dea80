// Trigonometry, angle conversion and plane/space geometry builtins. Most compute in single
// precision: the float roundings below are part of the results scripts see.
#include <cmath>

#include "runtime/builtin_kit.h"
#include "runtime/math_builtins.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// Trigonometric results smaller than this are answered as 0, so sin(pi) is exactly 0.
constexpr float kZeroSnap = 1e-5f;
// lengthdir drops a fraction this small, keeping whole-pixel motion whole.
constexpr float kIntegerSnap = 1e-4f;

double SnapTiny(float s) { return std::fabs(s) < kZeroSnap ? 0.0 : static_cast<double>(s); }

// Computed in double and rounded once at the end. The float overloads of the library may differ in
// the last bit, which scripts would see.
float NarrowSin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float NarrowCos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float NarrowTan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }

// The product and the quotient are formed in double, so only the final cast rounds to float.
float DegreesToRadiansF(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kMathPiF / 180.0);
}
float RadiansToDegreesF(float radians) {
  return static_cast<float>(static_cast<double>(radians) * 180.0 / kMathPiF);
}

// modf cuts towards zero and the fraction keeps the sign, so snapping works only on the side away
// from zero: 3.00005 becomes 3, but 2.99995 has the fraction 0.99995 and stays.
float SnapToInteger(float v) {
  float whole;
  const float fraction = std::modf(v, &whole);
  return std::fabs(fraction) < kIntegerSnap ? whole : v;
}

// Both ends belong to the range. NaN fails both comparisons, so it counts as inside and comes out
// of the inverse function as NaN.
bool OutsideUnit(float x) { return x < -1.0f || x > 1.0f; }

RZL_BUILTIN(F_Sin) {
  Result_Real(result, SnapTiny(NarrowSin(Arg_GetFloat(args, 0))));
}

// At a quarter turn the float argument is slightly off pi/2 and the cosine comes out near -4.4e-8,
// which the snap turns into 0.
RZL_BUILTIN(F_Cos) {
  Result_Real(result, SnapTiny(NarrowCos(Arg_GetFloat(args, 0))));
}

// The pole is not treated specially: the float nearest pi/2 gives a large finite number, about
// -22.9 million.
RZL_BUILTIN(F_Tan) {
  Result_Real(result, SnapTiny(NarrowTan(Arg_GetFloat(args, 0))));
}

RZL_BUILTIN(F_Arcsin) {
  // Set before the range check, so the early return leaves the number 0 as the answer.
  Result_Real(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arcsin().", false);
    return;
  }
  Result_Real(result, SnapTiny(static_cast<float>(std::asin(static_cast<double>(x)))));
}

RZL_BUILTIN(F_Arccos) {
  Result_Real(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arccos().", false);
    return;
  }
  Result_Real(result, SnapTiny(static_cast<float>(std::acos(static_cast<double>(x)))));
}

RZL_BUILTIN(F_Arctan) {
  Result_Real(result, SnapTiny(static_cast<float>(std::atan(static_cast<double>(Arg_GetFloat(args, 0))))));
}

// arctan2(y, x).
RZL_BUILTIN(F_Arctan2) {
  // atan2 uses both signs to pick the quadrant: y = 1, x = -1 gives about 2.356, where a plain
  // arctangent of the quotient would give -0.785. Two zeros give 0, not an error.
  const float y = Arg_GetFloat(args, 0);
  const float x = Arg_GetFloat(args, 1);
  Result_Real(result, SnapTiny(static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)))));
}

// The angle is rounded to float radians before the sine is taken. For 180 that leaves about
// -8.7e-8, which the snap makes 0.
RZL_BUILTIN(F_Dsin) {
  Result_Real(result, SnapTiny(NarrowSin(DegreesToRadiansF(Arg_GetFloat(args, 0)))));
}

RZL_BUILTIN(F_Dcos) {
  Result_Real(result, SnapTiny(NarrowCos(DegreesToRadiansF(Arg_GetFloat(args, 0)))));
}

RZL_BUILTIN(F_Dtan) {
  Result_Real(result, SnapTiny(NarrowTan(DegreesToRadiansF(Arg_GetFloat(args, 0)))));
}

// The degree forms report with the texts of the radian forms.
RZL_BUILTIN(F_Darcsin) {
  Result_Real(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arcsin().", false);
    return;
  }
  // The snap comes after the conversion, so its bound here is in degrees. An argument of 1 gives
  // 90.
  Result_Real(result, SnapTiny(RadiansToDegreesF(static_cast<float>(std::asin(static_cast<double>(x))))));
}

RZL_BUILTIN(F_Darccos) {
  Result_Real(result, 0.0);
  const float x = Arg_GetFloat(args, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arccos().", false);
    return;
  }
  Result_Real(result, SnapTiny(RadiansToDegreesF(static_cast<float>(std::acos(static_cast<double>(x))))));
}

RZL_BUILTIN(F_Darctan) {
  const float x = Arg_GetFloat(args, 0);
  Result_Real(result, SnapTiny(RadiansToDegreesF(static_cast<float>(std::atan(static_cast<double>(x))))));
}

// darctan2(y, x).
RZL_BUILTIN(F_Darctan2) {
  const float y = Arg_GetFloat(args, 0);
  const float x = Arg_GetFloat(args, 1);
  const double radians = std::atan2(static_cast<double>(y), static_cast<double>(x));
  // Answers run from -180 to 180, unlike Math_PointDirection: y = 1, x = -1 gives 135, and y = -1,
  // x = -1 gives -135.
  Result_Real(result, SnapTiny(RadiansToDegreesF(static_cast<float>(radians))));
}

RZL_BUILTIN(F_DegToRad) {
  // Stays in double and skips the snap, so a tiny angle survives: 0.0001 degrees gives about
  // 1.7e-6.
  Result_Real(result, Math_DegToRad(Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_RadToDeg) {
  Result_Real(result, Arg_GetReal(args, 0) * 180.0 / kMathPiF);
}

// Reads `count` float arguments from index 0.
void ReadFloats(const RValue* args, float* out, int32_t count) {
  // Checks no count itself: the caller guarantees that args and out both hold at least count
  // entries.
  for (int32_t i = 0; i < count; ++i) out[i] = Arg_GetFloat(args, i);
}

float LengthF(float sumOfSquares) { return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares))); }

// The arguments are x1, y1, x2, y2, and the squares are summed in float. From (0, 0) to (3, 4) the
// sum is 25 and the answer 5.
RZL_BUILTIN(F_PointDistance) {
  float a[4];
  ReadFloats(args, a, 4);
  const float dx = a[2] - a[0];
  const float dy = a[3] - a[1];
  Result_Real(result, LengthF(dx * dx + dy * dy));
}

RZL_BUILTIN(F_PointDistance3d) {
  float a[6];
  ReadFloats(args, a, 6);
  const float dx = a[3] - a[0];
  const float dy = a[4] - a[1];
  const float dz = a[5] - a[2];
  Result_Real(result, LengthF(dx * dx + dy * dy + dz * dz));
}

RZL_BUILTIN(F_PointDirection) {
  float a[4];
  ReadFloats(args, a, 4);
  Result_Real(result, Math_PointDirection(a[0], a[1], a[2], a[3]));
}

RZL_BUILTIN(F_LengthDirX) {
  const float length = Arg_GetFloat(args, 0);
  const float direction = Arg_GetFloat(args, 1);
  Result_Real(result, Math_LengthDirX(length, direction));
}

RZL_BUILTIN(F_LengthDirY) {
  const float length = Arg_GetFloat(args, 0);
  const float direction = Arg_GetFloat(args, 1);
  Result_Real(result, Math_LengthDirY(length, direction));
}

// The first two arguments are one vector and the last two the other: 1, 2, 3, 4 gives 1 * 3 + 2 *
// 4 = 11. It reads doubles, so it keeps digits that the normalised form rounds away.
RZL_BUILTIN(F_DotProduct) {
  double a[4];
  for (int32_t i = 0; i < 4; ++i) a[i] = Arg_GetReal(args, i);
  Result_Real(result, a[0] * a[2] + a[1] * a[3]);
}

RZL_BUILTIN(F_DotProduct3d) {
  double a[6];
  for (int32_t i = 0; i < 6; ++i) a[i] = Arg_GetReal(args, i);
  Result_Real(result, a[0] * a[3] + a[1] * a[4] + a[2] * a[5]);
}

// No check for a zero-length vector: the division gives NaN or an infinity.
RZL_BUILTIN(F_DotProductNormalised) {
  float a[4];
  ReadFloats(args, a, 4);
  // For (3, 4) and (4, 3) the dot product is 24 and both lengths are 5, so the answer is 24 / 25 =
  // 0.96.
  const float dot = a[0] * a[2] + a[1] * a[3];
  const float first = LengthF(a[0] * a[0] + a[1] * a[1]);
  const float second = LengthF(a[2] * a[2] + a[3] * a[3]);
  Result_Real(result, dot / (first * second));
}

RZL_BUILTIN(F_DotProduct3dNormalised) {
  float a[6];
  ReadFloats(args, a, 6);
  const float dot = a[0] * a[3] + a[1] * a[4] + a[2] * a[5];
  const float first = LengthF(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const float second = LengthF(a[3] * a[3] + a[4] * a[4] + a[5] * a[5]);
  Result_Real(result, dot / (first * second));
}

// Registered with one argument but reads two: a short call is refused instead of reading past the
// arguments.
RZL_BUILTIN(F_AngleDifference) {
  Result_Real(result, 0.0);
  if (argc < 2) {
    Error_Raise("angle_difference: wrong number of arguments (%d, expecting 2)", argc);
    return;
  }
  const float a = Arg_GetFloat(args, 0);
  const float b = Arg_GetFloat(args, 1);
  const float d = a - b;
  // fmod keeps the sign of its first operand, so this lies between -360 and 360. Adding 540 makes
  // it positive, and the second fmod followed by -180 folds it into -180 up to but not including
  // 180. For 10 and 350: -340, then 200, then 200, then 20. A difference of exactly 180 comes out
  // as -180.
  float r = static_cast<float>(std::fmod(static_cast<double>(d), 360.0));
  r = r + 540.0f;
  r = static_cast<float>(std::fmod(static_cast<double>(r), 360.0));
  Result_Real(result, static_cast<double>(r) - 180.0);
}

}  // namespace

// Takes radians and keeps double precision throughout, so its answers can differ from the cos
// builtin in the low digits. The snap bound is the same.
double Math_Cos(double x) {
  const double c = std::cos(x);
  return std::fabs(c) < static_cast<double>(kZeroSnap) ? 0.0 : c;
}

double Math_DegToRad(double x) { return x * kMathPiF / 180.0; }

// Degrees counter-clockwise with y pointing down, in [0, 360).
float Math_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // Vertical directions get exact answers instead of a rounded atan2. Two coinciding points also
  // end here and give 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  const float a = RadiansToDegreesF(static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
  // atan2 turns towards positive y, which points down here, so the sign is flipped. With dx = 1,
  // dy = -1 the angle is -45 and the answer 45; with dy = 1 it is 45 and the answer 315.
  if (a <= 0.0f) return -a;
  return 360.0f - a;
}

// The snap follows the multiplication, so its bound is a distance: length 10 at 90 degrees gives
// about -4.4e-7, which becomes zero.
float Math_LengthDirX(float length, float direction) {
  const float c = NarrowCos(DegreesToRadiansF(direction));
  return SnapToInteger(c * length);
}

// Negated because y grows downwards: length 10 at 90 degrees gives -10, a step up.
float Math_LengthDirY(float length, float direction) {
  const float s = NarrowSin(DegreesToRadiansF(direction));
  return SnapToInteger(-(s * length));
}

// The third column is the argument count. Apart from angle_difference the handlers never look at
// argc, so a row's count must cover the highest index its handler reads. The two spellings of the
// normalised products share one handler.
void Trig_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"sin", F_Sin, 1, 0},
      {"cos", F_Cos, 1, 0},
      {"tan", F_Tan, 1, 0},
      {"arcsin", F_Arcsin, 1, 0},
      {"arccos", F_Arccos, 1, 0},
      {"arctan", F_Arctan, 1, 0},
      {"arctan2", F_Arctan2, 2, 0},
      {"dsin", F_Dsin, 1, 0},
      {"dcos", F_Dcos, 1, 0},
      {"dtan", F_Dtan, 1, 0},
      {"darcsin", F_Darcsin, 1, 0},
      {"darccos", F_Darccos, 1, 0},
      {"darctan", F_Darctan, 1, 0},
      {"darctan2", F_Darctan2, 2, 0},
      {"degtorad", F_DegToRad, 1, 0},
      {"radtodeg", F_RadToDeg, 1, 0},
      {"point_distance", F_PointDistance, 4, 0},
      {"point_distance_3d", F_PointDistance3d, 6, 0},
      {"point_direction", F_PointDirection, 4, 0},
      {"lengthdir_x", F_LengthDirX, 2, 0},
      {"lengthdir_y", F_LengthDirY, 2, 0},
      {"dot_product", F_DotProduct, 4, 0},
      {"dot_product_3d", F_DotProduct3d, 6, 0},
      {"dot_product_normalised", F_DotProductNormalised, 4, 0},
      {"dot_product_normalized", F_DotProductNormalised, 4, 0},
      {"dot_product_3d_normalised", F_DotProduct3dNormalised, 6, 0},
      {"dot_product_3d_normalized", F_DotProduct3dNormalised, 6, 0},
      {"angle_difference", F_AngleDifference, 1, 0},
  };
  Builtin_AddRows(kRows);
}

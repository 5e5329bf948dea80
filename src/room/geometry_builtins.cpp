/*
 * Answers whether a point or an axis-aligned rectangle lies in a rectangle, triangle or circle.
 * Each builtin reads its arguments as floats, runs the matching shape test and writes a number: 0
 * or 1 for a point, and for a rectangle 0 for outside, 1 for wholly inside or 2 for partly. Sums
 * and products go through small float helpers while the comparisons are made in double, so results
 * near an edge depend on keeping that split. Nothing is remembered between calls.
 */
#include "room/geometry_builtins.h"

#include <algorithm>
#include <cmath>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"

namespace {

// Each helper returns a float, so every intermediate is rounded to single precision.
float Mul(float a, float b) { return a * b; }
float Add(float a, float b) { return a + b; }
float Sub(float a, float b) { return a - b; }
// Both products are rounded before they are added. Written as one expression, the sum could be
// fused or held in wider precision and differ in the last bit, enough to flip a test on an edge.
float Dot(float ax, float ay, float bx, float by) { return Add(Mul(ax, bx), Mul(ay, by)); }

// Both ends are inclusive. Nothing is within when low is greater than high, and a NaN in any place
// gives false.
bool Within(float v, float low, float high) {
  return static_cast<double>(low) <= static_cast<double>(v) && static_cast<double>(v) <= static_cast<double>(high);
}

// 1 for all four corners inside, 2 for some, 0 for none.
int32_t CornerAnswer(int32_t bits) { return bits == 15 ? 1 : bits != 0 ? 2 : 0; }

struct Rect {
  float l, t, r, b;
};

// Sorts the corners so that l <= r and t <= b, which InRect and the crossing tests rely on.
// Corners 10, 20 and 4, 8 become l = 4, t = 8, r = 10, b = 20.
Rect Normalised(float x1, float y1, float x2, float y2) {
  return Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool InRect(float x, float y, const Rect& q) { return Within(x, q.l, q.r) && Within(y, q.t, q.b); }

int32_t RectangleInRectangle(const Rect& s, const Rect& d) {
  // One bit per corner of s, clockwise from the left top. For s from 0, 0 to 4, 4 and d from 2, 2
  // to 10, 10 only the right bottom corner is inside, so the bits are 4 and the answer is 2.
  const int32_t sInD = (InRect(s.l, s.t, d) ? 1 : 0) | (InRect(s.r, s.t, d) ? 2 : 0) | (InRect(s.r, s.b, d) ? 4 : 0) |
                       (InRect(s.l, s.b, d) ? 8 : 0);
  if (sInD != 0) return CornerAnswer(sInD);
  // Reached only when no corner of s is in d. A d lying wholly inside s also answers 2, because 1
  // is kept for s inside d.
  if (InRect(d.l, d.t, s) || InRect(d.r, d.t, s) || InRect(d.r, d.b, s) || InRect(d.l, d.b, s)) return 2;
  // Crossing like a plus sign: an edge of one spans the other without a corner inside.
  const bool dAcrossS = (Within(d.l, s.l, s.r) || Within(d.r, s.l, s.r)) &&
                        (Within(s.t, d.t, d.b) || Within(s.b, d.t, d.b));
  // With s from 0, 4 to 10, 6 and d from 4, 0 to 6, 10 no corner is inside the other, but d.l = 4
  // lies in 0 to 10 and s.t = 4 lies in 0 to 10.
  if (dAcrossS) return 2;
  const bool sAcrossD = (Within(s.l, d.l, d.r) || Within(s.r, d.l, d.r)) &&
                        (Within(d.t, s.t, s.b) || Within(d.b, s.t, s.b));
  return sAcrossD ? 2 : 0;
}

float SquaredDistance(float x, float y, float cx, float cy) {
  const float dx = Sub(x, cx);
  const float dy = Sub(y, cy);
  return Add(Mul(dx, dx), Mul(dy, dy));
}

// Clamping the centre to the rectangle gives the rectangle's nearest point, which relies on x1 <=
// x2 and y1 <= y2. For 0, 0 to 4, 4 and a circle at 7, 2 with r = 3 that point is 4, 2: its
// squared distance 9 is not above 9, so they touch. Corner 0, 0 is at 53, so the answer is 2.
int32_t RectangleInCircle(float x1, float y1, float x2, float y2, float cx, float cy, float r) {
  const float nx = std::min(std::max(x1, cx), x2);
  const float ny = std::min(std::max(y1, cy), y2);
  const double r2 = static_cast<double>(Mul(r, r));
  if (static_cast<double>(SquaredDistance(nx, ny, cx, cy)) > r2) return 0;
  // A circle is convex, so four corners inside prove the whole rectangle inside.
  const bool all = static_cast<double>(SquaredDistance(x1, y1, cx, cy)) <= r2 &&
                   static_cast<double>(SquaredDistance(x2, y1, cx, cy)) <= r2 &&
                   static_cast<double>(SquaredDistance(x2, y2, cx, cy)) <= r2 &&
                   static_cast<double>(SquaredDistance(x1, y2, cx, cy)) <= r2;
  return all ? 1 : 2;
}


// The corners are used as given, not sorted as in rectangle_in_rectangle: with the first x above
// the second, no point is inside.
RZL_BUILTIN(F_PointInRectangle) {
  const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1);
  Result_Real(result, Within(px, Arg_GetFloat(args, 2), Arg_GetFloat(args, 4)) &&
                              Within(py, Arg_GetFloat(args, 3), Arg_GetFloat(args, 5))
                          ? 1
                          : 0);
}

RZL_BUILTIN(F_RectangleInRectangle) {
  const Rect s = Normalised(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  const Rect d = Normalised(Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
  Result_Real(result, RectangleInRectangle(s, d));
}

RZL_BUILTIN(F_PointInTriangle) {
  Result_Real(result, Geometry_PointInTriangle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                               Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                               Arg_GetFloat(args, 6), Arg_GetFloat(args, 7)));
}

RZL_BUILTIN(F_RectangleInTriangle) {
  const float sx1 = Arg_GetFloat(args, 0), sy1 = Arg_GetFloat(args, 1), sx2 = Arg_GetFloat(args, 2),
              sy2 = Arg_GetFloat(args, 3);
  const float t[6] = {Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                      Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetFloat(args, 9)};
  // The answer rests on the four corners of the rectangle alone, with the same bit order as
  // RectangleInRectangle.
  auto in = [&](float x, float y) { return Geometry_PointInTriangle(x, y, t[0], t[1], t[2], t[3], t[4], t[5]) != 0; };
  const int32_t bits = (in(sx1, sy1) ? 1 : 0) | (in(sx2, sy1) ? 2 : 0) | (in(sx2, sy2) ? 4 : 0) | (in(sx1, sy2) ? 8 : 0);
  Result_Real(result, CornerAnswer(bits));
}

RZL_BUILTIN(F_PointInCircle) {
  const float d2 =
      SquaredDistance(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  // The root is taken and rounded to float before comparing, where RectangleInCircle compares
  // squares. A negative radius therefore contains no point here.
  const float distance = std::sqrt(d2);
  Result_Real(result, static_cast<double>(distance) <= static_cast<double>(Arg_GetFloat(args, 4)) ? 1 : 0);
}

RZL_BUILTIN(F_RectangleInCircle) {
  Result_Real(result, RectangleInCircle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                        Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                        Arg_GetFloat(args, 6)));
}

}  // namespace

// Writes the point as first vertex + u * a + w * b, where a and b are the edges to the second and
// third vertex. For 0, 0, 4, 0 and 0, 4 with the point 1, 1: aa = bb = 16, ab = 0, ap = bp = 4, k
// = 1/256, so u = w = 0.25 and the answer is 1. The point 2, 2 gives u + w = 1, which the strict
// comparison leaves outside.
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float ax = Sub(x2, x1), ay = Sub(y2, y1);
  const float bx = Sub(x3, x1), by = Sub(y3, y1);
  const float qx = Sub(px, x1), qy = Sub(py, y1);
  const float aa = Dot(ax, ay, ax, ay);
  const float ab = Dot(ax, ay, bx, by);
  const float bb = Dot(bx, by, bx, by);
  const float ap = Dot(ax, ay, qx, qy);
  const float bp = Dot(bx, by, qx, qy);
  // When the three vertices lie on one line the divisor can be 0 and k infinite; w and u are then
  // infinite or NaN and the tests below answer 0.
  const float k = 1.0f / Sub(Mul(aa, bb), Mul(ab, ab));
  const float w = Mul(Sub(Mul(aa, bp), Mul(ap, ab)), k);
  // Written as a negated >= so that a NaN also leaves here; w < 0 would let it through.
  if (!(static_cast<double>(w) >= 0)) return 0;
  const float u = Mul(Sub(Mul(ap, bb), Mul(bp, ab)), k);
  return static_cast<double>(u) >= 0 && static_cast<double>(Add(u, w)) < 1 ? 1 : 0;
}

void GeometryTests_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"point_in_rectangle", F_PointInRectangle, 6, 0},
      {"rectangle_in_rectangle", F_RectangleInRectangle, 8, 0},
      {"point_in_triangle", F_PointInTriangle, 8, 0},
      {"rectangle_in_triangle", F_RectangleInTriangle, 10, 0},
      {"point_in_circle", F_PointInCircle, 5, 0},
      {"rectangle_in_circle", F_RectangleInCircle, 7, 0},
  };
  Builtin_AddRows(kRows);
}

// Numbers, geometry and grids: cells of a grid kept as one list, rounding to a step or to decimal
// places, 3D directions, the distance to a line, a bounce, the height on a triangle, and a script
// that destroys instances. Each expression runs in the order written, as the script arithmetic
// takes it.
#include "game_link.h"

using gapi::Value;

// Arguments are column, row and width: column 3, row 2 in a grid 10 wide gives 2 * 10 + 3 = 23.
// get_grid undoes this.
GAME_SCRIPT(get_index) { s.ret(s.arg(1).Real() * s.arg(2).Real() + s.arg(0).Real()); }

// Selector 0 asks for the column, 1 for the row: index 23 at width 10 gives 23 - 2 * 10 = 3 and 2.
// Any other selector sets no result.
GAME_SCRIPT(get_grid) {
  const double index = s.arg(0).Real();
  const double width = s.arg(1).Real();
  const Value which = s.arg(2);
  if (which == Value(0)) {
    s.ret(index - gapi::Floor(index / width) * width);
  } else if (which == Value(1)) {
    s.ret(gapi::Floor(index / width));
  }
}

// Counts in whole steps and scales back: 7 with step 5 is 1.4 steps, rounded to 1, giving 5.
GAME_SCRIPT(round_to) {
  const double step = s.arg(1).Real();
  s.ret(bi::round(s.arg(0).Real() / step).Real() * step);
}

// Shifts the wanted decimals in front of the point, rounds, and shifts back: 3.14159 to 2 places
// goes through 314 to 3.14.
GAME_SCRIPT(round_fixed) {
  const double value = s.arg(0).Real();
  const Value places = s.arg(1);
  const double scaled = bi::round(value * bi::power(10, places).Real()).Real();
  s.ret(scaled / bi::power(10, places).Real());
}

// Tests for a whole multiple: 12 by 4 gives 3 and returns 1, 10 by 4 gives 2.5 and returns 0. Zero
// is answered before the division, so 0 by 0 also returns 1.
GAME_SCRIPT(is_round) {
  const Value value = s.arg(0);
  if (value.IsNumber() && value == Value(0)) {
    s.ret(0);
    return;
  }
  const double q = value.Real() / s.arg(1).Real();
  s.ret(Value(q) == Value(gapi::Floor(q)) ? 1 : 0);
}

GAME_SCRIPT(get_yaw) { s.ret(bi::arctan(s.arg(1).Real() / s.arg(0).Real())); }

GAME_SCRIPT(get_pitch) {
  const double x = s.arg(0).Real();
  const double y = s.arg(1).Real();
  s.ret(bi::arctan(s.arg(2).Real() / bi::sqrt(x * x + y * y).Real()));
}

// The cosine of the pitch shortens the horizontal part, which keeps the vector at length 1.
GAME_SCRIPT(get_vector) {
  const double yaw = s.arg(0).Real();
  const double pitch = s.arg(1).Real();
  Value v = bi::array_create({3});
  bi::array_set(v, 0, gapi::Cos(yaw) * gapi::Cos(pitch));
  bi::array_set(v, 1, bi::sin(yaw).Real() * gapi::Cos(pitch));
  bi::array_set(v, 2, bi::sin(pitch));
  s.ret(v);
}

GAME_SCRIPT(point_line_distance) {
  const double px = s.arg(0).Real(), py = s.arg(1).Real();
  const double x1 = s.arg(2).Real(), y1 = s.arg(3).Real();
  const double x2 = s.arg(4).Real(), y2 = s.arg(5).Real();
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  double nx = x1, ny = y1;
  // When both ends coincide there is no direction to project on and t would divide by zero, so the
  // distance is taken to that point.
  if (!(Value(dx) == Value(0) && Value(dy) == Value(0))) {
    double t = (dx * (px - x1) + dy * (py - y1)) / (dx * dx + dy * dy);
    // A true seventh argument limits the line to its segment. For point (5, 3) and ends (0, 0) and
    // (4, 0), t is 1.25 and the distance 3; clamped to 1, the nearest point is (4, 0) and the
    // distance about 3.16.
    if (s.arg(6).True()) t = bi::clamp(t, 0, 1).Real();
    nx = x1 + t * dx;
    ny = y1 + t * dy;
  }
  s.ret(bi::point_distance(nx, ny, px, py));
}

// Turns the incoming direction around, then mirrors it across the normal: direction 30 on normal
// 180 becomes 210, which is 30 past the normal, so the result is 150.
GAME_SCRIPT(reflect_angle) {
  const double a = sc::angle_fix(s.arg(0).Real() + 180).Real();
  const double n = sc::angle_fix(s.arg(1)).Real();
  const double d = bi::angle_difference(a, n).Real();
  s.ret(n - d);
}

GAME_SCRIPT(triangle_z) {
  double a[11];
  for (int32_t i = 0; i < 11; ++i) a[i] = s.arg(i).Real();
  const double px = a[0], py = a[1];
  const double x1 = a[2], y1 = a[3], z1 = a[4];
  const double x2 = a[5], y2 = a[6], z2 = a[7];
  const double x3 = a[8], y3 = a[9], z3 = a[10];
  if (!bi::point_in_triangle(px, py, x1, y1, x2, y2, x3, y3).True()) {
    s.ret(-9999);
    return;
  }
  const double u1 = (px - x1) * (py - y2), u2 = (px - x2) * (py - y3), u3 = (px - x3) * (py - y1);
  const double w1 = (px - x1) * (py - y3), w2 = (px - x2) * (py - y1), w3 = (px - x3) * (py - y2);
  // Equals twice the signed area of the triangle, wherever the point lies. The numerator carries
  // the same sign, so either winding gives the same height.
  const double denominator = ((((u1 + u2) + u3) - w1) - w2) - w3;
  // Each height meets its x difference before its y difference.
  const double numerator = (((((z3 * (px - x1)) * (py - y2) + (z1 * (px - x2)) * (py - y3)) +
                              (z2 * (px - x3)) * (py - y1)) -
                             (z2 * (px - x1)) * (py - y3)) -
                            (z3 * (px - x2)) * (py - y1)) -
                           (z1 * (px - x3)) * (py - y2);
  s.ret(sc::round_fixed(numerator / denominator, 3));
}

// The loop moves self onto each match, and the destroy call without arguments acts on that self.
GAME_SCRIPT(instance_kill) {
  const Value target = s.arg(0);
  if (!target.IsNumber()) return;
  for (game::With w(gapi::TruncInt32(target.Real())); w.Next();) bi::instance_destroy({});
}

// Angles, colour shades and jitters, finding an instance by its tag, rounding down to a step and
// the blink of a clock.
#include <cmath>

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr double kExact = 9007199254740992.0;  // 2^53: every whole number up to here is a double

// Whole turns off or on until the angle lies in [0, 360), as one pass a turn would do it with the
// epsilon: a value within it of 360 still loses a turn (360 - 1e-11 becomes -1e-11) and one within
// it below 0 keeps its sign. Up to 2^53 every pass is exact, so the count of passes is found first
// and the turns are taken in one step. Beyond that the passes would run for years: there, and for
// infinities and not-a-number, the answer is the remainder of the whole turns (0 for a value that
// is not finite).
double AngleFix(double a) {
  if (!std::isfinite(a)) return 0;
  if (std::fabs(a) > kExact) {
    double r = std::fmod(a, 360.0);
    if (r < 0) r += 360.0;
    return r + 0.0;
  }
  if (!gapi::Less(a, 360)) {
    double k = std::floor(a / 360);
    if (k < 1) k = 1;
    while (!gapi::Less(a - 360 * k, 360)) k += 1;
    while (k > 1 && gapi::Less(a - 360 * (k - 1), 360)) k -= 1;
    return a - 360 * k;
  }
  if (gapi::Less(a, 0)) {
    double k = std::ceil(-a / 360);
    if (k < 1) k = 1;
    while (gapi::Less(a + 360 * k, 0)) k += 1;
    while (k > 1 && !gapi::Less(a + 360 * (k - 1), 0)) k -= 1;
    return a + 360 * k;
  }
  return a;
}

double Red(const Value& c) { return bi::colour_get_red(c).Real(); }
double Green(const Value& c) { return bi::colour_get_green(c).Real(); }
double Blue(const Value& c) { return bi::colour_get_blue(c).Real(); }
Value Channel(double v) { return bi::clamp(v, 0, 255); }

}  // namespace

GAME_SCRIPT(angle_fix) { s.ret(AngleFix(s.arg(0).Real())); }

GAME_SCRIPT(angle_flip_xaxis) {
  const Value a = s.arg(0);
  const double x = bi::lengthdir_x(100, a).Real();
  const double y = bi::lengthdir_y(100, a).Real();
  s.ret(bi::point_direction(0, 0, -x, y));
}

GAME_SCRIPT(angle_flip_yaxis) {
  const Value a = s.arg(0);
  const double x = bi::lengthdir_x(100, a).Real();
  const double y = bi::lengthdir_y(100, a).Real();
  s.ret(bi::point_direction(0, 0, x, -y));
}

GAME_SCRIPT(angle_towards) {
  const double a = s.arg(0).Real();
  const double step = s.arg(2).Real();
  double r = a;
  const double d = bi::angle_difference(s.arg(1), a).Real();
  if (gapi::Less(d, 0)) r = bi::max({r - step, a + d}).Real();
  if (gapi::Greater(d, 0)) r = bi::min({r + step, a + d}).Real();
  s.ret(sc::angle_fix(r));
}

GAME_SCRIPT(color_shade) {
  const Value c = s.arg(0);
  const double f = s.arg(1).Real();
  const Value red = Channel(Red(c) * f);
  const Value green = Channel(Green(c) * f);
  const Value blue = Channel(Blue(c) * f);
  s.ret(bi::make_colour_rgb(red, green, blue));
}

GAME_SCRIPT(color_fuzzy) {
  const Value c = s.arg(0);
  const double n = s.arg(1).Real();
  const double j = bi::random_range(-n, n).Real();
  const Value red = Channel(Red(c) + j);
  const Value green = Channel(Green(c) + j);
  const Value blue = Channel(Blue(c) + j);
  s.ret(bi::make_colour_rgb(red, green, blue));
}

GAME_SCRIPT(color_fuzzy_all) {
  const Value c = s.arg(0);
  const double n = s.arg(1).Real();
  double j = bi::random_range(-n, n).Real();
  const Value red = Channel(Red(c) + j);
  j = bi::random_range(-n, n).Real();
  const Value green = Channel(Green(c) + j);
  j = bi::random_range(-n, n).Real();
  const Value blue = Channel(Blue(c) + j);
  s.ret(bi::make_colour_rgb(red, green, blue));
}

GAME_SCRIPT(find_by_tag) {
  s.ret(noone);
  const Value target = s.arg(0);
  if (!target.IsNumber()) return;
  const Value tag = s.arg(1);
  for (game::With w(gapi::TruncInt32(target.Real())); w.Next();) {
    if (game::GetOn(game::Here().self, g.tag.ref()) == tag) {
      s.ret(bv.id);
      return;
    }
  }
}

GAME_SCRIPT(floor_to) {
  const double step = s.arg(1).Real();
  s.ret(gapi::Floor(s.arg(0).Real() / step) * step);
}

GAME_SCRIPT(get_flash) { s.ret(sc::is_round(gapi::Floor(s.arg(0).Real() / s.arg(1).Real()), 2)); }

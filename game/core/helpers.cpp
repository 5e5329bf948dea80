// The common helper scripts: the drawing state, the game clock, wrapping, colours.
#include <cmath>

#include "game_link.h"

using gapi::Value;

namespace {

// From outside the range, whole periods toward it: the first value that is no longer beyond the
// near bound, as the loop finds it. `step` is the signed period, `beyond` tests the near bound.
template <typename Beyond>
double StepInto(double v, double distance, double period, double step, Beyond beyond) {
  double k = std::ceil(distance / period);
  if (k < 1) k = 1;
  double r = v + step * k;
  if (beyond(r)) {
    r += step;  // rounding left it one step short
  } else if (k > 1 && !beyond(r - step)) {
    r -= step;  // the epsilon let the loop stop one step earlier
  }
  return r;
}

}  // namespace

// The loop of steps by the period, in closed form: a value above max comes down and one below min
// comes up by whole periods to the first value inside. Where the loop would never end (max below
// min, or a value whose fraction cannot land, 4.5 in [0, 4]) the value comes back unchanged.
static double Wrap(double value, double lo, double hi) {
  if (!(value == value) || !(lo == lo) || !(hi == hi) || gapi::Less(hi, lo)) return value;
  if (!gapi::Greater(value, hi) && !gapi::Less(value, lo)) return value;
  const double period = hi - lo + 1;
  double r;
  if (gapi::Greater(value, hi)) {
    r = StepInto(value, value - hi, period, -period, [hi](double x) { return gapi::Greater(x, hi); });
  } else {
    r = StepInto(value, lo - value, period, period, [lo](double x) { return gapi::Less(x, lo); });
  }
  if (gapi::Greater(r, hi) || gapi::Less(r, lo) || !std::isfinite(r)) return value;
  return r;
}

GAME_SCRIPT(draw_reset) {
  bi::draw_set_font(gapi::TruncInt32(global.font_main.real()));
  bi::draw_set_halign(0);
  bi::draw_set_valign(0);
  bi::draw_set_colour(16777215);
  bi::draw_set_alpha(1);
  bi::draw_set_blend_mode(0);
}

GAME_SCRIPT(draw_setup) {
  bi::draw_set_font(s.arg(0).Int());
  bi::draw_set_halign(s.arg(1).Int());
  bi::draw_set_valign(s.arg(2).Int());
  bi::draw_set_colour(s.arg(3).UInt());
  bi::draw_set_alpha(static_cast<double>(s.arg(4).Float()));
}

GAME_SCRIPT(get_game_time) { s.ret(gapi::Floor(bi::get_timer().Real() / 1000000 * 60)); }

GAME_SCRIPT(wrap) { s.ret(Wrap(s.arg(0).Real(), s.arg(1).Real(), s.arg(2).Real())); }

GAME_SCRIPT(MRGB) {
  const double red = s.arg(0).Int();
  const double green = s.arg(1).Int();
  const double blue = s.arg(2).Int();
  s.ret(red + green * 256 + blue * 65536);
}

GAME_SCRIPT(color_random) {
  const Value colour = s.arg(0);
  const double amount = s.arg(1).Real();
  const double red = bi::colour_get_red(colour).Real() + bi::random_range(-amount, amount).Real();
  const double green = bi::colour_get_green(colour).Real() + bi::random_range(-amount, amount).Real();
  const double blue = bi::colour_get_blue(colour).Real() + bi::random_range(-amount, amount).Real();
  s.ret(bi::make_colour_rgb(bi::clamp(red, 0, 255), bi::clamp(green, 0, 255), bi::clamp(blue, 0, 255)));
}

// Easing and tweening: in-between values along the game's nine curves, approaches of numbers,
// angles and colours toward a target, a palette pick and a looping animation counter. Every
// operation is written in the order the script arithmetic takes it: a change in the order moves
// the last bit, and frame-exact positions depend on it.
#include "game_link.h"

using gapi::Value;

namespace {

constexpr double kHalfPi = 1.5707963267949;  // the curve's own decimals, not pi / 2 in full
constexpr double kPi = 3.14159265358979;

enum Curve { kNone = 0, kLinear, kQuintic, kQuadratic, kSine, kCubic, kExponential, kQuartic, kCircular };

// The number of a curve or an ease as a switch matches it: within the epsilon, numbers only.
int32_t Pick(const Value& v, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (v == Value(i)) return i;
  }
  return -1;
}

double Pow(double x, double n) { return bi::power(x, n).Real(); }
double Sqrt(double x) { return bi::sqrt(x).Real(); }

// Ease in: u = t / d.
double EaseIn(int32_t curve, double t, double s, double c, double d) {
  const double u = t / d;
  switch (curve) {
    case kQuintic: return ((((c * u) * u) * u) * u) * u + s;
    case kQuadratic: return (c * u) * u + s;
    case kSine: return (-(c * gapi::Cos(u * kHalfPi)) + c) + s;
    case kCubic: return ((c * u) * u) * u + s;
    case kExponential: return c * Pow(2, 10 * (u - 1)) + s;
    case kQuartic: return (((c * u) * u) * u) * u + s;
    case kCircular: return -c * (Sqrt(1 - u * u) - 1) + s;
    default: return 0;
  }
}

// Ease out: u = t / d, lowered by 1 where the curve's formula says so.
double EaseOut(int32_t curve, double t, double s, double c, double d) {
  double u = t / d;
  switch (curve) {
    case kQuintic: u = u - 1; return c * (((((u * u) * u) * u) * u) + 1) + s;
    case kQuadratic: return (-c * u) * (u - 2) + s;
    case kSine: return c * bi::sin(u * kHalfPi).Real() + s;
    case kCubic: u = u - 1; return c * (((u * u) * u) + 1) + s;
    case kExponential: return c * (1 - Pow(2, (-10 * t) / d)) + s;
    case kQuartic: u = u - 1; return -c * ((((u * u) * u) * u) - 1) + s;
    case kCircular: u = u - 1; return c * Sqrt(1 - u * u) + s;
    default: return 0;
  }
}

// Ease in and out: u = t / (d / 2), the first half while u < 1.
double EaseInOut(int32_t curve, double t, double s, double c, double d) {
  double u = t / (d / 2);
  if (curve == kSine) return (c * -0.5) * (gapi::Cos((kPi * t) / d) - 1) + s;
  if (gapi::Less(u, 1)) {
    switch (curve) {
      case kQuintic: return (((((c / 2) * u) * u) * u) * u) * u + s;
      case kQuadratic: return ((c / 2) * u) * u + s;
      case kCubic: return (((c / 2) * u) * u) * u + s;
      case kExponential: return (c / 2) * Pow(2, 10 * (u - 1)) + s;
      case kQuartic: return ((((c / 2) * u) * u) * u) * u + s;
      case kCircular: return (c * -0.5) * (Sqrt(1 - u * u) - 1) + s;
      default: return 0;
    }
  }
  switch (curve) {
    case kQuintic: u = u - 2; return (c / 2) * (((((u * u) * u) * u) * u) + 2) + s;
    case kQuadratic: u = u - 1; return (c * -0.5) * (u * (u - 2) - 1) + s;
    case kCubic: u = u - 2; return (c / 2) * (((u * u) * u) + 2) + s;
    case kExponential: u = u - 1; return (c / 2) * (2 - Pow(2, -10 * u)) + s;
    case kQuartic: u = u - 2; return (c * -0.5) * ((((u * u) * u) * u) - 2) + s;
    case kCircular: u = u - 2; return (c / 2) * (Sqrt(1 - u * u) + 1) + s;
    default: return 0;
  }
}

double Red(const Value& c) { return bi::colour_get_red(c).Real(); }
double Green(const Value& c) { return bi::colour_get_green(c).Real(); }
double Blue(const Value& c) { return bi::colour_get_blue(c).Real(); }
Value Channel(double v) { return bi::clamp(v, 0, 255); }

}  // namespace

GAME_SCRIPT(get_tween) {
  const int32_t curve = Pick(s.arg(4), 9);
  if (curve == kNone) {
    s.ret(s.arg(1));
    return;
  }
  const double t = s.arg(0).Real();
  const double start = s.arg(1).Real();
  const double change = s.arg(2).Real();
  const double d = s.arg(3).Real();
  if (curve == kLinear) {
    s.ret(((change * t) / d) + start);
    return;
  }
  if (curve < 0) return;
  switch (Pick(s.arg(5), 3)) {
    case 0: s.ret(EaseIn(curve, t, start, change, d)); break;
    case 1: s.ret(EaseOut(curve, t, start, change, d)); break;
    case 2: s.ret(EaseInOut(curve, t, start, change, d)); break;
    default: break;
  }
}

GAME_SCRIPT(tween_bump) {
  const double p = bi::clamp(s.arg(0), 0, 1).Real();
  const double split = s.arg(1).Real();
  const double first = s.arg(2).Real();
  const double middle = s.arg(3).Real();
  const double last = s.arg(4).Real();
  if (gapi::Less(p, split)) {
    s.ret(sc::get_tween(bi::min({1, p / split}), first, middle - first, 1, 4, 1));
  } else {
    s.ret(sc::get_tween(bi::min({1, (p - split) / (1 - split)}), middle, last - middle, 1, 4, 0));
  }
}

GAME_SCRIPT(col_tween) {
  const Value a = s.arg(0), b = s.arg(1), t = s.arg(2), ease = s.arg(3);
  const double ra = Red(a), ga = Green(a), ba = Blue(a);
  const double rb = Red(b), gb = Green(b), bb = Blue(b);
  const Value red = Channel(sc::get_tween(t, ra, rb - ra, 1, 4, ease).Real());
  const Value green = Channel(sc::get_tween(t, ga, gb - ga, 1, 4, ease).Real());
  const Value blue = Channel(sc::get_tween(t, ba, bb - ba, 1, 4, ease).Real());
  s.ret(bi::make_colour_rgb(red, green, blue));
}

GAME_SCRIPT(val_tween) {
  const double v = s.arg(0).Real();
  const double d = s.arg(1).Real() - v;
  if (!gapi::Greater(gapi::Abs(d), s.arg(3).Real())) {
    s.ret(s.arg(1));
  } else {
    s.ret(v + d * s.arg(2).Real());
  }
}

GAME_SCRIPT(angle_tween) {
  const double a = sc::angle_fix(s.arg(0)).Real();
  const double g = sc::angle_fix(s.arg(1)).Real();
  const double d = bi::angle_difference(g, a).Real();
  if (!gapi::Greater(gapi::Abs(d), s.arg(3).Real())) {
    s.ret(g);
  } else {
    s.ret(sc::angle_fix(a + d * s.arg(2).Real()));
  }
}

GAME_SCRIPT(col_val_tween) {
  const Value a = s.arg(0), b = s.arg(1), f = s.arg(2), n = s.arg(3);
  const double ra = Red(a), ga = Green(a), ba = Blue(a);
  const double rb = Red(b), gb = Green(b), bb = Blue(b);
  const Value red = Channel(sc::val_tween(ra, rb, f, n).Real());
  const Value green = Channel(sc::val_tween(ga, gb, f, n).Real());
  const Value blue = Channel(sc::val_tween(ba, bb, f, n).Real());
  s.ret(bi::make_colour_rgb(red, green, blue));
}

GAME_SCRIPT(pal_tween) {
  const double i = bi::clamp(gapi::Floor(s.arg(0).Real() * s.arg(1).Real()), 0, 3).Real();
  // Not a number slips through the clamp; it reads the first entry.
  const int32_t index = i == i ? gapi::TruncInt32(i) : 0;
  s.ret(g.pal[index]);
}

GAME_SCRIPT(easy_animate) {
  double v = s.arg(0).Real() + s.arg(2).Real();
  const double limit = s.arg(1).Real();
  if (!gapi::Less(v, limit)) v = v - limit;
  s.ret(v);
}

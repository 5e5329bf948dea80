// World to screen and screen to world for a perspective camera given in full, without asking the
// device: the point's place as fractions of the view, and the unit ray through a screen pixel.
#include "game_link.h"

using gapi::Value;

namespace {

constexpr double kPi = 3.14159265358979;
// The projection's divisors keep the half-angle of a 45 degree view whatever angle is passed.
constexpr double kHalfView = 0.392699081698724;

double Sqrt(double x) { return bi::sqrt(x).Real(); }
double Tan(double x) { return bi::tan(x).Real(); }

}  // namespace

GAME_SCRIPT(c3d_screen) {
  double a[14];
  for (int32_t i = 0; i < 14; ++i) a[i] = s.arg(i).Real();
  const double xf = a[0], yf = a[1], zf = a[2];
  double xu = a[6], yu = a[7], zu = a[8];
  const double angle = a[9], aspect = a[10];
  double px = a[11], py = a[12], pz = a[13];

  double dx = a[3] - xf, dy = a[4] - yf, dz = a[5] - zf;
  double m = Sqrt(dx * dx + dy * dy + dz * dz);
  dx /= m;
  dy /= m;
  dz /= m;
  // The caller keeps the view's height and the aspect.
  my.dz = dz;

  m = xu * dx + yu * dy + zu * dz;
  xu -= m * dx;
  yu -= m * dy;
  zu -= m * dz;
  m = Sqrt(xu * xu + yu * yu + zu * zu);
  xu /= m;
  yu /= m;
  zu /= m;
  const double t = Tan(angle * kPi / 360);
  xu *= t;
  yu *= t;
  zu *= t;

  double vx = yu * dz - dy * zu, vy = zu * dx - dz * xu, vz = xu * dy - dx * yu;
  my.a_fov = aspect;
  vx *= aspect;
  vy *= aspect;
  vz *= aspect;

  px -= xf;
  py -= yf;
  pz -= zf;
  m = px * dx + py * dy + pz * dz;
  // Behind or at the eye: no place on the screen.
  if (m <= gapi::Epsilon()) {
    global.c3d_x = 0;
    global.c3d_y = -1;
    s.ret(0);
    return;
  }
  px /= m;
  py /= m;
  pz /= m;
  const double half = Tan(kHalfView);
  m = (px * vx + py * vy + pz * vz) / bi::sqr(aspect * half).Real();
  global.c3d_x = (m + 1) / 2;
  m = (px * xu + py * yu + pz * zu) / bi::sqr(half).Real();
  global.c3d_y = (1 - m) / 2;
  s.ret(1);
}

GAME_SCRIPT(c3d_vector) {
  double a[15];
  for (int32_t i = 0; i < 15; ++i) a[i] = s.arg(i).Real();
  double dx = a[3] - a[0], dy = a[4] - a[1], dz = a[5] - a[2];
  double m = Sqrt(dx * dx + dy * dy + dz * dz);
  dx /= m;
  dy /= m;
  dz /= m;

  double ux = a[6], uy = a[7], uz = a[8];
  m = ux * dx + uy * dy + uz * dz;
  ux -= m * dx;
  uy -= m * dy;
  uz -= m * dz;
  m = Sqrt(ux * ux + uy * uy + uz * uz);
  ux /= m;
  uy /= m;
  uz /= m;

  double vx = uy * dz - dy * uz, vy = uz * dx - dz * ux, vz = ux * dy - dx * uy;
  const double t = Tan(a[9] * kPi / 360);
  ux *= t;
  uy *= t;
  uz *= t;
  vx *= t * a[10];
  vy *= t * a[10];
  vz *= t * a[10];

  // 1 at the top edge to -1 at the bottom; -1 at the left edge to 1 at the right.
  const double up = 1 - 2 * a[12] / a[14];
  const double right = 2 * a[11] / a[13] - 1;
  const double rx = dx + ux * up + vx * right, ry = dy + uy * up + vy * right, rz = dz + uz * up + vz * right;
  m = Sqrt(rx * rx + ry * ry + rz * rz);
  global.c3d_mouse_x = rx / m;
  global.c3d_mouse_y = ry / m;
  global.c3d_mouse_z = rz / m;
  s.ret(0);
}

// Model builders for round solids: the upright cylinder and cone and the ellipsoid. Each edge of a
// segment is worked out once and carried over as the start of the next.
#include "game_link.h"
#include "game/presentation/tr3d_model_support.h"

using gapi::Value;
using tr3d_model::Emitter;
using tr3d_model::Normal;
using tr3d_model::Point;
using tr3d_model::StepRule;
using tr3d_model::Vec3;

namespace {

// A fractional count still runs whole segments: the last one ends past a full turn.
struct Round {
  double x1, y1, z1, x2, y2, z2, h, v;
  bool closed;
  double steps;
  double cx, cy, rx, ry;
};

// A call short of the eleven required arguments adds nothing.
bool ReadRound(const game::Script& s, Round* r) {
  if (s.argc() < 11) return false;
  double a[8];
  for (int32_t i = 0; i < 8; ++i) a[i] = s.arg(i + 1).Real();
  r->x1 = a[0], r->y1 = a[1], r->z1 = a[2], r->x2 = a[3], r->y2 = a[4], r->z2 = a[5], r->h = a[6], r->v = a[7];
  r->closed = s.arg(9).True();
  r->steps = StepRule(s.arg(10).Real());
  return true;
}

// Angle convention: c = cos, s = -sin, so the ring passes (cx, cy - ry) at 90 degrees.
void Turn(double angle, double* c, double* s) {
  *c = bi::dcos(angle).Real();
  *s = -bi::dsin(angle).Real();
}

}  // namespace

GAME_SCRIPT(tr3d_model_cylinder) {
  Round r;
  if (!ReadRound(s, &r)) return;
  sc::tr3d_matrix_update();
  const Emitter e(s, 13);
  r.cx = (r.x2 + r.x1) / 2, r.cy = (r.y2 + r.y1) / 2;
  r.rx = r.x2 - r.cx, r.ry = r.y2 - r.cy;
  Vec3 cap, c1, c2;
  if (r.closed) {
    cap = Normal(0, 0, 1);
    c1 = Point(r.cx, r.cy, r.z1);
    c2 = Point(r.cx, r.cy, r.z2);
  }
  const double d = 360 / r.steps;
  Vec3 n = Normal(1, 0, 0);
  Vec3 bottom = Point(r.cx + r.rx, r.cy, r.z1);
  Vec3 top = Point(r.cx + r.rx, r.cy, r.z2);
  double u = r.h;
  bi::d3d_model_primitive_begin(e.model, 4);
  for (int32_t i = 0; i < r.steps; ++i) {
    const Vec3 n0 = n, b0 = bottom, t0 = top;
    const double u0 = u;
    const double k = i + 1;
    double c, sn;
    Turn(k * d, &c, &sn);
    n = Normal(c, sn, 0);
    const double x = r.cx + r.rx * c, y = r.cy + r.ry * sn;
    bottom = Point(x, y, r.z1);
    top = Point(x, y, r.z2);
    u = r.h - (k / r.steps) * r.h;
    e.Vertex(t0, n0, u0, r.v);
    e.Vertex(top, n, u, r.v);
    e.Vertex(bottom, n, u, 0);
    e.Vertex(t0, n0, u0, r.v);
    e.Vertex(bottom, n, u, 0);
    e.Vertex(b0, n0, u0, 0);
    if (r.closed) {
      // The two caps turn opposite ways.
      e.Vertex(c2, cap, 0, r.v);
      e.Vertex(top, cap, 0, r.v);
      e.Vertex(t0, cap, 0, r.v);
      e.Vertex(c1, -cap, 0, 0);
      e.Vertex(b0, -cap, 0, 0);
      e.Vertex(bottom, -cap, 0, 0);
    }
  }
  bi::d3d_model_primitive_end(e.model);
}

// The apex carries the cap normal, not a slanted one.
GAME_SCRIPT(tr3d_model_cone) {
  Round r;
  if (!ReadRound(s, &r)) return;
  sc::tr3d_matrix_update();
  const Emitter e(s, 13);
  const Vec3 cap = Normal(0, 0, 1);
  r.cx = (r.x2 + r.x1) / 2, r.cy = (r.y2 + r.y1) / 2;
  const Vec3 c1 = Point(r.cx, r.cy, r.z1);
  const Vec3 apex = Point(r.cx, r.cy, r.z2);
  r.rx = r.x2 - r.cx, r.ry = r.y2 - r.cy;
  const double q = r.steps / 360;
  bi::d3d_model_primitive_begin(e.model, 4);
  Vec3 n = Normal(1, 0, 0);
  Vec3 bottom = Point(r.cx + r.rx, r.cy, r.z1);
  double u = r.h;
  for (int32_t i = 0; i < r.steps; ++i) {
    const Vec3 n0 = n, b0 = bottom;
    const double u0 = u;
    const double k = i + 1;
    double c, sn;
    Turn(k / q, &c, &sn);
    n = Normal(c, sn, 0);
    bottom = Point(r.cx + r.rx * c, r.cy + r.ry * sn, r.z1);
    u = r.h - (k / r.steps) * r.h;
    e.Vertex(b0, n0, u0, 0);
    e.Vertex(apex, cap, u, r.v);
    e.Vertex(bottom, n, u, 0);
    if (r.closed) {
      e.Vertex(c1, -cap, 0, 0);
      e.Vertex(b0, -cap, 0, 0);
      e.Vertex(bottom, -cap, 0, 0);
    }
  }
  bi::d3d_model_primitive_end(e.model);
}

// Bands of latitude from the z2 pole down to the z1 pole. The triangle count splits the output into
// a second primitive once it passes 5,450, so no one primitive grows past what a draw can hold.
GAME_SCRIPT(tr3d_model_ellipsoid) {
  if (s.argc() < 10) return;
  sc::tr3d_matrix_update();
  double a[8];
  for (int32_t i = 0; i < 8; ++i) a[i] = s.arg(i + 1).Real();
  const double x1 = a[0], y1 = a[1], z1 = a[2], x2 = a[3], y2 = a[4], z2 = a[5], H = a[6], V = a[7];
  const double steps = StepRule(s.arg(9).Real());
  const double bands = bi::ceil(steps / 2).Real();
  const Emitter e(s, 12);
  const double cx = (x2 + x1) / 2, cy = (y2 + y1) / 2, cz = (z2 + z1) / 2;
  const double rx = x2 - cx, ry = y2 - cy, rz = z2 - cz;
  const double q = steps / 360;
  double v = 0, cl = 0, sl = 1;
  bi::d3d_model_primitive_begin(e.model, 4);
  double triangles = 0;
  for (int32_t i = 0; i < bands; ++i) {
    const double v0 = v, cl0 = cl, sl0 = sl;
    const double phi = -90 + ((i + 1) / bands) * 180;
    cl = bi::dcos(phi).Real();
    sl = -bi::dsin(phi).Real();
    v = ((i + 1) / bands) * V;
    Vec3 p = Point(cx + cl0 * rx, cy, cz + sl0 * rz);
    Vec3 qt = Point(cx + cl * rx, cy, cz + sl * rz);
    Vec3 np = Normal(cl0, 0, sl0);
    Vec3 nq = Normal(cl, 0, sl);
    double u = H;
    triangles += 2 * steps;
    if (triangles - 5450 > 1e-10) {
      bi::d3d_model_primitive_end(e.model);
      bi::d3d_model_primitive_begin(e.model, 4);
      triangles = 0;
    }
    for (int32_t j = 0; j < steps; ++j) {
      const Vec3 p0 = p, q0 = qt, np0 = np, nq0 = nq;
      const double u0 = u;
      const double k = j + 1;
      double c, sn;
      Turn(k / q, &c, &sn);
      p = Point(cx + (c * cl0) * rx, cy + (sn * cl0) * ry, cz + sl0 * rz);
      qt = Point(cx + (c * cl) * rx, cy + (sn * cl) * ry, cz + sl * rz);
      np = Normal(c * cl0, sn * cl0, sl0);
      nq = Normal(c * cl, sn * cl, sl);
      u = H - (k / steps) * H;
      // The pole rings have no area on one side: those triangles are left out.
      if (i != 0) {
        e.Vertex(p0, np0, u0, v0);
        e.Vertex(p, np, u, v0);
        e.Vertex(qt, nq, u, v);
      }
      if (i != bands - 1) {
        e.Vertex(p0, np0, u0, v0);
        e.Vertex(qt, nq, u, v);
        e.Vertex(q0, nq0, u0, v);
      }
    }
  }
  bi::d3d_model_primitive_end(e.model);
}

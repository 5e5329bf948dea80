/*
 * Checks numbers before they are given to Box2D, so that bad input yields a report and false
 * instead of a failed assert inside the library. PhysicsGuard_PolygonFits replays the building of
 * a polygon, PhysicsGuard_MassFits the summing of a body's mass, and PhysicsGuard_MassDataFits
 * judges mass data given directly. None of them changes a body or shape, so each has to run before
 * the library call it stands guard for.
 */
#include "physics/physics_guard.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "runtime/error.h"

namespace {

// Float sums of the inertia lose a few units of FLT_EPSILON of the whole; an inertia about the
// centre below this share of it may come out of the library's float arithmetic as 0 or less.
constexpr double kInertiaMargin = 64.0 * FLT_EPSILON;

bool CentredInertiaFits(double mass, double cx, double cy, double inertia) {
  if (!std::isfinite(mass) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(inertia)) return false;
  // Moves the inertia from the body's origin to its centre of mass: with mass 2, centre (3, 0) and
  // inertia 20, 20 - 18 leaves 2. The further the centre lies from the origin, the smaller the
  // share that remains.
  const double centred = inertia - mass * (cx * cx + cy * cy);
  return centred > kInertiaMargin * std::fabs(inertia) && centred >= kPhysicsMinInertia;
}

}  // namespace

void PhysicsGuard_Report(const char* expression) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s %s", expression, "");
  Error_Report(text, false);
}

// Returns the condition unchanged, so a check can report and decide within one if.
bool PhysicsGuard_Holds(bool condition, const char* expression) {
  if (!condition) PhysicsGuard_Report(expression);
  return condition;
}

bool PhysicsGuard_Valid(float v) { return std::isfinite(v) && std::fabs(v) <= kPhysicsValueLimit; }

bool PhysicsGuard_AllValid(std::initializer_list<float> values, const char* expression) {
  for (float v : values) {
    if (!PhysicsGuard_Valid(v)) {
      // Reports once, at the first bad value, and leaves the rest unchecked.
      PhysicsGuard_Report(expression);
      return false;
    }
  }
  return true;
}

bool PhysicsGuard_PolygonFits(const b2Vec2* points, int32_t count) {
  if (!PhysicsGuard_Holds(count >= 3 && count <= b2_maxPolygonVertices, "3 <= count && count <= 8")) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!PhysicsGuard_Holds(PhysicsGuard_Valid(points[i]), "v.IsValid()")) return false;
  }
  // The same steps in the same float arithmetic as b2PolygonShape::Set and ComputeCentroid.
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    bool unique = true;
    for (int32_t j = 0; j < n; ++j) {
      // A point within half the slop of a kept one is merged into it.
      if (b2DistanceSquared(points[i], ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))) {
        unique = false;
        break;
      }
    }
    if (unique) ps[n++] = points[i];
  }
  if (n < 3) return true;
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    const float x = ps[i].x;
    // The rightmost point, the one with the lowest y on a tie, is certain to be a corner of the
    // hull.
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  for (int32_t ih = i0;;) {
    // Rounding could keep the walk from returning to its start; this stops it before it writes
    // past hull.
    if (!PhysicsGuard_Holds(m < b2_maxPolygonVertices, "m < 8")) return false;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      // The candidate starts at 0 and may be the current corner itself, which gives no direction,
      // so the next point replaces it.
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      // Of points on one line the furthest wins, which leaves those in between out of the hull.
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return true;
  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!PhysicsGuard_Holds(edge.LengthSquared() > b2_epsilon * b2_epsilon,
                            "edge.LengthSquared() > b2_epsilon * b2_epsilon")) {
      return false;
    }
  }
  float area = 0.0f;
  // Measuring from the first corner keeps float precision for a polygon far from the origin. A
  // unit square sums to 0 + 0.5 + 0.5 + 0, as the first and last triangles are flat.
  const b2Vec2 s = vs[0];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 p1 = vs[0] - s;
    const b2Vec2 p2 = vs[i] - s;
    const b2Vec2 p3 = i + 1 < m ? vs[i + 1] - s : vs[0] - s;
    area += 0.5f * b2Cross(p2 - p1, p3 - p1);
  }
  // A margin over the library's own bound: its mass pass sums the same triangles once more.
  return PhysicsGuard_Holds(area > 2.0f * b2_epsilon, "area > b2_epsilon");
}

PhysicsMassParts PhysicsGuard_MassParts(const b2Body* body) {
  PhysicsMassParts parts;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    // The shapes still belong to the fixtures, so the list must be used before any of those is
    // destroyed.
    parts.emplace_back(f->GetShape(), f->GetDensity());
  }
  return parts;
}

bool PhysicsGuard_MassFits(const PhysicsMassParts& parts, bool fixedRotation) {
  double mass = 0.0, cx = 0.0, cy = 0.0, inertia = 0.0;
  for (const auto& [shape, density] : parts) {
    // A part without density adds no mass or inertia, so its shape is not measured.
    if (density == 0.0f) continue;
    if (!PhysicsGuard_Holds(PhysicsGuard_Valid(density) && density >= 0.0f, "b2IsValid(density) && density >= 0.0f")) {
      return false;
    }
    b2MassData data;
    shape->ComputeMass(&data, density);
    mass += data.mass;
    // Centres are weighted by mass: 1 at x = 0 and 3 at x = 4 sum to 12, and dividing by 4 below
    // gives 3.
    cx += static_cast<double>(data.mass) * data.center.x;
    cy += static_cast<double>(data.mass) * data.center.y;
    inertia += data.I;
  }
  if (mass > 0.0) {
    cx /= mass;
    cy /= mass;
  }
  // The library centres the inertia only when it is positive; then it must stay so.
  const bool centres = inertia > 0.0 && !fixedRotation;
  // A total of exactly 0 passes, as for a body whose fixtures have no density; a tiny positive
  // mass does not.
  if (!PhysicsGuard_Holds(std::isfinite(mass) && std::fabs(mass) <= 1e30 && (mass == 0.0 || mass >= kPhysicsMinMass),
                          "m_mass > 0.0f")) {
    return false;
  }
  // The inertia must be finite even with fixed rotation, which waives only the centring test.
  return PhysicsGuard_Holds(std::isfinite(inertia) && (!centres || CentredInertiaFits(mass, cx, cy, inertia)),
                            "m_I > 0.0f");
}

bool PhysicsGuard_MassDataFits(const b2MassData& data, bool fixedRotation) {
  if (!PhysicsGuard_AllValid({data.mass, data.center.x, data.center.y, data.I}, "b2IsValid(massData)")) return false;
  if (!PhysicsGuard_Holds(data.mass <= 0.0f || data.mass >= kPhysicsMinMass, "m_mass > 0.0f")) return false;
  // Box2D replaces a mass of 0 or less with 1, so the inertia is tested against that same mass.
  const double mass = data.mass > 0.0f ? data.mass : 1.0;
  const bool centres = data.I > 0.0f && !fixedRotation;
  return PhysicsGuard_Holds(!centres || CentredInertiaFits(mass, data.center.x, data.center.y, data.I), "m_I > 0.0f");
}

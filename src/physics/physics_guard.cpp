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
  const double centred = inertia - mass * (cx * cx + cy * cy);
  return centred > kInertiaMargin * std::fabs(inertia) && centred >= kPhysicsMinInertia;
}

}  // namespace

void PhysicsGuard_Report(const char* expression) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s %s", expression, "");
  Error_Report(text, false);
}

bool PhysicsGuard_Holds(bool condition, const char* expression) {
  if (!condition) PhysicsGuard_Report(expression);
  return condition;
}

bool PhysicsGuard_Valid(float v) { return std::isfinite(v) && std::fabs(v) <= kPhysicsValueLimit; }

bool PhysicsGuard_AllValid(std::initializer_list<float> values, const char* expression) {
  for (float v : values) {
    if (!PhysicsGuard_Valid(v)) {
      PhysicsGuard_Report(expression);
      return false;
    }
  }
  return true;
}

PhysicsMassParts PhysicsGuard_MassParts(const b2Body* body) {
  PhysicsMassParts parts;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    parts.emplace_back(f->GetShape(), f->GetDensity());
  }
  return parts;
}

bool PhysicsGuard_MassFits(const PhysicsMassParts& parts, bool fixedRotation) {
  double mass = 0.0, cx = 0.0, cy = 0.0, inertia = 0.0;
  for (const auto& [shape, density] : parts) {
    if (density == 0.0f) continue;
    if (!PhysicsGuard_Holds(PhysicsGuard_Valid(density) && density >= 0.0f, "b2IsValid(density) && density >= 0.0f")) {
      return false;
    }
    b2MassData data;
    shape->ComputeMass(&data, density);
    mass += data.mass;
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
  if (!PhysicsGuard_Holds(std::isfinite(mass) && std::fabs(mass) <= 1e30 && (mass == 0.0 || mass >= kPhysicsMinMass),
                          "m_mass > 0.0f")) {
    return false;
  }
  return PhysicsGuard_Holds(std::isfinite(inertia) && (!centres || CentredInertiaFits(mass, cx, cy, inertia)),
                            "m_I > 0.0f");
}

bool PhysicsGuard_MassDataFits(const b2MassData& data, bool fixedRotation) {
  if (!PhysicsGuard_AllValid({data.mass, data.center.x, data.center.y, data.I}, "b2IsValid(massData)")) return false;
  if (!PhysicsGuard_Holds(data.mass <= 0.0f || data.mass >= kPhysicsMinMass, "m_mass > 0.0f")) return false;
  const double mass = data.mass > 0.0f ? data.mass : 1.0;
  const bool centres = data.I > 0.0f && !fixedRotation;
  return PhysicsGuard_Holds(!centres || CentredInertiaFits(mass, data.center.x, data.center.y, data.I), "m_I > 0.0f");
}

/*
 * Builds Box2D shapes from sizes and points in world units and keeps the definitions in a table by
 * id. Circles, boxes and edges are complete as soon as they are set, while polygons and chains
 * gather points in AddShapePoint and are built by Finalise. m_finalised tells whether the built
 * shape matches the points: a new point clears it and Finalise sets it. Shapes hands out pointers
 * into the definition itself, so they hold only until it is changed or deleted.
 */
#include "physics/physics_fixture.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "physics/physics_guard.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/error.h"

namespace {

// Created on first use, so it does not depend on the order in which static objects are
// initialised.
std::map<int32_t, std::unique_ptr<PhysicsFixture>>& Table() {
  static std::map<int32_t, std::unique_ptr<PhysicsFixture>> table;
  return table;
}
int32_t g_lastFixtureId = 0;

// Compared with Side, which is twice the area of a triangle, so this is in square world units and
// not a distance.
constexpr float kConvexTolerance = 0.00001f;

// Which side of the edge a to b the point p lies on: positive turning clockwise on screen (y down).
float Side(b2Vec2 a, b2Vec2 b, b2Vec2 p) { return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y); }

bool TooClose(b2Vec2 a, b2Vec2 b) { return b2DistanceSquared(a, b) < b2_linearSlop * b2_linearSlop; }

const char* ObjectNameOf(CInstance* instance) {
  const ObjectType* object = instance != nullptr ? instance->m_object : nullptr;
  return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

// A fresh polygon in place: assigning a new one would copy the vertex arrays its constructor leaves
// unset.
void Renew(b2PolygonShape* shape) {
  std::destroy_at(shape);
  std::construct_at(shape);
}

}  // namespace

// Only the shape state is reset; friction, density and the other settings survive a change of
// shape.
void PhysicsFixture::ClearShape(PhysicsShapeKind kind, bool hasPoints) {
  m_kind = kind;
  m_hasPoints = hasPoints;
  m_points.clear();
  m_chainEdges.clear();
  m_finalised = false;
}

void PhysicsFixture::SetCircleShape(float radius) {
  // The kind stays none until the radius has passed, so the early return leaves no shape. The
  // negated comparison also refuses NaN.
  ClearShape(kPhysicsShapeNone, false);
  // A circle smaller than the slop has next to no mass: its inverse would run out of range.
  if (!(radius >= b2_linearSlop) || !PhysicsGuard_Valid(radius)) return;
  m_circle = b2CircleShape();
  m_circle.m_radius = radius;
  m_kind = kPhysicsShapeCircle;
}

void PhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  ClearShape(kPhysicsShapeNone, false);
  // Box2D needs an area it can take the centroid of.
  if (!(halfWidth >= b2_linearSlop) || !(halfHeight >= b2_linearSlop) || !PhysicsGuard_Valid(halfWidth) ||
      !PhysicsGuard_Valid(halfHeight)) {
    return;
  }
  Renew(&m_polygon);
  m_polygon.SetAsBox(halfWidth, halfHeight);
  m_kind = kPhysicsShapePolygon;
}

void PhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  ClearShape(kPhysicsShapeNone, false);
  const b2Vec2 a(x1, y1), b(x2, y2);
  if (TooClose(a, b) || !PhysicsGuard_Valid(a) || !PhysicsGuard_Valid(b)) return;
  // m_hasPoints stays false even though the ends are kept, so AddShapePoint refuses more points
  // and Finalise has nothing to build.
  m_points = {a, b};
  m_edge = b2EdgeShape();
  m_edge.SetTwoSided(a, b);
  m_kind = kPhysicsShapeEdge;
}

void PhysicsFixture::SetPolygonShape() {
  ClearShape(kPhysicsShapePolygon, true);
  m_points.reserve(b2_maxPolygonVertices);
}

void PhysicsFixture::SetChainShape(bool closed) {
  ClearShape(kPhysicsShapeChain, true);
  m_closedChain = closed;
  m_points.reserve(8);
}

// Tests each edge against all points but its own two. For (0,0), (1,0), (1,1), the first edge
// gives Side = 1 and passes; the mirrored order (0,1), (1,1), (1,0) gives -1 and raises the error.
bool PhysicsFixture::CheckConvex() const {
  const size_t n = m_points.size();
  if (n <= 2) return true;
  for (size_t i = 0; i < n; ++i) {
    const size_t next = (i + 1) % n;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || j == next) continue;
      if (Side(m_points[i], m_points[next], m_points[j]) <= -kConvexTolerance) {
        Error_Raise("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        return false;
      }
    }
  }
  return true;
}

// A point that would leave a held point within the slop or three points on one line makes a
// polygon the simulation would quietly replace; it is refused before anything is kept.
bool PhysicsFixture::PolygonPointFits(b2Vec2 p) const {
  if (!PhysicsGuard_Valid(p)) return false;
  for (const b2Vec2& q : m_points) {
    if (TooClose(p, q)) return false;
  }
  return true;
}

bool PhysicsFixture::AddShapePoint(float x, float y) {
  const b2Vec2 p(x, y);
  if (m_kind == kPhysicsShapeChain && m_hasPoints) {
    // Only the previous point is compared, so a chain may return to its start or cross itself.
    if (!PhysicsGuard_Valid(p) || (!m_points.empty() && TooClose(p, m_points.back()))) return false;
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() * 3 / 2);
    m_points.push_back(p);
    m_finalised = false;
    return true;
  }
  if (m_kind != kPhysicsShapePolygon || !m_hasPoints) return false;
  if (m_points.size() >= static_cast<size_t>(b2_maxPolygonVertices) || !PolygonPointFits(p)) return false;
  // Added before the checks because CheckConvex reads m_points; each refusal below takes it off
  // again. The flag then stays false, and the next Finalise just builds the same polygon anew.
  m_points.push_back(p);
  m_finalised = false;
  if (!CheckConvex()) {
    m_points.pop_back();
    return false;
  }
  // Collinear points pass the check above (nothing lies outside) but give no corner.
  const size_t n = m_points.size();
  if (n >= 3) {
    for (size_t i = 0; i < n; ++i) {
      const b2Vec2 a = m_points[(i + n - 1) % n], b = m_points[i], c = m_points[(i + 1) % n];
      // The points (0,0), (1,0), (2,0) give 0 here and the last one is refused, without the error
      // that CheckConvex raises.
      if (Side(a, b, c) < kConvexTolerance) {
        m_points.pop_back();
        return false;
      }
    }
  }
  return true;
}

bool PhysicsFixture::Finalise(CInstance* instance) {
  if (!m_hasPoints) return true;
  if (m_kind == kPhysicsShapePolygon) {
    if (m_points.size() <= 2) {
      char message[512];
      std::snprintf(message, sizeof message, "Too few vertices in polygon shape fixture for %s",
                    ObjectNameOf(instance));
      Error_Report(message, true);
      return false;
    }
    // A definition bound many times is built once, until another point is added.
    if (!m_finalised) {
      // Must come before Set, which asserts on input it cannot use.
      if (!PhysicsGuard_PolygonFits(m_points.data(), static_cast<int32_t>(m_points.size()))) return false;
      Renew(&m_polygon);
      m_polygon.Set(m_points.data(), static_cast<int32>(m_points.size()));
    }
  } else if (m_kind == kPhysicsShapeChain) {
    const size_t n = m_points.size();
    // If the last point repeats the first, the chain is closed already and another edge would have
    // no length. Four points with equal ends thus give 3 edges, four distinct ones give 4.
    const bool loop = m_closedChain && n >= 3 && !TooClose(m_points.front(), m_points.back());
    // Leaves m_finalised false, so Shapes returns an empty list.
    if (n < 2) return true;  // no edges: the binding reports the missing shape
    if (!m_finalised) {
      m_chainEdges.clear();
      const size_t edges = loop ? n : n - 1;
      for (size_t i = 0; i < edges; ++i) {
        b2EdgeShape edge;
        edge.SetTwoSided(m_points[i], m_points[(i + 1) % n]);
        m_chainEdges.push_back(edge);
      }
    }
  }
  m_finalised = true;
  return true;
}

std::vector<const b2Shape*> PhysicsFixture::Shapes() {
  std::vector<const b2Shape*> out;
  switch (m_kind) {
    case kPhysicsShapeCircle:
      out.push_back(&m_circle);
      break;
    case kPhysicsShapeEdge:
      out.push_back(&m_edge);
      break;
    case kPhysicsShapePolygon:
      // A box has no point array and is ready at once; a polygon made from points must have been
      // finalised.
      if (!m_hasPoints || (m_finalised && m_points.size() >= 3)) out.push_back(&m_polygon);
      break;
    case kPhysicsShapeChain:
      if (m_finalised) {
        for (const b2EdgeShape& e : m_chainEdges) out.push_back(&e);
      }
      break;
    default:
      break;
  }
  return out;
}

PhysicsFixture* PhysicsFixture_Create() {
  // Incremented first, so 0 is never handed out as an id.
  const int32_t id = ++g_lastFixtureId;
  auto fixture = std::make_unique<PhysicsFixture>(id);
  PhysicsFixture* raw = fixture.get();
  Table()[id] = std::move(fixture);
  return raw;
}

PhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = Table().find(id);
  return it != Table().end() ? it->second.get() : nullptr;
}

// Destroys the definition, so pointers from Create, Find or Shapes must not be used afterwards.
bool PhysicsFixture_Delete(int32_t id) { return Table().erase(id) > 0; }

void PhysicsFixture_DeleteAll() { Table().clear(); }

// Fixture definitions: the shape and settings scripts describe once and bind to instances, kept in
// one process-wide table by id (ids from 1, never reused).
#pragma once
#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

class CInstance;

enum PhysicsShapeKind : int32_t {
  kPhysicsShapeNone = -1,
  kPhysicsShapeCircle = 0,
  kPhysicsShapeEdge = 1,
  kPhysicsShapePolygon = 2,
  kPhysicsShapeChain = 3,
};

class PhysicsFixture {
 public:
  explicit PhysicsFixture(int32_t id) : m_id(id) {}

  // Shapes, in world units. A circle or box without size and an edge whose ends meet leave the
  // definition without a shape, so no degenerate shape ever reaches the simulation.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool closed);
  // False when the point cannot be added: not a polygon or chain, a ninth polygon point, a point
  // closer than the simulation's slop to one held (or, in a chain, to the previous one), or a
  // polygon point that would leave the polygon without area. A concave or anti-clockwise polygon
  // point raises the fatal error first.
  bool AddShapePoint(float x, float y);
  // True with 2 or fewer points; else raises the fatal error on a point on the wrong side of an
  // edge and answers false.
  bool CheckConvex() const;
  // Made ready for a binding: false (after the report) when the shape cannot be built.
  bool Finalise(CInstance* instance);

  // The simulation's shapes for this definition (several edges for a chain); empty without a shape.
  // Call after Finalise.
  std::vector<const b2Shape*> Shapes();

  PhysicsShapeKind Kind() const { return m_kind; }
  bool HasPointArray() const { return m_hasPoints; }
  const std::vector<b2Vec2>& Points() const { return m_points; }

  float m_linearDamping = 0.0f;
  float m_angularDamping = 0.0f;
  bool m_awake = true;
  bool m_kinematic = false;
  bool m_closedChain = false;
  int32_t m_id;
  float m_friction = 0.2f;
  float m_restitution = 0.0f;
  float m_density = 0.0f;
  bool m_sensor = false;
  uint32_t m_categoryBits = 1;
  uint32_t m_maskBits = 0xFFFF;
  int16_t m_groupIndex = 0;

 private:
  void ClearShape(PhysicsShapeKind kind, bool hasPoints);
  bool PolygonPointFits(b2Vec2 p) const;

  PhysicsShapeKind m_kind = kPhysicsShapeNone;
  bool m_hasPoints = false;  // a polygon or chain built from points (a box has none)
  std::vector<b2Vec2> m_points;
  bool m_finalised = false;
  b2CircleShape m_circle;
  b2PolygonShape m_polygon;
  b2EdgeShape m_edge;
  std::vector<b2EdgeShape> m_chainEdges;
};

// The table: create (next id), find, delete (false for an unknown id). Bodies made from a deleted
// definition keep their fixtures.
PhysicsFixture* PhysicsFixture_Create();
PhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Empties the table (exit); the id counter goes on.
void PhysicsFixture_DeleteAll();

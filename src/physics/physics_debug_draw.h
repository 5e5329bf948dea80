// Debug drawing of a world: the library draws through a renderer that turns world units into pixels
// and hands the shapes to a pen, which is the drawing primitives everywhere but in tests.
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

class CInstance;
class PhysicsWorld;

class PhysicsDebugPen {
 public:
  virtual ~PhysicsDebugPen() = default;
  virtual void SetColour(int32_t colour);
  virtual void Line(float x1, float y1, float x2, float y2);
  virtual void Triangle(float x1, float y1, float x2, float y2, float x3, float y3);  // filled
  virtual void Ellipse(float x1, float y1, float x2, float y2, bool outline);
  virtual void Rectangle(float x1, float y1, float x2, float y2);  // filled
};

// The script's debug flags as the library's: 1 shapes, 2 joints, 4 centres of mass, 8 bounding
// boxes, 64 broad-phase pairs; everything else is ignored.
uint32_t PhysicsDebug_LibraryFlags(uint32_t flags);
// A library colour as the runner's 24-bit colour, red in the low byte.
int32_t PhysicsDebug_Colour(const b2Color& colour);

class PhysicsDebugRender : public b2Draw {
 public:
  PhysicsDebugRender(float inverseScale, PhysicsDebugPen& pen) : m_inverse(inverseScale), m_pen(pen) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

 private:
  float m_inverse;
  PhysicsDebugPen& m_pen;
};

// The library draws the world with the flags given; the draw flags are 0 again afterwards.
void PhysicsDebug_DrawWorld(PhysicsWorld* world, uint32_t flags, PhysicsDebugPen& pen);
// The instance's own fixtures, then its joints, in the current colour; nothing without a body.
void PhysicsDebug_DrawInstance(PhysicsWorld* world, CInstance* instance, PhysicsDebugPen& pen);

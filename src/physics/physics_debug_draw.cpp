/*
 * Draws Box2D bodies for debugging through a pen, along two separate paths. PhysicsDebug_DrawWorld
 * lends the library a PhysicsDebugRender, and the library calls back into it for whatever the
 * flags select. PhysicsDebug_DrawInstance walks one body's fixtures and joints itself, without
 * flags or callbacks. Both paths multiply world coordinates by the world's inverse scale, so the
 * pen receives pixels.
 */
#include "physics/physics_debug_draw.h"

#include <cmath>

#include "draw/draw_state.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "world/instance.h"

void PhysicsDebugPen::SetColour(int32_t colour) { Draw_SetColour(colour); }
void PhysicsDebugPen::Line(float x1, float y1, float x2, float y2) { Draw_Line(x1, y1, x2, y2); }
void PhysicsDebugPen::Triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  Draw_Triangle(x1, y1, x2, y2, x3, y3, false);
}
void PhysicsDebugPen::Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  Draw_Ellipse(x1, y1, x2, y2, outline);
}
void PhysicsDebugPen::Rectangle(float x1, float y1, float x2, float y2) { Draw_Rectangle(x1, y1, x2, y2, false); }

// Each bit is mapped by itself because the two numberings differ: 4 asks for centres of mass here
// but is the bounding box bit in the library. An input of 5 gives shapes and centres of mass.
uint32_t PhysicsDebug_LibraryFlags(uint32_t flags) {
  uint32_t out = 0;
  if ((flags & 1) != 0) out |= b2Draw::e_shapeBit;
  if ((flags & 2) != 0) out |= b2Draw::e_jointBit;
  if ((flags & 4) != 0) out |= b2Draw::e_centerOfMassBit;
  if ((flags & 8) != 0) out |= b2Draw::e_aabbBit;
  if ((flags & 64) != 0) out |= b2Draw::e_pairBit;
  return out;
}

int32_t PhysicsDebug_Colour(const b2Color& colour) {
  auto byte = [](float c) {
    // Scaling by 256 turns 0.5 into 128 and 1.0 into 256, which the clamp brings down to 255;
    // negative components become 0.
    const float v = std::trunc(c * 256.0f);
    return static_cast<int32_t>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
  };
  return Colour_Make(byte(colour.r), byte(colour.g), byte(colour.b));
}

void PhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  m_pen.SetColour(PhysicsDebug_Colour(colour));
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The modulo closes the outline: with 4 vertices, the last line runs from 3 to 0.
    const b2Vec2& b = v[(i + 1) % count];
    m_pen.Line(a.x * m_inverse, a.y * m_inverse, b.x * m_inverse, b.y * m_inverse);
  }
}

void PhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  m_pen.SetColour(PhysicsDebug_Colour(colour));
  // A fan from vertex 0, which fills the shape because Box2D polygons are convex. Four vertices
  // give the triangles 0-1-2 and 0-2-3; fewer than three give none.
  for (int32 i = 1; i + 1 < count; ++i) {
    m_pen.Triangle(v[0].x * m_inverse, v[0].y * m_inverse, v[i].x * m_inverse, v[i].y * m_inverse,
                   v[i + 1].x * m_inverse, v[i + 1].y * m_inverse);
  }
}

void PhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  m_pen.SetColour(PhysicsDebug_Colour(colour));
  // The pen takes an ellipse by the corners of its bounding box, so the radius is applied in world
  // units before scaling.
  m_pen.Ellipse((c.x - radius) * m_inverse, (c.y - radius) * m_inverse, (c.x + radius) * m_inverse,
                (c.y + radius) * m_inverse, true);
}

// The axis is ignored, so a solid circle does not show its rotation.
void PhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
  m_pen.SetColour(PhysicsDebug_Colour(colour));
  m_pen.Ellipse((c.x - radius) * m_inverse, (c.y - radius) * m_inverse, (c.x + radius) * m_inverse,
                (c.y + radius) * m_inverse, false);
}

void PhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  m_pen.SetColour(PhysicsDebug_Colour(colour));
  m_pen.Line(p1.x * m_inverse, p1.y * m_inverse, p2.x * m_inverse, p2.y * m_inverse);
}

void PhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  constexpr float kAxis = 0.4f;  // world units
  const b2Vec2 p = xf.p;
  const b2Vec2 x = p + kAxis * xf.q.GetXAxis();
  const b2Vec2 y = p + kAxis * xf.q.GetYAxis();
  // Red sits in the low byte, so 255 draws the x axis in red and 0xFF0000 below draws the y axis
  // in blue.
  m_pen.SetColour(255);
  m_pen.Line(p.x * m_inverse, p.y * m_inverse, x.x * m_inverse, x.y * m_inverse);
  m_pen.SetColour(0xFF0000);
  m_pen.Line(p.x * m_inverse, p.y * m_inverse, y.x * m_inverse, y.y * m_inverse);
}

// The size is in pixels already.
void PhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  m_pen.SetColour(PhysicsDebug_Colour(colour));
  const float x = p.x * m_inverse, y = p.y * m_inverse, h = size * 0.5f;
  m_pen.Rectangle(x - h, y - h, x + h, y + h);
}

void PhysicsDebug_DrawWorld(PhysicsWorld* world, uint32_t flags, PhysicsDebugPen& pen) {
  PhysicsDebugRender render(world->InverseScale(), pen);
  render.SetFlags(PhysicsDebug_LibraryFlags(flags));
  b2World* library = world->Library();
  // The renderer lives on this stack frame, so the library's pointer to it must be cleared again
  // before returning.
  library->SetDebugDraw(&render);
  library->DebugDraw();
  render.SetFlags(0);
  library->SetDebugDraw(nullptr);
}

namespace {

// Handles circles and polygons; a fixture with an edge shape draws nothing here.
void DrawShapes(const b2Body* body, float f, PhysicsDebugPen& pen) {
  const b2Transform& xf = body->GetTransform();
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      // Around the body's origin: the circle's own offset is not drawn.
      const float r = shape->m_radius;
      pen.Ellipse((xf.p.x - r) * f, (xf.p.y - r) * f, (xf.p.x + r) * f, (xf.p.y + r) * f, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      for (int32 i = 0; i < polygon->m_count; ++i) {
        // Vertices are stored relative to the body, so the transform turns and moves them into the
        // world before scaling.
        const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % polygon->m_count]);
        pen.Line(a.x * f, a.y * f, b.x * f, b.y * f);
      }
    }
  }
}

void DrawJoints(const b2Body* body, float f, PhysicsDebugPen& pen) {
  // Box2D lists a joint on both bodies it connects, so drawing both instances visits the joint
  // twice.
  for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
    b2Joint* joint = edge->joint;
    const b2Vec2 a = joint->GetAnchorA();
    switch (joint->GetType()) {
      case e_revoluteJoint: {
        const float x = a.x * f, y = a.y * f;
        // The offsets are added after scaling, which keeps the cross 4 pixels wide at any world
        // scale.
        pen.Line(x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f);
        pen.Line(x - 2.0f, y + 2.0f, x + 2.0f, y - 2.0f);
        break;
      }
      case e_prismaticJoint:
        // The line ends at the body being drawn, so the same joint looks different from its other
        // body.
        pen.Line(a.x * f, a.y * f, body->GetPosition().x * f, body->GetPosition().y * f);
        break;
      case e_distanceJoint: {
        const b2Vec2 b = joint->GetAnchorB();
        pen.Line(a.x * f, a.y * f, b.x * f, b.y * f);
        break;
      }
      case e_pulleyJoint: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
        // Each body draws the rope on its own side, from its anchor to its ground anchor. The line
        // between the ground anchors is drawn from either side, so both instances together show
        // the whole pulley.
        if (joint->GetBodyA() == body) {
          pen.Line(a.x * f, a.y * f, ga.x * f, ga.y * f);
        } else {
          const b2Vec2 b = joint->GetAnchorB();
          pen.Line(b.x * f, b.y * f, gb.x * f, gb.y * f);
        }
        pen.Line(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

void PhysicsDebug_DrawInstance(PhysicsWorld* world, CInstance* instance, PhysicsDebugPen& pen) {
  // The instance may be null or have no body, but the world is used unchecked and must exist.
  if (instance == nullptr || instance->m_physicsBody == nullptr) return;
  const b2Body* body = instance->m_physicsBody->Body();
  const float f = world->InverseScale();
  DrawShapes(body, f, pen);
  DrawJoints(body, f, pen);
}

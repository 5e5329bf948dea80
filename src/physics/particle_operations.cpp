// The particle operations of the builtins: pixels and degrees in, world units and radians inside.
#include "physics/particle_operations.h"

#include <cmath>

#include "data/buffer.h"
#include "physics/particle_system.h"
#include "physics/physics_world.h"
#include "runtime/value.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Truncates rather than rounds, so 0.5 becomes 127.5 and then 127. The clamp precedes the cast
// because converting an out-of-range float to uint8_t is undefined; 1.5 ends at 255 and -0.1 at 0.
uint8_t AlphaByte(float alpha) {
  const float a = std::trunc(alpha * 255.0f);
  return static_cast<uint8_t>(a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a);
}

// Script colours keep red in the low byte.
ParticleColour ColourOf(int32_t colour, float alpha) {
  const auto c = static_cast<uint32_t>(colour);
  // 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF. Bits 24 to 31 are dropped, since opacity
  // comes only from the separate alpha argument.
  return ParticleColour{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                        static_cast<uint8_t>((c >> 16) & 0xFF), AlphaByte(alpha)};
}

// All fields travel as a double, which holds every 32-bit integer exactly, so flags and packed
// colours lose nothing on the way to the buffer.
void Put(IBuffer* buffer, int32_t type, double value) {
  RValue v;
  Value_Clear(&v);
  Value_SetReal(&v, value);
  buffer->Write(type, &v);
  Value_Free(&v);
}

// Particles first to last - 1, each its values in a fixed order; the buffer's position comes back.
void WriteParticleData(PhysicsWorld* world, IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t last) {
  const ParticleSystem& ps = world->Particles();
  const int32_t count = ps.Count();
  // The end is exclusive, so last may equal count. With no particles, first = 0 already fails the
  // second test and nothing is written.
  if (first < 0 || first >= count || last < first || last > count) return;
  // Undoes the multiplication by the scale done on the way in: at a scale of 0.1, a world
  // coordinate of 5 is written as 50 pixels.
  const double inverse = 1.0 / world->Scale();
  // Restored after the loop, so the caller finds the position where it was before the data went
  // in.
  const int32_t saved = buffer->position;
  for (int32_t i = first; i < last; ++i) {
    // The order of these tests is the layout that readers depend on: flags, position, velocity,
    // colour, category. A mask of 3 writes three values per particle, and 31 writes seven.
    if ((dataFlags & 1) != 0) Put(buffer, kBufferU32, ps.Flags(i));
    if ((dataFlags & 2) != 0) {
      Put(buffer, kBufferF32, ps.Position(i).x * inverse);
      Put(buffer, kBufferF32, ps.Position(i).y * inverse);
    }
    if ((dataFlags & 4) != 0) {
      Put(buffer, kBufferF32, ps.Velocity(i).x * inverse);
      Put(buffer, kBufferF32, ps.Velocity(i).y * inverse);
    }
    if ((dataFlags & 8) != 0) {
      const ParticleColour c = ps.Colour(i);
      // Packed with alpha on top and blue lowest, unlike the script colours taken in: red 0x40,
      // green 0x80, blue 0xFF and alpha 0x7F give 0x7F4080FF. Widening to uint32_t first keeps the
      // shift by 24 out of an int's sign bit.
      Put(buffer, kBufferU32,
          static_cast<double>(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                              static_cast<uint32_t>(c.g) << 8 | c.b));
    }
    if ((dataFlags & 16) != 0) Put(buffer, kBufferS32, ps.Category(i));
  }
  buffer->position = saved;
}

}  // namespace

// The result is a position in the particle list, not a lasting handle: it can shift once destroyed
// particles are removed or groups are joined.
int32_t PhysicsParticles_Create(PhysicsWorld* world, uint32_t flags, float x, float y, float xv, float yv,
                                int32_t colour, float alpha, int32_t category) {
  const float scale = world->Scale();
  ParticleDef def;
  def.flags = flags;
  def.position.Set(x * scale, y * scale);
  def.velocity.Set(xv * scale, yv * scale);
  def.colour = ColourOf(colour, alpha);
  def.category = category;
  return world->Particles().Create(def);
}

// Only marks the particle; it still counts and keeps its index until the next step removes it.
void PhysicsParticles_Delete(PhysicsWorld* world, int32_t index) { world->Particles().Destroy(index); }

void PhysicsParticles_DeleteInCircle(PhysicsWorld* world, float x, float y, float radius) {
  const float scale = world->Scale();
  b2CircleShape circle;
  // A negative radius acts as its absolute value. The circle stays centred on its own origin and
  // the transform below places it.
  circle.m_radius = std::fabs(radius * scale);
  b2Transform at(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  world->Particles().DestroyInShape(circle, at);
}

void PhysicsParticles_DeleteInBox(PhysicsWorld* world, float x, float y, float halfWidth, float halfHeight) {
  const float scale = world->Scale();
  const float w = std::fabs(halfWidth * scale), h = std::fabs(halfHeight * scale);
  // Written as a negated test so that NaN extents are turned away along with zero ones.
  if (!(w > 0.0f && h > 0.0f)) return;
  b2PolygonShape box;
  box.SetAsBox(w, h);
  b2Transform at(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  world->Particles().DestroyInShape(box, at);
}

void PhysicsParticles_DeleteInPolygon(PhysicsWorld* world, const std::vector<ParticlePoint>& points) {
  const float scale = world->Scale();
  std::vector<b2Vec2> vertices;
  // Points beyond the limit are ignored, so the shape is built from the leading ones.
  for (size_t i = 0; i < points.size() && i < kParticleGroupMaxPoints; ++i) {
    vertices.emplace_back(points[i].x * scale, points[i].y * scale);
  }
  // The library would answer fewer than three points, or points on one line, with a box of its own.
  bool area = false;
  for (size_t i = 2; i < vertices.size() && !area; ++i) {
    for (size_t j = 1; j < i && !area; ++j) {
      // The cross product is twice the area of the triangle formed with vertex 0. (0,0), (1,0),
      // (2,0) give 0 and delete nothing; adding (2,1) gives 1 and passes.
      area = std::fabs(b2Cross(vertices[j] - vertices[0], vertices[i] - vertices[0])) > b2_epsilon;
    }
  }
  if (!area) return;
  b2PolygonShape polygon;
  polygon.Set(vertices.data(), static_cast<int32_t>(vertices.size()));
  b2Transform at;
  // The vertices are already in world units and world position, so no placement is needed.
  at.SetIdentity();
  world->Particles().DestroyInShape(polygon, at);
}

void PhysicsParticles_SetFlags(PhysicsWorld* world, int32_t index, uint32_t flags) {
  ParticleSystem& ps = world->Particles();
  if (index >= 0 && index < ps.Count()) ps.SetFlags(index, flags);
}

void PhysicsParticles_SetCategoryFlags(PhysicsWorld* world, int32_t category, uint32_t flags) {
  ParticleSystem& ps = world->Particles();
  for (int32_t i = 0; i < ps.Count(); ++i) {
    // Category 0 selects every particle, so those created with category 0 cannot be addressed
    // alone. The flags replace the old ones rather than being added.
    if (category == 0 || ps.Category(i) == category) ps.SetFlags(i, flags);
  }
}

int32_t PhysicsParticles_Count(PhysicsWorld* world) { return world->Particles().Count(); }

void PhysicsParticles_GetData(PhysicsWorld* world, IBuffer* buffer, uint32_t dataFlags) {
  WriteParticleData(world, buffer, dataFlags, 0, world->Particles().Count());
}

void PhysicsParticles_GetParticleData(PhysicsWorld* world, int32_t index, IBuffer* buffer, uint32_t dataFlags) {
  // INT32_MAX is refused because index + 1 would overflow; other indices past the end are refused
  // by WriteParticleData.
  if (index < 0 || index == INT32_MAX) return;
  WriteParticleData(world, buffer, dataFlags, index, index + 1);
}

// Starts the sequence that fills the world's single group definition: this call, then a shape
// call, then GroupEnd. Shape, radius, extents and points are left as they were, so a shape call
// has to follow.
void PhysicsParticles_GroupBegin(PhysicsWorld* world, const ParticleGroupSettings& s) {
  const float scale = world->Scale();
  ParticleGroupDef& def = world->GroupDef();
  def.flags = s.flags;
  def.groupFlags = s.groupFlags;
  def.position.Set(s.x * scale, s.y * scale);
  // The sign flips on the way in: 90 degrees is stored as about -1.571 radians.
  def.angle = static_cast<float>(-s.angle * kPi / 180.0);
  def.linearVelocity.Set(s.xv * scale, s.yv * scale);
  def.angularVelocity = static_cast<float>(s.angularVelocity * kPi / 180.0);
  def.colour = ColourOf(s.colour, s.alpha);
  def.strength = s.strength;
  // Lets RemoveDestroyed drop the group and free its slot once its last particle has been removed.
  def.destroyAutomatically = true;
  def.category = s.category;
}

void PhysicsParticles_GroupCircle(PhysicsWorld* world, float radius) {
  ParticleGroupDef& def = world->GroupDef();
  def.shape = ParticleShapeKind::kCircle;
  // The sign is dropped here; a zero radius is refused later, when CreateGroup returns -1.
  def.radius = std::fabs(radius * world->Scale());
}

void PhysicsParticles_GroupBox(PhysicsWorld* world, float halfWidth, float halfHeight) {
  ParticleGroupDef& def = world->GroupDef();
  def.shape = ParticleShapeKind::kBox;
  // A zero half extent stands for one pixel, which is 0.1 world units at a scale of 0.1. Negative
  // ones pass through and make CreateGroup return -1.
  def.halfExtents.Set((halfWidth == 0.0f ? 1.0f : halfWidth) * world->Scale(),
                      (halfHeight == 0.0f ? 1.0f : halfHeight) * world->Scale());
}

void PhysicsParticles_GroupPolygon(PhysicsWorld* world) {
  ParticleGroupDef& def = world->GroupDef();
  def.shape = ParticleShapeKind::kPolygon;
  // Without this the new outline would continue the points of an earlier polygon.
  def.points.clear();
}

void PhysicsParticles_GroupAddPoint(PhysicsWorld* world, float x, float y) {
  ParticleGroupDef& def = world->GroupDef();
  if (def.shape != ParticleShapeKind::kPolygon || def.points.size() >= kParticleGroupMaxPoints) return;
  // Points are relative to the group's position, which CreateGroup applies together with the
  // angle, so only the scale is needed here.
  def.points.emplace_back(x * world->Scale(), y * world->Scale());
}

// The definition is read and not reset, so ending again without a new begin makes another group
// from the same settings.
int32_t PhysicsParticles_GroupEnd(PhysicsWorld* world) { return world->Particles().CreateGroup(world->GroupDef()); }

void PhysicsParticles_GroupJoin(PhysicsWorld* world, int32_t group, int32_t other) {
  world->Particles().JoinGroups(group, other);
}

// The slot is freed at once, while the particles stay in the list until the next step.
void PhysicsParticles_GroupDelete(PhysicsWorld* world, int32_t group) { world->Particles().DestroyGroup(group); }

int32_t PhysicsParticles_GroupCount(PhysicsWorld* world, int32_t group) {
  const ParticleGroup* g = world->Particles().Group(group);
  return g == nullptr ? 0 : g->count;
}

void PhysicsParticles_GroupGetData(PhysicsWorld* world, int32_t group, IBuffer* buffer, uint32_t dataFlags) {
  const ParticleGroup* g = world->Particles().Group(group);
  // Works because a group's particles are kept as one unbroken run in the list.
  if (g != nullptr) WriteParticleData(world, buffer, dataFlags, g->first, g->first + g->count);
}

double PhysicsParticles_GroupValue(PhysicsWorld* world, int32_t group, ParticleGroupValue which) {
  const ParticleGroup* g = world->Particles().Group(group);
  if (g == nullptr) return 0.0;
  const double inverse = 1.0 / world->Scale();
  // Recomputed from the particles on each query, so reading several values of a large group
  // repeats the whole walk.
  const ParticleGroupStats s = world->Particles().Stats(*g);
  switch (which) {
    // Mass and inertia are returned in world units; only lengths, velocities and angles are
    // converted.
    case ParticleGroupValue::kMass: return s.mass;
    case ParticleGroupValue::kInertia: return s.inertia;
    case ParticleGroupValue::kCentreX: return s.centre.x * inverse;
    case ParticleGroupValue::kCentreY: return s.centre.y * inverse;
    case ParticleGroupValue::kVelX: return s.velocity.x * inverse;
    case ParticleGroupValue::kVelY: return s.velocity.y * inverse;
    case ParticleGroupValue::kAngVel: return s.angularVelocity * 180.0 / kPi;
    // This is the position stored when the group was made, whereas the centre above is the mean of
    // where the particles are now.
    case ParticleGroupValue::kX: return g->position.x * inverse;
    case ParticleGroupValue::kY: return g->position.y * inverse;
    case ParticleGroupValue::kAngle: return g->angle * 180.0 / kPi;
  }
  return 0.0;
}

void PhysicsParticles_SetGroupFlags(PhysicsWorld* world, int32_t group, uint32_t flags) {
  if (ParticleGroup* g = world->Particles().Group(group)) g->groupFlags = flags;
}

uint32_t PhysicsParticles_GetGroupFlags(PhysicsWorld* world, int32_t group) {
  const ParticleGroup* g = world->Particles().Group(group);
  return g == nullptr ? 0 : g->groupFlags;
}

double PhysicsParticles_SystemValue(PhysicsWorld* world, ParticleSystemValue which) {
  const ParticleSystem& ps = world->Particles();
  switch (which) {
    case ParticleSystemValue::kMaxCount: return ps.MaxCount();
    // The only length among these values, hence the only one converted.
    case ParticleSystemValue::kRadius: return ps.Radius() / world->Scale();
    case ParticleSystemValue::kDensity: return ps.Density();
    case ParticleSystemValue::kDamping: return ps.Damping();
    case ParticleSystemValue::kGravityScale: return ps.GravityScale();
  }
  return 0.0;
}

void PhysicsParticles_SetSystemValue(PhysicsWorld* world, ParticleSystemValue which, double value) {
  ParticleSystem& ps = world->Particles();
  const auto v = static_cast<float>(value);
  switch (which) {
    // Taken from the double, because a float holds whole numbers exactly only up to 16777216.
    case ParticleSystemValue::kMaxCount: ps.SetMaxCount(static_cast<int32_t>(value)); break;
    case ParticleSystemValue::kRadius: ps.SetRadius(v * world->Scale()); break;
    case ParticleSystemValue::kDensity: ps.SetDensity(v); break;
    case ParticleSystemValue::kDamping: ps.SetDamping(v); break;
    case ParticleSystemValue::kGravityScale: ps.SetGravityScale(v); break;
  }
}


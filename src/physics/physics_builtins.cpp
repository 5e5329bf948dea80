// The physics builtins of the world, fixture definitions and bodies; the joint and particle rows
// follow from their own files, in that order.
#include <cmath>
#include <cstdio>

#include "physics/physics_body.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_guard.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/with.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"

namespace {

// Turns the degrees of the overlap test into radians.
constexpr float kPi = 3.14159265358979323846f;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
// Also reported by physics_remove_fixture, not only by the two bind functions.
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";

// Execution goes on after a report, so callers have to skip their work themselves.
void Report(const char* text) { Error_Report(text, false); }

// A null result has already been reported; callers only test the pointer and must not report
// again.
PhysicsWorld* WorldOrReport() {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) Report(kNoWorld);
  return world;
}

// The room, then its world; each missing one reported.
PhysicsWorld* RoomWorldOrReport() {
  // Returning here keeps it to one message when there is no room.
  if (g_RunRoom == nullptr) {
    Report(kNoRoom);
    return nullptr;
  }
  return WorldOrReport();
}

PhysicsFixture* FixtureOrReport(int32_t id) {
  PhysicsFixture* f = PhysicsFixture_Find(id);
  if (f == nullptr) Report(kNoFixture);
  return f;
}

// A null self counts as an instance without a body and gets the same message.
PhysicsBody* BodyOrReport(CInstance* self) {
  PhysicsBody* body = self != nullptr ? self->m_physicsBody : nullptr;
  if (body == nullptr) Report(kNoBody);
  return body;
}

// The loops over a target test this themselves for each instance the iterator hands out.
bool Selectable(const CInstance* i) { return !i->m_destroyed && !i->m_deactivated; }

// ---- world ----

RZL_BUILTIN(F_PhysicsWorldCreate) {
  const float scale = Arg_GetFloat(args, 0);
  Room* room = g_RunRoom;
  if (room == nullptr) {
    Report(kNoRoom);
    return;
  }
  // Every length and speed is multiplied by the scale and every position divided by it.
  if (!PhysicsGuard_Holds(PhysicsGuard_Valid(scale) && scale > 0.0f, "b2IsValid(scale) && scale > 0.0f")) return;
  // The fraction is cut off, not rounded: a game speed of 59.94 gives 59.
  const auto speed = static_cast<int32_t>(PhysicsWorld_GameSpeed());
  room->m_pixelsToMetres = scale;
  // A second call keeps the existing world object and only changes its scale and speed, so the
  // world pointers held by bodies stay valid.
  if (auto* world = static_cast<PhysicsWorld*>(room->m_physics)) {
    world->SetScale(scale);
    world->SetUpdateSpeed(speed);
    return;
  }
  room->m_physics = new PhysicsWorld(scale, speed);
  room->m_physicsWorld = true;  // the room now uses physics: saving refuses it
}

// Gravity is passed on as given, without the room's scale, unlike positions and lengths.
RZL_BUILTIN(F_PhysicsWorldGravity) {
  const float x = Arg_GetFloat(args, 0);
  const float y = Arg_GetFloat(args, 1);
  if (PhysicsWorld* world = RoomWorldOrReport()) world->SetGravity(x, y);
}

// Overrides the speed that physics_world_create took from the game speed; calling create again
// sets it back to the game speed.
RZL_BUILTIN(F_PhysicsWorldUpdateSpeed) {
  const int32_t speed = Arg_GetInt32(args, 0);
  if (PhysicsWorld* world = RoomWorldOrReport()) world->SetUpdateSpeed(speed);
}

RZL_BUILTIN(F_PhysicsWorldUpdateIterations) {
  const int32_t iterations = Arg_GetInt32(args, 0);
  if (PhysicsWorld* world = RoomWorldOrReport()) world->SetIterations(iterations);
}

// The world's debug picture of the flags given, drawn now with the drawing primitives.
RZL_BUILTIN(F_PhysicsWorldDrawDebug) {
  const uint32_t flags = Arg_GetUInt32(args, 0);
  PhysicsDebugPen pen;
  if (PhysicsWorld* world = WorldOrReport()) PhysicsDebug_DrawWorld(world, flags, pen);
}

// Has its own message, which names the function, so the world is fetched directly and not through
// WorldOrReport.
RZL_BUILTIN(F_PhysicsPauseEnable) {
  const bool pause = Arg_GetBool(args, 0);
  PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) {
    Report("physics_pause_enable() The current room does not have a physics world representation");
    return;
  }
  world->SetPaused(pause);
}

// ---- fixture definitions ----

RZL_BUILTIN(F_PhysicsFixtureCreate) { Result_Real(result, PhysicsFixture_Create()->m_id); }

// One-way: there is no argument for clearing the flag again.
RZL_BUILTIN(F_PhysicsFixtureSetKinematic) {
  if (PhysicsFixture* f = FixtureOrReport(Arg_GetInt32(args, 0))) f->m_kinematic = true;
}
RZL_BUILTIN(F_PhysicsFixtureSetAwake) {
  const int32_t id = Arg_GetInt32(args, 0);
  const bool awake = Arg_GetBool(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_awake = awake;
}
// Writes to the definition only. A fixture already on a body is changed with physics_set_density,
// which also checks the value and recomputes the mass.
RZL_BUILTIN(F_PhysicsFixtureSetDensity) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_density = v;
}
RZL_BUILTIN(F_PhysicsFixtureSetRestitution) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_restitution = v;
}
RZL_BUILTIN(F_PhysicsFixtureSetFriction) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_friction = v;
}
// Narrowed to 16 bits, so numbers outside -32768 to 32767 wrap: 65537 becomes 1, and 40000 becomes
// -25536, which changes the sign.
RZL_BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t group = Arg_GetInt32(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_groupIndex = static_cast<int16_t>(group);
}
RZL_BUILTIN(F_PhysicsFixtureSetSensor) {
  const int32_t id = Arg_GetInt32(args, 0);
  const bool sensor = Arg_GetBool(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_sensor = sensor;
}
// In Box2D damping belongs to the body and not to a fixture, so the definition carries it on the
// body's behalf.
RZL_BUILTIN(F_PhysicsFixtureSetLinearDamping) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_linearDamping = v;
}
RZL_BUILTIN(F_PhysicsFixtureSetAngularDamping) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->m_angularDamping = v;
}
// Lengths are stored in world units, so a world must exist before the shape can be set. With scale
// 0.1 a radius of 32 becomes 3.2. The fixture is looked up first, so when both are missing only
// the fixture is reported.
RZL_BUILTIN(F_PhysicsFixtureSetCircleShape) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float radius = Arg_GetFloat(args, 1);
  PhysicsFixture* f = FixtureOrReport(id);
  if (f == nullptr) return;
  if (PhysicsWorld* world = WorldOrReport()) f->SetCircleShape(radius * world->Scale());
}
// Width and height are only scaled here; nothing is halved or checked before SetBoxShape gets
// them.
RZL_BUILTIN(F_PhysicsFixtureSetBoxShape) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float w = Arg_GetFloat(args, 1);
  const float h = Arg_GetFloat(args, 2);
  PhysicsFixture* f = FixtureOrReport(id);
  if (f == nullptr) return;
  if (PhysicsWorld* world = WorldOrReport()) f->SetBoxShape(w * world->Scale(), h * world->Scale());
}
// Both end points take the same scale, so the edge keeps its direction.
RZL_BUILTIN(F_PhysicsFixtureSetEdgeShape) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float x1 = Arg_GetFloat(args, 1), y1 = Arg_GetFloat(args, 2);
  const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4);
  PhysicsFixture* f = FixtureOrReport(id);
  if (f == nullptr) return;
  if (PhysicsWorld* world = WorldOrReport()) {
    const float s = world->Scale();
    f->SetEdgeShape(x1 * s, y1 * s, x2 * s, y2 * s);
  }
}
// Needs no world, because no length is given yet; the corners follow through
// physics_fixture_add_point, which does the scaling.
RZL_BUILTIN(F_PhysicsFixtureSetPolygonShape) {
  if (PhysicsFixture* f = FixtureOrReport(Arg_GetInt32(args, 0))) f->SetPolygonShape();
}
// The points follow separately here too, so the loop flag is chosen before they are scaled and
// added.
RZL_BUILTIN(F_PhysicsFixtureSetChainShape) {
  const int32_t id = Arg_GetInt32(args, 0);
  const bool loop = Arg_GetBool(args, 1);
  if (PhysicsFixture* f = FixtureOrReport(id)) f->SetChainShape(loop);
}
// Points are added one per call, so their order is the order of the calls. Each is scaled with the
// world's scale at that moment.
RZL_BUILTIN(F_PhysicsFixtureAddPoint) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  PhysicsFixture* f = FixtureOrReport(id);
  if (f == nullptr) return;
  PhysicsWorld* world = WorldOrReport();
  if (world == nullptr) return;
  // One message covers each reason for which AddShapePoint can refuse a point.
  if (!f->AddShapePoint(x * world->Scale(), y * world->Scale())) {
    Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
  }
}

// Every instance of the target, as a with-statement picks them; the id of the last binding.
void BindToTarget(RValue& result, CInstance* self, CInstance* other, int32_t fixtureId, int32_t target, float xoffset,
                  float yoffset) {
  // Set first, so that the early returns below leave -1 as the answer.
  Result_Real(result, -1);
  PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) {
    Report(kNoBindWorld);
    return;
  }
  PhysicsFixture* f = FixtureOrReport(fixtureId);
  if (f == nullptr) return;
  int32_t last = -1;
  WithIterator it;
  for (WithIterator_Init(&it, target, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    // Ids are counted per instance, so a target with several instances gets several ids and only
    // the last survives. If three instances give 0, 0 and 2, the script receives 2; if none is
    // selectable it receives -1.
    if (Selectable(i)) last = world->BindFixture(f, i, xoffset, yoffset);
  }
  Result_Real(result, last);
}

// Same path as the ext variant, with the offset fixed at zero.
RZL_BUILTIN(F_PhysicsFixtureBind) {
  BindToTarget(result, self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), 0.0f, 0.0f);
}
// The offsets are handed on unscaled, unlike the lengths of the shape functions, so BindFixture
// receives them in the script's units.
RZL_BUILTIN(F_PhysicsFixtureBindExt) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t target = Arg_GetInt32(args, 1);
  const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3);
  BindToTarget(result, self, other, id, target, x, y);
}
// Goes straight to the delete without FixtureOrReport, so no message about an unknown id is issued
// at this level.
RZL_BUILTIN(F_PhysicsFixtureDelete) { PhysicsFixture_Delete(Arg_GetInt32(args, 0)); }

// ---- bodies ----

struct Vec4 {
  // Four script arguments in order; what each one means is up to the builtin that reads them.
  float a, b, c, d;
};
// Reads arguments 0 to 3 without looking at a count, so it suits only builtins that are given at
// least four.
Vec4 Four(const RValue* args) {
  return Vec4{Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)};
}

// Only the point is scaled, the force is passed as given. With scale 0.1, point (100, 50) becomes
// (10, 5). The body is looked up only if there is a world, so at most one of the two is reported
// missing.
RZL_BUILTIN(F_PhysicsApplyForce) {
  const Vec4 v = Four(args);
  PhysicsWorld* world = WorldOrReport();
  PhysicsBody* body = world != nullptr ? BodyOrReport(self) : nullptr;
  if (body != nullptr) body->ApplyForce(world->Scale() * b2Vec2(v.a, v.b), b2Vec2(v.c, v.d));
}
// Scaled like the force. An impulse changes the velocity at once, while a force is gathered up and
// acts during the next step.
RZL_BUILTIN(F_PhysicsApplyImpulse) {
  const Vec4 v = Four(args);
  PhysicsWorld* world = WorldOrReport();
  PhysicsBody* body = world != nullptr ? BodyOrReport(self) : nullptr;
  if (body != nullptr) body->ApplyImpulse(world->Scale() * b2Vec2(v.a, v.b), b2Vec2(v.c, v.d));
}
// The world is only required to exist; its scale is not applied to the impulse.
RZL_BUILTIN(F_PhysicsApplyAngularImpulse) {
  const float impulse = Arg_GetFloat(args, 0);
  PhysicsWorld* world = WorldOrReport();
  PhysicsBody* body = world != nullptr ? BodyOrReport(self) : nullptr;
  if (body != nullptr) body->ApplyAngularImpulse(impulse);
}
// The point is an offset from the body's origin along its own axes. Scaling it before the body
// rotates and moves it gives a true world point.
RZL_BUILTIN(F_PhysicsApplyLocalForce) {
  const Vec4 v = Four(args);
  PhysicsWorld* world = WorldOrReport();
  PhysicsBody* body = world != nullptr ? BodyOrReport(self) : nullptr;
  if (body != nullptr) body->ApplyLocalForce(world->Scale() * b2Vec2(v.a, v.b), b2Vec2(v.c, v.d));
}
RZL_BUILTIN(F_PhysicsApplyLocalImpulse) {
  const Vec4 v = Four(args);
  PhysicsWorld* world = WorldOrReport();
  PhysicsBody* body = world != nullptr ? BodyOrReport(self) : nullptr;
  if (body != nullptr) body->ApplyLocalImpulse(world->Scale() * b2Vec2(v.a, v.b), b2Vec2(v.c, v.d));
}
// Does not ask for a world, so an instance without a body gets the body message even in a room
// without physics.
RZL_BUILTIN(F_PhysicsApplyTorque) {
  const float torque = Arg_GetFloat(args, 0);
  if (PhysicsBody* body = BodyOrReport(self)) body->ApplyTorque(torque);
}
// Only the centre is a position and gets scaled; mass and inertia must come in world units
// already. With scale 0.1, arguments 2, 30, 0, 20 give mass 2, centre (3, 0) and inertia 20.
RZL_BUILTIN(F_PhysicsMassProperties) {
  const Vec4 v = Four(args);
  PhysicsWorld* world = WorldOrReport();
  PhysicsBody* body = world != nullptr ? BodyOrReport(self) : nullptr;
  if (body != nullptr) body->SetMassData(v.a, v.b * world->Scale(), v.c * world->Scale(), v.d);
}

// An instance without a body draws nothing and is not reported.
RZL_BUILTIN(F_PhysicsDrawDebug) {
  PhysicsDebugPen pen;
  if (PhysicsWorld* world = WorldOrReport()) PhysicsDebug_DrawInstance(world, self, pen);
}

RZL_BUILTIN(F_PhysicsTestOverlap) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), angle = Arg_GetFloat(args, 2);
  const int32_t target = Arg_GetInt32(args, 3);
  // Also the answer when the world or the body is missing, so a script cannot tell that from no
  // overlap.
  Result_Real(result, 0);
  PhysicsWorld* world = WorldOrReport();
  if (world == nullptr || BodyOrReport(self) == nullptr) return;
  const float s = world->Scale();
  WithIterator it;
  for (WithIterator_Init(&it, target, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    // Position (64, 32) at scale 0.1 is tested at (6.4, 3.2), and 90 degrees as about 1.5708
    // radians. The first hit ends the loop, since one overlap settles the answer.
    if (Selectable(i) && world->TestOverlap(self, i, x * s, y * s, angle * kPi / 180.0f)) {
      Result_Real(result, 1);
      return;
    }
  }
}

RZL_BUILTIN(F_PhysicsRemoveFixture) {
  const int32_t target = Arg_GetInt32(args, 0);
  const int32_t id = Arg_GetInt32(args, 1);
  // Stays -1 if no selectable instance with a body is found.
  Result_Real(result, -1);
  if (PhysicsWorld_Current() == nullptr) {
    Report(kNoBindWorld);
    return;
  }
  WithIterator it;
  for (WithIterator_Init(&it, target, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    // Each instance overwrites the result, so the last one decides: if the first loses its fixture
    // and the second does not know the id, the answer is 0 although one was removed. Instances
    // without a body are passed over without a report.
    if (Selectable(i) && i->m_physicsBody != nullptr) Result_Real(result, i->m_physicsBody->RemoveFixture(id) ? 1 : 0);
  }
}

// Two kinds of failure differ: -1 means no body, 0 an unknown id. The latter looks the same as a
// real friction of 0.
RZL_BUILTIN(F_PhysicsGetFriction) {
  const int32_t id = Arg_GetInt32(args, 0);
  Result_Real(result, -1);
  if (PhysicsBody* body = BodyOrReport(self)) Result_Real(result, body->GetFriction(id));
}
RZL_BUILTIN(F_PhysicsGetDensity) {
  const int32_t id = Arg_GetInt32(args, 0);
  Result_Real(result, -1);
  if (PhysicsBody* body = BodyOrReport(self)) Result_Real(result, body->GetDensity(id));
}
RZL_BUILTIN(F_PhysicsGetRestitution) {
  const int32_t id = Arg_GetInt32(args, 0);
  Result_Real(result, -1);
  if (PhysicsBody* body = BodyOrReport(self)) Result_Real(result, body->GetRestitution(id));
}
// The result is 0 whether or not the value was applied, so a script has to read the friction back
// to find out.
RZL_BUILTIN(F_PhysicsSetFriction) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  Result_Real(result, 0);
  if (PhysicsBody* body = BodyOrReport(self)) body->SetFriction(id, v);
}
// A refused density also returns 0 and leaves the old density and mass in place.
RZL_BUILTIN(F_PhysicsSetDensity) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  Result_Real(result, 0);
  if (PhysicsBody* body = BodyOrReport(self)) body->SetDensity(id, v);
}
RZL_BUILTIN(F_PhysicsSetRestitution) {
  const int32_t id = Arg_GetInt32(args, 0);
  const float v = Arg_GetFloat(args, 1);
  Result_Real(result, 0);
  if (PhysicsBody* body = BodyOrReport(self)) body->SetRestitution(id, v);
}

// Ties the name a script uses to its function. The number after the function equals the count of
// arguments that function reads, so both have to change together.
constexpr BuiltinRow kWorldAndBodyRows[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2, 1},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0, 1},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2, 1},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2, 1},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2, 1},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2, 1},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2, 1},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2, 1},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2, 1},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2, 1},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2, 1},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3, 1},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5, 1},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2, 1},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3, 1},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2, 1},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4, 1},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4, 1},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4, 1},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4, 1},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4, 1},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4, 1},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0, 1},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4, 1},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2, 1},
    {"physics_get_friction", F_PhysicsGetFriction, 1, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2, 1},
    {"physics_set_density", F_PhysicsSetDensity, 2, 1},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2, 1},
};

}  // namespace

// The table is a constant with static storage, so its rows outlive this call. The joint and
// particle rows are added by their own functions, which keeps their tables private to them.
void Physics_RegisterFunctions() {
  Builtin_AddRows(kWorldAndBodyRows);
  PhysicsJointBuiltins_AddRows();
  PhysicsParticleBuiltins_AddRows();
}

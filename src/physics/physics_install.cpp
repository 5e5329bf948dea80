/*
 * Ties the physics code to the runner through kPhysicsSubsystem, whose fill function puts this
 * code's routines in the g_Physics slots. Worlds pass through those slots as void pointers and are
 * cast back here, so a slot may only be given a world that CreateWorld or CopyWorld returned.
 * Binding an object's settings builds a short-lived fixture, attaches it to the instance and
 * deletes it. The frame's step goes past the slots and works on the current world directly.
 */
#include "physics/physics_install.h"

#include "physics/physics_body.h"
#include "physics/physics_fixture.h"
#include "physics/physics_guard.h"
#include "physics/physics_joints.h"
#include "physics/physics_world.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/physics_interface.h"
#include "runtime/runner_globals.h"

bool Physics_StepCurrentWorld(bool anyPath) {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) return false;
  // The cast drops a fraction: a clock speed of 59.94 is passed on as 59.
  const int32_t gameSpeed = Version2Mode ? static_cast<int32_t>(g_GameClock.GetSpeed()) : g_RunRoom->m_speed;
  world->Update(gameSpeed, anyPath);
  return true;
}

namespace {

// The body of an object's own physics settings: a definition made for the binding and dropped after.
bool BindObjectFixture(void* world, CInstance* instance, const PhysicsFixtureDesc* desc) {
  if (world == nullptr || instance == nullptr || desc == nullptr) return false;
  PhysicsFixture* fixture = PhysicsFixture_Create();
  if (desc->shape == 0) {
    fixture->SetCircleShape(desc->radius);
  } else {
    fixture->SetPolygonShape();
    // pointCount counts x, y pairs, so 4 points read 8 floats; a null list leaves the polygon
    // without points.
    for (int32_t i = 0; i < desc->pointCount && desc->points != nullptr; ++i) {
      fixture->AddShapePoint(desc->points[2 * i], desc->points[2 * i + 1]);
    }
  }
  fixture->m_linearDamping = desc->linearDamping;
  fixture->m_angularDamping = desc->angularDamping;
  fixture->m_sensor = desc->sensor;
  fixture->m_groupIndex = static_cast<int16_t>(desc->group);
  fixture->m_density = desc->density;
  fixture->m_restitution = desc->restitution;
  fixture->m_friction = desc->friction;
  fixture->m_awake = desc->awake;
  fixture->m_kinematic = desc->kinematic;
  const int32_t id =
      static_cast<PhysicsWorld*>(world)->BindFixture(fixture, instance, desc->offsetX, desc->offsetY);
  // Runs whether or not the bind succeeded, so a refused one leaves no definition in the table.
  PhysicsFixture_Delete(fixture->m_id);
  return id >= 0;
}

// The caller owns the world and returns it through DestroyWorld. A scale of 0, -1 or NaN still
// yields a world, at 0.1.
void* CreateWorld(float scale, int32_t updateSpeed, float gravityX, float gravityY) {
  // A room's scale that no position can be divided by takes the usual one.
  if (!PhysicsGuard_Valid(scale) || !(scale > 0.0f)) {
    DebugConsole.Output("The room's physics scale %g is not a positive number: 0.1 is used\n", static_cast<double>(scale));
    scale = 0.1f;
  }
  auto* world = new PhysicsWorld(scale, updateSpeed);
  world->SetGravity(gravityX, gravityY);
  return world;
}

void* CopyWorld(const void* source) {
  return source != nullptr ? new PhysicsWorld(*static_cast<const PhysicsWorld*>(source)) : nullptr;
}

// The cast lets the destructor run; a null world is ignored.
void DestroyWorld(void* world) { delete static_cast<PhysicsWorld*>(world); }

void Physics_FillTables() {
  g_Physics.bindFixture = &BindObjectFixture;
  g_Physics.createWorld = &CreateWorld;
  g_Physics.copyWorld = &CopyWorld;
  g_Physics.destroyWorld = &DestroyWorld;
  g_Physics.destroyBody = &PhysicsBody_Destroy;
}

constexpr BuiltinGroupRow kBuiltins[] = {{kRZLPhysics, &Physics_RegisterFunctions}};
constexpr RunnerGlobalRow kGlobals[] = {
    {kGlobalsPhysicsFixtures, nullptr, &PhysicsFixture_DeleteAll},
    {kGlobalsPhysicsJoints, nullptr, &PhysicsJoint_ForgetAll},
};

}  // namespace

const SubsystemRecord kPhysicsSubsystem = {
    .name = "physics",
    .fillTables = &Physics_FillTables,
    .builtins = kBuiltins,
    .variables = PhysicsVariables_Rows(),
    .globals = kGlobals,
};

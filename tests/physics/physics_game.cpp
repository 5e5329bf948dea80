/*
 * Sets up and tears down a complete small game for each physics test and gives the tests short
 * ways to act on it. The constructor loads objects, the physics subsystem and the builtin
 * variables before it starts a room, then hangs a world on that room; the destructor undoes this
 * with the world first. Bodies are made from definitions sized in pixels, and Read and Write reach
 * the builtin variables by name through the same lookup by id.
 */
#include "physics_game.h"

#include <gtest/gtest.h>

#include "archive/subsystem_loader.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "runtime/builtin_variables.h"
#include "runtime/instance_ids.h"
#include "runtime/physics_interface.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace phyfix {

using objfix::Object;

std::vector<objfix::ObjectSpec> DefaultObjects() {
  return {Object("obj_box", -100, {{EVENT_COLLISION, kBox, kBoxHitsBox}, {EVENT_COLLISION, kFloor, kBoxHitsFloor}}),
          Object("obj_floor", -100, {{EVENT_COLLISION, kBox, kFloorHitsBox}}), Object("obj_plain"),
          Object("obj_crate", kBox)};
}

PhysicsGame::PhysicsGame(float scale, int32_t updateSpeed, int32_t roomSpeed,
                         const std::vector<objfix::ObjectSpec>& objects)
    : savedLastId_(g_LastInstanceId) {
  EXPECT_TRUE(objfix::LoadObjects(image_, objects));
  Object_Lists_Build();
  Subsystem_Load(kPhysicsSubsystem);
  Variable_InitBuiltins();
  room_ = game_.StartRoom();
  room_->m_speed = roomSpeed;
  g_LastInstanceId = 100000;
  // With a scale of 0 the room gets no world, so World(), Box, BindBox and Step must not be used
  // in such a game.
  if (scale != 0.0f) {
    room_->m_physics = g_Physics.createWorld(scale, updateSpeed, 0.0f, 10.0f);
    room_->m_pixelsToMetres = scale;
  }
}

PhysicsGame::~PhysicsGame() {
  // The world goes with the room; the instances after it.
  g_Physics.destroyWorld(room_->m_physics);
  // The pointer is cleared before the instances are deleted, so nothing reached from the room can
  // still find the destroyed world.
  room_->m_physics = nullptr;
  room_->DeleteActiveInstances();
  PhysicsInterface_Reset();
  BuiltinVariable_FreeAll();
  BuiltinVariable_ResetProviders();
  g_LastInstanceId = savedLastId_;
}

PhysicsWorld* PhysicsGame::World() const { return static_cast<PhysicsWorld*>(room_->m_physics); }

CInstance* PhysicsGame::Make(int32_t object, float x, float y) { return room_->AddInstance(x, y, object); }

PhysicsFixture* PhysicsGame::Box(float halfWidth, float halfHeight, float density) {
  PhysicsFixture* f = PhysicsFixture_Create();
  const float scale = World()->Scale();
  // Shapes are held in world units: a half width of 4 pixels at scale 0.1 becomes 0.4.
  f->SetBoxShape(halfWidth * scale, halfHeight * scale);
  f->m_density = density;
  return f;
}

int32_t PhysicsGame::BindBox(CInstance* instance, float halfWidth, float halfHeight, float density) {
  PhysicsFixture* f = Box(halfWidth, halfHeight, density);
  const int32_t id = World()->BindFixture(f, instance, 0.0f, 0.0f);
  // The bound fixture lives on without its definition. The id returned counts within the body,
  // from 0, and is not the definition's m_id.
  PhysicsFixture_Delete(f->m_id);
  return id;
}

void PhysicsGame::Step(bool anyPath) { World()->Update(room_->m_speed, anyPath); }

bool Read(CInstance* instance, const char* name, double* out, int32_t index) {
  const int32_t id = BuiltinVariable_Find(name);
  EXPECT_GE(id, 0) << name;
  RValue r;
  Value_Clear(&r);
  const bool read = Variable_GetById(instance, id, index, &r);
  // A failed read leaves *out untouched, which is what lets ReadOr hand back its fallback.
  if (read) *out = r.real;
  Value_Free(&r);
  return read;
}

double ReadOr(CInstance* instance, const char* name, double fallback, int32_t index) {
  double v = fallback;
  return Read(instance, name, &v, index) ? v : fallback;
}

bool Write(CInstance* instance, const char* name, double value) {
  const int32_t id = BuiltinVariable_Find(name);
  EXPECT_GE(id, 0) << name;
  RValue v;
  Value_Clear(&v);
  v.kind = VALUE_REAL;
  v.real = value;
  return Variable_SetById(instance, id, kArrayIndexNone, &v);
}

}  // namespace phyfix

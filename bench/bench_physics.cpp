// A physics world of 1,000 boxes falling onto a floor, 60 game steps from rest per iteration:
//   bench_physics --benchmark_filter=Room   the room's world: sub-steps, instance sync, contact
//                                           records and their collision dispatch
//   bench_physics --benchmark_filter=Bare   a bare Box2D world of the same bodies stepped alone
// The counter "contacts" is the simulation's contact count after the last step of each.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include "archive/subsystem_loader.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "room/room.h"
#include "room/running_room.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"
#include "runtime/physics_interface.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

constexpr int32_t kBoxes = 1000;
constexpr int32_t kColumns = 50;
constexpr int32_t kSteps = 60;
constexpr float kScale = 0.1f;
constexpr float kHalf = 4.0f;  // pixels

float BoxX(int32_t i) { return 40.0f + static_cast<float>(i % kColumns) * 12.0f; }
float BoxY(int32_t i) { return 400.0f - static_cast<float>(i / kColumns) * 12.0f; }

// Objects 0 (the boxes) and 1 (the floor) collide with each other, the boxes also among themselves.
void MakeObjects() {
  Object_Init();
  Object_Add();
  Object_Add();
  // The object table owns the pair list and frees it with the objects.
  auto* pairs = static_cast<CollisionPair*>(Memory_Alloc(2 * sizeof(CollisionPair)));
  pairs[0] = CollisionPair{0, 0, ObjectType_Find(0), ObjectType_Find(0), 1};
  pairs[1] = CollisionPair{0, 1, ObjectType_Find(0), ObjectType_Find(1), 1};
  g_CollisionPairs.items = pairs;
  g_CollisionPairs.count = 2;
  g_CollisionPairs.capacity = 2;
}

Room* MakeRoom() {
  auto* room = new Room();
  room->m_speed = 60;
  Room_SetCurrent(room, 0);
  room->m_physics = g_Physics.createWorld(kScale, 60, 0.0f, 10.0f);
  auto* world = static_cast<PhysicsWorld*>(room->m_physics);
  PhysicsFixture* floor = PhysicsFixture_Create();
  floor->SetBoxShape(400.0f * kScale, 5.0f * kScale);
  world->BindFixture(floor, room->AddInstance(340.0f, 420.0f, 1), 0.0f, 0.0f);
  PhysicsFixture* box = PhysicsFixture_Create();
  box->SetBoxShape(kHalf * kScale, kHalf * kScale);
  box->m_density = 1.0f;
  for (int32_t i = 0; i < kBoxes; ++i) world->BindFixture(box, room->AddInstance(BoxX(i), BoxY(i), 0), 0.0f, 0.0f);
  PhysicsFixture_Delete(floor->m_id);
  PhysicsFixture_Delete(box->m_id);
  return room;
}

void FreeRoom(Room* room) {
  Room_SetCurrent(nullptr, -1);
  delete room;
}

void BM_Room(benchmark::State& state) {
  InstanceIdTable_Init();
  InstanceQueues_Init();
  MakeObjects();
  Subsystem_Load(kPhysicsSubsystem);
  int32_t contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Room* room = MakeRoom();
    state.ResumeTiming();
    for (int32_t s = 0; s < kSteps; ++s) Physics_StepCurrentWorld(false);
    state.PauseTiming();
    contacts = static_cast<PhysicsWorld*>(room->m_physics)->Library()->GetContactCount();
    FreeRoom(room);
    state.ResumeTiming();
  }
  state.counters["contacts"] = contacts;
}
BENCHMARK(BM_Room)->Unit(benchmark::kMillisecond);

void BM_Bare(benchmark::State& state) {
  int32_t contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* world = new b2World(b2Vec2(0.0f, 10.0f));
    b2BodyDef floorDef;
    floorDef.position.Set(340.0f * kScale, 420.0f * kScale);
    b2PolygonShape floorShape;
    floorShape.SetAsBox(400.0f * kScale, 5.0f * kScale);
    world->CreateBody(&floorDef)->CreateFixture(&floorShape, 0.0f)->SetFriction(0.2f);
    b2PolygonShape boxShape;
    boxShape.SetAsBox(kHalf * kScale, kHalf * kScale);
    for (int32_t i = 0; i < kBoxes; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set(BoxX(i) * kScale, BoxY(i) * kScale);
      world->CreateBody(&def)->CreateFixture(&boxShape, 1.0f)->SetFriction(0.2f);
    }
    state.ResumeTiming();
    for (int32_t s = 0; s < kSteps; ++s) world->Step(1.0f / 60.0f, 10, 10);
    state.PauseTiming();
    contacts = world->GetContactCount();
    delete world;
    state.ResumeTiming();
  }
  state.counters["contacts"] = contacts;
}
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond);

}  // namespace

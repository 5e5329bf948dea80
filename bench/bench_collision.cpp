// Collision queries over a room of 10,000 instances (16 x 16 boxes spread over 4000 x 4000):
//   bench_collision --benchmark_filter=Rectangle/0   1,000 collision_rectangle queries (32 x 32, all
//                                                    instances) scanning the room's list
//   bench_collision --benchmark_filter=Rectangle/1   the same queries through the collision tree
// The counter "hits" must be the same for both.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "archive/options.h"
#include "room/room.h"
#include "room/running_room.h"
#include "runtime/instance_ids.h"
#include "world/collision_queries.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

constexpr int32_t kInstances = 10000;
constexpr int32_t kQueries = 1000;
// A 32 x 32 query meets a 16 x 16 box placed within a span of about 48 each way, so 10,000 boxes
// give 48 * 48 * 10,000 / 16,000,000, about 1.4 a query. Some queries therefore find nothing.
constexpr int32_t kArea = 4000;

bool Exists(int32_t sprite) { return sprite == 0; }
int32_t OneFrame(int32_t) { return 1; }
bool Square16(int32_t sprite, SpriteGeometry* g) {
  if (sprite != 0) return false;
  *g = SpriteGeometry{0, 0, 15, 15, 0, 0, 16, 16, false};
  return true;
}

void BM_Rectangle(benchmark::State& state) {
  // Set before the room is filled, so that filling and querying run under the same setting.
  g_Options.collisionTree = state.range(0) != 0;
  Object_Init();
  Object_Add();
  ObjectType_Find(0)->m_sprite = 0;
  InstanceIdTable_Init();
  InstanceQueues_Init();
  // Sprite 0 exists only through these hooks, so they must be in place before RefreshBoundingBox
  // is called below.
  g_InstanceHooks.spriteExists = &Exists;
  g_InstanceHooks.spriteFrameCount = &OneFrame;
  g_InstanceHooks.spriteGeometry = &Square16;
  auto* room = new Room();
  Room_SetCurrent(room, 0);
  // The fixed seed gives both settings the same boxes and queries, without which their hits could
  // not be compared.
  std::mt19937 rng(60);
  std::uniform_int_distribution<int32_t> place(0, kArea);
  for (int32_t i = 0; i < kInstances; ++i) {
    room->AddInstance(static_cast<float>(place(rng)), static_cast<float>(place(rng)), 0)->RefreshBoundingBox();
  }
  std::vector<float> corners;
  for (int32_t q = 0; q < kQueries; ++q) {
    // Boxes stand on whole coordinates and query edges on halves, so no edges coincide and the
    // hits do not depend on how touching edges are treated.
    corners.push_back(static_cast<float>(place(rng)) + 0.5f);
    corners.push_back(static_cast<float>(place(rng)) + 0.5f);
  }
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int32_t q = 0; q < kQueries; ++q) {
      const float x = corners[static_cast<size_t>(2 * q)], y = corners[static_cast<size_t>(2 * q + 1)];
      // Counts queries that find an instance, not the instances found, so it is at most 1,000.
      hits += Command_CollisionRectangle(nullptr, x, y, x + 32, y + 32, kTargetAll, false, false) != nullptr;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  // Both settings run in one process, so all global state is undone here, and the room stops being
  // current before it is deleted.
  Room_SetCurrent(nullptr, -1);
  delete room;
  CollisionTree_Free();
  InstanceQueues_Free();
  InstanceIdTable_Free();
  Object_Free();
  InstanceHooks_Reset();
  g_Options.collisionTree = false;
}
BENCHMARK(BM_Rectangle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

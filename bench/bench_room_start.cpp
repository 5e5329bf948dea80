// Costs of starting a game and a room that grow with its size.
//   bench_room_start --benchmark_filter=CollisionPairs   preparing the collision pairs of N objects that
//                                                        all inherit one collision event
//   bench_room_start --benchmark_filter=CollisionPairsSparse   the same for N objects of which one in
//                                                        a hundred has a collision event
//   bench_room_start --benchmark_filter=DepthInsert      putting N instances at alternating depths
//                                                        into a room's depth-sorted list
#include <benchmark/benchmark.h>

#include <vector>

#include "room/instance_lists.h"
#include "room/room.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/instance_ids.h"

namespace {

// Objects 1 .. n - 1 are children of object 0, which has a collision event with itself: every
// object finds one with every other.
void MakeFamily(int32_t n) {
  Object_Init();
  for (int32_t i = 0; i < n; ++i) Object_Add();
  for (int32_t i = 1; i < n; ++i) ObjectType_Find(i)->m_parent = 0;
  Object_LinkParents();
  CEvent** slot = ObjectType_Find(0)->m_events[EVENT_COLLISION].Slot(0);
  *slot = new CEvent();
  (*slot)->LoadFromCodeIndex(0);
}

void BM_CollisionPairs(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  MakeFamily(n);
  for (auto _ : state) {
    Object_Lists_Build();
    benchmark::DoNotOptimize(g_CollisionPairs.count);
  }
  state.counters["pairs"] = g_CollisionPairs.count;
  Object_Lists_Free();
  Object_Free();
}
BENCHMARK(BM_CollisionPairs)->Arg(300)->Arg(400)->Unit(benchmark::kMillisecond);

// n objects without parents, one in a hundred with a collision event with object 0: the pairs are
// few, so the build must not cost a test of every two objects (20,000 objects is an 82 KB archive).
void BM_CollisionPairsSparse(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Object_Init();
  for (int32_t i = 0; i < n; ++i) Object_Add();
  for (int32_t i = 0; i < n; i += 100) {
    CEvent** slot = ObjectType_Find(i)->m_events[EVENT_COLLISION].Slot(0);
    *slot = new CEvent();
    (*slot)->LoadFromCodeIndex(0);
  }
  for (auto _ : state) {
    Object_Lists_Build();
    benchmark::DoNotOptimize(g_CollisionPairs.count);
  }
  state.counters["pairs"] = g_CollisionPairs.count;
  Object_Lists_Free();
  Object_Free();
}
BENCHMARK(BM_CollisionPairsSparse)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DepthInsert(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Object_Init();
  Object_Add();
  InstanceIdTable_Init();
  InstanceQueues_Init();
  std::vector<CInstance*> made(static_cast<size_t>(n));
  for (auto _ : state) {
    auto* room = new Room();
    Room_SetCurrent(room, 0);
    for (int32_t i = 0; i < n; ++i) made[static_cast<size_t>(i)] = room->AddInstanceAtDepth(0, 0, (i % 2 == 0) ? 0.0f : 100.0f, 0);
    benchmark::DoNotOptimize(room->m_active.count);
    state.PauseTiming();
    // In creation order: each leaves the front of its object's instance list.
    for (CInstance* i : made) {
      InstanceIdMap_Remove(i);
      DepthList_Unlink(&room->m_active, i, 1);
    }
    Room_SetCurrent(nullptr, -1);
    delete room;
    state.ResumeTiming();
  }
  InstanceQueues_Free();
  Object_Free();
}
BENCHMARK(BM_DepthInsert)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

// Small-block allocation through the memory manager's pools against the C heap.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/memory_manager.h"

namespace {

constexpr int kBatch = 1000;

void* PoolAllocate(size_t n) { return MemoryManager::Allocate(n, __FILE__, __LINE__, false); }
void PoolRelease(void* p) { MemoryManager::Release(p); }
void* HeapAllocate(size_t n) { return std::malloc(n); }
void HeapRelease(void* p) { std::free(p); }

// One block taken and given back at once, the commonest pattern of short-lived values.
template <void* (*Take)(size_t), void (*Give)(void*)>
void Pairs(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = Take(size);
    benchmark::DoNotOptimize(p);
    *static_cast<char*>(p) = 1;
    Give(p);
  }
  state.SetItemsProcessed(state.iterations());
}

// A thousand blocks taken, then given back in the order they were taken.
template <void* (*Take)(size_t), void (*Give)(void*)>
void Batches(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<void*> held(kBatch);
  for (auto _ : state) {
    for (void*& p : held) {
      p = Take(size);
      *static_cast<char*>(p) = 1;
    }
    benchmark::ClobberMemory();
    for (void* p : held) Give(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// As Batches, given back newest first.
template <void* (*Take)(size_t), void (*Give)(void*)>
void BatchesReversed(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<void*> held(kBatch);
  for (auto _ : state) {
    for (void*& p : held) {
      p = Take(size);
      *static_cast<char*>(p) = 1;
    }
    benchmark::ClobberMemory();
    for (auto it = held.rbegin(); it != held.rend(); ++it) Give(*it);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(16)->Arg(64)->Arg(256); }

// The runner always has other threads (the audio mixer at least), and the C library takes cheaper
// lock paths while a process has only one thread. The MT/ runs keep one idle thread alive; they are
// registered last because a process never returns to the single-thread paths.
void StartIdleThread() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed: a waited-on condition variable must not be torn down at exit.
    auto* m = new std::mutex;
    auto* never = new std::condition_variable;
    std::thread([m, never] {
      std::unique_lock<std::mutex> lock(*m);
      never->wait(lock, [] { return false; });
    }).detach();
  });
}

template <void (*Run)(benchmark::State&)>
void WithIdleThread(benchmark::State& state) {
  StartIdleThread();
  Run(state);
}

BENCHMARK(Pairs<PoolAllocate, PoolRelease>)->Name("Pairs/Pool")->Apply(Sizes);
BENCHMARK(Pairs<HeapAllocate, HeapRelease>)->Name("Pairs/Malloc")->Apply(Sizes);
BENCHMARK(Batches<PoolAllocate, PoolRelease>)->Name("Batch1000/Pool")->Apply(Sizes);
BENCHMARK(Batches<HeapAllocate, HeapRelease>)->Name("Batch1000/Malloc")->Apply(Sizes);
BENCHMARK(BatchesReversed<PoolAllocate, PoolRelease>)->Name("Batch1000Reversed/Pool")->Apply(Sizes);
BENCHMARK(BatchesReversed<HeapAllocate, HeapRelease>)->Name("Batch1000Reversed/Malloc")->Apply(Sizes);

BENCHMARK(WithIdleThread<Pairs<PoolAllocate, PoolRelease>>)->Name("MT/Pairs/Pool")->Apply(Sizes);
BENCHMARK(WithIdleThread<Pairs<HeapAllocate, HeapRelease>>)->Name("MT/Pairs/Malloc")->Apply(Sizes);
BENCHMARK(WithIdleThread<Batches<PoolAllocate, PoolRelease>>)->Name("MT/Batch1000/Pool")->Apply(Sizes);
BENCHMARK(WithIdleThread<Batches<HeapAllocate, HeapRelease>>)->Name("MT/Batch1000/Malloc")->Apply(Sizes);

}  // namespace

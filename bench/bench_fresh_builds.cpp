// Container builds bound by fresh allocations, each at N, 2N and 4N items: a list of ds_list_add
// calls (N = 10^6), a stack and a queue of pushes (N = 65,536) and a property map of inserts
// (N = 10^4), each made new, filled and destroyed every iteration. The time per item stays flat
// when the build is linear; the process runs on the C library's allocator as it comes (run it
// without GLIBC_TUNABLES or a preloaded allocator to see the default one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "data/ds_builtins.h"
#include "runtime/builtin.h"
#include "runtime/hash.h"
#include "runtime/value.h"

namespace {

struct Call {
  int32_t index = -1;
  explicit Call(const char* name) {
    static const bool registered = [] {
      Ds_RegisterFunctions();
      return true;
    }();
    (void)registered;
    BuiltinFunction_FindId(name, &index);
  }
  double operator()(std::initializer_list<RValue*> args) const {
    RValue result = Value_Real(0);
    Code_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(args.size()), index,
                     const_cast<RValue**>(args.begin()));
    const double d = result.real;
    Value_Free(&result);
    return d;
  }
};

void Build(benchmark::State& state, const char* createName, const char* push, const char* destroyName) {
  const Call create(createName), destroy(destroyName), put(push);
  const int64_t n = state.range(0);
  for (auto _ : state) {
    RValue id = Value_Real(create({}));
    for (int64_t i = 0; i < n; ++i) {
      RValue v = Value_Real(static_cast<double>(i));
      put({&id, &v});
    }
    destroy({&id});
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_ListAdd(benchmark::State& state) { Build(state, "ds_list_create", "ds_list_add", "ds_list_destroy"); }
void BM_StackPush(benchmark::State& state) { Build(state, "ds_stack_create", "ds_stack_push", "ds_stack_destroy"); }
void BM_QueueEnqueue(benchmark::State& state) {
  Build(state, "ds_queue_create", "ds_queue_enqueue", "ds_queue_destroy");
}

// The same growth in a std::vector of 16-byte values: what the C library's allocator costs a plain
// program at these sizes (blocks past its mapping threshold come as fresh pages every build).
void BM_StdVectorPush(benchmark::State& state) {
  struct Slot {
    double d;
    uint64_t kind;
  };
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::vector<Slot> v;
    for (int64_t i = 0; i < n; ++i) v.push_back(Slot{static_cast<double>(i), 0});
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

// Distinct keys spread over the key space, as slot numbers and instance ids are.
const std::vector<int32_t>& Keys(int64_t n) {
  static std::vector<int32_t> keys;
  while (static_cast<int64_t>(keys.size()) < n) {
    keys.push_back(static_cast<int32_t>((static_cast<uint32_t>(keys.size()) * 2654435761u) >> 4));
  }
  return keys;
}

void BM_PropertyMapInsert(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<int32_t>& keys = Keys(n);
  int cell = 0;
  for (auto _ : state) {
    PropertyMap map;
    ProbeHash_Init(&map, 8);
    for (int64_t i = 0; i < n; ++i) ProbeHash_Insert(&map, keys[static_cast<size_t>(i)], &cell);
    benchmark::DoNotOptimize(map.m_entries);
    PropertyMap_Free(&map);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void Sizes(benchmark::internal::Benchmark* b, int64_t n) {
  b->Arg(n)->Arg(2 * n)->Arg(4 * n)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ListAdd)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 1000000); });
BENCHMARK(BM_StdVectorPush)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 1000000); });
BENCHMARK(BM_StackPush)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 65536); });
BENCHMARK(BM_QueueEnqueue)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 65536); });
BENCHMARK(BM_PropertyMapInsert)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 10000); });

}  // namespace

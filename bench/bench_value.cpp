// Costs of the value operations compiled code calls most: copy and release of shared strings and
// arrays, and making a new string.
#include <benchmark/benchmark.h>

#include "runtime/value.h"

namespace {

void BM_CopyFreeString(benchmark::State& state) {
  RValue src;
  Value_Clear(&src);
  Value_SetString(&src, "a script string of moderate length");
  RValue dst;
  Value_Clear(&dst);
  for (auto _ : state) {
    Value_Copy(&dst, &src);
    benchmark::DoNotOptimize(dst.str);
    Value_Free(&dst);
  }
  Value_Free(&src);
}
BENCHMARK(BM_CopyFreeString);

void BM_CopyFreeArray(benchmark::State& state) {
  RValue src;
  Value_Clear(&src);
  RValue x;
  Value_Clear(&x);
  for (int32_t i = 0; i < 16; ++i) {
    Value_SetReal(&x, i);
    Value_SetIndexed(&src, &x, i);
  }
  RValue dst;
  Value_Clear(&dst);
  for (auto _ : state) {
    Value_Copy(&dst, &src);
    benchmark::DoNotOptimize(dst.arr);
    Value_Free(&dst);
  }
  Value_Free(&src);
}
BENCHMARK(BM_CopyFreeArray);

// The last reference goes each time: the array and its cells are built and released.
void BM_BuildFreeArray(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  RValue x;
  Value_Clear(&x);
  Value_SetReal(&x, 1);
  for (auto _ : state) {
    RValue a;
    Value_Clear(&a);
    for (int32_t i = 0; i < n; ++i) Value_SetIndexed(&a, &x, i);
    benchmark::DoNotOptimize(a.arr);
    Value_Free(&a);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildFreeArray)->Arg(16)->Arg(1024);

void BM_SetStringLoop(benchmark::State& state) {
  RValue v;
  Value_Clear(&v);
  for (auto _ : state) {
    Value_SetString(&v, "score: 12345");
    benchmark::DoNotOptimize(v.str);
  }
  Value_Free(&v);
}
BENCHMARK(BM_SetStringLoop);

}  // namespace

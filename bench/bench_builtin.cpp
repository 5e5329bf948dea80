// The cost of calling a builtin by index over calling its handler, and of building a text by
// repeated "+". Compare takes the two calls in turns and prints medians, ranges and the load:
//   bench_builtin --benchmark_filter=Compare
#include <benchmark/benchmark.h>

#include <algorithm>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/operators.h"
#include "runtime/value.h"
#include "support/rounds.h"

namespace {

RZL_BUILTIN(PointDistanceLike) {
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.real = a * 0.5 + b;
}

RValue Number(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

int32_t Register() {
  static const int32_t index = BuiltinFunction_Add("bench_two_numbers", &PointDistanceLike, 2, 0) - 1;
  return index;
}

void BM_HandlerDirect(benchmark::State& state) {
  const int32_t index = Register();
  // Read through a volatile so the call cannot be inlined away.
  BuiltinHandler volatile handler = BuiltinFunctionTable.records[index].handler;
  RValue args[2] = {Number(3), Number(4)};
  RValue result = Number(0);
  for (auto _ : state) {
    handler(result, nullptr, nullptr, 2, args);
    benchmark::DoNotOptimize(result.real);
    args[0].real += 1;
  }
}
BENCHMARK(BM_HandlerDirect);

void BM_CodeCallBuiltin(benchmark::State& state) {
  const int32_t index = Register();
  RValue a = Number(3);
  RValue b = Number(4);
  RValue* args[2] = {&a, &b};
  RValue result = Number(0);
  for (auto _ : state) {
    Code_CallBuiltin(nullptr, nullptr, &result, 2, index, args);
    benchmark::DoNotOptimize(result.real);
    a.real += 1;
  }
}
BENCHMARK(BM_CodeCallBuiltin);

// Processor nanoseconds a call of 10^6 takes, directly and through the table.
double DirectCallNs() {
  const int32_t index = Register();
  BuiltinHandler volatile handler = BuiltinFunctionTable.records[index].handler;
  RValue args[2] = {Number(3), Number(4)};
  RValue result = Number(0);
  constexpr int kCalls = 1000000;
  const double start = ThreadCpuNs();
  for (int i = 0; i < kCalls; ++i) {
    handler(result, nullptr, nullptr, 2, args);
    benchmark::DoNotOptimize(result.real);
    args[0].real += 1;
  }
  return (ThreadCpuNs() - start) / kCalls;
}

double TableCallNs() {
  const int32_t index = Register();
  RValue a = Number(3);
  RValue b = Number(4);
  RValue* args[2] = {&a, &b};
  RValue result = Number(0);
  constexpr int kCalls = 1000000;
  const double start = ThreadCpuNs();
  for (int i = 0; i < kCalls; ++i) {
    Code_CallBuiltin(nullptr, nullptr, &result, 2, index, args);
    benchmark::DoNotOptimize(result.real);
    a.real += 1;
  }
  return (ThreadCpuNs() - start) / kCalls;
}

// 15 rounds of 10^6 calls each way; each round's figure is the better of two runs, so that one
// preemption does not decide it.
void BM_Compare(benchmark::State& state) {
  constexpr int kRounds = 15;
  const double loadBefore = LoadAverage();
  PairRounds p{};
  for (auto _ : state) {
    p = MeasureInTurns(
        kRounds, [] { return std::min(TableCallNs(), TableCallNs()); },
        [] { return std::min(DirectCallNs(), DirectCallNs()); });
  }
  PrintPairHeader("ns a call, median [min-max]", "through the table", "the handler directly");
  PrintPair("two reals, one result", p);
  std::printf("%d rounds; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore, LoadAverage());
  state.counters["table ns"] = p.ours.median;
}
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond);

// s = s + piece, n times from the empty text; time per append.
void BM_StringConcatLoop(benchmark::State& state) {
  const int64_t n = state.range(0);
  RValue piece;
  Value_Clear(&piece);
  Value_SetString(&piece, "abcdefgh");
  for (auto _ : state) {
    RValue s;
    Value_Clear(&s);
    Value_SetString(&s, "");
    for (int64_t i = 0; i < n; ++i) {
      RValue next;
      Value_Clear(&next);
      Value_Add(&next, &s, &piece);
      Value_Free(&s);
      s = next;
    }
    benchmark::DoNotOptimize(s.str);
    Value_Free(&s);
  }
  state.SetItemsProcessed(state.iterations() * n);
  Value_Free(&piece);
}
BENCHMARK(BM_StringConcatLoop)->Arg(16)->Arg(256)->Arg(4096);

// Two short texts joined into a new one.
void BM_StringConcatShort(benchmark::State& state) {
  RValue a;
  RValue b;
  Value_Clear(&a);
  Value_Clear(&b);
  Value_SetString(&a, "score: ");
  Value_SetString(&b, "12345");
  for (auto _ : state) {
    RValue r;
    Value_Clear(&r);
    Value_Add(&r, &a, &b);
    benchmark::DoNotOptimize(r.str);
    Value_Free(&r);
  }
  Value_Free(&a);
  Value_Free(&b);
}
BENCHMARK(BM_StringConcatShort);

}  // namespace

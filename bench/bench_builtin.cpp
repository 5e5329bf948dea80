// The cost of calling a builtin by index over calling its handler, and of building a text by
// repeated "+".
#include <benchmark/benchmark.h>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/operators.h"
#include "runtime/value.h"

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

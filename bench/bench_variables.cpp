// Variable access by id as compiled code does it: an instance variable living in the object's
// property map, read and written through its VariableId.
#include <benchmark/benchmark.h>

#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variables.h"

namespace {

// An object with the given number of assigned variables, like an instance of a busy object.
KWObjectBase* MakeObject(int32_t variables) {
  KWObjectBase* o = KWObjectBase_Allocate(variables, VALUE_UNSET, false);
  RValue v;
  Value_Clear(&v);
  for (int32_t i = 0; i < variables; ++i) {
    Value_SetReal(&v, i);
    Variable_SetById(o, kVariableSlotBase + i, kArrayIndexNone, &v);
  }
  return o;
}

void BM_GetByIdReal(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  KWObjectBase* o = MakeObject(count);
  RValue out;
  Value_Clear(&out);
  int32_t slot = 0;
  for (auto _ : state) {
    Variable_GetById(o, kVariableSlotBase + slot, kArrayIndexNone, &out);
    benchmark::DoNotOptimize(out.real);
    if (++slot == count) slot = 0;
  }
  KWObjectBase::Release(o);
}
BENCHMARK(BM_GetByIdReal)->Arg(8)->Arg(64);

void BM_SetByIdReal(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  KWObjectBase* o = MakeObject(count);
  RValue v;
  Value_Clear(&v);
  Value_SetReal(&v, 1.5);
  int32_t slot = 0;
  for (auto _ : state) {
    Variable_SetById(o, kVariableSlotBase + slot, kArrayIndexNone, &v);
    benchmark::ClobberMemory();
    if (++slot == count) slot = 0;
  }
  KWObjectBase::Release(o);
}
BENCHMARK(BM_SetByIdReal)->Arg(8)->Arg(64);

// A string read takes and drops a reference.
void BM_GetByIdString(benchmark::State& state) {
  KWObjectBase* o = MakeObject(8);
  RValue s;
  Value_Clear(&s);
  Value_SetString(&s, "a name");
  Variable_SetById(o, kVariableSlotBase + 3, kArrayIndexNone, &s);
  RValue out;
  Value_Clear(&out);
  for (auto _ : state) {
    Variable_GetById(o, kVariableSlotBase + 3, kArrayIndexNone, &out);
    benchmark::DoNotOptimize(out.str);
  }
  Value_Free(&out);
  Value_Free(&s);
  KWObjectBase::Release(o);
}
BENCHMARK(BM_GetByIdString);

}  // namespace

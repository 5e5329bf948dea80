// Reading a builtin variable as compiled code does (the row's getter through the variable id)
// against reading the instance field directly.
#include <benchmark/benchmark.h>

#include "runtime/builtin_variables.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/instance_variables.h"

namespace {

struct Table {
  Table() {
    for (const BuiltinVariableAccessors& row : BuiltinVariables_RuntimeRows()) BuiltinVariable_Provide(row.name, row.getter, row.setter);
    for (const BuiltinVariableAccessors& row : World_VariableRows()) BuiltinVariable_Provide(row.name, row.getter, row.setter);
    Variable_InitBuiltins();
    instance = new CInstance(12.5f, 7.0f, 100001, -1, false);
    x = BuiltinVariable_Find("x");
  }
  CInstance* instance;
  int32_t x;
};

Table& Shared() {
  static Table table;
  return table;
}

void BM_ReadXById(benchmark::State& state) {
  Table& t = Shared();
  RValue out;
  Value_Clear(&out);
  for (auto _ : state) {
    Variable_GetById(t.instance, t.x, kArrayIndexNone, &out);
    benchmark::DoNotOptimize(out.real);
  }
}
BENCHMARK(BM_ReadXById);

void BM_ReadXField(benchmark::State& state) {
  Table& t = Shared();
  CInstance* instance = t.instance;
  for (auto _ : state) {
    benchmark::DoNotOptimize(instance);  // the instance may have changed: read the field each time
    double x = instance->m_x;
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_ReadXField);

}  // namespace

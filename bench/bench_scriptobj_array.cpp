// Arrays and JSON of the object runtime against the plain libraries: sorting 100,000 random numbers
// with a comparator that is a function object over a C++ body against std::sort of the same
// doubles, and JSON.parse of a 1 MB text against json-c's tokenizer alone.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "scriptobj/array_store.h"
#include "scriptobj/array_store_methods.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "archive/subsystem_loader.h"
#include "scriptobj/scriptobj_install.h"

namespace {

constexpr int kSortCount = 100000;

void Difference(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.real = args[0].real - args[1].real;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

std::vector<double> RandomDoubles() {
  std::mt19937_64 random(2101988);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> values(kSortCount);
  for (double& v : values) v = d(random);
  return values;
}

void StartLibrary() {
  static bool started = false;
  if (started) return;
  started = true;
  Objects_Init();
  Variable_ResetNameTables(0, 0);
  g_GlobalVariableCount = 8;
  Subsystem_Load(kScriptObjSubsystem);
  Variable_CreateGlobalObject(0, 8);
  JS_InitBuiltins();
}

// Releases every object made since the snapshot (the collector is off here).
class MadeObjects {
 public:
  MadeObjects() {
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) before_.insert(ObjectTable.items[i]);
    }
  }
  void ReleaseNew() {
    std::vector<KWObjectBase*> made;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      KWObjectBase* o = ObjectTable.items[i];
      if (o != nullptr && before_.count(o) == 0) made.push_back(o);
    }
    g_ObjectDisposeOn = false;
    for (KWObjectBase* o : made) KWObjectBase::Release(o);
    g_ObjectDisposeOn = true;
  }

 private:
  std::unordered_set<KWObjectBase*> before_;
};

void BM_ArraySortNativeComparator(benchmark::State& state) {
  StartLibrary();
  const std::vector<double> values = RandomDoubles();
  RValue arrayValue;
  KWObjectBase* array = JS_ArrayCreate(&arrayValue, kSortCount);
  JSElementStore* store = JS_ArrayStoreOf(array);
  RValue comparator;
  JS_SetObject(&comparator, CreateFunctionObject(&Difference, 2, false));
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kSortCount; ++i) {
      RValue v;
      JS_SetReal(&v, values[static_cast<size_t>(i)]);
      JS_ArrayStoreSet(store, static_cast<uint32_t>(i), &v);
    }
    state.ResumeTiming();
    RValue result;
    JS_SetUndefined(&result);
    JS_ArraySort(result, reinterpret_cast<CInstance*>(array), nullptr, 1, &comparator);
    benchmark::DoNotOptimize(store->m_slots[0].real);
  }
  state.SetItemsProcessed(state.iterations() * kSortCount);
}
BENCHMARK(BM_ArraySortNativeComparator)->Unit(benchmark::kMillisecond);

void BM_StdSortDoubles(benchmark::State& state) {
  const std::vector<double> values = RandomDoubles();
  std::vector<double> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = values;
    state.ResumeTiming();
    std::sort(work.begin(), work.end(), [](double a, double b) { return a - b < 0; });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortCount);
}
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMillisecond);

// About 1 MB: records with numbers, texts, a flag and a small list.
const std::string& JsonText() {
  static std::string text = [] {
    std::string t = "[";
    for (int i = 0; t.size() < (1u << 20); ++i) {
      if (i > 0) t += ",";
      t += "{\"id\":" + std::to_string(i) + ",\"name\":\"item" + std::to_string(i) +
           "\",\"x\":" + std::to_string(i * 0.25) + ",\"on\":" + (i % 2 ? "true" : "false") +
           ",\"tags\":[1,2,3]}";
    }
    t += "]";
    return t;
  }();
  return text;
}

void BM_JsonParseScript(benchmark::State& state) {
  StartLibrary();
  RValue json;
  ScriptObj_GetProperty(g_GlobalObject, &json, "JSON");
  RValue parse;
  JS_Get(json.obj, &parse, "parse");
  CScriptRef* f = JS_FunctionOf(&parse);
  RValue text;
  text.v64 = 0;
  text.flags = 0;
  Value_CreateString(&text, JsonText().c_str());
  for (auto _ : state) {
    MadeObjects made;
    RValue result;
    JS_SetUndefined(&result);
    JS_CallFunction(json.obj, &result, f, 1, &text);
    benchmark::DoNotOptimize(result.obj);
    state.PauseTiming();
    made.ReleaseNew();
    state.ResumeTiming();
  }
  Value_Free(&text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(JsonText().size()));
}
BENCHMARK(BM_JsonParseScript)->Unit(benchmark::kMillisecond);

void BM_JsonParseJsonC(benchmark::State& state) {
  const std::string& text = JsonText();
  for (auto _ : state) {
    json_tokener* tokener = json_tokener_new();
    json_object* tree = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    benchmark::DoNotOptimize(tree);
    json_object_put(tree);
    json_tokener_free(tokener);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonParseJsonC)->Unit(benchmark::kMillisecond);

}  // namespace

// Arrays and JSON of the object runtime against the plain libraries: sorting 100,000 random numbers
// with a comparator that is a function object over a C++ body against std::sort of the same
// doubles, JSON.parse of a 1 MB text against json-c's tokenizer alone, and JSON.stringify of the
// document of objects parsed from a text like it against json-c printing its own tree of that text
// (with the spaces both print). Compare
// takes the stringify pair in turns for several rounds and prints medians, ranges and the load, and
// CompareSort the same for the sort pair:
//   bench_scriptobj_array --benchmark_filter=Compare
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
#include "support/rounds.h"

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

// Processor milliseconds of one sort each way, the fill before it not counted.
double SortScriptMs() {
  static const std::vector<double> values = RandomDoubles();
  static RValue arrayValue;
  static KWObjectBase* array = JS_ArrayCreate(&arrayValue, kSortCount);
  static RValue comparator = [] {
    RValue c;
    JS_SetObject(&c, CreateFunctionObject(&Difference, 2, false));
    return c;
  }();
  JSElementStore* store = JS_ArrayStoreOf(array);
  for (int i = 0; i < kSortCount; ++i) {
    RValue v;
    JS_SetReal(&v, values[static_cast<size_t>(i)]);
    JS_ArrayStoreSet(store, static_cast<uint32_t>(i), &v);
  }
  RValue result;
  JS_SetUndefined(&result);
  const double start = ThreadCpuNs();
  JS_ArraySort(result, reinterpret_cast<CInstance*>(array), nullptr, 1, &comparator);
  const double took = (ThreadCpuNs() - start) / 1e6;
  benchmark::DoNotOptimize(store->m_slots[0].real);
  return took;
}

double SortStdMs() {
  static const std::vector<double> values = RandomDoubles();
  std::vector<double> work = values;
  const double start = ThreadCpuNs();
  std::sort(work.begin(), work.end(), [](double a, double b) { return a - b < 0; });
  const double took = (ThreadCpuNs() - start) / 1e6;
  benchmark::DoNotOptimize(work.data());
  return took;
}

// 15 rounds; each round's figure is the better of three sorts, so that one preemption does not decide it.
void BM_CompareSort(benchmark::State& state) {
  StartLibrary();
  constexpr int kRounds = 15;
  auto best = [](double (*sort)()) {
    double b = 1e9;
    for (int32_t i = 0; i < 3; ++i) b = std::min(b, sort());
    return b;
  };
  const double loadBefore = LoadAverage();
  PairRounds p{};
  for (auto _ : state) {
    p = MeasureInTurns(kRounds, [&] { return best(&SortScriptMs); }, [&] { return best(&SortStdMs); });
  }
  PrintPairHeader("ms, median [min-max]", "Array sort, comparator", "std::sort, lambda");
  PrintPair("100,000 random numbers", p);
  std::printf("%d rounds; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore, LoadAverage());
  state.counters["ratio"] = p.ratio.median;
}
BENCHMARK(BM_CompareSort)->Name("CompareSort")->Iterations(1)->Unit(benchmark::kSecond);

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

// About 1 MB of objects alone (JSON.stringify prints an array as an object without members, its
// elements not being enumerable): records with numbers, texts, a flag and a small object.
const std::string& ObjectText() {
  static std::string text = [] {
    std::string t = "{";
    for (int i = 0; t.size() < (1u << 20); ++i) {
      if (i > 0) t += ",";
      t += "\"item" + std::to_string(i) + "\":{\"id\":" + std::to_string(i) + ",\"name\":\"item" +
           std::to_string(i) + "\",\"x\":" + std::to_string(i * 0.25) + ",\"on\":" + (i % 2 ? "true" : "false") +
           ",\"tags\":{\"a\":1,\"b\":2,\"c\":3}}";
    }
    t += "}";
    return t;
  }();
  return text;
}

// The document as JSON.parse gives it, and JSON with its stringify, kept for the process.
struct ParsedDocument {
  RValue json;
  CScriptRef* stringify = nullptr;
  RValue tree;
  size_t textBytes = 0;
};
ParsedDocument& Parsed() {
  static ParsedDocument* doc = [] {
    StartLibrary();
    auto* d = new ParsedDocument;
    ScriptObj_GetProperty(g_GlobalObject, &d->json, "JSON");
    RValue parse, stringify;
    JS_Get(d->json.obj, &parse, "parse");
    JS_Get(d->json.obj, &stringify, "stringify");
    d->stringify = JS_FunctionOf(&stringify);
    RValue text;
    text.v64 = 0;
    text.flags = 0;
    Value_CreateString(&text, ObjectText().c_str());
    JS_SetUndefined(&d->tree);
    JS_CallFunction(d->json.obj, &d->tree, JS_FunctionOf(&parse), 1, &text);
    Value_Free(&text);
    return d;
  }();
  return *doc;
}

// Processor seconds of one JSON.stringify of the document; its length in *bytes.
double StringifyScriptSeconds(size_t* bytes) {
  ParsedDocument& d = Parsed();
  RValue result;
  JS_SetUndefined(&result);
  const double start = ThreadCpuNs();
  JS_CallFunction(d.json.obj, &result, d.stringify, 1, &d.tree);
  const double took = (ThreadCpuNs() - start) / 1e9;
  *bytes = result.Kind() == VALUE_STRING && result.str != nullptr ? static_cast<size_t>(result.str->m_length) : 0;
  Value_Free(&result);
  return took;
}

json_object* JsonCTree() {
  static json_object* tree = json_tokener_parse(ObjectText().c_str());
  return tree;
}

double StringifyJsonCSeconds(size_t* bytes) {
  json_object* tree = JsonCTree();
  const double start = ThreadCpuNs();
  size_t length = 0;
  // The flags json_object_to_json_string prints with, as JSON.stringify does.
  const char* text = json_object_to_json_string_length(tree, JSON_C_TO_STRING_SPACED, &length);
  benchmark::DoNotOptimize(text);
  const double took = (ThreadCpuNs() - start) / 1e9;
  *bytes = length;
  // json-c keeps the printed text in the object until the next print: drop it so each print is new.
  json_object_set_serializer(tree, nullptr, nullptr, nullptr);
  return took;
}

void BM_JsonStringifyScript(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) state.SetIterationTime(StringifyScriptSeconds(&bytes));
  if (bytes == 0) state.SkipWithError("stringify gave no text");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonStringifyScript)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JsonStringifyJsonC(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) state.SetIterationTime(StringifyJsonCSeconds(&bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonStringifyJsonC)->UseManualTime()->Unit(benchmark::kMillisecond);

// JSON.stringify and json-c's print in turns for 15 rounds, each the best of three prints so that
// one preemption does not decide a round.
void BM_Compare(benchmark::State& state) {
  constexpr int kRounds = 15;
  size_t ourBytes = 0, theirBytes = 0;
  auto best = [](double (*print)(size_t*), size_t* bytes) {
    double b = 1e9;
    for (int32_t i = 0; i < 3; ++i) b = std::min(b, print(bytes));
    return b * 1e3;
  };
  const double loadBefore = LoadAverage();
  PairRounds p{};
  for (auto _ : state) {
    p = MeasureInTurns(
        kRounds, [&] { return best(&StringifyScriptSeconds, &ourBytes); },
        [&] { return best(&StringifyJsonCSeconds, &theirBytes); });
  }
  PrintPairHeader("ms, median [min-max]", "JSON.stringify", "json-c print");
  PrintPair("1 MB document of objects", p);
  std::printf("texts: %zu and %zu bytes; %d rounds; load average (1 min) before %.2f, after %.2f\n", ourBytes,
              theirBytes, kRounds, loadBefore, LoadAverage());
  state.counters["ratio"] = p.ratio.median;
}
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The object runtime's hot paths against the standard library: a property read by name on a
// 20-property object against an unordered_map lookup, the shortest text of random doubles against
// std::to_chars, and a String object of n units (n index names never seen before) against an
// unordered_map taking the same n names, at n = 10,000, 20,000 and 40,000 (both linear: the time
// per unit stays flat). CompareNumberText takes the shortest-text pair in turns on three sets of
// 10^6 doubles (random bit patterns, uniform in [0, 1), cents below 10^6) and prints medians,
// ranges and the load:
//   bench_scriptobj --benchmark_filter=CompareNumberText
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/subsystem_loader.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "scriptobj/number_text.h"
#include "scriptobj/conversions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/scriptobj_install.h"
#include "support/rounds.h"

namespace {

constexpr int kProperties = 20;

std::string NameOf(int i) { return "property" + std::to_string(i); }

// The object and the list of names are made before the loop, so a timed pass holds just one read
// by name and the construction of the RValue that receives it.
void BM_ScriptObjectGetByName(benchmark::State& state) {
  Objects_Init();
  Variable_ResetNameTables(0, 0);
  Subsystem_Load(kScriptObjSubsystem);
  KWObjectBase* o = JS_NewObject();
  for (int i = 0; i < kProperties; ++i) o->SetPropertyReal(NameOf(i).c_str(), i, kAttrAll);
  std::vector<std::string> names;
  for (int i = 0; i < kProperties; ++i) names.push_back(NameOf(i));
  size_t k = 0;
  for (auto _ : state) {
    RValue out;
    JS_Get(o, &out, names[k].c_str());
    benchmark::DoNotOptimize(out.real);
    // Steps through property0 to property19 and wraps to 0, so successive reads ask for different
    // names without a division in the timed loop.
    if (++k == names.size()) k = 0;
  }
  KWObjectBase::Release(o);
  Variable_FreeNameTables();
}
BENCHMARK(BM_ScriptObjectGetByName);

void BM_UnorderedMapGetByName(benchmark::State& state) {
  std::unordered_map<std::string, double> map;
  for (int i = 0; i < kProperties; ++i) map[NameOf(i)] = i;
  std::vector<std::string> names;
  for (int i = 0; i < kProperties; ++i) names.push_back(NameOf(i));
  size_t k = 0;
  for (auto _ : state) {
    // The key is already a std::string, so none is built here, and each name asked for was
    // inserted above, which is why the iterator is used without a test against end().
    auto it = map.find(names[k]);
    benchmark::DoNotOptimize(it->second);
    if (++k == names.size()) k = 0;
  }
}
BENCHMARK(BM_UnorderedMapGetByName);

// The fixed seed gives both shortest-text benchmarks the same numbers. Random bits spread over the
// whole exponent range; about 1 pattern in 2048 is an infinity or NaN and is dropped, as is zero,
// so the loop draws until a million are kept.
std::vector<double> RandomDoubles() {
  std::mt19937_64 random(20261218);
  std::vector<double> values;
  values.reserve(1000000);
  while (values.size() < 1000000) {
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d) && d != 0) values.push_back(d);
  }
  return values;
}

void BM_ShortestTextScriptRuntime(benchmark::State& state) {
  const std::vector<double> values = RandomDoubles();
  char buffer[64];
  for (auto _ : state) {
    for (const double& d : values) benchmark::DoNotOptimize(JS_DoubleToText(buffer, &d, 0, sizeof buffer));
  }
  // Counting numbers, not passes, makes the reported rate one per conversion.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ShortestTextScriptRuntime)->Unit(benchmark::kMillisecond);

void BM_ShortestTextToChars(benchmark::State& state) {
  const std::vector<double> values = RandomDoubles();
  char buffer[64];
  for (auto _ : state) {
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double. That is at most 24 characters, so 64 bytes suffice and the error code is not looked
    // at.
    for (double d : values) benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ShortestTextToChars)->Unit(benchmark::kMillisecond);

void BM_StringObjectOfNewUnits(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  Objects_Init();
  Subsystem_Load(kScriptObjSubsystem);
  for (auto _ : state) {
    state.PauseTiming();
    Variable_ResetNameTables(0, 0);  // every index name is new, as in a fresh run
    state.ResumeTiming();
    RValue made;
    JS_NewStringObjectOf(&made, text.c_str());
    benchmark::DoNotOptimize(made.obj);
    state.PauseTiming();
    // The release runs with the clock stopped, and before the next pass resets the name tables.
    KWObjectBase::Release(made.obj);
    state.ResumeTiming();
  }
  Variable_FreeNameTables();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringObjectOfNewUnits)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The map is built and destroyed inside the timed loop, so its growth and teardown both count,
// whereas the String object above is released off the clock.
void BM_UnorderedMapOfNewNames(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, int32_t> names;
    char name[16];
    for (int32_t i = 0; i < n; ++i) {
      // to_chars writes no terminator, so the string is made from the range up to end. An int32_t
      // needs at most 11 characters, which fits in 16.
      const auto end = std::to_chars(name, name + sizeof name, i).ptr;
      names.emplace(std::string(name, end), i);
    }
    benchmark::DoNotOptimize(names.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapOfNewNames)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The engine's sequence is fixed by the standard but the distribution's algorithm is not, so these
// values can differ between standard libraries.
std::vector<double> UnitDoubles() {
  std::mt19937_64 random(20261219);
  std::uniform_real_distribution<double> d(0, 1);
  std::vector<double> values(1000000);
  for (double& v : values) v = d(random);
  return values;
}

std::vector<double> Cents() {
  std::mt19937_64 random(20261220);
  std::vector<double> values(1000000);
  // A whole number of cents divided by 100: 12345678 gives 123456.78 and the largest, 99999999,
  // gives 999999.99. The shortest texts therefore stay short, unlike those of random bit patterns.
  for (double& v : values) v = static_cast<double>(random() % 100000000) / 100;
  return values;
}

// Processor milliseconds for the set each way.
double ScriptTextMs(const std::vector<double>& values) {
  char buffer[64];
  const double start = ThreadCpuNs();
  for (const double& d : values) benchmark::DoNotOptimize(JS_DoubleToText(buffer, &d, 0, sizeof buffer));
  // Nanoseconds to milliseconds. For a set of 10^6 numbers, 1 ms is 1 ns per number.
  return (ThreadCpuNs() - start) / 1e6;
}

double ToCharsMs(const std::vector<double>& values) {
  char buffer[64];
  const double start = ThreadCpuNs();
  for (double d : values) benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
  return (ThreadCpuNs() - start) / 1e6;
}

// 11 rounds a set; each round's figure is the better of two passes.
void BM_CompareNumberText(benchmark::State& state) {
  constexpr int kRounds = 11;
  // The sets are made before the loop and keep the order of the names below, since one index picks
  // the set, its name and its result.
  const std::vector<double> sets[3] = {RandomDoubles(), UnitDoubles(), Cents()};
  const char* names[3] = {"random bit patterns", "uniform in [0, 1)", "cents below 10^6"};
  const double loadBefore = LoadAverage();
  PairRounds p[3]{};
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const std::vector<double>& v = sets[i];
      // Taking the two ways in turns lets a slow spell of the machine fall on both, not on one
      // alone. The results outlive the loop because they are printed after it.
      p[i] = MeasureInTurns(
          kRounds, [&] { return std::min(ScriptTextMs(v), ScriptTextMs(v)); },
          [&] { return std::min(ToCharsMs(v), ToCharsMs(v)); });
    }
  }
  PrintPairHeader("ms for 10^6, median [min-max]", "shortest text", "std::to_chars");
  for (int i = 0; i < 3; ++i) PrintPair(names[i], p[i]);
  std::printf("%d rounds; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore, LoadAverage());
}
// The name given here replaces the function's own, so the filter CompareNumberText finds it. One
// iteration is enough because the rounds inside do the repeating; the library's own time covers
// all of them together, and the figures to read are the printed ones.
BENCHMARK(BM_CompareNumberText)->Name("CompareNumberText")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

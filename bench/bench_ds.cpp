// Data structures against the standard containers, like with like: map inserts and finds (number
// keys against doubles, short and long string keys against std::string), list sorts (also of reals
// closer together than the precision), and grid region walks against a row-major loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "runtime/value.h"

namespace {

constexpr int kCount = 100000;

std::vector<std::string> MakeTexts(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  out.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    char buf[32];
    // The index at the end keeps the keys distinct even when the random part repeats. The longest
    // is 18 characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "key_%08x_%d", static_cast<unsigned>(rng()), i);
    out.emplace_back(buf);
  }
  return out;
}

std::vector<double> MakeReals(uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> out(kCount);
  for (double& d : out) d = dist(rng);
  return out;
}

// Values made once; the benchmarks only copy them into the structures.
struct Keys {
  // Members are initialised in the order they are declared and before the constructor body, so
  // texts and reals are complete when the body turns them into values.
  std::vector<std::string> texts = MakeTexts(1);
  std::vector<double> reals = MakeReals(2);
  std::vector<RValue> textValues;
  std::vector<RValue> realValues;
  Keys() {
    for (const std::string& t : texts) {
      RValue v;
      Value_Clear(&v);
      Value_SetString(&v, t.c_str());
      // The value is not freed after this: its string has to live on in textValues, which the map
      // and sort benchmarks read until the program ends.
      textValues.push_back(v);
    }
    for (double d : reals) realValues.push_back(Value_Real(d));
  }
};

const Keys& TheKeys() {
  // Built on the first call. The callers make that call before their timed loop or while timing is
  // paused, so making 100,000 keys does not show in a figure.
  static const Keys keys;
  return keys;
}

void BM_DsMap_Strings(benchmark::State& state) {
  const Keys& k = TheKeys();
  const RValue one = Value_Real(1);
  for (auto _ : state) {
    // The map is built and destroyed inside the timed loop, as in the std::unordered_map versions,
    // so both sides pay for growth and release as well as for inserts and finds.
    DsMap map;
    for (const RValue& key : k.textValues) map.Add(&key, &one);
    int found = 0;
    // Looks up the keys just added, in the same order, so this measures successful finds only.
    for (const RValue& key : k.textValues) found += map.Find(&key) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  // An insert and a find for each key: 200,000 items an iteration.
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_DsMap_Strings)->Unit(benchmark::kMillisecond);

void BM_DsMap_Numbers(benchmark::State& state) {
  const Keys& k = TheKeys();
  const RValue one = Value_Real(1);
  for (auto _ : state) {
    DsMap map;
    for (const RValue& key : k.realValues) map.Add(&key, &one);
    int found = 0;
    for (const RValue& key : k.realValues) found += map.Find(&key) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_DsMap_Numbers)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMap_Strings(benchmark::State& state) {
  const Keys& k = TheKeys();
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    // Each emplace copies the key's text into the map, so the string figures include that copy.
    for (const std::string& key : k.texts) map.emplace(key, 1.0);
    int found = 0;
    for (const std::string& key : k.texts) found += map.find(key) != map.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_StdUnorderedMap_Strings)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMap_Numbers(benchmark::State& state) {
  const Keys& k = TheKeys();
  for (auto _ : state) {
    std::unordered_map<double, double> map;
    for (double key : k.reals) map.emplace(key, 1.0);
    int found = 0;
    for (double key : k.reals) found += map.find(key) != map.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_StdUnorderedMap_Numbers)->Unit(benchmark::kMillisecond);

// Short keys ("k" and a number) and long ones (64 bytes) against the same keys in std::string.
std::vector<std::string> SizedTexts(size_t length) {
  std::vector<std::string> out;
  out.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    std::string t = "k" + std::to_string(i);
    // The padding goes after the "k", so the digits stay at the end: length 64 turns "k7" into
    // "k", 62 underscores and "7". Long keys therefore share a long prefix and differ only in
    // their last characters, which makes a comparison read nearly all of them. The keys stay
    // distinct. Length 0 adds nothing and leaves "k0" to "k99999".
    if (t.size() < length) t.insert(1, std::string(length - t.size(), '_'));
    out.push_back(t);
  }
  return out;
}

void DsMapTexts(benchmark::State& state, size_t length) {
  const std::vector<std::string> texts = SizedTexts(length);
  std::vector<RValue> keys;
  for (const std::string& t : texts) {
    RValue v;
    Value_Clear(&v);
    Value_SetString(&v, t.c_str());
    keys.push_back(v);
  }
  const RValue one = Value_Real(1);
  for (auto _ : state) {
    DsMap map;
    for (const RValue& key : keys) map.Add(&key, &one);
    int found = 0;
    for (const RValue& key : keys) found += map.Find(&key) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  // These keys belong to this run alone, unlike those of TheKeys, so their strings are released
  // once the last map is gone.
  for (RValue& v : keys) Value_Free(&v);
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}

void StdMapTexts(benchmark::State& state, size_t length) {
  const std::vector<std::string> texts = SizedTexts(length);
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    for (const std::string& key : texts) map.emplace(key, 1.0);
    int found = 0;
    for (const std::string& key : texts) found += map.find(key) != map.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}

void BM_DsMap_ShortStrings(benchmark::State& state) { DsMapTexts(state, 0); }
void BM_StdUnorderedMap_ShortStrings(benchmark::State& state) { StdMapTexts(state, 0); }
void BM_DsMap_LongStrings(benchmark::State& state) { DsMapTexts(state, 64); }
void BM_StdUnorderedMap_LongStrings(benchmark::State& state) { StdMapTexts(state, 64); }
BENCHMARK(BM_DsMap_ShortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_ShortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap_LongStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_LongStrings)->Unit(benchmark::kMillisecond);

void SortList(benchmark::State& state, const std::vector<RValue>& values) {
  for (auto _ : state) {
    // Sorting changes the list in place, so each iteration needs a new one in the original order;
    // a second sort of the same list would measure sorted input. Filling it is kept out of the
    // time.
    state.PauseTiming();
    CDS_List list;
    for (const RValue& v : values) list.Add(&v);
    state.ResumeTiming();
    list.Sort(true);
    benchmark::DoNotOptimize(list.GetItem(0));
    state.PauseTiming();
    // Emptied while timing is paused, so that the list's destructor, which runs after timing
    // resumes, has no items left to release.
    list.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_DsListSort_Numbers(benchmark::State& state) { SortList(state, TheKeys().realValues); }
BENCHMARK(BM_DsListSort_Numbers)->Unit(benchmark::kMillisecond);

void BM_DsListSort_Strings(benchmark::State& state) { SortList(state, TheKeys().textValues); }
BENCHMARK(BM_DsListSort_Strings)->Unit(benchmark::kMillisecond);

// Reals closer together than the ds precision (1e-8): the comparison is not transitive there.
const std::vector<RValue>& CloseReals() {
  static const std::vector<RValue> values = [] {
    std::vector<RValue> v;
    std::mt19937 rng(7);
    // Multiples of 3e-9 from 0 to about 0.0003, with repeats. Three steps (9e-9) are within the
    // precision and six (1.8e-8) are not: 0 equals 9e-9 and 9e-9 equals 1.8e-8, yet 0 and 1.8e-8
    // differ.
    for (int i = 0; i < kCount; ++i) v.push_back(Value_Real(static_cast<double>(rng() % kCount) * 3e-9));
    return v;
  }();
  return values;
}

void BM_DsListSort_CloseReals(benchmark::State& state) { SortList(state, CloseReals()); }
BENCHMARK(BM_DsListSort_CloseReals)->Unit(benchmark::kMillisecond);

void BM_StdSort_CloseReals(benchmark::State& state) {
  std::vector<double> reals;
  // The same reals in the same order, but compared exactly. std::sort needs a consistent ordering,
  // which plain < gives and a comparison with a tolerance does not.
  for (const RValue& v : CloseReals()) reals.push_back(v.real);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = reals;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdSort_CloseReals)->Unit(benchmark::kMillisecond);

void BM_StdSort_Numbers(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = TheKeys().reals;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdSort_Numbers)->Unit(benchmark::kMillisecond);

void BM_StdSort_Strings(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh unsorted copy for each iteration, made while timing is paused, since copying 100,000
    // strings would otherwise weigh on the figure.
    std::vector<std::string> v = TheKeys().texts;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdSort_Strings)->Unit(benchmark::kMillisecond);

// A 1000 x 1000 grid of mixed reals.
DsGrid& BenchGrid() {
  // One grid shared by the three benchmarks below and kept until the program ends. The add and
  // multiply runs change it, so its contents depend on what ran before; they report only speed,
  // never a value from it.
  static DsGrid* grid = [] {
    auto* g = new DsGrid(1000, 1000);
    std::mt19937 rng(5);
    for (int y = 0; y < 1000; ++y) {
      // Writes only the number; the kind of each cell stays as the new grid set it.
      for (int x = 0; x < 1000; ++x) g->Cell(x, y)->real = static_cast<double>(rng() % 1000) / 7.0;
    }
    return g;
  }();
  return *grid;
}

void BM_DsGrid_AddRegion(benchmark::State& state) {
  DsGrid& g = BenchGrid();
  const RValue v = Value_Real(0.5);
  // Both corners belong to the region: 0 to 999 each way is 1,000,000 cells, the count given to
  // SetItemsProcessed.
  for (auto _ : state) g.RegionOp(kDsGridAdd, 0, 0, 999, 999, &v);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DsGrid_AddRegion)->Unit(benchmark::kMillisecond);

void BM_DsGrid_MultiplyRegion(benchmark::State& state) {
  DsGrid& g = BenchGrid();
  // Close enough to 1 that repeated passes do not run off to infinity: after 1,000 of them a cell
  // has grown by about 0.01 percent.
  const RValue v = Value_Real(1.0000001);
  for (auto _ : state) g.RegionOp(kDsGridMultiply, 0, 0, 999, 999, &v);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DsGrid_MultiplyRegion)->Unit(benchmark::kMillisecond);

void BM_DsGrid_GetMax(benchmark::State& state) {
  DsGrid& g = BenchGrid();
  for (auto _ : state) {
    RValue result;
    Value_Clear(&result);
    g.GetMax(0, 0, 999, 999, &result, nullptr);
    benchmark::DoNotOptimize(result.real);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DsGrid_GetMax)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Whole-region walks of a 2048 x 2048 grid of reals against the same walk over a row-major
// std::vector<double>.
constexpr int kSide = 2048;

DsGrid& BigGrid() {
  static DsGrid* grid = [] {
    auto* g = new DsGrid(kSide, kSide);
    std::mt19937 rng(6);
    for (int y = 0; y < kSide; ++y) {
      // Whole numbers from 0 to 999. Over 4,194,304 cells their sum stays below 4.2e9, which a
      // double holds exactly, so the order of adding cannot change the result.
      for (int x = 0; x < kSide; ++x) g->Cell(x, y)->real = static_cast<double>(rng() % 1000);
    }
    return g;
  }();
  return *grid;
}

const std::vector<double>& BigPlain() {
  static const std::vector<double> plain = [] {
    std::vector<double> v(static_cast<size_t>(kSide) * kSide);
    DsGrid& g = BigGrid();
    for (int y = 0; y < kSide; ++y) {
      // Copies the grid row by row, so cell (5, 2) lands at 2 * 2048 + 5 = 4101. The copy is taken
      // once, on first use, and matches the grid only as long as no benchmark changes the grid's
      // values.
      for (int x = 0; x < kSide; ++x) v[static_cast<size_t>(y) * kSide + x] = g.Cell(x, y)->real;
    }
    return v;
  }();
  return plain;
}

// Runs one operation over the shared grid in each iteration. The operation gets a cleared result
// to fill, which is freed afterwards; one that has no result, such as the region add, leaves it
// cleared.
template <typename Fn>
void GridWalk(benchmark::State& state, Fn fn) {
  DsGrid& g = BigGrid();
  for (auto _ : state) {
    RValue result;
    Value_Clear(&result);
    fn(g, &result);
    benchmark::DoNotOptimize(result.real);
    Value_Free(&result);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_DsGrid2048_GetSum(benchmark::State& state) {
  GridWalk(state, [](DsGrid& g, RValue* r) { g.GetSum(0, 0, kSide - 1, kSide - 1, r); });
}
void BM_DsGrid2048_GetMean(benchmark::State& state) {
  GridWalk(state, [](DsGrid& g, RValue* r) { g.GetMean(0, 0, kSide - 1, kSide - 1, r); });
}
void BM_DsGrid2048_GetMax(benchmark::State& state) {
  GridWalk(state, [](DsGrid& g, RValue* r) { g.GetMax(0, 0, kSide - 1, kSide - 1, r, nullptr); });
}
void BM_DsGrid2048_GetMin(benchmark::State& state) {
  GridWalk(state, [](DsGrid& g, RValue* r) { g.GetMin(0, 0, kSide - 1, kSide - 1, r, nullptr); });
}
// A value no cell holds: the search visits every cell.
void BM_DsGrid2048_ValueExists(benchmark::State& state) {
  // The cells hold 0 to 999, so -5 cannot turn up. A value that is present would end the search
  // early and make the count of items wrong.
  const RValue absent = Value_Real(-5);
  GridWalk(state, [&](DsGrid& g, RValue* r) { g.ValueSearch(0, 0, 0, kSide - 1, kSide - 1, &absent, r); });
}
void BM_DsGrid2048_AddRegion(benchmark::State& state) {
  // Adding zero does the full work of a region add but leaves the values alone. The other
  // benchmarks share this grid, and BigPlain must equal it whichever of them runs first.
  const RValue zero = Value_Real(0);
  GridWalk(state, [&](DsGrid& g, RValue*) { g.RegionOp(kDsGridAdd, 0, 0, kSide - 1, kSide - 1, &zero); });
}
BENCHMARK(BM_DsGrid2048_GetSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsGrid2048_GetMean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsGrid2048_GetMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsGrid2048_GetMin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsGrid2048_ValueExists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsGrid2048_AddRegion)->Unit(benchmark::kMillisecond);

// ds_grid_clear on its own grid (values are set, not read).
void BM_DsGrid2048_Clear(benchmark::State& state) {
  // Clearing the shared grid would set its cells to 3 and part it from BigPlain. The grid is made
  // before the loop, so its allocation is not timed.
  DsGrid g(kSide, kSide);
  const RValue v = Value_Real(3);
  for (auto _ : state) g.Clear(&v);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DsGrid2048_Clear)->Unit(benchmark::kMillisecond);

void BM_RowMajor2048_Sum(benchmark::State& state) {
  const std::vector<double>& v = BigPlain();
  for (auto _ : state) {
    double sum = 0;
    // Unless floating-point rules are relaxed, the compiler has to add in this order, each
    // addition waiting for the one before, so this is a plain serial sum.
    for (double d : v) sum += d;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RowMajor2048_Sum)->Unit(benchmark::kMillisecond);

void BM_RowMajor2048_Max(benchmark::State& state) {
  const std::vector<double>& v = BigPlain();
  for (auto _ : state) {
    // The vector always has 2048 * 2048 elements, so the first can start the maximum.
    double best = v[0];
    for (double d : v) best = d > best ? d : best;
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RowMajor2048_Max)->Unit(benchmark::kMillisecond);

void BM_RowMajor2048_Find(benchmark::State& state) {
  const std::vector<double>& v = BigPlain();
  // The same absent value as in the grid search, so std::find also passes all 4,194,304 elements
  // and returns the end.
  for (auto _ : state) benchmark::DoNotOptimize(std::find(v.begin(), v.end(), -5.0));
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RowMajor2048_Find)->Unit(benchmark::kMillisecond);

void BM_RowMajor2048_Fill(benchmark::State& state) {
  // Allocated once outside the loop, like the grid in the Clear benchmark, and filled with the
  // same 3, so the two compare writing alone.
  std::vector<double> v(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    std::fill(v.begin(), v.end(), 3.0);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RowMajor2048_Fill)->Unit(benchmark::kMillisecond);

}  // namespace

// Data structures against the standard containers: map inserts and finds, list sorts, and grid
// region operations.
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

RValue Real(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// Values made once; the benchmarks only copy them into the structures.
struct Keys {
  std::vector<std::string> texts = MakeTexts(1);
  std::vector<double> reals = MakeReals(2);
  std::vector<RValue> textValues;
  std::vector<RValue> realValues;
  Keys() {
    for (const std::string& t : texts) {
      RValue v;
      Value_Clear(&v);
      Value_SetString(&v, t.c_str());
      textValues.push_back(v);
    }
    for (double d : reals) realValues.push_back(Real(d));
  }
};

const Keys& TheKeys() {
  static const Keys keys;
  return keys;
}

void BM_DsMap_Strings(benchmark::State& state) {
  const Keys& k = TheKeys();
  const RValue one = Real(1);
  for (auto _ : state) {
    DsMap map;
    for (const RValue& key : k.textValues) map.Add(&key, &one);
    int found = 0;
    for (const RValue& key : k.textValues) found += map.Find(&key) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_DsMap_Strings)->Unit(benchmark::kMillisecond);

void BM_DsMap_Numbers(benchmark::State& state) {
  const Keys& k = TheKeys();
  const RValue one = Real(1);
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
    for (const std::string& key : k.texts) map.emplace(key, 1.0);
    int found = 0;
    for (const std::string& key : k.texts) found += map.find(key) != map.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_StdUnorderedMap_Strings)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMap_NumberTexts(benchmark::State& state) {
  const Keys& k = TheKeys();
  std::vector<std::string> texts;
  for (double d : k.reals) texts.push_back(std::to_string(d));
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    for (const std::string& key : texts) map.emplace(key, 1.0);
    int found = 0;
    for (const std::string& key : texts) found += map.find(key) != map.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_StdUnorderedMap_NumberTexts)->Unit(benchmark::kMillisecond);

void SortList(benchmark::State& state, const std::vector<RValue>& values) {
  for (auto _ : state) {
    state.PauseTiming();
    CDS_List list;
    for (const RValue& v : values) list.Add(&v);
    state.ResumeTiming();
    list.Sort(true);
    benchmark::DoNotOptimize(list.GetItem(0));
    state.PauseTiming();
    list.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_DsListSort_Numbers(benchmark::State& state) { SortList(state, TheKeys().realValues); }
BENCHMARK(BM_DsListSort_Numbers)->Unit(benchmark::kMillisecond);

void BM_DsListSort_Strings(benchmark::State& state) { SortList(state, TheKeys().textValues); }
BENCHMARK(BM_DsListSort_Strings)->Unit(benchmark::kMillisecond);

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
  static DsGrid* grid = [] {
    auto* g = new DsGrid(1000, 1000);
    std::mt19937 rng(5);
    for (int y = 0; y < 1000; ++y) {
      for (int x = 0; x < 1000; ++x) g->Cell(x, y)->real = static_cast<double>(rng() % 1000) / 7.0;
    }
    return g;
  }();
  return *grid;
}

void BM_DsGrid_AddRegion(benchmark::State& state) {
  DsGrid& g = BenchGrid();
  const RValue v = Real(0.5);
  for (auto _ : state) g.RegionOp(kDsGridAdd, 0, 0, 999, 999, &v);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DsGrid_AddRegion)->Unit(benchmark::kMillisecond);

void BM_DsGrid_MultiplyRegion(benchmark::State& state) {
  DsGrid& g = BenchGrid();
  const RValue v = Real(1.0000001);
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

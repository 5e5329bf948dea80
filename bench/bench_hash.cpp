// Insert and look-up of 10,000 keys in the runtime's open-addressing maps against std::unordered_map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/hash.h"

namespace {

// Builds two key sets, shuffled integers and short names, and puts the same inserts and look-ups
// through the runtime's maps and the standard ones. The sets are function-local statics, so the
// first benchmark to ask for one builds it, before its timed loop starts. The insert benchmarks
// create, fill and destroy a map in each iteration. The find benchmarks fill one map up front and
// time only look-ups of keys that are present.
constexpr int kKeys = 10000;

const std::vector<int32_t>& IntKeys() {
  static const std::vector<int32_t> keys = [] {
    std::vector<int32_t> k(kKeys);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> dist(0, 1 << 24);
    for (auto& key : k) key = dist(rng);
    // Sorting brings duplicates together for std::unique. Each key lost is then replaced by a
    // value above the drawn range, which ends at 1 << 24: with 9,997 keys left, the first is
    // 16,777,216 + 9,997, and the growing size keeps the rest distinct.
    std::sort(k.begin(), k.end());
    k.erase(std::unique(k.begin(), k.end()), k.end());
    while (static_cast<int>(k.size()) < kKeys) k.push_back((1 << 24) + static_cast<int32_t>(k.size()));
    // The sort left the keys ascending; without the shuffle the maps would be fed in key order.
    std::shuffle(k.begin(), k.end(), rng);
    return k;
  }();
  return keys;
}

// Names shaped like variable names.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    n.reserve(kKeys);
    // 100003 is prime and larger than kKeys, so no remainder repeats and the names are distinct: i
    // = 1 gives var_7919_x, i = 13 gives var_2944_x. The largest product, 9999 * 7919, still fits
    // in an int.
    for (int i = 0; i < kKeys; ++i) n.push_back("var_" + std::to_string(i * 7919 % 100003) + "_x");
    return n;
  }();
  return names;
}

void BM_PropertyMap_Insert(benchmark::State& state) {
  const auto& keys = IntKeys();
  int cell = 0;
  for (auto _ : state) {
    PropertyMap map;
    // Set up with 8 rather than kKeys, so any growth on the way to 10,000 entries is timed. The
    // standard map gets no reserve either.
    ProbeHash_Init(&map, 8);
    for (int32_t k : keys) ProbeHash_Insert(&map, k, &cell);
    benchmark::DoNotOptimize(map.m_entries);
    PropertyMap_Free(&map);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PropertyMap_Insert);

void BM_StdIntMap_Insert(benchmark::State& state) {
  const auto& keys = IntKeys();
  int cell = 0;
  for (auto _ : state) {
    // Destroyed at the end of each iteration, so its teardown is timed just as PropertyMap_Free
    // is.
    std::unordered_map<int32_t, void*> map;
    for (int32_t k : keys) map[k] = &cell;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdIntMap_Insert);

void BM_PropertyMap_Find(benchmark::State& state) {
  const auto& keys = IntKeys();
  int cell = 0;
  PropertyMap map;
  ProbeHash_Init(&map, 8);
  for (int32_t k : keys) ProbeHash_Insert(&map, k, &cell);
  for (auto _ : state) {
    int64_t sum = 0;
    // The sum gives DoNotOptimize a result that depends on each look-up, so the compiler cannot
    // discard them.
    for (int32_t k : keys) sum += PropertyMap_FindIndex(&map, k);
    benchmark::DoNotOptimize(sum);
  }
  PropertyMap_Free(&map);
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PropertyMap_Find);

void BM_StdIntMap_Find(benchmark::State& state) {
  const auto& keys = IntKeys();
  int cell = 0;
  std::unordered_map<int32_t, void*> map;
  for (int32_t k : keys) map[k] = &cell;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys) sum += map.find(k) != map.end();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdIntMap_Find);

void BM_NameHash_Insert(benchmark::State& state) {
  const auto& names = Names();
  for (auto _ : state) {
    NameHash map;
    NameHash_Init(&map, 8);
    // The names live in a static vector, so these pointers outlive the map.
    for (int i = 0; i < kKeys; ++i) NameHash_Insert(&map, names[i].c_str(), i);
    benchmark::DoNotOptimize(map.m_entries);
    NameHash_Free(&map);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_NameHash_Insert);

void BM_StdNameMap_Insert(benchmark::State& state) {
  const auto& names = Names();
  for (auto _ : state) {
    std::unordered_map<std::string, int32_t> map;
    // operator[] copies the key string into the new node, and that copy is part of the measured
    // cost.
    for (int i = 0; i < kKeys; ++i) map[names[i]] = i;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdNameMap_Insert);

void BM_NameHash_Find(benchmark::State& state) {
  const auto& names = Names();
  NameHash map;
  NameHash_Init(&map, 8);
  for (int i = 0; i < kKeys; ++i) NameHash_Insert(&map, names[i].c_str(), i);
  // Look up through other buffers holding the same texts, as callers do.
  std::vector<std::string> probes(names.begin(), names.end());
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& p : probes) sum += NameHash_FindIndex(&map, p.c_str());
    benchmark::DoNotOptimize(sum);
  }
  NameHash_Free(&map);
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_NameHash_Find);

void BM_StdNameMap_Find(benchmark::State& state) {
  const auto& names = Names();
  std::unordered_map<std::string, int32_t> map;
  for (int i = 0; i < kKeys; ++i) map[names[i]] = i;
  std::vector<std::string> probes(names.begin(), names.end());
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& p : probes) sum += map.find(p) != map.end();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdNameMap_Find);

}  // namespace

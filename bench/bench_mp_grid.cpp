// Path finding on a 256 x 256 grid with 30% of its cells forbidden, corner to corner:
//   bench_mp_grid --benchmark_filter=MpGridPath   mp_grid_path's search (distances kept in the
//                                                 grid's own cells, the shared ring queue, the walk
//                                                 back and the path written)
//   bench_mp_grid --benchmark_filter=PlainBfs     a plain std::queue breadth-first search over the
//                                                 same cells with a visited array of its own and
//                                                 the cell path walked back
// The counter "points" must be the same for both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "world/motion_planning.h"
#include "world/path.h"

namespace {

constexpr int32_t kSide = 256;

// Forbidden cells (h * kSide + v); the seed is the first whose corners are joined.
std::vector<bool> Forbidden() {
  for (uint32_t seed = 61;; ++seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution blocked(0.3);
    std::vector<bool> cells(kSide * kSide);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = blocked(rng);
    cells.front() = cells.back() = false;
    std::vector<bool> seen(cells.size());
    std::queue<int32_t> q;
    q.push(0);
    seen[0] = true;
    while (!q.empty()) {
      const int32_t c = q.front();
      q.pop();
      const int32_t h = c / kSide, v = c % kSide;
      const int32_t next[4] = {h > 0 ? c - kSide : -1, h < kSide - 1 ? c + kSide : -1, v > 0 ? c - 1 : -1,
                               v < kSide - 1 ? c + 1 : -1};
      for (int32_t n : next) {
        if (n >= 0 && !cells[n] && !seen[n]) {
          seen[n] = true;
          q.push(n);
        }
      }
    }
    if (seen.back()) return cells;
  }
}

void BM_MpGridPath(benchmark::State& state) {
  const std::vector<bool> forbidden = Forbidden();
  const int32_t id = MpGrid_Create(0, 0, kSide, kSide, 1, 1);
  CGrid* grid = MpGrid_Get(id);
  for (int32_t c = 0; c < kSide * kSide; ++c) {
    if (forbidden[c]) grid->AddCell(c / kSide, c % kSide);
  }
  Path_InitTable();
  Path* path = Path_Data(Path_Add());
  for (auto _ : state) {
    const bool found = grid->FindPath(path, 0, 0, kSide - 1, kSide - 1, false);
    benchmark::DoNotOptimize(found);
  }
  state.counters["points"] = path->GetCount();
  Path_FreeAll();
  MpGrid_FreeAll();
}
BENCHMARK(BM_MpGridPath)->Unit(benchmark::kMicrosecond);

void BM_PlainBfs(benchmark::State& state) {
  const std::vector<bool> forbidden = Forbidden();
  size_t points = 0;
  for (auto _ : state) {
    std::vector<int32_t> parent(kSide * kSide, -1);
    std::queue<int32_t> q;
    const int32_t goal = kSide * kSide - 1;
    parent[0] = 0;
    q.push(0);
    while (!q.empty()) {
      const int32_t c = q.front();
      q.pop();
      if (c == goal) break;
      const int32_t h = c / kSide, v = c % kSide;
      const int32_t next[4] = {h > 0 ? c - kSide : -1, h < kSide - 1 ? c + kSide : -1, v > 0 ? c - 1 : -1,
                               v < kSide - 1 ? c + 1 : -1};
      for (int32_t n : next) {
        if (n >= 0 && !forbidden[n] && parent[n] < 0) {
          parent[n] = c;
          q.push(n);
        }
      }
    }
    std::vector<PathNode> way;
    for (int32_t c = goal; c != 0; c = parent[c]) way.push_back({float(c / kSide), float(c % kSide), 100});
    way.push_back({0, 0, 100});
    points = way.size();
    benchmark::DoNotOptimize(way.data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_PlainBfs)->Unit(benchmark::kMicrosecond);

}  // namespace

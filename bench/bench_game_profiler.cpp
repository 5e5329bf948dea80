// The profiler's cost: one frame of the game's title room (the real runner in the game harness) with
// the profiler recording every builtin call, code unit and engine section, against the same frame
// not recording. The recording frame should cost at most 1.1 times the plain one.
//   bench_game_profiler
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "devtools/profiler.h"
#include "game/support/game_harness.h"

namespace {

void BM_TitleFrameProfiler(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!harness.Start()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  harness.Step(60);  // past the first frames' one-time work
  const bool recording = state.range(0) != 0;
  // A dump file keeps the per-frame capture off (nothing reads it here); it is never written.
  const std::string dump = harness.SaveFolder() + "/bench_profile.txt";
  g_Profiler.Init(dump, 0);
  g_Profiler.SetEnabled(recording);
  for (auto _ : state) harness.Step();
  state.counters["nodes"] = static_cast<double>(g_Profiler.Nodes().size());
  state.counters["frames_recorded"] = g_Profiler.FrameCount();
  g_Profiler.SetEnabled(false);
  g_Profiler.Free();
}
BENCHMARK(BM_TitleFrameProfiler)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

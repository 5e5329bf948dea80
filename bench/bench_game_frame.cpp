// One frame of the game's title in the game harness (the real runner on the game's archive, offscreen
// GL, silent audio, the fake clock): its CPU time beside bench_frame's BM_EmptyFrame gives the
// game's cost per frame over the runner's own.
//   bench_game_frame
#include <benchmark/benchmark.h>

#include "game/support/game_harness.h"

namespace {

void BM_TitleFrame(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!harness.Start()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  harness.Step(60);  // past the first frames' one-time work
  for (auto _ : state) harness.Step();
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

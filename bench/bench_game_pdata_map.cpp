// The world map's rebuild over the shipped room file in the game harness, beside what 256 rooms
// cost when each opens, reads and closes the file on its own: their ratio is what opening the file
// once per rebuild saves.
//   bench_game_pdata_map
#include <benchmark/benchmark.h>

#include <string>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

bool StartWorld(gametest::GameHarness* harness, benchmark::State& state) {
  if (!harness->Start()) {
    state.SkipWithError(harness->Error().c_str());
    return false;
  }
  harness->SetVar("exp_layer", "test");
  return true;
}

void BM_MapRebuild(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!StartWorld(&harness, state)) return;
  for (auto _ : state) harness.Call(script::scr_pdata_update_map);
}
BENCHMARK(BM_MapRebuild)->Unit(benchmark::kMillisecond);

void BM_UncachedRoomReads(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!StartWorld(&harness, state)) return;
  gapi::Frame frame("bench", game::GameInstance(), game::GameInstance());
  for (auto _ : state) {
    for (int32_t x = 0; x < 16; ++x) {
      for (int32_t y = 0; y < 16; ++y) {
        const std::string section = "test_" + std::to_string(x) + "_" + std::to_string(y);
        bi::ini_open("EXPLORE.ini");
        benchmark::DoNotOptimize(bi::ini_read_string(section.c_str(), "GRID", ""));
        benchmark::DoNotOptimize(bi::ini_read_real(section.c_str(), "TREASURE", 0));
        bi::ini_close();
      }
    }
  }
}
BENCHMARK(BM_UncachedRoomReads)->Unit(benchmark::kMillisecond);

}  // namespace

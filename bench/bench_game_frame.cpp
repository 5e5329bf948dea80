// One frame of the game in the game harness (the real runner on the game's archive, offscreen GL,
// silent audio, the fake clock): the title, and the exploration of a full room with effects. Their
// CPU times beside bench_frame's BM_EmptyFrame give the game's cost per frame over the runner's own,
// and the ratio of the two is what a room costs over the title. GameFrameToTheGpu waits for the
// renderer after each title frame, beside a plain GL program's frame on the same window that does the
// game's one visible pass (its 128 x 128 picture stretched over the 512 x 512 window, then the swap).
//   bench_game_frame
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/device.h"
#include "platform/gl_device.h"
#include "platform/gl_plain_frame.h"
#include "platform/window_sdl.h"

namespace {

// The renderer's threads too: on a busy machine the time they take varies less than the wall clock.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0);
}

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

void BM_GameFrameToTheGpu(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!harness.Start()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  harness.Step(60);
  const double before = ProcessCpuMs();
  for (auto _ : state) {
    harness.Step();
    GLDevice_Finish(g_Device);
  }
  state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GameFrameToTheGpu)->Unit(benchmark::kMicrosecond);

void BM_PlainStretchFrame(benchmark::State& state) {
  gametest::GameHarness harness;  // for its window and context
  if (!harness.Start() || !GLPlain_Init(PlatformWindow_Handle())) {
    state.SkipWithError("no window");
    return;
  }
  std::vector<uint32_t> picture(128 * 128);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  const uint32_t texture = GLPlain_Texture(128, 128, picture.data(), false);
  const double before = ProcessCpuMs();
  for (auto _ : state) {
    GLPlain_StretchFrame(texture);
    GLPlain_Finish();
  }
  state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainStretchFrame)->Unit(benchmark::kMicrosecond);

// A room with every cell taken: walls all round, floor tiles, a line of bricks and the treasure.
int32_t Kind(int32_t x, int32_t y) {
  if (x == 0 || y == 0 || x == 6 || y == 6) return 2;
  if (y == 2 && x >= 2) return 3;
  if (x == 5 && y == 5) return 4;
  return 1;
}

void BM_ExploreFrame(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!harness.Start()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  // The grid text as the game writes it, made by the game's own grid.
  const gapi::Value grid = bi::ds_grid_create(7, 7);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 7; ++x) bi::ds_grid_set(grid, x, y, Kind(x, y));
  }
  std::ofstream(harness.ProgramFolder() + "/EXPLORE.ini")
      << "[bench_8_8]\nGRID=\"" << bi::ds_grid_write(grid).Text() << "\"\nTREASURE=\"3\"\nMONSTER=\"0\"\nTILESET=\"2\"\n";
  bi::ds_grid_destroy(grid);
  harness.SetVar("exp_layer", "bench");
  harness.Call(script::scr_game_scene, {script::scr_scene_explore, "explore", 0, 0, 1, 1});
  // Smoke puffs over the room that never end.
  for (int32_t i = 0; i < 16; ++i) {
    harness.Call(script::scr_effect_create_sprite, {8 + 7 * i, 20 + 5 * i, 0, 3, 0, 0.2, 16777215, 0, 1, 1, 1, 1, 0,
                                                    0, 0, -1});
  }
  harness.Step(60);  // the room built and its fade and bloom gone
  int32_t objects = 0;
  for (game::With w(3); w.Next();) ++objects;  // the explore objects
  if (objects < 49 || !(harness.Var("phase") == gapi::Value(1))) {
    state.SkipWithError("the room was not built");
    return;
  }
  for (auto _ : state) harness.Step();
}
BENCHMARK(BM_ExploreFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

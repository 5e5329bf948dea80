// One frame of the game's title in the game harness (the real runner on the game's archive, offscreen
// GL, silent audio, the fake clock): its CPU time beside bench_frame's BM_EmptyFrame gives the
// game's cost per frame over the runner's own. GameFrameToTheGpu waits for the renderer after each
// frame, beside a plain GL program's frame on the same window that does the game's one visible pass
// (its 128 x 128 picture stretched over the 512 x 512 window, then the swap).
//   bench_game_frame
#include <benchmark/benchmark.h>

#include <vector>

#include "game/support/game_harness.h"
#include "gfx/device.h"
#include "platform/gl_device.h"
#include "platform/gl_plain_frame.h"
#include "platform/window_sdl.h"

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

void BM_GameFrameToTheGpu(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!harness.Start()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  harness.Step(60);
  for (auto _ : state) {
    harness.Step();
    GLDevice_Finish(g_Device);
  }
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
  for (auto _ : state) {
    GLPlain_StretchFrame(texture);
    GLPlain_Finish();
  }
}
BENCHMARK(BM_PlainStretchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

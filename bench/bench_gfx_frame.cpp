// An empty graphics frame (Start_Frame + End_Frame with present) against a bare buffer swap on the
// same window. Runs on the offscreen video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "gfx/device.h"
#include "gfx/frame.h"
#include "platform/gl_device.h"
#include "platform/window_sdl.h"

namespace {

bool Open() {
  static bool opened = false;
  if (opened) return g_Device != nullptr;
  opened = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!PlatformWindow_InitVideo()) return false;
  PlatformWindowDesc desc;
  desc.width = 640;
  desc.height = 480;
  desc.opengl = true;
  if (!PlatformWindow_Create(desc)) return false;
  return GR_D3D_Init(PlatformWindow_Handle(), 640, 480, 0) && g_Device != nullptr;
}

void BM_EmptyFrame(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    Start_Frame();
    benchmark::DoNotOptimize(End_Frame(true));
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_BareSwap(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) GLDevice_SwapWindowOnly(g_Device);
}
BENCHMARK(BM_BareSwap)->Unit(benchmark::kMicrosecond);

}  // namespace

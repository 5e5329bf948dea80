// The start-up reference: a bare SDL window with an OpenGL context and one frame, from a fresh
// process. It prints "first frame" when the frame is swapped, so a timed run can compare it with
// the runner's start to its first room (`lumenar -debugoutput /dev/stdout` prints "Entering main
// loop."), both measured from the program's launch:
//   bench_startup --benchmark_filter=BareWindow
// Runs on the offscreen video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/gl_plain_frame.h"
#include "platform/window_sdl.h"

namespace {

void BM_BareWindow(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PlatformWindowDesc desc;
    desc.width = 512;
    desc.height = 512;
    desc.opengl = true;
    if (!PlatformWindow_InitVideo() || !PlatformWindow_Create(desc) || !GLPlain_FirstFrame(PlatformWindow_Handle())) {
      state.SkipWithError("no GL window");
      return;
    }
    std::printf("first frame\n");
    std::fflush(stdout);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    state.counters["in_process_ms"] = took.count();
  }
}
// Only the first window of a process pays for loading the driver: one iteration.
BENCHMARK(BM_BareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The frame: pacing at the room's speed and the cost of one empty frame.
//   bench_frame --benchmark_filter=Pacing   600 frames of an empty room at speed 60 (about 10 s)
//   bench_frame --benchmark_filter=Empty    one frame without the wait, bare and with the libraries installed
#include <benchmark/benchmark.h>

#include <ctime>

#include "platform/timing.h"
#include "room/room.h"
#include "room/running_room.h"
#include "runner/main_loop.h"
#include "runner/startup.h"
#include "world/object_type.h"

namespace {

// An empty running room of the given speed, current while alive.
class EmptyRoom {
 public:
  explicit EmptyRoom(int32_t speed) {
    Timing_Init();
    Object_Init();
    Object_Lists_Build();
    Run_InitState();
    Run_InstallServices();
    room_.m_speed = speed;
    Room_SetCurrent(&room_, 0);
    g_RunState.running = 1;
    g_RunState.frameStart = Timing_Time();
    g_RunState.previousStepTime = g_RunState.frameStart;
  }
  ~EmptyRoom() {
    Room_SetCurrent(nullptr, -1);
    Run_InitState();
  }

 private:
  Room room_;
};

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Wall time of 600 paced frames, CPU time per frame and how much of the frame the thread slept.
void BM_Pacing600FramesAtSpeed60(benchmark::State& state) {
  for (auto _ : state) {
    EmptyRoom room(60);
    Timing_SetSleepMargin(static_cast<int32_t>(state.range(0)));
    const int64_t wallStart = Timing_Time();
    const double cpuStart = CpuSeconds();
    for (int i = 0; i < 600; ++i) Mainloop_Process();
    const double wall = static_cast<double>(Timing_Time() - wallStart) / 1e6;
    const double cpu = CpuSeconds() - cpuStart;
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["error_pct"] = (wall - 10.0) / 10.0 * 100.0;
    state.counters["cpu_us_per_frame"] = cpu / 600 * 1e6;
    state.counters["asleep_pct"] = (1.0 - cpu / wall) * 100.0;
  }
  Timing_SetSleepMargin(10);
}
// Sleep margins of 10 ms (the runner's default) and 15 ms (this game's "@@SleepMargin").
BENCHMARK(BM_Pacing600FramesAtSpeed60)->Arg(10)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One frame of an empty room with the wait switched off: the frame's own cost.
void BM_EmptyFrame(benchmark::State& state) {
  EmptyRoom room(60);
  g_RunState.frameWaitOn = 0;
  for (auto _ : state) Mainloop_Process();
}
BENCHMARK(BM_EmptyFrame);

// The same frame with every library installed as the runner installs them (no window, no device):
// what the libraries' own per-frame passes cost when there is nothing to do. Registered last, since
// the install stays for the rest of the process.
void BM_EmptyFrameInstalled(benchmark::State& state) {
  static const bool installed = (Runner_InstallSubsystems(), true);
  (void)installed;
  EmptyRoom room(60);
  g_RunState.frameWaitOn = 0;
  for (auto _ : state) Mainloop_Process();
}
BENCHMARK(BM_EmptyFrameInstalled);

}  // namespace

#include "platform/timing.h"

#include <time.h>

#include <algorithm>
#include <atomic>

#include "platform/stop_signal.h"

namespace {
int64_t g_startNs = 0;
std::atomic<int32_t> g_sleepMarginMs{10};
std::atomic<bool> g_alternateSync{false};
// The pumping wait naps at most this long at a time and spins only the final stretch.
constexpr int64_t kNapMicros = 1000;
constexpr int64_t kSpinMicros = 200;
// The coarse sleep looks for a stop request this often.
constexpr int64_t kStopSliceMs = 2;

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepNs(int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {
    // interrupted by a signal: sleep the rest
  }
}
}  // namespace

void Timing_Init() { g_startNs = MonotonicNs(); }

int64_t Timing_Time() { return (MonotonicNs() - g_startNs) / 1000; }

int64_t Timing_StartReading() { return g_startNs; }

void Timing_SleepMicros(int64_t us, MessagePumpFn pump) {
  if (us <= 0) return;
  if (us >= 3000000) us = 3000000;
  const int64_t start = Timing_Time();
  const int64_t deadline = start + us;
  if (!g_alternateSync.load()) {
    int64_t ms = (us - static_cast<int64_t>(g_sleepMarginMs.load()) * 1000) / 1000;
    // In slices, so a stop asked for meanwhile (its signal may land on any thread) ends the wait.
    for (; ms > 0 && !StopSignal_Requested(); ms -= kStopSliceMs) SleepNs(std::min(ms, kStopSliceMs) * 1000000);
  }
  // Within the margin the wait keeps pumping messages; between pumps it naps in short slices
  // (this clock's sleeps end within tens of microseconds), so only the last moments spin.
  const bool nap = !g_alternateSync.load();
  for (;;) {
    if (pump != nullptr) pump();
    int64_t now = Timing_Time();
    if (now >= deadline || now < start || StopSignal_Requested()) break;
    const int64_t left = deadline - now;
    if (nap && left > kSpinMicros) SleepNs(std::min<int64_t>(left - kSpinMicros, kNapMicros) * 1000);
  }
}

void Timing_SleepMs(int32_t ms) {
  if (ms > 0) SleepNs(static_cast<int64_t>(ms) * 1000000);
}

void Timing_SetSleepMargin(int32_t ms) { g_sleepMarginMs.store(ms); }
int32_t Timing_GetSleepMargin() { return g_sleepMarginMs.load(); }
void Timing_SetAlternateSync(bool on) { g_alternateSync.store(on); }

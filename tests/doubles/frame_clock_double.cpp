/*
 * Reads the time from the clock a test set, or from Timing_Time while the slot holds null.
 */
#include "doubles/frame_clock_double.h"

#include <atomic>

#include "platform/timing.h"
#include "runtime/frame_clock.h"

namespace {
std::atomic<FrameClockReading> g_clock{nullptr};
}  // namespace

void FrameClockDouble_Use(FrameClockReading clock) { g_clock.store(clock); }

int64_t FrameClock_Now() {
  FrameClockReading clock = g_clock.load(std::memory_order_relaxed);
  return clock != nullptr ? clock() : Timing_Time();
}

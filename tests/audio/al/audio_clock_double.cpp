/*
 * Answers AudioDevice_Now through an atomic function pointer, loaded once so that the null check
 * and the call use the same clock.
 */
#include "audio/al/audio_clock_double.h"

#include <atomic>

#include "audio/al/audio_device.h"
#include "platform/timing.h"

namespace {
std::atomic<AudioClockReading> g_clock{nullptr};
}  // namespace

void AudioClockDouble_Use(AudioClockReading clock) { g_clock.store(clock); }

int64_t AudioDevice_Now() {
  AudioClockReading clock = g_clock.load();
  return clock != nullptr ? clock() : Timing_Time();
}

/*
 * Serves frame pacing from g_FakePace while it is on, otherwise from the real clocks.
 */
#include "frame_pace_double.h"

#include "gfx/frame.h"
#include "platform/timing.h"
#include "runtime/frame_clock.h"
#include "runtime/services.h"

FakePaceClock g_FakePace;

int64_t FramePace_Now() { return g_FakePace.on ? g_FakePace.now : Timing_Time(); }

void FramePace_Sleep(int64_t micros) {
  if (!g_FakePace.on) {
    Timing_SleepMicros(micros, g_Services.processMessages);
    return;
  }
  g_FakePace.sleeps.push_back(micros);
  // Without this, a loop waiting on FramePace_Now would never end.
  g_FakePace.now += micros;
}

int32_t FramePace_RoomSpeed() {
  if (g_FakePace.on) return g_FakePace.speed;
  const double speed = g_GameClock.GetSpeed();
  // Fractions are cut: 59.9 gives 59, while 0.5 gives 60.
  return speed >= 1.0 ? static_cast<int32_t>(speed) : 60;
}

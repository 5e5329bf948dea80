// Alone in its file: a test program links a fake clock in place of these.
#include "gfx/frame.h"
#include "platform/timing.h"
#include "runtime/frame_clock.h"
#include "runtime/services.h"

int64_t FramePace_Now() { return Timing_Time(); }

void FramePace_Sleep(int64_t micros) { Timing_SleepMicros(micros, g_Services.processMessages); }

int32_t FramePace_RoomSpeed() {
  const double speed = g_GameClock.GetSpeed();
  return speed >= 1.0 ? static_cast<int32_t>(speed) : 60;
}

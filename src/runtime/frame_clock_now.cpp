// Alone in its file: a test program links a clock of its own in place of this one.
#include "platform/timing.h"
#include "runtime/frame_clock.h"

int64_t FrameClock_Now() { return Timing_Time(); }

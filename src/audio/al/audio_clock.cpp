// Alone in its file: a test program links a clock of its own in place of this one.
#include "audio/al/audio_device.h"
#include "platform/timing.h"

int64_t AudioDevice_Now() { return Timing_Time(); }

// The frame clock, linked into a test program in place of the runtime's (frame_clock_double.cpp):
// the platform clock unless a test hands in a clock it moves itself.
#pragma once
#include <cstdint>

using FrameClockReading = int64_t (*)();
// Null goes back to the platform clock.
void FrameClockDouble_Use(FrameClockReading clock);

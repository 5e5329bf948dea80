// The debug overlay's clock, linked into the devtools tests in place of the library's
// (overlay_clock_double.cpp): the platform clock unless a test hands in a clock it moves itself.
#pragma once
#include <cstdint>

using OverlayClockReading = int64_t (*)();
// Null goes back to the platform clock.
void OverlayClockDouble_Use(OverlayClockReading clock);

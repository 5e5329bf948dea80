// The audio device's clock, linked into the audio tests in place of the library's
// (audio_clock_double.cpp): the platform clock unless a test hands in a clock it moves itself. The
// streaming threads read it too, so the clock is swapped atomically.
#pragma once
#include <cstdint>

using AudioClockReading = int64_t (*)();
// Null goes back to the platform clock.
void AudioClockDouble_Use(AudioClockReading clock);

// The sound output: the system's audio device, fed by a callback on the device's own thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct AudioOutput;

// What the output mixes at.
struct AudioOutputSpec {
  int32_t frequency;
  int32_t channels;  // 1, 2, 4, 6 or 8
  bool isFloat;      // 32-bit float samples; else signed 16-bit
  int32_t frames;    // frames per callback block
};

// Fills `bytes` bytes of interleaved samples in the obtained format; runs on the device's thread,
// or on the output's own thread while the device is not open yet. Never two at once.
using AudioOutputFill = void (*)(void* user, uint8_t* out, int32_t bytes);
// Said once, from the output's own thread, when the device turns out not to open; the output then
// goes on as a silent one, still calling the fill at the pace of the clock.
using AudioOutputFailed = void (*)(void* user, const char* reason);

// Starts the system's audio layer and returns at once, paused, with the device opening on a thread
// of its own: stereo 16-bit at `frequency` Hz in blocks of `frames` frames, which the system
// converts to what the device plays. Until the device is open, the output mixes silent blocks by
// the clock; the first block that is not silent is held, and the mixing waits, until the device can
// play it, so nothing is lost to the wait. Null with a reason in `error` when the audio layer itself
// cannot start.
AudioOutput* AudioOutput_Open(int32_t frequency, int32_t frames, AudioOutputFill fill, AudioOutputFailed failed,
                              void* user, AudioOutputSpec* obtained, char* error, size_t errorSize);
// Starts the callbacks.
void AudioOutput_Start(AudioOutput* output);
// Stops the callbacks without waiting: no fill starts after this, one in progress finishes on its
// own. For an end that has other work to do before the close.
void AudioOutput_Stop(AudioOutput* output);
// Stops the callbacks (a fill in progress finishes first) and returns, without waiting for the
// device to drain or for an open still in progress: the next open's thread closes the device and
// stops the audio layer before it opens its own; at the program's end the system closes it.
void AudioOutput_Close(AudioOutput* output);
// The name of the system's audio driver in use, "" when none.
const char* AudioOutput_DriverName();

// Test seams: whether the device is open and playing the fill (false while opening and after a
// failure); and a wait the opening thread makes before it opens the device (0 for none).
bool AudioOutput_DeviceOpen(AudioOutput* output);
void AudioOutput_DelayOpenForTests(int32_t milliseconds);

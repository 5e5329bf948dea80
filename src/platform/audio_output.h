// The sound output: the system's audio device, fed by a callback on the device's own thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct AudioOutput;

// What the device was opened with.
struct AudioOutputSpec {
  int32_t frequency;
  int32_t channels;  // 1, 2, 4, 6 or 8
  bool isFloat;      // 32-bit float samples; else signed 16-bit
  int32_t frames;    // frames per callback block
};

// Fills `bytes` bytes of interleaved samples in the obtained format; runs on the device's thread.
using AudioOutputFill = void (*)(void* user, uint8_t* out, int32_t bytes);

// Opens the default output at `frequency` Hz with blocks of about `frames` frames, paused. Null
// with a reason in `error` when no output exists. The sample rate is converted by the system when
// the device runs at another; the sample type (16-bit or float) and the channel count are taken as
// the device offers them.
AudioOutput* AudioOutput_Open(int32_t frequency, int32_t frames, AudioOutputFill fill, void* user,
                              AudioOutputSpec* obtained, char* error, size_t errorSize);
// Starts the callbacks.
void AudioOutput_Start(AudioOutput* output);
// Stops the callbacks (a callback in progress finishes first) and closes the device.
void AudioOutput_Close(AudioOutput* output);
// The name of the system's audio driver in use, "" when none.
const char* AudioOutput_DriverName();

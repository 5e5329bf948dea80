// Output devices: each owns the thread (or the system callback) that drives the mixer and delivers
// its blocks. The output device plays through the platform's sound output; the silent device mixes
// by the clock and discards the result, so sources still advance, stop and report positions.
#pragma once
#include <cstdint>

#include "audio/al/kwopenal.h"

struct AudioOutput;

struct ALCdevice_struct {
  int32_t lastAlcError = 0;
  int32_t format = AL_FORMAT_STEREO16;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;  // frames per mixing block
  int32_t updates = 1;        // blocks in the output buffer
  int32_t listenerMask = 1;
  int32_t speakerCount = 2;
  int32_t speakerChannels[9] = {};
  float panningLut[512][9] = {};
  Thread* thread = nullptr;

  ALCdevice_struct() = default;
  virtual ~ALCdevice_struct();
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual void Open(const char* /*name*/) {}
  virtual void Close() {}
  virtual void Reset() {}
  virtual void Start() {}
  virtual void Stop() {}
  // Ends the mixing without waiting for a block in progress; Stop still waits for it.
  virtual void BeginStop() {}
  virtual void CaptureOpen(const char* /*name*/, int32_t /*frequency*/) {}
  virtual void CaptureClose() {}
  virtual void CaptureStart() {}
  virtual void CaptureStop() {}
  virtual void CaptureSamples(void* /*buffer*/, int32_t /*count*/) {}
  virtual int32_t AvailableSamples() { return 0; }
  virtual const char* Kind() const = 0;
};

// The silent device: one block of updateSize frames per updateSize / frequency seconds of clock.
struct ALCdevice_null : ALCdevice_struct {
  uint8_t* block = nullptr;
  int64_t base = 0;  // microseconds: the clock reading the next block is due after

  ~ALCdevice_null() override;
  void Start() override;
  void Stop() override;
  void BeginStop() override;
  const char* Kind() const override { return "null"; }

  // Mixes every block that is due at `now` (microseconds) and answers how many it mixed. The
  // thread calls it each cycle; tests call it with a clock of their own.
  int32_t Pump(int64_t now);
  void AllocateBlock();
};

// The platform's sound output: 48 kHz stereo 16-bit, converted by the system to what the device plays.
struct ALCdevice_output : ALCdevice_struct {
  AudioOutput* output = nullptr;
  bool opened = false;

  ~ALCdevice_output() override;
  void Open(const char* name) override;
  void Close() override;
  void Reset() override;
  void Start() override;
  void Stop() override;
  void BeginStop() override;
  const char* Kind() const override { return "output"; }
};

// The clock the silent device, the mixer and a frame's play stamp read (Timing_Time). It sits in a
// file of its own, so a test program can link a clock it moves in place of it.
int64_t AudioDevice_Now();

// Device-level entry points.
ALCdevice_struct* alcOpenDevice(const char* name);
int32_t alcCloseDevice(ALCdevice_struct* device);
// The device mixes no further block; alcCloseDevice finishes the close.
void alcBeginCloseDevice(ALCdevice_struct* device);
int32_t alcGetError(ALCdevice_struct* device);
const char* alcGetString(ALCdevice_struct* device, int32_t parameter);
void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t bufferSize);
int32_t alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count);

// Test seam: alcOpenDevice makes the silent device without trying the sound output.
void AudioDevice_ForceSilent(bool on);

/*
 * Drives the mixer from one of two devices: a sound output whose callback asks for blocks, or a
 * silent one whose thread mixes blocks at the pace of the clock and discards them. Opening tries
 * the output first and falls back to the silent device. Both mix through the same helper, which
 * holds the current context's lock. A device is opened, given its panning and then started; on
 * closing, its mixing has to end before its memory goes.
 */
#include "audio/al/audio_device.h"

#include <atomic>
#include <cstring>

#include "audio/al/mixer.h"
#include "platform/audio_output.h"
#include "platform/timing.h"
#include "runtime/console.h"

namespace {

// Read only when a device is opened, so a change does not affect devices already open.
bool g_forceSilent = false;

// One block mixed and advanced as a whole, so the main thread never sees it half advanced.
void MixBlock(ALCdevice_struct* d, void* out, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  // Without a context nothing is written to `out`. The output has zeroed its buffer by then, and
  // the silent device still moves its clock on.
  if (c == nullptr) return;
  ContextLock lock(c);
  Mixer_Mix(d, out, frames);
  Mixer_Advance(d, frames);
}

int NullDeviceRun(Thread* t) {
  auto* d = static_cast<ALCdevice_null*>(t->m_argument);
  while (!t->StopRequested()) {
    // The thread sleeps only when no block was due, so after a delay it goes straight on to check
    // for more.
    if (d->Pump(AudioDevice_Now()) == 0) Timing_SleepMs(1);
  }
  return 0;
}

constexpr const char* kNoOutput = "No audio output devices found.  Will fallback to use dummy output.";

// The device did not open after all: the output goes on silently, as the silent device would.
void OutputFailed(void*, const char*) {
  DebugConsole.Output("%s\n", kNoOutput);
  Console_HeadlessNotice(kNoOutput);
}

void OutputFill(void* user, uint8_t* out, int32_t bytes) {
  auto* d = static_cast<ALCdevice_output*>(user);
  const int32_t frameBytes = Format_Channels(d->format) * Format_SampleBytes(d->format);
  // The buffer is cleared first because the mix may be skipped, and zero is silence for both
  // 16-bit and float samples.
  std::memset(out, 0, static_cast<size_t>(bytes));
  if (frameBytes <= 0) return;
  // The callback counts bytes and the mixer counts frames: with 16-bit stereo a frame has 4 bytes,
  // so 2048 bytes are 512 frames.
  MixBlock(d, out, bytes / frameBytes);
}

int32_t FormatFor(int32_t channels, bool isFloat) {
  switch (channels) {
    case 1: return isFloat ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_MONO16;
    case 2: return isFloat ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
    case 4: return isFloat ? AL_FORMAT_QUAD32 : AL_FORMAT_QUAD16;
    case 6: return isFloat ? AL_FORMAT_51CHN32 : AL_FORMAT_51CHN16;
    case 8: return isFloat ? AL_FORMAT_71CHN32 : AL_FORMAT_71CHN16;
    default: return 0;
  }
}

void StopThread(Thread* t) {
  // A thread without a handle has not been started, so there is nothing to wait for.
  if (t == nullptr || t->m_handle == nullptr) return;
  t->RequestStop();
  Event_Wait(t);
}

}  // namespace

void AudioDevice_ForceSilent(bool on) { g_forceSilent = on; }

ALCdevice_struct::~ALCdevice_struct() {
  StopThread(thread);
  delete thread;
}

// ---------------------------------------------------------------------------------------------
// The silent device

ALCdevice_null::~ALCdevice_null() {
  // The thread mixes into `block`, so it must end before the block is freed. The base destructor
  // also stops it, but runs only after this body.
  StopThread(thread);
  delete[] block;
}

void ALCdevice_null::AllocateBlock() {
  // The block is made once and not resized, so format and updateSize must be settled before the
  // first call. For 1024 frames of 16-bit stereo it takes 4096 bytes.
  if (block != nullptr) return;
  const size_t bytes = static_cast<size_t>(Format_Channels(format)) * Format_SampleBytes(format) * updateSize;
  block = new uint8_t[bytes];
}

void ALCdevice_null::Start() {
  AllocateBlock();
  // The block and the time base must be set before the thread runs, since Pump uses both. A fresh
  // base also keeps the time spent stopped from being mixed as a backlog.
  base = AudioDevice_Now();
  if (thread == nullptr) thread = new Thread;
  thread->Start(&NullDeviceRun, this);
}

void ALCdevice_null::Stop() { StopThread(thread); }

void ALCdevice_null::BeginStop() {
  // This only asks the thread to end; Stop also waits for it.
  if (thread != nullptr && thread->m_handle != nullptr) thread->RequestStop();
}

int32_t ALCdevice_null::Pump(int64_t now) {
  if (frequency <= 0 || updateSize <= 0) return 0;
  AllocateBlock();
  // Times are in microseconds. At 48000 Hz, 50000 of them make 2400 frames due: with blocks of
  // 1024, two are mixed and 352 frames remain. The base moves on by 21333 for each block, so that
  // remainder counts towards the next call.
  int64_t due = (now - base) * frequency / 1000000;
  int32_t blocks = 0;
  while (due >= updateSize) {
    MixBlock(this, block, updateSize);
    base += static_cast<int64_t>(updateSize) * 1000000 / frequency;
    due -= updateSize;
    ++blocks;
  }
  return blocks;
}

// ---------------------------------------------------------------------------------------------
// The sound output

ALCdevice_output::~ALCdevice_output() { Stop(); }

void ALCdevice_output::Open(const char* /*name*/) {
  char error[256];
  AudioOutputSpec spec{};
  output = AudioOutput_Open(frequency, updateSize, &OutputFill, &OutputFailed, this, &spec, error, sizeof error);
  if (output == nullptr) {
    OutputFailed(nullptr, error);
    // Open returns nothing, so the failure travels through this variable, which alcOpenDevice
    // reads and clears.
    PendingDeviceError.store(AL_INVALID_VALUE);
    return;
  }
  opened = true;
  // The callback stays paused until Start; the layout is fixed here, before the device has opened.
  format = FormatFor(spec.channels, spec.isFloat);
  // The output may settle on other values than those asked for, and mixing has to follow what it
  // reports.
  frequency = spec.frequency;
  updateSize = spec.frames;
}

void ALCdevice_output::Close() {}

void ALCdevice_output::Reset() {}

void ALCdevice_output::Start() { AudioOutput_Start(output); }

void ALCdevice_output::BeginStop() { AudioOutput_Stop(output); }

void ALCdevice_output::Stop() {
  // alcCloseDevice calls Stop and the destructor calls it again; clearing `output` makes the
  // second call do nothing.
  if (output == nullptr) return;
  AudioOutput_Close(output);  // waits for a block in progress
  output = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Device entry points

ALCdevice_struct* alcOpenDevice(const char* /*name*/) {
  if (!g_forceSilent) {
    auto* out = new ALCdevice_output;
    out->Open("null");
    bool ok = PendingDeviceError.exchange(AL_NO_ERROR) == AL_NO_ERROR;
    if (ok) {
      // Panning is built after Open has settled the format and before Start lets the callback mix.
      Panning_Build(out);
      out->Reset();
      out->Start();
      return out;
    }
    // The failed output is dropped and the silent device takes its place, so the caller gets a
    // working device object either way.
    delete out;
  }
  auto* d = new ALCdevice_null;
  d->Open("null");
  Panning_Build(d);
  d->Reset();
  d->Start();
  return d;
}

int32_t alcCloseDevice(ALCdevice_struct* device) {
  if (device == nullptr) return ALC_FALSE;
  device->Stop();
  device->Close();
  delete device;
  return ALC_TRUE;
}

void alcBeginCloseDevice(ALCdevice_struct* device) {
  if (device != nullptr) device->BeginStop();
}

int32_t alcGetError(ALCdevice_struct* device) { return device != nullptr ? device->lastAlcError : 0; }

const char* alcGetString(ALCdevice_struct* device, int32_t parameter) {
  static const char kNoCaptureDevices[2] = {'\0', '\0'};
  switch (parameter) {
    case ALC_DEVICE_SPECIFIER: return device != nullptr ? "KWOpenAL Device" : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER:
      if (device == nullptr) return kNoCaptureDevices;
      DebugConsole.Output("KWOpenAl alcGetString currently does not support getting the name of a device\n");
      return nullptr;
    default:
      DebugConsole.Output("KWOpenAl alcGetString currently does not support parameter %d\n", parameter);
      return nullptr;
  }
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out) {
  if (parameter == ALC_CAPTURE_SAMPLES) {
    // When the device is null or there is no room, `out` is left as it was, so the caller should
    // set it beforehand.
    if (out != nullptr && size > 0 && device != nullptr) *out = device->AvailableSamples();
    return;
  }
  DebugConsole.Output("KWOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
}

// Capture does not open here, and the null checks in the capture calls below let a caller pass
// this result on.
ALCdevice_struct* alcCaptureOpenDevice(const char*, uint32_t, int32_t, int32_t) { return nullptr; }

int32_t alcCaptureCloseDevice(ALCdevice_struct* device) {
  if (device != nullptr) {
    device->CaptureStop();
    device->CaptureClose();
  }
  return ALC_TRUE;
}

void alcCaptureStart(ALCdevice_struct* device) {
  if (device != nullptr) device->CaptureStart();
}

void alcCaptureStop(ALCdevice_struct* device) {
  if (device != nullptr) device->CaptureStop();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count) {
  if (device != nullptr) device->CaptureSamples(buffer, count);
}

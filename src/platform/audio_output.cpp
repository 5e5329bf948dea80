#include "platform/audio_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class DeviceState { kOpening, kOpen, kFailed };

std::atomic<int32_t> g_openDelayMs{0};

constexpr int32_t kFrameBytes = 2 * static_cast<int32_t>(sizeof(int16_t));  // stereo 16-bit

}  // namespace

struct AudioOutput {
  AudioOutputFill fill = nullptr;
  AudioOutputFailed failed = nullptr;
  void* user = nullptr;
  int32_t frequency = 0;
  int32_t frames = 0;
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by the mutex.
  SDL_AudioDeviceID device = 0;
  DeviceState state = DeviceState::kOpening;
  bool started = false;
  bool closing = false;
  int32_t filling = 0;  // device callbacks inside the fill
  std::vector<uint8_t> block;  // the fallback's block, and the held one
  size_t heldBytes = 0;
  size_t heldPlayed = 0;
  SDL_Thread* opener = nullptr;  // a thread of the library's own, so its error text is freed with it
  std::thread feeder;
};

namespace {

// The held block goes out first. The fill itself runs outside the lock: once the device is open the
// fallback never fills again, so the two never overlap. Once the output is closing the device only
// gets silence, so the close need not wait for the device to stop.
void Callback(void* user, Uint8* stream, int len) {
  auto* o = static_cast<AudioOutput*>(user);
  size_t done = 0;
  {
    std::lock_guard<std::mutex> lock(o->mutex);
    if (o->closing) {
      std::memset(stream, 0, static_cast<size_t>(len));
      return;
    }
    if (o->heldPlayed < o->heldBytes) {
      done = std::min(static_cast<size_t>(len), o->heldBytes - o->heldPlayed);
      std::memcpy(stream, o->block.data() + o->heldPlayed, done);
      o->heldPlayed += done;
    }
    if (done == static_cast<size_t>(len)) return;
    ++o->filling;
  }
  o->fill(o->user, stream + done, len - static_cast<int32_t>(done));
  {
    std::lock_guard<std::mutex> lock(o->mutex);
    --o->filling;
  }
  o->wake.notify_all();
}

bool Silent(const std::vector<uint8_t>& block) {
  return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

// The fallback: while the device opens, mixes one block per block of clock time and drops it while
// it is silent, so voices advance as they would on the device. The first block with sound is kept
// for the device and the mixing waits for it; after a failed open, blocks are dropped for good.
void Feed(AudioOutput* o) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(o->mutex);
  o->wake.wait(lock, [o] { return o->started || o->closing || o->state == DeviceState::kOpen; });
  Clock::time_point base = Clock::now();
  int64_t blocks = 0;
  while (!o->closing && o->state != DeviceState::kOpen) {
    if (o->heldBytes > 0) {
      if (o->state == DeviceState::kOpening) {
        o->wake.wait(lock);
        continue;
      }
      // Nothing will play it; the clock goes on from here rather than catching up the wait.
      o->heldBytes = 0;
      base = Clock::now();
      blocks = 0;
    }
    const auto due = base + std::chrono::microseconds((blocks + 1) * o->frames * 1000000LL / o->frequency);
    if (Clock::now() < due) {
      o->wake.wait_until(lock, due);
      continue;
    }
    o->fill(o->user, o->block.data(), static_cast<int32_t>(o->block.size()));
    ++blocks;
    if (o->state == DeviceState::kOpening && !Silent(o->block)) {
      o->heldBytes = o->block.size();
      o->heldPlayed = 0;
    }
  }
}

// The system sound library writes its own diagnostics ("ALSA lib ...") to the terminal while the
// library probes for a device, eight lines on a machine without a sound card. The runner says in
// one line of its own when it falls back to silence, so those go nowhere. The library is opened by
// name (the one the audio layer loads itself) and stays open, so the quiet handler stays set.
void QuietSoundLibraryDiagnostics(const char*, int, const char*, int, const char*, ...) {}

void SilenceSoundLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&QuietSoundLibraryDiagnostics);
}

void OpenDevice(AudioOutput* o) {
  const int32_t delay = g_openDelayMs.load();
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = o->frequency;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(o->frames);
  want.callback = &Callback;
  want.userdata = o;
  SDL_AudioSpec have;
  // Nothing may change: the mixer's layout was fixed before the device was there.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  char reason[256] = "";
  if (device == 0) std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
  bool play = false;
  {
    std::lock_guard<std::mutex> lock(o->mutex);
    o->device = device;
    o->state = device != 0 ? DeviceState::kOpen : DeviceState::kFailed;
    play = device != 0 && o->started && !o->closing;
    // Said under the lock: once the close has returned, the owner of `user` may be gone.
    if (device == 0 && !o->closing && o->failed != nullptr) o->failed(o->user, reason);
  }
  o->wake.notify_all();
  if (play) SDL_PauseAudioDevice(device, 0);
}

// Closing a device waits for the system to play out what it holds (two blocks and more), and a
// thread started to do it would be waited for until it runs. So a close only stops the fill and
// leaves the device to the next open's thread, which closes it before opening its own; at the
// program's end nothing waits for it, and the system closes it with the process.
struct Closes {
  std::mutex mutex;
  std::vector<AudioOutput*> waiting;
  // Held while the audio layer starts or stops: a close on a device thread may meet the next open.
  std::mutex layer;
};

Closes& PendingCloses() {
  static Closes* closes = new Closes;  // never destroyed: its devices may play on while the program ends
  return *closes;
}

void FinishClose(AudioOutput* o) {
  if (o->opener != nullptr) SDL_WaitThread(o->opener, nullptr);
  o->feeder.join();
  if (o->device != 0) SDL_CloseAudioDevice(o->device);
  delete o;
  std::lock_guard<std::mutex> lock(PendingCloses().layer);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The audio layer was started for the new device before this, so stopping it for the old ones only
// counts it down. The new output may itself be closed already; its open comes first.
void FinishPendingCloses(const AudioOutput* opening) {
  std::vector<AudioOutput*> closes;
  {
    std::lock_guard<std::mutex> lock(PendingCloses().mutex);
    std::vector<AudioOutput*>& waiting = PendingCloses().waiting;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (*it == opening) {
        ++it;
        continue;
      }
      closes.push_back(*it);
      it = waiting.erase(it);
    }
  }
  for (AudioOutput* o : closes) FinishClose(o);
}

// Whether the audio layer, still started for devices not closed yet, runs another driver than the
// one asked for now; only a layer stopped and started again takes the new one.
bool DriverChanged() {
  {
    std::lock_guard<std::mutex> lock(PendingCloses().mutex);
    if (PendingCloses().waiting.empty()) return false;
  }
  const char* wanted = SDL_getenv("SDL_AUDIODRIVER");
  const char* current = SDL_GetCurrentAudioDriver();
  return wanted != nullptr && wanted[0] != '\0' && (current == nullptr || SDL_strcasecmp(wanted, current) != 0);
}

int DeviceThread(void* user) {
  auto* o = static_cast<AudioOutput*>(user);
  FinishPendingCloses(o);
  OpenDevice(o);
  return 0;
}

}  // namespace

AudioOutput* AudioOutput_Open(int32_t frequency, int32_t frames, AudioOutputFill fill, AudioOutputFailed failed,
                              void* user, AudioOutputSpec* obtained, char* error, size_t errorSize) {
  if (error != nullptr && errorSize > 0) error[0] = '\0';
  if (DriverChanged()) FinishPendingCloses(nullptr);
  SilenceSoundLibrary();
  // The audio layer starts here, on the caller's thread, as the windowing library's start-up is not
  // safe from two threads; only the device's open (the slow part) moves off it.
  {
    std::lock_guard<std::mutex> lock(PendingCloses().layer);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error != nullptr) std::snprintf(error, errorSize, "%s", SDL_GetError());
      return nullptr;
    }
  }
  auto* o = new AudioOutput;
  o->fill = fill;
  o->failed = failed;
  o->user = user;
  o->frequency = frequency > 0 ? frequency : 48000;
  o->frames = frames > 0 && frames < 65536 ? frames : 1600;
  o->block.assign(static_cast<size_t>(o->frames) * kFrameBytes, 0);
  if (obtained != nullptr) {
    obtained->frequency = o->frequency;
    obtained->channels = 2;
    obtained->isFloat = false;
    obtained->frames = o->frames;
  }
  o->feeder = std::thread(&Feed, o);
  o->opener = SDL_CreateThread(&DeviceThread, "audio open", o);
  if (o->opener == nullptr) DeviceThread(o);
  return o;
}

void AudioOutput_Start(AudioOutput* o) {
  if (o == nullptr) return;
  bool play = false;
  {
    std::lock_guard<std::mutex> lock(o->mutex);
    o->started = true;
    play = o->state == DeviceState::kOpen;
  }
  o->wake.notify_all();
  if (play) SDL_PauseAudioDevice(o->device, 0);
}

void AudioOutput_Stop(AudioOutput* o) {
  if (o == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(o->mutex);
    o->closing = true;
  }
  o->wake.notify_all();
}

void AudioOutput_Close(AudioOutput* o) {
  if (o == nullptr) return;
  {
    // The fallback fills under the lock; a device callback inside the fill is waited for.
    std::unique_lock<std::mutex> lock(o->mutex);
    o->closing = true;
    o->wake.notify_all();
    o->wake.wait(lock, [o] { return o->filling == 0; });
  }
  o->wake.notify_all();
  std::lock_guard<std::mutex> lock(PendingCloses().mutex);
  PendingCloses().waiting.push_back(o);
}

const char* AudioOutput_DriverName() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name != nullptr ? name : "";
}

bool AudioOutput_DeviceOpen(AudioOutput* o) {
  if (o == nullptr) return false;
  std::lock_guard<std::mutex> lock(o->mutex);
  return o->state == DeviceState::kOpen;
}

void AudioOutput_DelayOpenForTests(int32_t milliseconds) { g_openDelayMs.store(milliseconds); }

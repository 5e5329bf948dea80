// The sound output's device opens on a thread and closes without waiting for the system to play out
// what it holds; what the mixer makes reaches the system's disk driver the same either way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "platform/audio_output.h"

namespace {

class DiskDriver {
 public:
  DiskDriver() {
    std::snprintf(path_, sizeof path_, "/tmp/lumenar_output_device_XXXXXX");
    const int fd = mkstemp(path_);
    if (fd >= 0) close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_, 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
  }
  ~DiskDriver() {
    AudioOutput_DelayOpenForTests(0);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::remove(path_);
  }
  DiskDriver(const DiskDriver&) = delete;
  DiskDriver& operator=(const DiskDriver&) = delete;

  std::vector<int16_t> Written() const {
    std::vector<int16_t> pcm;
    if (std::FILE* f = std::fopen(path_, "rb")) {
      pcm.resize(1 << 22);
      pcm.resize(std::fread(pcm.data(), sizeof(int16_t), pcm.size(), f));
      std::fclose(f);
    }
    return pcm;
  }

 private:
  char path_[64];
};

size_t FirstSound(const std::vector<int16_t>& pcm) {
  size_t i = 0;
  while (i < pcm.size() && pcm[i] == 0) ++i;
  return i & ~static_cast<size_t>(1);
}

constexpr size_t kCompared = 9600;  // frames after the first that is not silent

// A looping tone mixed through the AL layer onto the disk driver; answers the driver's bytes from
// the first frame with sound. `openDelayMs` holds the device's open back while the source already
// plays; `waitForDevice` starts the source only once the device is open, as an open on the
// caller's thread would.
std::vector<int16_t> PlayTone(int32_t openDelayMs, bool waitForDevice) {
  DiskDriver disk;
  AudioOutput_DelayOpenForTests(openDelayMs);
  ALCdevice_struct* device = alcOpenDevice(nullptr);
  if (device == nullptr || std::string(device->Kind()) != "output") {
    if (device != nullptr) alcCloseDevice(device);
    return {};
  }
  auto* output = static_cast<ALCdevice_output*>(device)->output;
  if (openDelayMs > 0) {
    EXPECT_FALSE(AudioOutput_DeviceOpen(output));
  }
  while (waitForDevice && !AudioOutput_DeviceOpen(output)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);

  std::vector<int16_t> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * 330.0 * (i + 1) / 48000.0));
  }
  uint32_t b = 0, s = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO16, tone.data(), static_cast<int32_t>(tone.size() * 2), 48000);
  alGenSources(1, &s);
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcei(s, AL_LOOPING, 1);
  alSourcePlay(s);

  std::vector<int16_t> pcm;
  while (true) {  // ctest's time-out bounds the wait
    pcm = disk.Written();
    const size_t first = FirstSound(pcm);
    if (first < pcm.size() && pcm.size() >= first + 2 * kCompared) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  alcMakeContextCurrent(nullptr);
  alcCloseDevice(device);
  alcDestroyContext(context);
  const size_t first = FirstSound(pcm);
  return std::vector<int16_t>(pcm.begin() + static_cast<std::ptrdiff_t>(first),
                              pcm.begin() + static_cast<std::ptrdiff_t>(first + 2 * kCompared));
}

TEST(output_device, OpenedOnAThreadItPlaysTheSameSamplesAsAnOpenDevice) {
  const std::vector<int16_t> reference = PlayTone(0, true);
  if (reference.empty()) GTEST_SKIP() << "the disk audio driver is not available";
  struct Case {
    const char* name;
    int32_t openDelayMs;
  } cases[] = {{"opens at once", 0}, {"sound starts while the device opens", 250}};
  for (const Case& c : cases) {
    const std::vector<int16_t> pcm = PlayTone(c.openDelayMs, false);
    ASSERT_EQ(pcm.size(), reference.size()) << c.name;
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], reference[i]) << c.name << ", sample " << i;
  }
}

// The mixer's side: once the close returns nothing fills again, though the device is still closing.
struct Counter {
  std::atomic<int32_t> calls{0};
};

void CountFill(void* user, uint8_t* out, int32_t bytes) {
  static_cast<Counter*>(user)->calls.fetch_add(1);
  for (int32_t i = 0; i < bytes; ++i) out[i] = 1;
}

TEST(output_device, ClosesWithoutWaitingForTheDeviceToDrain) {
  DiskDriver disk;
  // Blocks of 200 ms: the system waits two of them for the device to play out before it closes.
  constexpr int32_t kFrames = 9600;
  Counter counter;
  char error[256];
  AudioOutputSpec spec{};
  AudioOutput* o = AudioOutput_Open(48000, kFrames, &CountFill, nullptr, &counter, &spec, error, sizeof error);
  ASSERT_NE(o, nullptr) << error;
  AudioOutput_Start(o);
  while (!AudioOutput_DeviceOpen(o) || counter.calls.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto before = std::chrono::steady_clock::now();
  AudioOutput_Close(o);
  const auto took = std::chrono::steady_clock::now() - before;
  const int32_t atClose = counter.calls.load();
  EXPECT_LT(took, std::chrono::milliseconds(200));
  // The next open closes it on its own thread first; the fill is not called again meanwhile.
  AudioOutput* next = AudioOutput_Open(48000, kFrames, &CountFill, nullptr, &counter, &spec, error, sizeof error);
  ASSERT_NE(next, nullptr) << error;
  EXPECT_EQ(counter.calls.load(), atClose);
  AudioOutput_Close(next);
}

// The end of a run begins the close as its main loop exits: from then on neither device mixes, so
// the sources stand still, though the close itself comes later.
int32_t Offset(uint32_t source) {
  int32_t offset = -1;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  return offset;
}

TEST(output_device, ABegunCloseStopsTheMixingOfEitherDevice) {
  const struct Case {
    const char* name;
    bool silent;
  } cases[] = {{"the sound output", false}, {"the silent device", true}};
  for (const Case& c : cases) {
    DiskDriver disk;
    AudioDevice_ForceSilent(c.silent);
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    AudioDevice_ForceSilent(false);
    ASSERT_NE(device, nullptr) << c.name;
    if (!c.silent && std::string(device->Kind()) != "output") {
      alcCloseDevice(device);
      GTEST_SKIP() << "the disk audio driver is not available";
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    // 48,001 frames: no whole number of blocks below 48,001 brings a loop back to the same offset.
    std::vector<int16_t> tone(48001, 3000);
    uint32_t b = 0, s = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, tone.data(), static_cast<int32_t>(tone.size() * 2), 48000);
    alGenSources(1, &s);
    alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
    while (Offset(s) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // ctest bounds it

    alcBeginCloseDevice(device);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a block in progress ends
    const int32_t after = Offset(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a silent block is due every 33 ms
    EXPECT_EQ(Offset(s), after) << c.name;

    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE) << c.name;
    alcDestroyContext(context);
  }
}

// The end of a run stops the mixing first and closes later: the stop neither waits for a block
// still being mixed nor lets another one start.
struct HeldFill {
  std::atomic<bool> armed{false};  // set once the device plays: the fallback mixes under the lock
  std::atomic<int32_t> calls{0};   // fills since armed
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
};

void HoldFirstArmedFill(void* user, uint8_t* out, int32_t bytes) {
  auto* h = static_cast<HeldFill*>(user);
  for (int32_t i = 0; i < bytes; ++i) out[i] = 1;
  if (!h->armed.load() || h->calls.fetch_add(1) != 0) return;
  h->inside.store(true);
  while (!h->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  h->inside.store(false);
}

TEST(output_device, AStopTakesNoFurtherBlockWithoutWaitingForTheOneBeingMixed) {
  DiskDriver disk;
  HeldFill held;
  char error[256];
  AudioOutputSpec spec{};
  AudioOutput* o = AudioOutput_Open(48000, 480, &HoldFirstArmedFill, nullptr, &held, &spec, error, sizeof error);
  ASSERT_NE(o, nullptr) << error;
  AudioOutput_Start(o);
  while (!AudioOutput_DeviceOpen(o)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  held.armed.store(true);
  while (!held.inside.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A stop that waited for the held block would not return before the release.
  auto stop = std::async(std::launch::async, [o] { AudioOutput_Stop(o); });
  EXPECT_EQ(stop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(held.inside.load());
  held.release.store(true);
  stop.wait();
  while (held.inside.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Blocks of 10 ms: ten more would have been asked for by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(held.calls.load(), 1);
  AudioOutput_Close(o);
  EXPECT_EQ(held.calls.load(), 1);
}

}  // namespace

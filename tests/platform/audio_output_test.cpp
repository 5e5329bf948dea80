// The sound output opens its device on a thread of its own: what the mixer hands it before the
// device is there must reach the device whole and in order, and a device that never opens leaves a
// silent output that still runs.
#include "platform/audio_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kFrequency = 48000;
constexpr int32_t kFrames = 480;

// A mixer stand-in: `silentBlocks` blocks of silence, then every frame the next number of a counter
// starting at 1 in both channels.
struct CountingMixer {
  int32_t silentBlocks = 0;
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int32_t> failures{0};
  std::string reason;
  int32_t next = 1;
};

void CountingFill(void* user, uint8_t* out, int32_t bytes) {
  auto* m = static_cast<CountingMixer*>(user);
  if (m->inside.fetch_add(1) != 0) m->overlapped = true;
  auto* samples = reinterpret_cast<int16_t*>(out);
  const int32_t frames = bytes / 4;
  const bool silent = m->calls.load() < m->silentBlocks;
  for (int32_t f = 0; f < frames; ++f) {
    const int16_t v = silent ? 0 : static_cast<int16_t>(m->next);
    if (!silent) m->next = m->next % 30000 + 1;
    samples[2 * f] = v;
    samples[2 * f + 1] = v;
  }
  m->calls.fetch_add(1);
  m->inside.fetch_sub(1);
}

void CountingFailed(void* user, const char* reason) {
  auto* m = static_cast<CountingMixer*>(user);
  m->reason = reason;
  m->failures.fetch_add(1);
}

template <typename Done>
void WaitFor(Done done) {
  // ctest's time-out bounds the wait.
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class AudioOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(path_, sizeof path_, "/tmp/lumenar_output_XXXXXX");
    const int fd = mkstemp(path_);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_, 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
  }
  void TearDown() override {
    AudioOutput_DelayOpenForTests(0);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::remove(path_);
  }
  std::vector<int16_t> Written() const {
    std::vector<int16_t> pcm;
    if (std::FILE* f = std::fopen(path_, "rb")) {
      pcm.resize(1 << 22);
      pcm.resize(std::fread(pcm.data(), sizeof(int16_t), pcm.size(), f));
      std::fclose(f);
    }
    return pcm;
  }
  AudioOutput* Open(CountingMixer* m) {
    char error[256];
    AudioOutputSpec spec{};
    AudioOutput* o = AudioOutput_Open(kFrequency, kFrames, &CountingFill, &CountingFailed, m, &spec, error, sizeof error);
    if (o != nullptr) {
      EXPECT_EQ(spec.frequency, kFrequency);
      EXPECT_EQ(spec.channels, 2);
      EXPECT_FALSE(spec.isFloat);
      EXPECT_EQ(spec.frames, kFrames);
    }
    return o;
  }
  char path_[64];
};

struct HandoverCase {
  const char* name;
  int32_t openDelayMs;
  int32_t silentBlocks;
};

class AudioOutputHandoverTest : public AudioOutputTest, public testing::WithParamInterface<HandoverCase> {};

TEST_P(AudioOutputHandoverTest, WhatIsMixedBeforeTheDeviceOpensIsPlayedWholeAndInOrder) {
  const HandoverCase c = GetParam();
  AudioOutput_DelayOpenForTests(c.openDelayMs);
  CountingMixer m;
  m.silentBlocks = c.silentBlocks;
  AudioOutput* o = Open(&m);
  ASSERT_NE(o, nullptr);
  // Open returned while the device was still on its way.
  if (c.openDelayMs > 0) {
    EXPECT_FALSE(AudioOutput_DeviceOpen(o));
  }
  AudioOutput_Start(o);
  WaitFor([&] { return AudioOutput_DeviceOpen(o); });
  const int32_t atOpen = m.calls.load();
  WaitFor([&] { return m.calls.load() >= atOpen + 20; });
  AudioOutput_Close(o);
  EXPECT_FALSE(m.overlapped);
  EXPECT_EQ(m.failures.load(), 0);
  if (c.openDelayMs > 0) {
    // The fallback mixed while the device opened, up to the first block with sound (that it then
    // waited there shows in the counter below, which starts at 1 and never skips).
    EXPECT_GE(atOpen, c.silentBlocks + 1);
  }

  const std::vector<int16_t> pcm = Written();
  size_t first = 0;
  while (first < pcm.size() && pcm[first] == 0) ++first;
  ASSERT_LT(first, pcm.size()) << "nothing but silence reached the device";
  // The device plays silence between the close and its own stop; nothing else follows the sound.
  size_t end = pcm.size();
  while (end > first && pcm[end - 1] == 0) --end;
  const size_t frames = (end - first + 1) / 2;
  ASSERT_GE(frames, static_cast<size_t>(10 * kFrames));
  int32_t expected = 1;
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(pcm[first + 2 * f], expected) << "frame " << f;
    ASSERT_EQ(pcm[first + 2 * f + 1], expected) << "frame " << f;
    expected = expected % 30000 + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioOutputHandoverTest,
    testing::Values(HandoverCase{"OpensAtOnce", 0, 0}, HandoverCase{"SoundFromTheFirstBlock", 300, 0},
                    HandoverCase{"SilenceThenSound", 300, 3}),
    [](const testing::TestParamInfo<HandoverCase>& info) { return std::string(info.param.name); });

TEST_F(AudioOutputTest, ADeviceThatDoesNotOpenIsSaidOnceAndTheOutputGoesOnSilently) {
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/lumenar/out.raw", 1);
  CountingMixer m;
  AudioOutput* o = Open(&m);
  ASSERT_NE(o, nullptr);
  AudioOutput_Start(o);
  WaitFor([&] { return m.failures.load() > 0; });
  // The block held for the device is dropped and the clock runs on.
  const int32_t atFailure = m.calls.load();
  WaitFor([&] { return m.calls.load() >= atFailure + 5; });
  EXPECT_FALSE(AudioOutput_DeviceOpen(o));
  AudioOutput_Close(o);
  EXPECT_EQ(m.failures.load(), 1);
  EXPECT_FALSE(m.reason.empty());
  EXPECT_FALSE(m.overlapped);
}

TEST_F(AudioOutputTest, ClosingWhileTheDeviceOpensOrBeforeStartMixesNothing) {
  for (const int32_t delay : {0, 100}) {
    AudioOutput_DelayOpenForTests(delay);
    CountingMixer m;
    AudioOutput* o = Open(&m);
    ASSERT_NE(o, nullptr);
    AudioOutput_Close(o);
    EXPECT_EQ(m.calls.load(), 0) << delay;
    EXPECT_EQ(m.failures.load(), 0) << delay;
  }
}

// Also right after a close, whose device the next open would otherwise close on its own thread:
// the driver asked for now is the one tried.
TEST_F(AudioOutputTest, AnAudioLayerThatCannotStartIsAnErrorAtOnce) {
  for (const bool afterAClose : {false, true}) {
    if (afterAClose) {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      CountingMixer played;
      AudioOutput* o = Open(&played);
      ASSERT_NE(o, nullptr);
      AudioOutput_Start(o);
      WaitFor([&] { return AudioOutput_DeviceOpen(o); });
      AudioOutput_Close(o);
    }
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    CountingMixer m;
    char error[256] = "x";
    AudioOutputSpec spec{};
    AudioOutput* o = AudioOutput_Open(kFrequency, kFrames, &CountingFill, &CountingFailed, &m, &spec, error, sizeof error);
    EXPECT_EQ(o, nullptr) << afterAClose;
    AudioOutput_Close(o);
    EXPECT_STRNE(error, "") << afterAClose;
    EXPECT_STRNE(error, "x") << afterAClose;
    EXPECT_EQ(m.failures.load(), 0) << afterAClose;
  }
}

}  // namespace

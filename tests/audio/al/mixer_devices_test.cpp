// Output devices: the silent device's clock and the sound output through the system's disk driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/al/mixer.h"

namespace {

TEST(mixer_Devices, SilentDeviceMixesOneBlockPer33333MicrosecondsOfClock) {
  ALCdevice_null device;
  Panning_Build(&device);
  ALCcontext* context = alcCreateContext(&device, nullptr);
  alcMakeContextCurrent(context);
  std::vector<int16_t> samples(48000, 1000);
  uint32_t b = 0, s = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO16, samples.data(), 96000, 48000);
  alGenSources(1, &s);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);

  device.base = 1'000'000;  // the clock reading at start
  struct Step {
    int64_t now;
    int32_t blocks;
    int32_t offset;
  } steps[] = {
      {1'000'000, 0, 0},
      {1'033'333, 0, 0},      // 1,599 frames are due
      {1'033'334, 1, 1600},   // base 1,033,333: one block per 33,333 us
      {1'100'000, 2, 4800},   // base 1,066,666 after the second
      {1'100'000, 0, 4800},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(device.Pump(st.now), st.blocks) << st.now;
    int32_t offset = -1;
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, st.offset) << st.now;
  }
  EXPECT_EQ(device.base, 1'099'999);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}

TEST(mixer_Devices, OpeningFallsBackToTheSilentDevice) {
  AudioDevice_ForceSilent(true);
  ALCdevice_struct* d = alcOpenDevice(nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->Kind(), "null");
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(alcCloseDevice(d), ALC_TRUE);
  AudioDevice_ForceSilent(false);
}

// The disk driver writes every mixed block to a file; the test reads back the first frames after the
// silence before the source started.
TEST(mixer_Devices, DiskDriverReceivesTheMixedPcm) {
  char path[] = "/tmp/lumenar_disk_audio_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fclose(fdopen(fd, "wb"));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);

  ALCdevice_struct* device = alcOpenDevice(nullptr);
  ASSERT_NE(device, nullptr);
  if (std::string(device->Kind()) != "output") {
    alcCloseDevice(device);
    std::remove(path);
    GTEST_SKIP() << "the disk audio driver is not available";
  }
  ASSERT_EQ(device->format, AL_FORMAT_STEREO16);
  ASSERT_EQ(device->frequency, 48000);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);

  // One second of a 440 Hz cosine, so the first frame is not silent.
  std::vector<int16_t> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(16000.0 * std::cos(2.0 * 3.14159265358979 * 440.0 * i / 48000.0));
  }
  uint32_t b = 0, s = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO16, tone.data(), 96000, 48000);
  alGenSources(1, &s);
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcei(s, AL_LOOPING, 1);
  alSourcePlay(s);

  constexpr size_t kFrames = 4800;
  std::vector<int16_t> pcm;
  size_t first = 0;
  bool found = false;
  // Wait (without a deadline of our own: ctest's time-out bounds it) until enough frames follow
  // the first non-silent one.
  while (true) {
    std::FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    pcm.assign(1 << 20, 0);
    pcm.resize(std::fread(pcm.data(), sizeof(int16_t), pcm.size(), f));
    std::fclose(f);
    found = false;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      if (pcm[i] != 0) {
        first = i;
        found = true;
        break;
      }
    }
    if (found && pcm.size() >= first + 2 * kFrames) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  alcMakeContextCurrent(nullptr);
  alcCloseDevice(device);
  alcDestroyContext(context);
  std::remove(path);
  unsetenv("SDL_AUDIODRIVER");

  const float g = 1.0f / std::sqrt(2.0f);
  for (size_t k = 0; k < kFrames; ++k) {
    const float v = (static_cast<float>(tone[k]) / 32768.0f) * g * 32768.0f;
    const int16_t expected = static_cast<int16_t>(v);
    ASSERT_EQ(pcm[first + 2 * k], expected) << k;
    ASSERT_EQ(pcm[first + 2 * k + 1], expected) << k;
  }
}

}  // namespace

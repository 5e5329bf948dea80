// A current context on a silent device that is never started: tests drive the mixer themselves.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/al/mixer.h"

class AlContextTest : public testing::Test {
 protected:
  void SetUp() override {
    device_ = new ALCdevice_null;
    Panning_Build(device_);
    context_ = alcCreateContext(device_, nullptr);
    alcMakeContextCurrent(context_);
    LastMixTime.store(0);
    FrameTimeStamp.store(0);
    PendingDeviceError.store(0);
  }
  void TearDown() override {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    delete device_;
    LastMixTime.store(0);
    FrameTimeStamp.store(0);
  }

  uint32_t Source() {
    uint32_t id = 0;
    alGenSources(1, &id);
    return id;
  }
  uint32_t Buffer(int32_t format, const void* data, int32_t size, int32_t frequency) {
    uint32_t id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, format, data, size, frequency);
    return id;
  }
  // One block of 16-bit stereo output, mixed and advanced.
  std::vector<int16_t> Block(int32_t frames = 1600) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    Mixer_Mix(device_, out.data(), frames);
    Mixer_Advance(device_, frames);
    return out;
  }

  ALCdevice_null* device_ = nullptr;
  ALCcontext* context_ = nullptr;
};

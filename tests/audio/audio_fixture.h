// The audio system started on a silent device that is never started (no threads), with sounds read
// from archive chunks the archive writer builds.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/audio_system.h"
#include "audio/al/kwopenal.h"
#include "audio/al/mixer.h"
#include "game_speed_double.h"
#include "tools/archive_writer.h"

// A RIFF WAVE image of 16-bit samples.
inline std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
  std::vector<uint8_t> out;
  // Writes the lowest byte first, whatever the byte order of the machine, as RIFF requires.
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts everything after this field: 4 bytes of WAVE, 8 + 16 of the format chunk and 8 of the
  // data header make 36. A second of 48 kHz mono has 96,000 data bytes, so 96,036 is written and
  // the image is 96,044 bytes long.
  u32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

// The built image and where each audio chunk's data lies in it.
struct AudioArchive {
  // Data() points into these bytes, so the archive has to outlive whatever reads through that
  // pointer.
  lumarc::BuiltArchive built;
  const uint8_t* Data(const char* tag) const { return built.bytes.data() + built.DataOffset(tag); }
  size_t Size(const char* tag) const {
    for (const lumarc::ChunkPlacement& c : built.chunks) {
      if (c.tag == tag) return c.size;
    }
    // A chunk that was not built has size 0; Load uses this to skip the groups.
    return 0;
  }
};

inline AudioArchive BuildAudioArchive(const std::vector<lumarc::SoundSpec>& sounds,
                                      const std::vector<lumarc::AudioDataSpec>& data,
                                      const std::vector<lumarc::Text>& groups = {}) {
  lumarc::ArchiveWriter w;
  w.Header(lumarc::HeaderSpec{});
  w.Sounds(sounds);
  if (!groups.empty()) w.AudioGroups(groups);
  w.AudioData(data);
  AudioArchive a;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a failed
  // build the caller still receives an archive.
  EXPECT_TRUE(w.Build(&a.built, &error)) << error;
  return a;
}

// The audio system keeps its state in globals, so each test sets up a context of its own and has
// to leave the tables empty for the next one.
class AudioSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    device_ = new ALCdevice_null;
    Panning_Build(device_);
    context_ = alcCreateContext(device_, nullptr);
    alcMakeContextCurrent(context_);
    s_speed = 60.0;
    Audio_SetFlags(false, true);
  }
  void TearDown() override {
    // The system shuts down while its context is still current. The context then goes before the
    // device it was created on.
    Audio_Shutdown();
    Audio_ResetTables();
    Audio_SetFlags(false, false);
    s_speed = 0;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    delete device_;
  }

  // Reads the chunks, starts the system and prepares the sounds.
  void Load(const AudioArchive& a) {
    // An ASSERT here leaves only Load, and the calling test goes on. The sounds are read first,
    // then the optional groups, then the wave data; preparing the sounds comes last, once the
    // system is started.
    const size_t imageSize = a.built.bytes.size();
    const uint8_t* image = a.built.bytes.data();
    std::string error;
    ASSERT_TRUE(Audio_Load(a.Data("SOND"), a.Size("SOND"), image, imageSize, &error)) << error;
    if (a.Size("AGRP") > 0) {
      ASSERT_TRUE(AudioGroup_Load(a.Data("AGRP"), a.Size("AGRP"), image, imageSize, &error));
    }
    ASSERT_TRUE(Audio_WAVs(a.Data("AUDO"), a.Size("AUDO"), image, imageSize, 0, &error)) << error;
    Audio_Init();
    Audio_PrepareSounds();
  }

  // One sound of kind 0 with a second of 48 kHz mono data.
  void LoadOneSound(int32_t kind = 0) {
    // Kept in a member so that the image the loaders were given lives as long as the test.
    archive_ = BuildAudioArchive({{true, "snd_tick", kind, ".wav", "tick.wav", 0, 0.75f, 1.0f, 0, 0}},
                                 {{true, WaveImage(std::vector<int16_t>(48000, 1000), 1, 48000)}});
    Load(archive_);
  }

  // Goes from the play id to its voice, then to the source name, then to the mixer's record. Null
  // means that there is no such voice or that no source in the context has its name.
  ALSourceRecord* SourceOf(int32_t playId) {
    AudioVoice* v = Audio_FindVoice(playId);
    if (v == nullptr) return nullptr;
    const uint32_t name = Audio_VoiceSource(v);
    for (ALSourceRecord* s : context_->sources) {
      if (static_cast<uint32_t>(s->id) == name) return s;
    }
    return nullptr;
  }

  // A reference to the global itself, so setting it changes the speed the audio system reads.
  inline static double& s_speed = g_AudioGameSpeed;
  ALCdevice_null* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  AudioArchive archive_;
};

// Ogg streams on the channel-group threads, decoded sounds, emitters, the listener and falloff models.
// The silent device is pumped by the test; the streaming threads run for real, so the test waits
// for their work (bounded by ctest's time-out, never by a clock of its own).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "audio/audio_emitters.h"
#include "audio/ogg_audio.h"
#include "audio_fixture.h"
#include "data/file_layer.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFixture(const char* name) {
  std::ifstream in(std::string(LUMENAR_AUDIO_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class stream_Streams : public AudioSystemTest {
 protected:
  void SetUp() override {
    AudioSystemTest::SetUp();
    root_ = fs::path(testing::TempDir()) / ("lumenar_audio_streams_" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetGameName("AudioStreams");
    LoadSave_SetProgramFolder(LUMENAR_AUDIO_FIXTURES_DIR);
    LoadOneSound();
  }
  void TearDown() override {
    AudioSystemTest::TearDown();
    LoadSave_SetGameName("AudioStreams");
    fs::remove_all(root_);
  }

  ALSourceRecord* Source(int32_t index) {
    const uint32_t name = Audio_SourceName(index);
    for (ALSourceRecord* s : context_->sources) {
      if (static_cast<uint32_t>(s->id) == name) return s;
    }
    return nullptr;
  }
  int32_t SourceInt(int32_t index, int32_t parameter) {
    int32_t v = 0;
    alGetSourcei(Audio_SourceName(index), parameter, &v);
    return v;
  }
  static void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  // Waits until the streaming thread has queued the source's buffers, i.e. started the stream.
  void WaitStarted(int32_t index) {
    while (SourceInt(index, AL_BUFFERS_QUEUED) == 0 || SourceInt(index, AL_SOURCE_STATE) != AL_PLAYING) Nap();
  }
  // One block of the silent device, then the thread's refill (of both buffers, for a stream that
  // never ends).
  void PumpBlock(int32_t index, bool endless = false) {
    now_ += 33'334;
    device_->Pump(now_);
    while (SourceInt(index, AL_SOURCE_STATE) == AL_PLAYING &&
           (SourceInt(index, AL_BUFFERS_PROCESSED) > 0 || (endless && SourceInt(index, AL_BUFFERS_QUEUED) < 2))) {
      Nap();
    }
  }

  fs::path root_;
  int64_t now_ = 0;
};

TEST_F(stream_Streams, CreateFindsTheFileAndReportsAMissingOne) {
  const int32_t id = Audio_CreateStream("tone_mono.ogg");
  EXPECT_EQ(id, kAudioStreamBase);
  EXPECT_EQ(Audio_CreateStream("tone_stereo.ogg"), kAudioStreamBase + 1);
  EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
  EXPECT_EQ(Audio_GetType(id), 1);
  EXPECT_EQ(Audio_GetSound(id)->path, std::string(LUMENAR_AUDIO_FIXTURES_DIR) + "/tone_mono.ogg");
  // Gain on a stream id is the sound's own gain.
  Audio_SetGain(id, 0.25f, 0);
  EXPECT_FLOAT_EQ(Audio_GetSound(id)->gain, 0.25f);
  EXPECT_EQ(Audio_GetSoundLength(id + 1), 0.0);  // until a track position query reads the stream
  EXPECT_EQ(Audio_DestroyStream(kAudioStreamBase - 1), -1);
  EXPECT_EQ(Audio_DestroyStream(kAudioStreamBase + 7), -1);
}

TEST_F(stream_Streams, SourceSPlaysInGroupSModFour) {
  for (int i = 0; i < 5; ++i) ASSERT_GT(Audio_PlaySimpleSound(0, 1, 1), 0);  // voices 0-4
  const int32_t stream = Audio_CreateStream("tone_mono.ogg");
  const int32_t id = Audio_PlaySimpleSound(stream, 1, 1);
  ASSERT_GT(id, kAudioPlayBase);
  EXPECT_EQ(Audio_FindVoice(id)->sourceIndex, 5);
  EXPECT_TRUE(COggAudio_GroupStarted(1));
  EXPECT_FALSE(COggAudio_GroupStarted(0));
  WaitStarted(5);
  EXPECT_EQ(SourceInt(5, AL_BUFFERS_QUEUED), 2);
}

TEST_F(stream_Streams, LoopingStreamWrapsSeeksAndIsDestroyedWhilePlaying) {
  const int32_t stream = Audio_CreateStream("tone_mono.ogg");
  const int32_t id = Audio_PlaySimpleSound(stream, 1, 1);
  ASSERT_GT(id, kAudioPlayBase);
  const int32_t index = Audio_FindVoice(id)->sourceIndex;
  WaitStarted(index);
  // Two seconds of blocks: a one-second sound loops and keeps playing.
  for (int block = 0; block < 60; ++block) PumpBlock(index, true);
  Audio_Tick();
  EXPECT_TRUE(Audio_IsPlaying(id));
  int32_t played = 0;
  float start = -1;
  ASSERT_TRUE(COggAudio_FindChannel(index, &played, &start));
  EXPECT_GE(played, 4);  // 8,192-frame buffers of 22,050 Hz: more than a second's worth
  const float looped = Audio_GetTrackPos(id);
  EXPECT_GE(looped, 0.0f);
  EXPECT_LT(looped, 1.0f);  // the position modulo the length

  Audio_SetTrackPos(id, 0.5f);
  // Once the thread has sought, the position is the seek's; then it moves on from there.
  while (Audio_GetTrackPos(id) != 0.5f || SourceInt(index, AL_SOURCE_STATE) != AL_PLAYING ||
         SourceInt(index, AL_BUFFERS_QUEUED) < 2) {
    Nap();
  }
  PumpBlock(index, true);
  EXPECT_GE(Audio_GetTrackPos(id), 0.5f);
  EXPECT_LE(Audio_GetTrackPos(id), 0.5f + 736.0f / 22050.0f);
  EXPECT_TRUE(Audio_IsPlaying(id));

  // Destroyed while playing: the id stops resolving at once, the record lives until the channel
  // ends, and then the id names nothing.
  EXPECT_EQ(Audio_DestroyStream(stream), 1);
  EXPECT_EQ(Audio_GetSound(stream), nullptr);
  EXPECT_EQ(Audio_DestroyStream(stream), 1);
  while (Audio_StreamSounds()[0] != nullptr) {
    Audio_Tick();
    PumpBlock(index);
  }
  EXPECT_EQ(Audio_DestroyStream(stream), -1);
  EXPECT_FALSE(Audio_IsPlaying(id));
}

TEST_F(stream_Streams, NonLoopingStreamEndsAndFreesItsVoice) {
  const int32_t stream = Audio_CreateStream("tone_stereo.ogg");
  const int32_t id = Audio_PlaySimpleSound(stream, 1, 0);
  const int32_t index = Audio_FindVoice(id)->sourceIndex;
  WaitStarted(index);
  int blocks = 0;
  while (Audio_IsPlaying(id) && blocks < 10000) {
    // After an underrun the thread restarts the source; no block is mixed until it has.
    while (SourceInt(index, AL_SOURCE_STATE) != AL_PLAYING && Audio_IsPlaying(id)) {
      Audio_Tick();
      Nap();
    }
    PumpBlock(index);
    Audio_Tick();
    ++blocks;
  }
  EXPECT_GE(blocks, 29);  // a second of sound at 1,600 frames a block
  ASSERT_LT(blocks, 10000);
  Audio_StopSound(stream);
  EXPECT_FALSE(Audio_Voices()[static_cast<size_t>(index)]->active);
}

TEST_F(stream_Streams, StoppingBeforeTheThreadWakesLeavesTheChannelIdle) {
  const int32_t stream = Audio_CreateStream("tone_mono.ogg");
  const int32_t id = Audio_PlaySimpleSound(stream, 1, 1);
  AudioVoice* v = Audio_FindVoice(id);
  AudioVoice_Stop(v, true);
  while (v->active) {
    Audio_Tick();
    Nap();
  }
  EXPECT_EQ(SourceInt(v->sourceIndex, AL_SOURCE_STATE) == AL_PLAYING, false);
}

TEST_F(stream_Streams, OggInTheArchiveIsDecodedOrStreamedFromMemory) {
  const std::vector<uint8_t> ogg = ReadFixture("tone_mono.ogg");
  ASSERT_FALSE(ogg.empty());
  Audio_Shutdown();
  Audio_SetFlags(false, true);
  archive_ = BuildAudioArchive({{true, "snd_decoded", 103, ".ogg", "d.ogg", 0, 1.0f, 1.0f, 0, 0},
                                {true, "snd_compressed", 102, ".ogg", "c.ogg", 0, 1.0f, 1.0f, 0, 0}},
                               {{true, ogg}});
  Load(archive_);
  const AudioSound* decoded = Audio_GetSound(0);
  ASSERT_GT(decoded->alBuffer, 0);
  int32_t size = 0;
  alGetBufferi(static_cast<uint32_t>(decoded->alBuffer), AL_SIZE, &size);
  EXPECT_EQ(size, 22050 * 2);
  EXPECT_NEAR(Audio_GetSoundLength(0), 1.0, 1e-6);
  EXPECT_NEAR(Audio_GetSoundLength(1), 1.0, 1e-6);

  const int32_t id = Audio_PlaySimpleSound(1, 1, 0);
  ASSERT_GT(id, kAudioPlayBase);
  WaitStarted(Audio_FindVoice(id)->sourceIndex);
}

using stream_Emitters = AudioSystemTest;

TEST_F(stream_Emitters, DefaultsReuseAndFalloffModels) {
  LoadOneSound();
  const int32_t e = Audio_CreateEmitter();
  EXPECT_EQ(e, 0);
  AudioEmitter* rec = Audio_GetEmitter(e);
  EXPECT_FLOAT_EQ(rec->falloffReference, 100.0f);
  EXPECT_FLOAT_EQ(rec->falloffMaximum, 100000.0f);
  EXPECT_FLOAT_EQ(rec->falloffFactor, 1.0f);
  EXPECT_EQ(Audio_CreateEmitter(), 1);
  Audio_SetEmitterPosition(0, 5, 6, 7);
  Audio_FreeEmitter(0);
  EXPECT_FALSE(Audio_EmitterExists(0));
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  float p[3];
  Audio_GetEmitterPosition(0, p);
  EXPECT_FLOAT_EQ(p[1], 6.0f);  // a reused emitter keeps its last position
  for (int i = 2; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  EXPECT_EQ(Audio_CreateEmitter(), 8);  // the table grows by eight
  Audio_GetEmitterPosition(8, p);
  EXPECT_FLOAT_EQ(p[0], 0.0f);

  const int32_t models[] = {AL_NONE, 0xD001, 0xD002, 0xD003, 0xD004, 0xD005, 0xD006};
  for (int m = 0; m <= 6; ++m) {
    Audio_SetFalloffModel(m);
    EXPECT_EQ(context_->distanceModel, models[m]) << m;
  }
  Audio_SetFalloffModel(7);
  EXPECT_EQ(context_->distanceModel, 0xD006);

  Audio_SetEmitterGain(1, -1.0f);
  EXPECT_FLOAT_EQ(Audio_GetEmitterGain(1), 1.0f);
  Audio_SetPitch(0, 1.5f);
  const int32_t id = Audio_PlaySound(1, 0, 1, 1);
  ASSERT_GT(id, kAudioPlayBase);
  Audio_SetEmitterPitch(1, 2.0f);
  EXPECT_FLOAT_EQ(SourceOf(id)->pitch, 3.0f);
  EXPECT_EQ(Audio_PlaySound(8 + 8, 0, 0, 1), -1);  // outside the table

  Audio_SetMasterGain(1, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 1.0f);
  Audio_SetMasterGain(0, -2.0f);
  EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.0f);
  EXPECT_FLOAT_EQ(context_->listenerGain, 0.0f);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
}

}  // namespace

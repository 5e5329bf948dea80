// The builtins under -noaudio, the legacy back end's plays and fades, and the media-command stand-in.
#include <cstring>

#include "audio/audio_builtins.h"
#include "audio/sound_hardware.h"
#include "audio_fixture.h"
#include "runtime/builtin_kit.h"
#include "runtime/value.h"

namespace {

using voices_Startup = AudioSystemTest;

// A looping voice is started before the flag is set, so that a builtin which ran in spite of it
// would have something to stop.
TEST_F(voices_Startup, WithNoAudioEveryAudioBuiltinStoresNothing) {
  LoadOneSound();
  const int32_t playing = Audio_PlaySimpleSound(0, 1, 1);
  Audio_SetFlags(true, true);
  size_t count = 0;
  const BuiltinRow* rows = Audio_BuiltinRows(&count);
  ASSERT_GT(count, 60u);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].name);
    RValue args[9];
    // Every argument is a real 0, which is also the id of the loaded sound and a channel count, so
    // a handler that ignored the flag would hit something that exists.
    for (RValue& a : args) {
      Value_Clear(&a);
      Value_SetReal(&a, 0.0);
    }
    RValue result;
    Value_Clear(&result);
    rows[i].handler(result, nullptr, nullptr, rows[i].argc, args);
    if (std::strcmp(rows[i].name, "audio_stop_recording") == 0) {
      EXPECT_EQ(result.real, -1.0);  // still runs: recorder 0 is not recording
    } else {
      EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    }
    Value_Free(&result);
  }
  Audio_SetFlags(false, true);
  EXPECT_TRUE(Audio_IsPlaying(playing));  // audio_stop_all and friends did nothing
  EXPECT_EQ(Audio_SourceCount(), 128);    // audio_channel_num(0) did nothing
}

TEST_F(voices_Startup, BuiltinsReachTheSystem) {
  LoadOneSound();
  size_t count = 0;
  const BuiltinRow* rows = Audio_BuiltinRows(&count);
  // Finds the row by name and runs its handler with the number of values given, at most nine. If
  // the name is not in the table or the result is not a real, the answer is -12345.0, which no
  // check below expects, so a misspelled name fails instead of passing quietly.
  auto call = [&](const char* name, std::initializer_list<double> values) {
    RValue args[9];
    size_t n = 0;
    for (double v : values) {
      Value_Clear(&args[n]);
      Value_SetReal(&args[n++], v);
    }
    RValue result;
    Value_Clear(&result);
    for (size_t i = 0; i < count; ++i) {
      if (std::strcmp(rows[i].name, name) == 0) rows[i].handler(result, nullptr, nullptr, static_cast<int32_t>(n), args);
    }
    return result.Kind() == VALUE_REAL ? result.real : -12345.0;
  };
  EXPECT_EQ(call("audio_system", {}), 1.0);
  const double id = call("audio_play_sound", {0, 1, 0});
  EXPECT_GT(id, kAudioPlayBase);
  EXPECT_EQ(call("audio_is_playing", {id}), 1.0);
  // Ids that name nothing get neutral answers: 0 for playing, and below a pitch of 1 for emitter
  // 5, since only emitter 0 was made.
  EXPECT_EQ(call("audio_is_playing", {99}), 0.0);
  EXPECT_EQ(call("audio_emitter_create", {}), 0.0);
  EXPECT_EQ(call("audio_emitter_get_pitch", {5}), 1.0);
  EXPECT_EQ(call("audio_get_listener_count", {}), 1.0);
  call("audio_stop_sound", {id});
  EXPECT_EQ(call("audio_is_playing", {id}), 0.0);
}

TEST_F(voices_Startup, LegacyBackEndPlaysOnFourSourcesAndFadesByTheGameSpeed) {
  const std::vector<uint8_t> image = WaveImage(std::vector<int16_t>(4800, 300), 1, 48000);
  HardwareSound* h = SoundHardware::Load(image.data(), image.size());
  ASSERT_NE(h, nullptr);
  // Five plays use sources 0, 1, 2, 3 and then 0 again: the fifth takes the oldest source, without
  // looking for a free one.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(h->nextSource, i % 4);
    SoundHardware::Play(h, false);
  }
  EXPECT_TRUE(SoundHardware::Playing(h));
  s_speed = 30.0;
  SoundHardware::SetVolume(h, 0.0f, 1000);  // 33 ms per step: 30 steps
  EXPECT_EQ(h->fadeSteps, 30);
  // The volume goes from 1 to 0 in 30 steps, so each takes off about 0.033.
  EXPECT_NEAR(h->volumeStep, -1.0f / 30.0f, 1e-6);
  s_speed = 60.0;
  SoundHardware::SetVolume(h, 0.5f, 10);  // 16 ms per step: 0 steps raised to 1
  // 10 / 16 is 0 in whole numbers, and a change cannot be spread over no steps; with 1 it is done
  // in a single step.
  EXPECT_EQ(h->fadeSteps, 1);
  SoundHardware::Stop(h);
  EXPECT_FALSE(SoundHardware::Playing(h));
  // A header with no chunks after it holds no format and no samples, so the load gives null rather
  // than an empty sound.
  EXPECT_EQ(SoundHardware::Load(reinterpret_cast<const uint8_t*>("RIFFxxxxWAVE"), 12), nullptr);
  // The test frees what the load made. The sources go before the buffer, because OpenAL refuses to
  // delete a buffer that is still attached to a source.
  const uint32_t sources[4] = {h->sources[0], h->sources[1], h->sources[2], h->sources[3]};
  alDeleteSources(4, sources);
  alDeleteBuffers(1, &h->buffer);
  delete h;
}

// Each command fails, the well-formed ones included, and each leaves an empty reply. The buffer
// starts as "x" so that the first case shows it being emptied.
TEST(voices_Media, MediaCommandsAreParsedAndNeverRun) {
  char reply[64] = "x";
  struct Case {
    const char* command;
    bool fails;
  } cases[] = {
      {"open \"/tmp/a.mp3\" type mpegvideo alias MediaFile1", true},
      {"status MediaFile1 mode", true},
      {"play MediaFile1 repeat", true},
      {"rm -rf /", true},
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mci_SendString(c.command, reply, sizeof reply) != 0, c.fails) << c.command;
    EXPECT_STREQ(reply, "");
  }
  char text[128];
  // A null reply of size 0 is accepted when the caller wants only the error code, which is then
  // turned into text.
  Mci_GetErrorString(Mci_SendString("open \"x.mp3\" type mpegvideo alias MediaFile1", nullptr, 0), text, sizeof text);
  EXPECT_STREQ(text, "mp3 playback is not available");
  // A track that never became active is not closed: the next play takes the next alias.
  const int32_t before = MP3_MediaFileNumber();
  // The number is compared with the one read before, so the check does not depend on plays made by
  // other tests.
  MP3_Play("theme.mp3", true);
  MP3_Play("theme.mp3", true);
  EXPECT_EQ(MP3_MediaFileNumber(), before + 2);
  EXPECT_FALSE(MP3_IsPlaying());
}

}  // namespace

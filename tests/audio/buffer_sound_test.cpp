// Buffer sounds: sounds that play the bytes of a runner buffer.
#include <climits>

#include "services_fixture.h"

using vm::Num;

namespace {

class buffer_sound_Sounds : public AudioServicesTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, as LoadOneSound reads the chunks and starts the audio
    // system.
    AudioServicesTest::SetUp();
    LoadOneSound();
  }
};

// Asks the AL buffer, so the answer is the rate the samples are played at and not the one
// requested. `soundId` must name an existing sound.
int32_t BufferFrequency(int32_t soundId) {
  int32_t frequency = 0;
  alGetBufferi(static_cast<uint32_t>(Audio_GetSound(soundId)->alBuffer), AL_FREQUENCY, &frequency);
  return frequency;
}

// The length is the bytes divided by the frame size and by the rate after clamping to 1000..48000.
// 32,000 bytes of 16-bit mono at 16,000 give 1.0 s and stereo half of that; 2000 one-byte frames
// asked for at 500 play at 1000 and last 2 s, not 4.
TEST_F(buffer_sound_Sounds, LengthFollowsTypeChannelsAndTheClampedRate) {
  struct Case {
    int32_t bytes, type, rate, channels;
    double seconds;
    int32_t playedRate;
  };
  const Case cases[] = {
      {32000, 4, 16000, 0, 1.0, 16000},   // buffer_s16 mono
      {32000, 4, 16000, 1, 0.5, 16000},   // stereo
      {32000, 4, 16000, 2, 1.0, 16000},   // 3D plays as mono
      {32000, 1, 16000, 0, 2.0, 16000},   // buffer_u8
      {2000, 1, 500, 0, 2.0, 1000},       // below the lowest rate
      {96000, 4, 96000, 0, 1.0, 48000},   // above the highest rate
  };
  for (const Case& c : cases) {
    const int32_t buffer = Buffer_Create(c.bytes, 0, 1);
    // Offset 0 and length 0 take the whole buffer.
    const double id = Call("audio_create_buffer_sound", {Num(buffer), Num(c.type), Num(c.rate), Num(0), Num(0), Num(c.channels)});
    ASSERT_GE(id, kAudioBufferSoundBase) << c.bytes << " " << c.rate;
    EXPECT_DOUBLE_EQ(Call("audio_sound_length", {Num(id)}), c.seconds) << c.bytes << " " << c.rate;
    EXPECT_EQ(BufferFrequency(static_cast<int32_t>(id)), c.playedRate);
  }
}

// Each refused request answers -1, prints its reason and leaves nothing behind. The cases after
// the table cover offsets and lengths that are adjusted instead of refused.
TEST_F(buffer_sound_Sounds, BadRequestsAreRefused) {
  const int32_t buffer = Buffer_Create(1000, 0, 1);
  // Has to be the second buffer created, since the expected message names it as buffer 1.
  const int32_t empty = Buffer_Create(0, 1, 1);
  struct Case {
    const char* what;
    int32_t buffer, type, offset, length, channels;
    const char* printed;
    const char* reported;
  };
  // In the last row the offset plus the length does not fit in 32 bits, so the range check must
  // not let that sum wrap round to a small or negative end.
  const Case cases[] = {
      {"buffer_s8", buffer, 2, 0, 0, 0,
       "ERROR!!! :: audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)\n",
       "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
      {"no buffer", 99, 4, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 99\n", ""},
      {"empty buffer", empty, 4, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 1 is empty\n", ""},
      {"channels 3", buffer, 4, 0, 0, 3,
       "ERROR!!! :: audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n",
       "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
      {"past the end", buffer, 4, 900, 200, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 200", ""},
      {"negative length", buffer, 4, 100, -50, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 100 length -50", ""},
      {"offset and length past 2^31", buffer, 4, INT_MAX, 10, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483647 length 10", ""},
  };
  for (const Case& c : cases) {
    // Drops an error left by an earlier row, so that the check below sees only this row's.
    vm::TakeReportedError();
    const std::string printed = Printed([&] {
      EXPECT_EQ(Call("audio_create_buffer_sound",
                     {Num(c.buffer), Num(c.type), Num(16000), Num(c.offset), Num(c.length), Num(c.channels)}),
                -1.0)
          << c.what;
    });
    EXPECT_EQ(printed, c.printed) << c.what;
    EXPECT_NE(vm::TakeReportedError().find(c.reported), std::string::npos) << c.what;
  }
  // A refused request must not keep its hold on the buffer: a use count left above 0 would block
  // buffer_delete.
  EXPECT_EQ(Buffer_Get(buffer)->useCount, 0);
  EXPECT_TRUE(Audio_BufferSounds().empty());

  // A partial frame at the end is left out; a sound of no whole frame is refused.
  const double odd = Call("audio_create_buffer_sound", {Num(buffer), Num(4), Num(1000), Num(0), Num(7), Num(1)});
  // Seven bytes hold one whole 4-byte stereo frame, and one frame at 1000 Hz lasts 0.001 s.
  EXPECT_FLOAT_EQ(static_cast<float>(Call("audio_sound_length", {Num(odd)})), 0.001f);
  // Offset 999 leaves a single byte, less than one 2-byte mono frame.
  EXPECT_EQ(Call("audio_create_buffer_sound", {Num(buffer), Num(4), Num(1000), Num(999), Num(0), Num(0)}), -1.0);
  Call("audio_free_buffer_sound", {Num(odd)});

  // A negative offset starts at 0; length 0 takes the rest after the offset.
  const double whole = Call("audio_create_buffer_sound", {Num(buffer), Num(1), Num(1000), Num(-5), Num(0), Num(0)});
  EXPECT_DOUBLE_EQ(Call("audio_sound_length", {Num(whole)}), 1.0);
  // 400 bytes remain after offset 600, which at one byte per frame and 1000 Hz is 0.4 s.
  const double tail = Call("audio_create_buffer_sound", {Num(buffer), Num(1), Num(1000), Num(600), Num(0), Num(0)});
  EXPECT_FLOAT_EQ(static_cast<float>(Call("audio_sound_length", {Num(tail)})), 0.4f);
}

// The sound owns a copy of the samples, yet the buffer still counts as in use until the sound is
// freed. The 4800 frames last 100 ms at 48 kHz, so after two pumps of 34 ms the sound is still
// playing.
TEST_F(buffer_sound_Sounds, TheSoundKeepsItsOwnSamplesWhileTheBufferIsResizedAndCannotBeDeleted) {
  std::vector<int16_t> samples(4800);
  // Past index 4681 the product exceeds 32,767 and wraps to negative values; the neighbours still
  // differ, so shifted samples would not compare equal.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
  const int32_t buffer = S16Buffer(samples);
  const double id = Call("audio_create_buffer_sound", {Num(buffer), Num(4), Num(48000), Num(0), Num(0), Num(0)});
  ASSERT_EQ(id, kAudioBufferSoundBase);
  const double play = Call("audio_play_sound", {Num(id), Num(1), Num(0)});
  ASSERT_GT(play, kAudioPlayBase);
  PumpMs(34);

  // The sound plays its own copy: the old block is freed under the playing source.
  Call("buffer_resize", {Num(buffer), Num(16)});
  // Overwrites what is left of the buffer, so that a sound reading from it would no longer match
  // `samples`.
  std::memset(Buffer_Get(buffer)->data, 0x7F, 16);
  PumpMs(34);
  const ALBufferRecord* record = nullptr;
  for (const ALBufferRecord* b : context_->buffers) {
    if (b->id == Audio_GetSound(static_cast<int32_t>(id))->alBuffer) record = b;
  }
  ASSERT_NE(record, nullptr);
  // The sizes must agree before the memcmp, which reads that many bytes from both sides.
  ASSERT_EQ(record->data.size(), samples.size() * 2);
  EXPECT_EQ(std::memcmp(record->data.data(), samples.data(), record->data.size()), 0);
  EXPECT_TRUE(Audio_IsPlaying(static_cast<int32_t>(play)));

  // Refused while the sound exists: an error is reported and the buffer remains.
  Call("buffer_delete", {Num(buffer)});
  EXPECT_EQ(vm::TakeReportedError().find("Cannot delete buffer, it's in use") != std::string::npos, true);
  EXPECT_NE(Buffer_Get(buffer), nullptr);

  // Freeing the sound also stops its play. A second call finds nothing to free and answers 0.
  EXPECT_EQ(Call("audio_free_buffer_sound", {Num(id)}), 1.0);
  EXPECT_FALSE(Audio_IsPlaying(static_cast<int32_t>(play)));
  EXPECT_EQ(Call("audio_free_buffer_sound", {Num(id)}), 0.0);
  // With the sound gone the buffer is no longer in use, and the same call now deletes it.
  Call("buffer_delete", {Num(buffer)});
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  // Mixes once more after the sound and the buffer are gone, which would reach freed data if a
  // source still held on to either.
  PumpMs(34);
}

}  // namespace

// The voice pool: stealing by priority, soft stops, fades, pitch, channel counts and ids that name
// nothing.
#include "audio_fixture.h"

namespace {

using voices_Pool = AudioSystemTest;

// 128 looping plays at priority 5 take every source the pool starts with, so the next play can
// only be refused or take over a voice.
TEST_F(voices_Pool, FullPoolStealsOnlyForAHigherPriority) {
  LoadOneSound();
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySimpleSound(0, 5, 1));
  EXPECT_GT(ids.front(), kAudioPlayBase);  // a running counter from 400001
  // Ids go up by one per play with no gaps: a first id of 400001 puts the 128th at 400128.
  EXPECT_EQ(ids.back(), ids.front() + 127);
  ASSERT_EQ(Audio_Voices().size(), 128u);

  // An equal priority does not steal. The play is refused with -1, and the loop after it checks
  // that no voice was lost on the way to that answer.
  EXPECT_EQ(Audio_PlaySimpleSound(0, 5, 1), -1);
  for (int32_t id : ids) EXPECT_TRUE(Audio_IsPlaying(id));

  // Priority 6 beats 5. With 128 equal candidates the voice taken is the first in the pool, here
  // also the oldest, and the second one plays on.
  const int32_t stolen = Audio_PlaySimpleSound(0, 6, 1);
  EXPECT_GT(stolen, ids.back());
  EXPECT_FALSE(Audio_IsPlaying(ids.front()));
  EXPECT_TRUE(Audio_IsPlaying(ids[1]));
  // The stolen voice is reused in place, so a pointer kept from the old play now describes the new
  // one. Its id tells the two apart, which is why callers should hold ids.
  EXPECT_EQ(Audio_FindVoice(stolen), Audio_Voices().front());
}

// A soft stop has two stages. The id dies and the gain drops to 0 inside the call, while the
// source runs on silently until the second tick; only then is the voice checked as inactive.
TEST_F(voices_Pool, SoftStopSilencesAtOnceAndStopsTheSourceOnTheSecondTick) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
  ALSourceRecord* source = SourceOf(id);
  ASSERT_NE(source, nullptr);
  Audio_StopSound(id);
  EXPECT_EQ(Audio_FindVoice(id), nullptr);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_FLOAT_EQ(source->gain, 0.0f);
  EXPECT_EQ(source->state, AL_PLAYING);
  Audio_Tick();
  EXPECT_EQ(source->state, AL_PLAYING);
  Audio_Tick();
  EXPECT_EQ(source->state, AL_STOPPED);
  EXPECT_FALSE(Audio_Voices().front()->active);
}

TEST_F(voices_Pool, FadeOfOneSecondAtSixtyFramesTakes62Ticks) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
  Audio_SetGain(id, 0.5f, 1000);
  AudioVoice* v = Audio_FindVoice(id);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->fadeSteps, 62);  // 1000 ms / 16 ms per tick
  // One tick short of the end the gain must still be above its target. With equal steps from 1.0
  // it would be near 0.508, so a fade that ends early or jumps is caught here.
  for (int i = 0; i < 61; ++i) Audio_Tick();
  EXPECT_GT(v->gain, 0.5f);
  Audio_Tick();
  EXPECT_NEAR(v->gain, 0.5f, 1e-5);
  EXPECT_EQ(v->fadeSteps, 0);
  // The source carries voice gain x sound gain (0.75).
  EXPECT_NEAR(SourceOf(id)->gain, 0.5f * 0.75f, 1e-5);

  // Without a time the gain is set at once; a sound id fades the sound itself.
  Audio_SetGain(id, 1.0f, 0);
  EXPECT_FLOAT_EQ(v->gain, 1.0f);
  Audio_SetGain(0, 0.25f, 0);
  EXPECT_FLOAT_EQ(Audio_GetGain(0), 0.25f);
  // No tick runs between the call and this check: a sound's new gain reaches the sources of its
  // playing voices at once, here 1.0 x 0.25.
  EXPECT_NEAR(SourceOf(id)->gain, 0.25f, 1e-6);
  s_speed = 30.0;
  Audio_SetGain(0, 1.0f, 1000);
  // The step count follows the game speed: 1000 / 30 = 33 ms per tick, and 1000 / 33 = 30 steps.
  EXPECT_EQ(Audio_GetSound(0)->fadeSteps, 30);
}

TEST_F(voices_Pool, PitchIsClampedAndReachesTheSources) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
  struct Case {
    float asked, stored;
  } cases[] = {{0.0f, 0.0039f}, {-3.0f, 0.0039f}, {1000.0f, 256.0f}, {1.5f, 1.5f}};
  // The rounds build on each other. In the third the voice still has 0.0039 from the round before,
  // yet the source must read 256 once the sound is set: the sound's pitch replaces the voice's
  // there. A product of the two would give about 1.
  for (const Case& c : cases) {
    Audio_SetPitch(0, c.asked);
    EXPECT_FLOAT_EQ(Audio_GetPitch(0), c.stored) << c.asked;
    EXPECT_FLOAT_EQ(SourceOf(id)->pitch, c.stored) << c.asked;
    Audio_SetPitch(id, c.asked);
    EXPECT_FLOAT_EQ(Audio_GetPitch(id), c.stored) << c.asked;
  }
}

// A count is rounded up to a multiple of four, so 5, 6 and 7 all give 8 while 4 stays 4.
TEST_F(voices_Pool, ChannelCountsComeInWholeGroupsOfFour) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
  struct Case {
    int32_t asked, sources;
  } cases[] = {{1, 4}, {6, 8}, {3, 4}, {4, 4}, {7, 8}, {5, 8}, {128, 128}};
  for (const Case& c : cases) {
    Audio_SetChannelCount(c.asked);
    EXPECT_EQ(Audio_SourceCount(), c.sources) << c.asked;
  }
  // Changing the channel count ends what was playing, even though the last case asks for 128
  // again.
  EXPECT_FALSE(Audio_IsPlaying(id));
  std::vector<int32_t> ids;
  Audio_SetChannelCount(4);
  for (int i = 0; i < 5; ++i) ids.push_back(Audio_PlaySimpleSound(0, 1, 1));
  // Four sources hold four plays. The fifth has the same priority as the others, so it cannot
  // steal and no fifth voice is made.
  EXPECT_EQ(ids[4], -1);
  EXPECT_EQ(Audio_Voices().size(), 4u);
}

TEST_F(voices_Pool, IdsThatNameNothingChangeNothing) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
  // The list covers each range of ids: below zero, one past the only sound, the bases of buffer
  // sounds and streams, and play ids not handed out, id + 1 being the very next.
  for (int32_t bad : {-1, 1, 12345, kAudioBufferSoundBase, kAudioStreamBase + 3, kAudioPlayBase + 999, id + 1}) {
    SCOPED_TRACE(bad);
    Audio_SetGain(bad, 0.1f, 0);
    Audio_SetGain(bad, 0.1f, 500);
    Audio_SetPitch(bad, 3.0f);
    Audio_StopSound(bad);
    Audio_Pause(bad);
    Audio_SetTrackPos(bad, 0.5f);
    EXPECT_FALSE(Audio_IsPlaying(bad));
    EXPECT_FLOAT_EQ(Audio_GetGain(bad), 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetPitch(bad), 1.0f);
  }
  // The one real voice must come through all of it unchanged, which shows that no bad id was taken
  // for a neighbour or for a default.
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_FLOAT_EQ(Audio_GetGain(id), 1.0f);
  EXPECT_FLOAT_EQ(SourceOf(id)->pitch, 1.0f);
}

TEST_F(voices_Pool, PauseResumeAndTrackPosition) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 0);
  // A sound id stands for the voices playing it, so pausing sound 0 pauses this voice, and
  // resuming the voice clears the answer for the sound too.
  Audio_Pause(0);
  EXPECT_TRUE(Audio_IsPaused(id));
  EXPECT_TRUE(Audio_IsPlaying(id));  // a paused voice counts as playing
  Audio_Resume(id);
  EXPECT_FALSE(Audio_IsPaused(0));
  Audio_SetTrackPos(id, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(id), 0.5f);
  Audio_SetTrackPos(0, 0.25f);  // a sound id: where later plays start
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
  Audio_SetTrackPos(0, 2.0f);  // beyond its length: unchanged
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
  const int32_t later = Audio_PlaySimpleSound(0, 1, 0);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(later), 0.25f);
}

TEST_F(voices_Pool, SilentDeviceRunsSourcesToTheirEnd) {
  LoadOneSound();
  const int32_t id = Audio_PlaySimpleSound(0, 1, 0);
  device_->base = 0;
  device_->Pump(966'700);  // 29 blocks of 1,600 frames of the second the sound lasts
  EXPECT_TRUE(Audio_IsPlaying(id));
  // The sound is 30 blocks of 1,600 frames, due at 1,000,000 microseconds. The extra 100 carries
  // the clock just past the last block, as the 700 did for block 29 at 966,667.
  device_->Pump(1'000'100);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_NE(Audio_PlaySimpleSound(0, 1, 0), -1);  // the stopped voice is reused
  EXPECT_EQ(Audio_Voices().size(), 1u);
}

}  // namespace

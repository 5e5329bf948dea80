// Exact mixer blocks: steps, panning, clamping, starts within a block, advancing.
#include <cmath>

#include "al_fixture.h"
#include "audio/al/audio_clock_double.h"

namespace {

using mixer_Blocks = AlContextTest;

// In microseconds: a difference of 10,000 makes 480 frames at 48,000 Hz in the late-start test.
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }

int16_t Scaled(int16_t sample, float gain) {
  const float v = (static_cast<float>(sample) / 32768.0f) * gain * 32768.0f;
  return v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : static_cast<int16_t>(v);
}

// A step of 16384 is one buffer frame per output frame. 22050 / 48000 x 16384 is 7526.4 and must
// come out as 7526.
TEST(mixer_Steps, StepIsTheTruncatedFourteenBitRatio) {
  EXPECT_EQ(Mixer_Step(48000, 1.0f, 48000), 16384u);
  EXPECT_EQ(Mixer_Step(48000, 0.5f, 48000), 8192u);
  EXPECT_EQ(Mixer_Step(22050, 1.0f, 48000), 7526u);
  EXPECT_EQ(Mixer_Step(48000, 256.0f, 48000), 256u * 16384u);
}

// Positions run clockwise from straight ahead at 0, a quarter turn being 128. Column 0 holds the
// left gain and column 1 the right. Rear positions mirror about 128, so 200 matches 56.
TEST(mixer_Steps, PanningTable) {
  ALCdevice_null d;
  Panning_Build(&d);
  EXPECT_EQ(Panning_Position(0, -1), 0);
  EXPECT_EQ(Panning_Position(1, 0), 128);
  EXPECT_EQ(Panning_Position(0, 1), 256);
  EXPECT_EQ(Panning_Position(-1, 0), 384);
  EXPECT_NEAR(d.panningLut[0][0], 0.70710677f, 1e-6);
  EXPECT_NEAR(d.panningLut[0][1], 0.70710677f, 1e-6);
  EXPECT_NEAR(d.panningLut[128][0], 0.0f, 1e-6);
  EXPECT_NEAR(d.panningLut[128][1], 1.0f, 1e-6);
  EXPECT_NEAR(d.panningLut[384][0], 1.0f, 1e-6);
  // The rear half mirrors the front.
  EXPECT_NEAR(d.panningLut[256][0], d.panningLut[0][0], 1e-6);
  EXPECT_NEAR(d.panningLut[200][1], d.panningLut[56][1], 1e-5);
}

TEST_F(mixer_Blocks, CentredMonoSourceReachesBothChannelsAtOneOverRootTwo) {
  std::vector<int16_t> samples(1600);
  // The sum is done in size_t, so at i = 0 it wraps below zero; the cast to 16 bits brings it back
  // as -10000.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  // 3200 bytes are exactly the 1600 frames of one block, which is why the source has stopped by
  // the time its state is read.
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 3200, 48000);
  const uint32_t s = Source();
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  const std::vector<int16_t> out = Block();
  const float g = 1.0f / std::sqrt(2.0f);
  for (size_t i = 0; i < 1600; i += 97) {
    ASSERT_EQ(out[2 * i], Scaled(samples[i], g)) << i;
    ASSERT_EQ(out[2 * i + 1], Scaled(samples[i], g)) << i;
  }
  int32_t state = 0;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_STOPPED);  // its data ran out: offset 0, buffer kept
  alGetSourcei(s, AL_BUFFER, &state);
  EXPECT_EQ(state, 1);
}

TEST_F(mixer_Blocks, SourceToTheRightPlaysOnTheRightOnly) {
  std::vector<int16_t> samples(1600, 16384);
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 3200, 48000);
  const uint32_t s = Source();
  alSource3f(s, AL_POSITION, 1.0f, 0.0f, 0.0f);  // at its reference distance
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  const std::vector<int16_t> out = Block(100);
  // Position 128 in the panning table has gains 0 and 1, and distance 1 attenuates nothing, so
  // 16384 comes through unchanged on the right.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 16384);
}

TEST_F(mixer_Blocks, HalfPitchRepeatsFramesAndLowRateBufferStepsBy7526) {
  std::vector<int16_t> samples(100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 100);
  const uint32_t b48 = Buffer(AL_FORMAT_MONO16, samples.data(), 200, 48000);
  const uint32_t s = Source();
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b48));
  alSourcef(s, AL_PITCH, 0.5f);
  alSourcePlay(s);
  std::vector<int16_t> out = Block(8);
  // At step 8192 output frames 0 and 1 read buffer frame 0, and frames 2 and 3 read buffer frame
  // 1. Output is interleaved, so indices 0, 2, 4 and 6 are the left samples of those four frames.
  EXPECT_EQ(out[0], out[2]);
  EXPECT_EQ(out[4], out[6]);
  EXPECT_NE(out[2], out[4]);

  const uint32_t b22 = Buffer(AL_FORMAT_MONO16, samples.data(), 200, 22050);
  // OpenAL refuses a new AL_BUFFER on a playing source, so it is stopped first; the replay then
  // starts from frame 0.
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b22));
  alSourcef(s, AL_PITCH, 1.0f);
  alSourcePlay(s);
  out = Block(10);
  for (int f = 0; f < 10; ++f) {
    // The summed steps shifted down 14 bits give the buffer frame, with no interpolation: output
    // frame 9 is 67734 >> 14, which is 4.
    const int32_t frame = static_cast<int32_t>((static_cast<uint64_t>(f) * 7526u) >> 14);
    EXPECT_EQ(out[2 * f], Scaled(samples[frame], 1.0f / std::sqrt(2.0f))) << f;
  }
  int32_t offset = 0;
  alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
  EXPECT_EQ(offset, (10 * 7526) >> 14);
}

TEST_F(mixer_Blocks, OutputClampsAtFullScale) {
  std::vector<int16_t> high(100, 30000), low(100, -30000);
  const uint32_t bh = Buffer(AL_FORMAT_STEREO16, high.data(), 200, 48000);
  const uint32_t bl = Buffer(AL_FORMAT_STEREO16, low.data(), 200, 48000);
  uint32_t s[4];
  for (int i = 0; i < 4; ++i) {
    s[i] = Source();
    alSourcei(s[i], AL_BUFFER, static_cast<int32_t>(i < 2 ? bh : bl));
    alSourcef(s[i], AL_GAIN, 1.0f);
  }
  // One source alone gives about 21213 (30000 x 0.7071) and stays in range; two add up to about
  // 42426 and must clamp. This pair is stopped before the negative pair plays, or the two would
  // cancel out.
  alSourcePlay(s[0]);
  alSourcePlay(s[1]);
  std::vector<int16_t> out = Block(10);
  EXPECT_EQ(out[0], 32767);
  alSourceStop(s[0]);
  alSourceStop(s[1]);
  alSourcePlay(s[2]);
  alSourcePlay(s[3]);
  out = Block(10);
  EXPECT_EQ(out[1], -32768);
}

TEST_F(mixer_Blocks, ASourceStartedTenMillisecondsLateBegins480FramesIn) {
  AudioClockDouble_Use(&FakeClock);
  g_fakeNow = 5'000'000;
  std::vector<int16_t> samples(4800, 20000);
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 9600, 48000);
  Block();  // a pass: LastMixTime := now
  EXPECT_EQ(LastMixTime.load(), 5'000'000);
  // Dates the coming play call 10 ms after the last mix. At 48 frames a millisecond the start
  // falls on frame 480, so this has to be set before alSourcePlay.
  FrameTimeStamp.store(5'010'000);
  const uint32_t s = Source();
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  const std::vector<int16_t> out = Block();
  EXPECT_EQ(out[2 * 479], 0);
  EXPECT_NE(out[2 * 480], 0);
  int32_t offset = 0;
  alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
  // The source used only the part of the block after its start, 1120 frames.
  EXPECT_EQ(offset, 1600 - 480);
  // The fixture does not reset the clock, so the test puts the platform clock back for those that
  // follow.
  AudioClockDouble_Use(nullptr);
}

TEST_F(mixer_Blocks, HighPitchBlocksAdvanceWithoutOverflow) {
  // 1600 frames at pitch 256 move the fraction by 1600 x 2^22, beyond 32 bits.
  std::vector<int16_t> samples(1000, 1);
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 2000, 48000);
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcei(s, AL_LOOPING, 1);
  alSourcef(s, AL_PITCH, 256.0f);
  alSourcePlay(s);
  Block();
  int32_t offset = -1, state = 0;
  alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  // 409,600 frames on is 600 into the loop. A position kept in 32 bits would have wrapped and left
  // 456.
  EXPECT_EQ(offset, (1600 * 256) % 1000);
}

TEST_F(mixer_Blocks, ListenerMaskSelectsWhichSourcesAreMixed) {
  std::vector<int16_t> samples(100, 10000);
  const uint32_t b = Buffer(AL_FORMAT_STEREO16, samples.data(), 200, 48000);
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  AudioSetContextListenerMask(2);
  alSourcePlay(s);  // stamps the context's mask
  std::vector<int16_t> out = Block(4);
  EXPECT_EQ(out[0], 0);
  // Mask 2 kept the source out of the mix and 3 lets it in, so bit 0 makes the difference here.
  // The change reaches a source that is already playing, without another alSourcePlay.
  AudioSetSourceListenerMask(s, 3);
  out = Block(4);
  EXPECT_NE(out[0], 0);
}

TEST_F(mixer_Blocks, FloatDeviceTakesTheMixAsItIs) {
  device_->format = AL_FORMAT_STEREO_FLOAT32;
  std::vector<float> samples(100, 0.5f);
  const uint32_t b = Buffer(AL_FORMAT_STEREO_FLOAT32, samples.data(), 400, 48000);
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  std::vector<float> out(8);
  // Mixer_Mix is called directly because Block() would give it a 16-bit buffer. Four stereo frames
  // fill the eight floats.
  Mixer_Mix(device_, out.data(), 4);
  EXPECT_NEAR(out[0], 0.5f * 0.70710677f, 1e-6);
  EXPECT_NEAR(out[7], 0.5f * 0.70710677f, 1e-6);
}

struct FalloffCase {
  int32_t model;
  float distance;
  float expected;  // attenuation with reference 1, maximum 10, rolloff 1
};

TEST_F(mixer_Blocks, DistanceModels) {
  // At distance d, inverse gives 1 / d, so 0.25 at 4; linear gives 1 - (d - 1) / 9, so 0.5 at 5.5;
  // exponent gives 1 / d, so 0.5 at 2. Clamped models hold d to at most 10, so 20 gives 0.1.
  const FalloffCase cases[] = {
      {AL_NONE, 4, 1.0f},
      {AL_INVERSE_DISTANCE, 4, 0.25f},
      {AL_INVERSE_DISTANCE_CLAMPED, 20, 0.1f},
      {AL_LINEAR_DISTANCE, 5.5f, 0.5f},
      {AL_LINEAR_DISTANCE_CLAMPED, 0.5f, 1.0f},
      {AL_EXPONENT_DISTANCE, 2, 0.5f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 20, 0.1f},
  };
  std::vector<int16_t> samples(100, 16384);
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 200, 48000);
  for (const FalloffCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model);
    alDistanceModel(c.model);
    const uint32_t s = Source();
    alSourcef(s, AL_MAX_DISTANCE, 10.0f);
    alSource3f(s, AL_POSITION, c.distance, 0, 0);
    alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
    alSourcePlay(s);
    std::vector<int16_t> out(8);
    Mixer_Mix(device_, out.data(), 4);
    // The source made for this case is the last in the context's list, and its gains are read
    // after the mix.
    const float right = context_->sources.back()->speakerGains[1];
    // Straight right beyond the reference distance: all of the gain on the right.
    if (c.distance >= 1.0f) {
      EXPECT_NEAR(right, c.expected, 1e-5);
    }
    alSourceStop(s);
  }
}

// A queue whose buffers change layout and rate (the links of a chained stream): the block goes on
// into the next buffer through its own routine, and the position moves through each buffer at that
// buffer's own step.
TEST_F(mixer_Blocks, QueueThatChangesLayoutAndRatePlaysOnWithoutAGap) {
  std::vector<int16_t> stereo(2000);
  // Left and right get opposite signs, so frames read with the mono layout or with channels
  // swapped give wrong values.
  for (size_t i = 0; i < stereo.size(); i += 2) {
    stereo[i] = 8000;
    stereo[i + 1] = -8000;
  }
  const std::vector<int16_t> mono(1000, 4000);
  const uint32_t buffers[2] = {Buffer(AL_FORMAT_STEREO16, stereo.data(), 4000, 48000),
                               Buffer(AL_FORMAT_MONO16, mono.data(), 2000, 24000)};
  const uint32_t s = Source();
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourceQueueBuffers(s, 2, buffers);
  alSourcePlay(s);
  const float g = 1.0f / std::sqrt(2.0f);
  // 1,000 frames of the stereo buffer, then 600 of the mono one at half the device rate (300 of its
  // frames), centred.
  const std::vector<int16_t> first = Block();
  for (size_t f : {size_t(0), size_t(999)}) {
    EXPECT_EQ(first[2 * f], Scaled(8000, g)) << f;
    EXPECT_EQ(first[2 * f + 1], Scaled(-8000, g)) << f;
  }
  // Frame 1000 is the first from the mono buffer, where a gap would show as silence; 1599 checks
  // that the new step holds to the end of the block.
  for (size_t f : {size_t(1000), size_t(1599)}) {
    EXPECT_EQ(first[2 * f], Scaled(4000, g)) << f;
    EXPECT_EQ(first[2 * f + 1], Scaled(4000, g)) << f;
  }
  // The mono buffer's other 700 frames fill 1,400 more, then the queue has run out.
  const std::vector<int16_t> second = Block();
  EXPECT_EQ(second[2 * 1399], Scaled(4000, g));
  EXPECT_EQ(second[2 * 1400], 0);
  int32_t state = 0, processed = 0;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
  EXPECT_EQ(state, AL_STOPPED);
  // Both buffers count as processed once the queue has run out.
  EXPECT_EQ(processed, 2);
}

}  // namespace

// The AL-style interface: refusals, defaults, the source life cycle and the buffer queue.
#include <cmath>
#include <limits>

#include "al_fixture.h"

namespace {

using mixer_Interface = AlContextTest;

// One row sets one parameter on one source. `stored` shows which of three outcomes applies: the
// value as given, a value pulled to a limit (pitch 0.0001 is accepted but reads back as 0.001), or
// the default left in place after a refusal (pitch -1 still reads 1.0).
struct FloatCase {
  int32_t parameter;
  float value;
  int32_t error;  // the code alGetError reports afterwards
  float stored;   // what alGetSourcef answers afterwards
};

TEST_F(mixer_Interface, FloatParametersAreRangeCheckedAndRefusalsAreReported) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const FloatCase cases[] = {
      {AL_PITCH, 0.0001f, AL_NO_ERROR, 0.001f},
      {AL_PITCH, -1.0f, AL_INVALID_VALUE, 1.0f},
      {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},
      {AL_GAIN, nan, AL_INVALID_VALUE, 1.0f},
      {AL_GAIN, 4.0f, AL_NO_ERROR, 4.0f},
      {AL_MAX_GAIN, 1.5f, AL_INVALID_VALUE, 1.0f},
      {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
      {AL_CONE_OUTER_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
      {AL_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 1.0f},
      {AL_REFERENCE_DISTANCE, -2.0f, AL_INVALID_VALUE, 1.0f},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.parameter << " " << c.value);
    // Each row takes its own source, so a refused value must read back as the default and not as
    // what an earlier row stored.
    const uint32_t s = Source();
    alSourcef(s, c.parameter, c.value);
    EXPECT_EQ(alGetError(), c.error);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);  // reading clears it
    float got = 0;
    alGetSourcef(s, c.parameter, &got);
    EXPECT_FLOAT_EQ(got, c.stored);
  }
  // An unknown parameter is told apart from a bad value: it reports AL_INVALID_ENUM, where the
  // refused rows above report AL_INVALID_VALUE.
  alSourcef(Source(), 0x7777, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

// A size must be above zero and hold whole frames: 1001 bytes do not divide into 4-byte stereo
// frames but do into 1-byte mono ones. The rows share one buffer and their order matters, because
// the queries after the loop read what the last accepted row left there.
TEST_F(mixer_Interface, BufferDataRefusesBadSizesAndFormats) {
  std::vector<uint8_t> bytes(1001, 0);
  uint32_t b = 0;
  alGenBuffers(1, &b);
  struct Case {
    int32_t format;
    int32_t size;
    int32_t error;
  } cases[] = {
      {AL_FORMAT_STEREO16, 1001, AL_INVALID_VALUE},
      {AL_FORMAT_QUAD16, 1000, AL_INVALID_ENUM},
      {AL_FORMAT_MONO16, 0, AL_INVALID_VALUE},
      {0x4242, 1000, AL_INVALID_ENUM},
      {AL_FORMAT_STEREO16, 1000, AL_NO_ERROR},
      {AL_FORMAT_MONO8, 1001, AL_NO_ERROR},
  };
  for (const Case& c : cases) {
    alBufferData(b, c.format, bytes.data(), c.size, 22050);
    EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " " << std::dec << c.size;
  }
  int32_t v = 0;
  // The MONO8 row came last and was accepted, so it replaced the 1000 bytes of 16-bit stereo from
  // the row before: 1001 bytes at 8 bits.
  alGetBufferi(b, AL_SIZE, &v);
  EXPECT_EQ(v, 1001);
  alGetBufferi(b, AL_BITS, &v);
  EXPECT_EQ(v, 8);
  // Only the error counts here; `v` is not looked at again after a query on a name that was not
  // generated.
  alGetBufferi(b + 100, AL_SIZE, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  EXPECT_EQ(alIsBuffer(0), 0);
  EXPECT_EQ(alIsBuffer(b), 1);
}

// The caller may reuse or free its memory as soon as alBufferData returns. The 128 bytes are 32
// stereo frames, so the 16 frames mixed below stay inside the data. A sample of 8192 is 0.25 of
// full scale, and 0.25 * 0.7071 * 32768 truncates to 5792.
TEST_F(mixer_Interface, BufferDataCopiesTheSamples) {
  std::vector<int16_t> samples(64, 8192);
  const uint32_t b = Buffer(AL_FORMAT_STEREO16, samples.data(), 128, 48000);
  std::fill(samples.begin(), samples.end(), int16_t(0));  // the caller's memory is reused at once
  // shrink_to_fit is only a request and may leave the memory allocated; the zeros written first
  // make a late read show up in the output even then.
  samples.clear();
  samples.shrink_to_fit();
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  const std::vector<int16_t> out = Block(16);
  // A stereo source at the origin reaches each channel at 1/sqrt(2).
  EXPECT_EQ(out[0], static_cast<int16_t>(0.25f * 0.70710677f * 32768.0f));
}

// Follows one source through initial, playing, paused, resumed, restarted and deleted. The steps
// build on each other: every offset and state checked depends on the calls before it.
TEST_F(mixer_Interface, SourceLifeCycle) {
  std::vector<int16_t> samples(48000, 100);
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 96000, 48000);
  const uint32_t s = Source();
  int32_t v = -1;
  alGetSourcei(s, AL_SOURCE_STATE, &v);
  EXPECT_EQ(v, AL_INITIAL);
  alGetSourcei(s, AL_BUFFER, &v);
  EXPECT_EQ(v, 0);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alGetSourcei(s, AL_BUFFER, &v);
  EXPECT_EQ(v, 1);  // whether there is a buffer, not its id

  alSourcePlay(s);
  Block();
  // The block mixed after the pause must not advance the source: the offset stays at the 1600
  // frames of the first block and does not reach 3200.
  alSourcePause(s);
  Block();
  alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
  EXPECT_EQ(v, 1600);
  alSourcei(s, AL_BUFFER, 0);  // refused while paused
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alSourcePlay(s);  // resume keeps the offset
  alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
  EXPECT_EQ(v, 1600);
  alSourcePlay(s);  // play on a playing source restarts
  alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
  EXPECT_EQ(v, 0);

  // A deleted source comes back with its id and settings.
  alSourcef(s, AL_GAIN, 0.5f);
  alDeleteSources(1, &s);
  alGetSourcei(s, AL_SOURCE_STATE, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  // The name is handed out again with the old record behind it, so a caller that reuses a source
  // has to set everything it relies on.
  const uint32_t again = Source();
  EXPECT_EQ(again, s);
  float g = 0;
  alGetSourcef(again, AL_GAIN, &g);
  EXPECT_FLOAT_EQ(g, 0.5f);
  // Even the state survives: the source was playing when it was deleted, and it is still playing
  // under the reused name.
  alGetSourcei(again, AL_SOURCE_STATE, &v);
  EXPECT_EQ(v, AL_PLAYING);
}

// Each buffer holds 2000 bytes, which is 1000 mono frames, so every Block(1000) finishes exactly
// one. A buffer counts as processed as soon as its last frame is mixed, and it stays in the queue
// until it is unqueued.
TEST_F(mixer_Interface, QueueRefusesUnqueuingMoreThanProcessedAndPlaysThrough) {
  std::vector<int16_t> samples(1000, 0);
  uint32_t b[3];
  for (uint32_t& id : b) id = Buffer(AL_FORMAT_MONO16, samples.data(), 2000, 48000);
  const uint32_t s = Source();
  alSourceQueueBuffers(s, 3, b);
  int32_t queued = 0, processed = 0, state = 0, has = 0;
  alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 3);
  alSourcePlay(s);
  for (int expected = 1; expected <= 3; ++expected) {
    Block(1000);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, expected);
    if (expected == 1) {
      uint32_t out[2] = {};
      // The request is refused as a whole: the one processed buffer is not handed back either, and
      // the queue still holds three.
      alSourceUnqueueBuffers(s, 2, out);  // only one is processed
      EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
      alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
      EXPECT_EQ(queued, 3);
    }
  }
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  // With the queue played out no buffer is current, so AL_BUFFER answers 0 although all three are
  // still queued.
  alGetSourcei(s, AL_BUFFER, &has);
  EXPECT_EQ(state, AL_STOPPED);
  EXPECT_EQ(has, 0);
  uint32_t out[3] = {};
  // Buffers come back in the order they were queued, and a stopped source still gives them up.
  alSourceUnqueueBuffers(s, 3, out);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(out[0], b[0]);
  EXPECT_EQ(out[2], b[2]);
}

// A stream refills a source that ran dry while a played buffer was still queued: the refill plays
// next and every buffer counts as processed once, so the source never stalls with nothing current.
TEST_F(mixer_Interface, ARefillAfterRunningDryPlaysNextAndCountsEachBufferOnce) {
  std::vector<int16_t> samples(1000, 0);
  uint32_t a = Buffer(AL_FORMAT_MONO16, samples.data(), 2000, 48000);
  uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 2000, 48000);
  const uint32_t s = Source();
  uint32_t both[2] = {a, b};
  alSourceQueueBuffers(s, 2, both);
  alSourcePlay(s);
  Block(1000);
  uint32_t out = 0;
  alSourceUnqueueBuffers(s, 1, &out);  // a is refilled while b plays
  EXPECT_EQ(out, a);
  Block(1000);  // b runs out before the refill is queued
  int32_t state = 0, processed = 0;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_STOPPED);
  // The queue now holds b, already played, followed by a. Play has to start at a and not at the
  // head of the queue.
  alSourceQueueBuffers(s, 1, &a);
  alSourcePlay(s);
  // One block is enough for a alone. Had play gone back to b, a would still be waiting after these
  // 1000 frames and the source would not have stopped.
  Block(1000);
  alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  EXPECT_EQ(processed, 2);  // b and the refilled a, each once
  EXPECT_EQ(state, AL_STOPPED);
  uint32_t done[2] = {};
  alSourceUnqueueBuffers(s, 2, done);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(done[0], b);
  EXPECT_EQ(done[1], a);
}

// Deleting works even while a source plays the buffer. The samples are 1000 and not zero, so a
// block that still mixed them would not begin with silence.
TEST_F(mixer_Interface, DeletingABufferDetachesItFromSources) {
  std::vector<int16_t> samples(1000, 1000);
  const uint32_t b = Buffer(AL_FORMAT_MONO16, samples.data(), 2000, 48000);
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  alDeleteBuffers(1, &b);
  EXPECT_EQ(alIsBuffer(b), 0);
  const std::vector<int16_t> out = Block(100);
  EXPECT_EQ(out[0], 0);
}

// A value that is out of range and a parameter that does not fit the call are different refusals:
// the position is a vector, so the single-float call answers AL_INVALID_ENUM.
TEST_F(mixer_Interface, ListenerAndDistanceModel) {
  alListenerf(AL_GAIN, -1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alListenerf(AL_POSITION, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  // The first three floats are the direction the listener faces and the last three its up vector,
  // hence index 2 of one and index 1 of the other.
  const float orientation[6] = {0, 0, 1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  EXPECT_FLOAT_EQ(context_->listenerAt[2], 1.0f);
  EXPECT_FLOAT_EQ(context_->listenerUp[1], 1.0f);
  for (int32_t model : {AL_NONE, AL_INVERSE_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED}) {
    alDistanceModel(model);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(context_->distanceModel, model);
  }
  // A refused model leaves the last accepted one from the loop in force.
  alDistanceModel(0xD007);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(context_->distanceModel, AL_EXPONENT_DISTANCE_CLAMPED);
}

// Capture is answered but not offered: the device list is empty, no samples are waiting and
// opening a capture device fails.
TEST_F(mixer_Interface, DeviceQueries) {
  EXPECT_STREQ(alcGetString(device_, ALC_DEVICE_SPECIFIER), "KWOpenAL Device");
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  // The list must be an empty string and not null, since a caller reads it up to its terminator.
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], '\0');
  // Starts at 7 so that the 0 checked below proves the query wrote its answer.
  int32_t samples = 7;
  alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &samples);
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 32000), nullptr);
}

}  // namespace

// Play queues: one voice plays queued buffer sounds one after another, with event 74 for each.
#include "services_fixture.h"

using vm::Num;

namespace {

class queue_PlayQueues : public AudioServicesTest {
 protected:
  void SetUp() override {
    AudioServicesTest::SetUp();
    LoadOneSound();
  }
  // Three buffers, by default of one mixing block each (1,600 frames at 48 kHz).
  void MakeBuffers(std::vector<size_t> frames = {1600, 1600, 1600}) {
    for (size_t i = 0; i < frames.size(); ++i) {
      // Each buffer holds its own constant level, 1000, 2000 and 3000, so they differ in content
      // as well as in id.
      buffers_.push_back(S16Buffer(std::vector<int16_t>(frames[i], static_cast<int16_t>(1000 * (i + 1)))));
    }
  }
  // One line an event, in the order posted. It does not clear the list, so a test that goes on to
  // a second round clears Posted() itself.
  std::string Events() {
    std::string out;
    for (const PostedEvent& e : Posted()) out += std::to_string(e.event) + ":" + MapText(e.map) + "\n";
    return out;
  }
  std::vector<int32_t> buffers_;
};

TEST_F(queue_PlayQueues, EachFinishedBufferIsFreedAndReportedOnce) {
  MakeBuffers();
  const double queue = Call("audio_create_play_queue", {Num(4), Num(48000), Num(0)});
  // The first queue gets the base id itself, 200000, which is the queue_id in the events below.
  ASSERT_EQ(queue, kAudioQueueBase);
  double play = 0;
  for (int32_t b : buffers_) play = Call("audio_queue_sound", {Num(queue), Num(b), Num(0), Num(0)});
  ASSERT_GT(play, kAudioPlayBase);
  // A queued buffer is held by a use count until it has played or the queue is freed.
  for (int32_t b : buffers_) EXPECT_EQ(Buffer_Get(b)->useCount, 1);

  // Queuing does not start playback.
  PumpMs(100);
  // 100 ms would be enough to play all three buffers, so an empty list shows that the queue was
  // really idle.
  Audio_Tick();
  EXPECT_TRUE(Posted().empty());

  ASSERT_GT(Call("audio_play_sound", {Num(queue), Num(1), Num(0)}), kAudioPlayBase);
  EXPECT_EQ(Call("audio_play_sound", {Num(queue), Num(1), Num(0)}), -1.0);  // already playing
  // A block lasts 1600 / 48000 s, about 33.3 ms, so each 34 ms pump covers one. The tick then
  // reports what has finished, and the fourth round leaves room for the last buffer.
  for (int i = 0; i < 4; ++i) {
    PumpMs(34);
    Audio_Tick();
  }
  EXPECT_EQ(Events(),
            "74:buffer_id=0 queue_id=200000 queue_shutdown=0\n"
            "74:buffer_id=1 queue_id=200000 queue_shutdown=0\n"
            "74:buffer_id=2 queue_id=200000 queue_shutdown=0\n");
  for (int32_t b : buffers_) EXPECT_EQ(Buffer_Get(b)->useCount, 0);
  // The sounds made to wrap the buffers are freed too, leaving only empty slots.
  for (AudioSound* s : Audio_BufferSounds()) EXPECT_EQ(s, nullptr);

  // More buffers after the queue ran dry play again.
  Posted().clear();
  // Buffer 0 can be queued again because its use count is back to 0. The queue needs a new play
  // call, which now succeeds where it returned -1 while playing.
  Call("audio_queue_sound", {Num(queue), Num(buffers_[0]), Num(0), Num(0)});
  ASSERT_GT(Call("audio_play_sound", {Num(queue), Num(1), Num(0)}), kAudioPlayBase);
  PumpMs(34);
  Audio_Tick();
  EXPECT_EQ(Events(), "74:buffer_id=0 queue_id=200000 queue_shutdown=0\n");
}

TEST_F(queue_PlayQueues, FreeingTheQueueReportsTheBuffersLeftWithShutdown) {
  // The second buffer lasts a whole second, so after three rounds, 102 ms, buffer 0 has finished,
  // buffer 1 is part way through and buffer 2 has not begun.
  MakeBuffers({1600, 48000, 48000});
  const double queue = Call("audio_create_play_queue", {Num(4), Num(48000), Num(0)});
  for (int32_t b : buffers_) Call("audio_queue_sound", {Num(queue), Num(b), Num(0), Num(0)});
  Call("audio_play_sound", {Num(queue), Num(1), Num(0)});
  for (int i = 0; i < 3; ++i) {
    PumpMs(34);
    Audio_Tick();
  }
  // The events for the buffers left are posted by this call itself, in queue order, with no tick
  // in between.
  EXPECT_EQ(Call("audio_free_play_queue", {Num(queue)}), 1.0);
  EXPECT_EQ(Events(),
            "74:buffer_id=0 queue_id=200000 queue_shutdown=0\n"
            "74:buffer_id=1 queue_id=200000 queue_shutdown=1\n"
            "74:buffer_id=2 queue_id=200000 queue_shutdown=1\n");
  for (int32_t b : buffers_) EXPECT_EQ(Buffer_Get(b)->useCount, 0);
  EXPECT_EQ(Call("audio_free_play_queue", {Num(queue)}), 0.0);

  // A new queue in the same slot starts without the old one's voice or buffers.
  Posted().clear();
  const double again = Call("audio_create_play_queue", {Num(4), Num(48000), Num(0)});
  // The freed slot is reused, so the new queue has the old id and anything left over from the old
  // one would show up under it.
  EXPECT_EQ(again, queue);
  Call("audio_queue_sound", {Num(again), Num(buffers_[0]), Num(0), Num(0)});
  Call("audio_play_sound", {Num(again), Num(1), Num(0)});
  for (int i = 0; i < 3; ++i) {
    PumpMs(34);
    Audio_Tick();
  }
  EXPECT_EQ(Events(), "74:buffer_id=0 queue_id=200000 queue_shutdown=0\n");
}

TEST_F(queue_PlayQueues, BadQueuesAndBuffersAreRefused) {
  vm::TakeReportedError();
  // Each call has just one bad argument, here the channels and in the next call the format, so
  // each message can be tied to its cause.
  EXPECT_EQ(Call("audio_create_play_queue", {Num(4), Num(16000), Num(5)}), -1.0);
  EXPECT_NE(vm::TakeReportedError().find("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"),
            std::string::npos);
  EXPECT_EQ(Call("audio_create_play_queue", {Num(9), Num(16000), Num(0)}), -1.0);
  EXPECT_NE(vm::TakeReportedError().find("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"),
            std::string::npos);

  const double queue = Call("audio_create_play_queue", {Num(1), Num(10), Num(0)});
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Call("audio_queue_sound", {Num(queue + 1), Num(0), Num(0), Num(0)}), -1.0); }),
            "audio_queue_buffer_sound : Invalid queue id: 200001\n");
  // Two messages for one mistake: making the buffer's sound fails first, and the queue then
  // refuses the -1 it was given.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Call("audio_queue_sound", {Num(queue), Num(42), Num(0), Num(0)}), -1.0); }),
            "audio_create_buffer_sound: Invalid buffer id: 42\n"
            "audio_queue_buffer_sound : Invalid buffer sound id: -1\n");

  // The queue's rate was raised to the lowest one and its buffers play at it.
  const int32_t buffer = Buffer_Create(100, 0, 1);
  ASSERT_GT(Call("audio_queue_sound", {Num(queue), Num(buffer), Num(0), Num(0)}), kAudioPlayBase);
  int32_t frequency = 0;
  // The sound sits at the first buffer sound index, so the refused buffer 42 took up no slot.
  alGetBufferi(static_cast<uint32_t>(Audio_GetSound(kAudioBufferSoundBase)->alBuffer), AL_FREQUENCY, &frequency);
  EXPECT_EQ(frequency, 1000);
}

}  // namespace

// Recording: captured samples reach the game in new buffers with event 73. The AL layer offers no
// capture device, so the recorder step runs on a fake one.
#include "audio/audio_buffers.h"
#include "capture_devices_double.h"
#include "services_fixture.h"

using vm::Num;

namespace {

// Samples form a ramp: each one holds its own position in everything delivered so far, so a test
// can read a value and tell whether samples were skipped, repeated or taken earlier.
struct FakeCapture : ALCdevice_struct {
  int32_t available = 0;
  int32_t delivered = 0;
  bool capturing = false;
  bool closed = false;
  void CaptureStart() override { capturing = true; }
  void CaptureStop() override { capturing = false; }
  void CaptureClose() override { closed = true; }
  int32_t AvailableSamples() override { return available; }
  // Writes 16-bit mono samples, and `delivered` carries the ramp over between calls: after 1600
  // samples the next call starts at value 1600. `count` is not checked against `available`.
  void CaptureSamples(void* buffer, int32_t count) override {
    auto* out = static_cast<int16_t*>(buffer);
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(delivered + i);
    delivered += count;
    available -= count;
  }
  const char* Kind() const override { return "fake capture"; }
};

// The hooks are plain function pointers and cannot capture the fixture, so FakeOpen reaches the
// current test's device through this pointer.
FakeCapture* g_fake = nullptr;

// Names are separated by NUL and the list ends at an empty name: the written \0 closes "Headset"
// and the literal's own terminator supplies the empty one.
const char* FakeNames() { return "Desk microphone\0Headset\0"; }
// Only the first listed name opens, so device 1 is listed yet fails to open. A successful start
// also proves that 16000 Hz mono 16-bit was asked for.
ALCdevice_struct* FakeOpen(const char* name, uint32_t rate, int32_t format, int32_t) {
  if (std::strcmp(name, "Desk microphone") != 0 || rate != 16000 || format != AL_FORMAT_MONO16) return nullptr;
  return g_fake;
}

class buffer_sound_Recording : public AudioServicesTest {
 protected:
  void SetUp() override {
    AudioServicesTest::SetUp();
    LoadOneSound();
    g_fake = &fake_;
  }
  // `g_fake` is cleared last, so it still points to the live `fake_` while the base class shuts
  // down.
  void TearDown() override {
    CaptureDevicesDouble_Use(nullptr);
    AudioServicesTest::TearDown();
    g_fake = nullptr;
  }
  FakeCapture fake_;
};

TEST_F(buffer_sound_Recording, TheInterfaceOffersNoCaptureDevice) {
  struct Case {
    const char* fn;
    double argument;
    const char* printed;
  };
  const Case cases[] = {
      {"audio_start_recording", 0, "audio_start_recording: device 0 not available\n"},
      {"audio_start_recording", -1, "audio_start_recording: device -1 out of range\n"},
      {"audio_start_recording", 1, "audio_start_recording: device 1 out of range\n"},
      {"audio_get_recorder_info", 0, "audio_get_recorder_info: device 0 no longer attached\n"},
      {"audio_get_recorder_info", 3, "audio_get_recorder_info: device 3 not available\n"},
      {"audio_stop_recording", 0, "audio_stop_recording : recorder 0 is not currently recording\n"},
  };
  EXPECT_EQ(Call("audio_get_recorder_count"), 0.0);
  for (const Case& c : cases) {
    EXPECT_EQ(Printed([&] { EXPECT_EQ(Call(c.fn, {Num(c.argument)}), -1.0) << c.fn; }), c.printed);
  }
}

TEST_F(buffer_sound_Recording, AFakeDeviceDeliversATenthOfASecondOrMoreAsABufferWithEvent73) {
  const FakeCaptureDevices hooks{&FakeNames, &FakeOpen};
  CaptureDevicesDouble_Use(&hooks);
  EXPECT_EQ(Call("audio_get_recorder_count"), 2.0);
  const double info = Call("audio_get_recorder_info", {Num(0)});
  // MapText sorts the pairs by key, so the map's own order does not matter.
  EXPECT_EQ(MapText(static_cast<int32_t>(info)),
            "channels=0 data_format=4 index=0 name=Desk microphone sample_rate=16000");

  EXPECT_EQ(Printed([] { EXPECT_EQ(Call("audio_start_recording", {Num(1)}), -1.0); }),
            "audio_start_recording : Unable to open recording device 'Headset'\n");
  EXPECT_EQ(Call("audio_start_recording", {Num(0)}), 0.0);
  EXPECT_TRUE(fake_.capturing);
  EXPECT_EQ(Printed([] { EXPECT_EQ(Call("audio_start_recording", {Num(0)}), -1.0); }),
            "audio_start_recording: device 0 already recording\n");

  fake_.available = 1600;  // exactly a tenth: not yet
  Audio_Tick();
  EXPECT_TRUE(Posted().empty());
  // At 16000 Hz a tenth of a second is 1600 samples; 3200 is past it and makes 3200 * 2 = 6400
  // bytes.
  fake_.available = 3200;
  Audio_Tick();
  ASSERT_EQ(Posted().size(), 1u);
  const PostedEvent e = Posted()[0];
  EXPECT_EQ(e.event, 73);
  ASSERT_GE(e.buffer, 0);  // handed over with the event: the pump deletes it after the event
  EXPECT_EQ(MapText(e.map), "buffer_id=" + std::to_string(e.buffer) + " channel_index=0 data_len=6400");
  IBuffer* buffer = Buffer_Get(e.buffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->type, 3);
  EXPECT_EQ(buffer->usedSize, 6400);
  // The last ramp value also shows that the first tick consumed nothing: had it taken 1600
  // samples, this would be 4799.
  EXPECT_EQ(reinterpret_cast<const int16_t*>(buffer->data)[3199], 3199);
  EXPECT_EQ(fake_.available, 0);

  // audio_stop_recording works with -noaudio too.
  Audio_SetFlags(true, true);
  EXPECT_EQ(Call("audio_stop_recording", {Num(0)}), 0.0);
  // Restored before the last tick, so that the missing event there is due to the stop and not to
  // the flag.
  Audio_SetFlags(false, true);
  EXPECT_FALSE(fake_.capturing);
  EXPECT_TRUE(fake_.closed);
  // Well over the 1600 threshold, so a recorder still running would post a second event.
  fake_.available = 8000;
  Audio_Tick();
  EXPECT_EQ(Posted().size(), 1u);
}

}  // namespace

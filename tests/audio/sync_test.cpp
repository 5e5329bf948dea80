// Sync groups: Ogg sounds mixed in step by a thread of the group's own.
#include <cmath>
#include <fstream>
#include <iterator>

#include "audio/audio_debug.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync.h"
#include "services_fixture.h"

using vm::Num;

namespace {

TEST(sync_Mix, SamplesAddWithARampedGainAndClampAtFullScale) {
  struct Case {
    const char* what;
    std::vector<int16_t> mix, samples;
    float g0, g1;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {"two full-scale members", {32767, -32767, 30000}, {32767, -32767, 30000}, 1, 1, {32767, -32767, 32767}},
      {"the lowest sample", {0, -5}, {-32768, -32768}, 1, 1, {-32767, -32767}},
      {"gain ramps over the block", {0, 0, 0, 0}, {1000, 1000, 1000, 1000}, 0, 1, {0, 250, 500, 750}},
      {"truncated toward zero", {0, 0}, {3, -3}, 0.5f, 0.5f, {1, -1}},
      {"silent member adds nothing", {7, -7}, {32767, -32767}, 0, 0, {7, -7}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> mix = c.mix;
    OggSync_MixBlock(mix.data(), c.samples.data(), static_cast<int32_t>(c.samples.size()), c.g0, c.g1);
    EXPECT_EQ(mix, c.expected) << c.what;
  }
}

class sync_Groups : public AudioServicesTest {
 protected:
  void SetUp() override {
    AudioServicesTest::SetUp();
    std::ifstream in(std::string(LUMENAR_AUDIO_FIXTURES_DIR) + "/tone_mono.ogg", std::ios::binary);
    const std::vector<uint8_t> ogg{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(ogg.empty());
    archive_ = BuildAudioArchive({{true, "mus_drums", 102, ".ogg", "drums.ogg", 0, 1.0f, 1.0f, 0, 0},
                                  {true, "mus_bass", 102, ".ogg", "bass.ogg", 0, 0.0f, 1.0f, 0, 0},
                                  {true, "snd_click", 0, ".wav", "click.wav", 0, 1.0f, 1.0f, 0, 1}},
                                 {{true, ogg}, {true, WaveImage(std::vector<int16_t>(480, 9), 1, 48000)}});
    Load(archive_);
  }
  // Ticks until the debug console shows the text (ten seconds at most).
  static bool TickUntilPrinted(const std::string& text) {
    for (int i = 0; i < 5000; ++i) {
      if (Printed([] { Audio_Tick(); }).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The group's source once its thread has queued both blocks and set it playing at full gain (ten
  // seconds at most); null when it never does.
  ALSourceRecord* WaitUntilStarted() {
    for (int i = 0; i < 5000; ++i) {
      {
        ContextLock lock(context_);
        ALSourceRecord* source = context_->sources.empty() ? nullptr : context_->sources.back();
        if (source != nullptr && source->state == AL_PLAYING && source->gain == 1.0f) return source;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }
};

TEST_F(sync_Groups, MembersAreRefusedForBadSoundsAndPastThirtyTwo) {
  const double group = Call("audio_create_sync_group", {Num(1)});
  EXPECT_EQ(group, 0.0);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(9), Num(0), Num(0)}), -1.0); }),
            "Error: no sound exists for soundid 9\n");
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(2), Num(0), Num(0)}), -1.0); }),
            "Error: cannot play uncompressed sounds in a sync group\n");
  EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group + 5), Num(0), Num(0), Num(0)}), -1.0);
  for (int i = 0; i < kSyncGroupMembers; ++i) {
    EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(i % 2), Num(0), Num(0)}), i);
  }
  // The 33rd is not added, and the answer says so.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(0), Num(0), Num(0)}), -1.0); }),
            "Too many sounds added to sync group, not adding this one.\n");
  Call("audio_destroy_sync_group", {Num(group)});
  EXPECT_EQ(Call("audio_sync_group_get_track_pos", {Num(group)}), -1.0);
  EXPECT_EQ(Call("audio_create_sync_group", {Num(0)}), group);  // the slot is free again
  Audio_SetFlags(false, false);
  EXPECT_EQ(Call("audio_create_sync_group", {Num(0)}), -1.0);  // nothing would stop its thread
  Audio_SetFlags(false, true);
}

TEST_F(sync_Groups, AStartedGroupPlaysOnItsOwnSourceUntilStopped) {
  const double group = Call("audio_create_sync_group", {Num(1)});
  Call("audio_start_sync_group", {Num(group)});
  EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 0.0);  // nothing added yet
  EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(0), Num(0), Num(0)}), 0.0);
  EXPECT_EQ(Call("audio_play_in_sync_group", {Num(group), Num(1), Num(0), Num(0)}), 1.0);
  Call("audio_start_sync_group", {Num(group)});
  EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 1.0);
  // Two blocks of 8,192 frames are queued at once: the position is past them.
  for (int i = 0; i < 5000 && Call("audio_sync_group_get_track_pos", {Num(group)}) <= 0.0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NEAR(Call("audio_sync_group_get_track_pos", {Num(group)}), 16384.0 / 22050.0, 1e-9);
  {
    // The first block is the audible member alone: the silent one adds nothing and is not decoded.
    std::string error;
    OggStream* drums = OggStream_Open(Audio_GetSound(0), &error);
    ASSERT_NE(drums, nullptr) << error;
    std::vector<uint8_t> expected(16384);
    ASSERT_EQ(OggStream_Read(drums, expected.data(), 16384, true, 1, 22050, &error), 16384);
    OggStream_Close(drums);
    ContextLock lock(context_);
    const ALSourceRecord* source = context_->sources.back();  // made after the voices' sources
    ASSERT_EQ(source->queue.size(), 2u);
    EXPECT_EQ(source->queue[0]->data, expected);
  }

  Call("audio_start_sync_group", {Num(group)});
  EXPECT_TRUE(TickUntilPrinted("OggSyncThread already playing, ignoring new play request\n"));

  Call("audio_stop_sync_group", {Num(group)});
  EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 0.0);
  Call("audio_sync_group_debug", {Num(group)});
  EXPECT_EQ(Audio_SyncGroupDebugIndex(), group);
  Call("audio_sync_group_debug", {Num(-1)});
  Call("audio_destroy_sync_group", {Num(group)});
  EXPECT_EQ(Call("audio_sync_group_is_playing", {Num(group)}), 0.0);
}

// The sync-group page of the debug overlay: the count alone without a chosen group; with one, its
// figures, a bar per queued block, the count of blocks and one line per member, 14 apart, coloured
// green while audible and playing, grey while silent.
TEST_F(sync_Groups, TheDebugPageShowsTheChosenGroupAndALinePerMember) {
  const auto texts = [] {
    OverlayPage page;
    COggAudio_DrawSyncDebug(OverlayPageMetrics{30, 50, 80, 15}, &page);
    std::vector<std::string> rows;
    char head[64];
    for (const OverlayPageText& t : page.texts) {
      std::snprintf(head, sizeof head, "%g,%g %08x ", t.x, t.y, t.colour);
      rows.push_back(head + t.text);
    }
    for (const OverlayPageBox& b : page.boxes) {
      std::snprintf(head, sizeof head, "box %g,%g %gx%g", b.x, b.y, b.width, b.height);
      rows.emplace_back(head);
    }
    return rows;
  };
  const double group = Call("audio_create_sync_group", {Num(1)});
  EXPECT_EQ(texts(), std::vector<std::string>{"10,100 ffffffff Audio Sync Count 1"}) << "no group chosen";
  Call("audio_play_in_sync_group", {Num(group), Num(0), Num(0), Num(0)});
  Call("audio_play_in_sync_group", {Num(group), Num(1), Num(0), Num(0)});  // gain 0
  Call("audio_sync_group_debug", {Num(group)});
  Call("audio_start_sync_group", {Num(group)});
  ASSERT_NE(WaitUntilStarted(), nullptr);

  AudioSound* tone = Audio_GetSound(0);
  std::string error;
  OggStream* stream = OggStream_Open(tone, &error);
  ASSERT_NE(stream, nullptr) << error;
  const int64_t total = OggStream_TotalFrames(stream);
  const int32_t rate = OggStream_Rate(stream);
  OggStream_Close(stream);
  const long long bytes = tone->oggData != nullptr ? tone->oggSize : tone->audioSize;
  // Two blocks of 8,192 mono frames are mixed at the start; nothing plays them on the null device.
  char member[2][200];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(member[i], sizeof member[i],
                  "Channel %d : %s : %lld bytes 1 channels %d hz synclen %lld (%lld)", i,
                  i == 0 ? "drums.ogg" : "bass.ogg", bytes, rate, static_cast<long long>(total),
                  static_cast<long long>(16384 % total));
  }
  const std::vector<std::string> expected = {
      "10,100 ffffffff Audio Sync Count 1 Debug 0, 2 channels, 0 fails",
      "10,128 ffffffff 2 buffers queued",
      std::string("10,142 ff00ff00 ") + member[0],
      std::string("10,156 ff808080 ") + member[1],
      "box 10,114 100x10",
      "box 10,114 1x10",
      "box 115,114 100x10",
  };
  // The thread copies its figures out once a pass.
  std::vector<std::string> rows;
  for (int i = 0; i < 5000 && (rows = texts()) != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(rows, expected);
  Call("audio_sync_group_debug", {Num(-1)});
  Call("audio_destroy_sync_group", {Num(group)});
}

TEST_F(sync_Groups, ASilentMemberComesInAtTheGroupsPositionWhenItsGainRises) {
  const double group = Call("audio_create_sync_group", {Num(1)});
  Call("audio_play_in_sync_group", {Num(group), Num(0), Num(0), Num(0)});
  Call("audio_play_in_sync_group", {Num(group), Num(1), Num(0), Num(0)});  // gain 0
  Call("audio_start_sync_group", {Num(group)});
  // The device's clock moves only when the test pumps it: a pump before the thread has set the
  // source playing plays nothing, and no block would ever be refilled.
  ALSourceRecord* source = WaitUntilStarted();
  ASSERT_NE(source, nullptr);
  int32_t first = 0;
  {
    ContextLock lock(context_);
    ASSERT_EQ(source->queue.size(), 2u);
    first = source->queue.front()->id;
  }
  Call("audio_sound_gain", {Num(1), Num(1), Num(0)});
  // The first block (8,192 frames at 22,050 Hz) plays out; the thread mixes the third into it.
  PumpMs(500);
  bool refilled = false;
  for (int i = 0; i < 5000 && !refilled; ++i) {
    {
      ContextLock lock(context_);
      refilled = source->queue.size() == 2 && source->queue.back()->id == first;
    }
    if (!refilled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(refilled);

  // Both members from frame 16,384: the audible one at its gain, the other ramping in from 0.
  std::string error;
  std::vector<int16_t> block(8192);
  std::vector<int16_t> mix(8192, 0);
  OggStream* tone = OggStream_Open(Audio_GetSound(0), &error);
  ASSERT_NE(tone, nullptr) << error;
  OggStream_Seek(tone, 16384);
  ASSERT_EQ(OggStream_Read(tone, reinterpret_cast<uint8_t*>(block.data()), 16384, true, 1, 22050, &error), 16384);
  OggStream_Close(tone);
  OggSync_MixBlock(mix.data(), block.data(), 8192, 1.0f, 1.0f);
  OggSync_MixBlock(mix.data(), block.data(), 8192, 0.0f, 1.0f);
  ContextLock lock(context_);
  const std::vector<uint8_t>& played = source->queue.back()->data;
  ASSERT_EQ(played.size(), 16384u);
  EXPECT_EQ(std::memcmp(played.data(), mix.data(), played.size()), 0);
}

// Members are read in the first member's layout and rate: six channels are mixed down into a mono
// group, and a member at another rate is not played at the wrong speed but ends, with a line that
// says why.
class sync_Layouts : public sync_Groups {
 protected:
  void SetUp() override {
    AudioServicesTest::SetUp();
    auto read = [](const char* name) {
      std::ifstream in(std::string(LUMENAR_AUDIO_FIXTURES_DIR) + "/" + name, std::ios::binary);
      return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
    };
    archive_ = BuildAudioArchive({{true, "mus_lead", 102, ".ogg", "lead.ogg", 0, 1.0f, 1.0f, 0, 0},
                                  {true, "mus_surround", 102, ".ogg", "surround.ogg", 0, 1.0f, 1.0f, 0, 1},
                                  {true, "mus_slow", 102, ".ogg", "slow.ogg", 0, 1.0f, 1.0f, 0, 2}},
                                 {{true, read("tone_mono_48k.ogg")}, {true, read("tone_6ch_48k.ogg")},
                                  {true, read("tone_mono.ogg")}});
    Load(archive_);
  }
};

TEST_F(sync_Layouts, MembersTakeTheFirstOnesLayoutAndOneAtAnotherRateEnds) {
  const double group = Call("audio_create_sync_group", {Num(0)});
  for (int sound = 0; sound < 3; ++sound) Call("audio_play_in_sync_group", {Num(group), Num(sound), Num(0), Num(0)});
  Call("audio_start_sync_group", {Num(group)});
  EXPECT_TRUE(TickUntilPrinted("Ogg slow.ogg reaches a link at 22050 Hz in a sync group of 48000 Hz: it ends there\n"));
  std::vector<int16_t> heard;
  for (int i = 0; i < 5000; ++i) {
    {
      ContextLock lock(context_);
      ALSourceRecord* source = context_->sources.back();
      if (source->state == AL_PLAYING && source->queue.size() == 2) {
        // Both blocks of 8,192 mono frames hold the whole quarter second.
        EXPECT_EQ(source->queue[0]->format, AL_FORMAT_MONO16);
        EXPECT_EQ(source->queue[0]->frequency, 48000);
        for (const ALBufferRecord* b : source->queue) {
          const auto* samples = reinterpret_cast<const int16_t*>(b->data.data());
          heard.insert(heard.end(), samples, samples + b->size / 2);
        }
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(heard.size(), 16384u);
  size_t last = 0;
  double sum = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    if (heard[i] != 0) last = i;
    sum += static_cast<double>(heard[i]) * heard[i];
  }
  EXPECT_NEAR(static_cast<double>(last + 1) / 48000.0, 0.25, 0.005);
  // The lead's tone (0.354) and the surround's six mixed into one (0.164) add up to 0.390.
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(last + 1)) / 32768.0, 0.390, 0.01);
  Call("audio_destroy_sync_group", {Num(group)});
}

}  // namespace

// Audio groups: sounds whose data lives in "audiogroup<n>.dat", prepared on the group's own thread.
#include "services_fixture.h"

using vm::Num;

namespace {

// Overwrites four bytes in place, low byte first, and does not grow the vector, so at + 4 must lie
// within it.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// "FORM", size, the tag, the chunk size, then the offset table (offsets from the file's start) and
// the entries as {size, bytes}.
std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& entries, const char* tag = "AUDO") {
  // The header, count and table are reserved up front and the entries go behind them: with two
  // entries the first starts at 16 + 4 + 8 = 28.
  std::vector<uint8_t> out(16 + 4 + 4 * entries.size(), 0);
  std::memcpy(out.data(), "FORM", 4);
  std::memcpy(out.data() + 8, tag, 4);
  Put32(&out, 16, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // The offset is the length before the entry is appended, so it has to be taken ahead of the
    // resize.
    Put32(&out, 20 + 4 * i, static_cast<uint32_t>(out.size()));
    const size_t at = out.size();
    out.resize(at + 4 + entries[i].size());
    Put32(&out, at, static_cast<uint32_t>(entries[i].size()));
    std::memcpy(out.data() + at + 4, entries[i].data(), entries[i].size());
  }
  // Both sizes depend on the final length, so they are filled in last. The first leaves out the 8
  // bytes up to its own end, the second the 16 bytes up to its own.
  Put32(&out, 4, static_cast<uint32_t>(out.size() - 8));
  Put32(&out, 12, static_cast<uint32_t>(out.size() - 16));
  return out;
}

class groups_Loading : public AudioServicesTest {
 protected:
  // The last two numbers of an entry are its group and its place there, so snd_rain is entry 0 of
  // group 1's file and snd_wind entry 1.
  void SetUp() override {
    AudioServicesTest::SetUp();
    // Sound 0 lives in the archive; sounds 1 and 2 in group 1's file.
    archive_ = BuildAudioArchive({{true, "snd_click", 0, ".wav", "click.wav", 0, 1.0f, 1.0f, 0, 0},
                                  {true, "snd_rain", 0, ".wav", "rain.wav", 0, 0.5f, 1.0f, 1, 0},
                                  {true, "snd_wind", 0, ".wav", "wind.wav", 0, 1.0f, 1.0f, 1, 1}},
                                 {{true, Wave(4800)}}, {"audiogroup_default", "weather"});
    Load(archive_);
  }

  // At 48 kHz mono, 48000 frames last 1 second and 24000 half a second, which the length checks
  // below rely on.
  static std::vector<uint8_t> Wave(size_t frames) { return WaveImage(std::vector<int16_t>(frames, 500), 1, 48000); }

  // The preparing thread gets ten seconds; a group that never becomes loaded fails the test.
  void WaitLoaded(int32_t group) {
    for (int i = 0; i < 10000 && !AudioGroupIsLoaded(group); ++i) {
      Audio_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(AudioGroupIsLoaded(group));
  }
};

TEST_F(groups_Loading, LoadPreparesOnItsThreadPostsEvent72AndUnloadFreesAfterTheVoicesStop) {
  WriteProgramFile("audiogroup1.dat", GroupFile({Wave(48000), Wave(24000)}));
  // Before the load the sound is known but has no data, so the play is refused with -1 and names
  // the group.
  EXPECT_EQ(Printed([] { EXPECT_EQ(Call("audio_play_sound", {Num(1), Num(1), Num(0)}), -1); }),
            "snd_rain: Audio Group 1 is not loaded\n");

  EXPECT_EQ(Call("audio_group_load", {Num(1)}), 1.0);
  EXPECT_EQ(Call("audio_group_load", {Num(1)}), 0.0);  // already loading
  WaitLoaded(1);
  EXPECT_EQ(Call("audio_group_load", {Num(1)}), 0.0);  // loaded
  EXPECT_EQ(Call("audio_group_load_progress", {Num(1)}), 100.0);
  // Three load calls but one event: the two that returned 0 post nothing.
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0].event, 72);
  EXPECT_EQ(MapText(Posted()[0].map), "group_id=1 type=audiogroup_load");
  EXPECT_EQ(Call("audio_sound_length", {Num(1)}), 1.0);
  EXPECT_EQ(Call("audio_sound_length", {Num(2)}), 0.5);

  // Looped, so the voice is still playing when the group is unloaded.
  const double play = Call("audio_play_sound", {Num(1), Num(1), Num(1)});
  ASSERT_GT(play, kAudioPlayBase);
  EXPECT_EQ(Printed([] { EXPECT_EQ(Call("audio_group_unload", {Num(1)}), 1.0); }),
            "Audio group 1 -> Unloading...\n");
  // The group stops counting as loaded at once, while its data has to outlive the call until the
  // voices using it have stopped.
  EXPECT_FALSE(AudioGroupIsLoaded(1));
  EXPECT_GE(Audio_GetSound(1)->alBuffer, 1);  // kept while its voice is stopping
  // Ticks alone finish the unload. Four are enough for the voice to stop and the buffers to go,
  // and the message must come just once among them.
  std::string printed = Printed([] {
    for (int i = 0; i < 4; ++i) Audio_Tick();
  });
  EXPECT_EQ(printed, "Audio group 1 -> Unloaded\n");
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, -1);
  EXPECT_EQ(Audio_GetSound(1)->audioData, nullptr);  // the file is gone: nothing points into it
  EXPECT_EQ(Call("audio_group_load_progress", {Num(1)}), 0.0);

  // It loads again.
  EXPECT_EQ(Call("audio_group_load", {Num(1)}), 1.0);
  WaitLoaded(1);
  EXPECT_GT(Call("audio_play_sound", {Num(2), Num(1), Num(0)}), kAudioPlayBase);
  // The list was not cleared in between, so two events mean one for each load and none for the
  // unload.
  EXPECT_EQ(Posted().size(), 2u);
}

TEST_F(groups_Loading, TheArchivesOwnGroupAndIndicesOutsideTheTable) {
  struct Case {
    const char* fn;
    double group;
    double expected;
  };
  // Group 0 counts as loaded with progress 100, yet can be neither loaded nor unloaded. 7 and -1
  // lie outside the table, while 1 is in it but not loaded.
  const Case cases[] = {
      {"audio_group_load", 0, 0},        {"audio_group_is_loaded", 0, 1},  {"audio_group_load_progress", 0, 100},
      {"audio_group_unload", 0, 0},      {"audio_group_load", 7, 0},       {"audio_group_is_loaded", 7, 0},
      {"audio_group_load_progress", 7, 0}, {"audio_group_load", -1, 0},    {"audio_group_is_loaded", 1, 0},
      {"audio_group_unload", 1, 0},      {"audio_group_load_progress", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.fn, {Num(c.group)}), c.expected) << c.fn << "(" << c.group << ")";
  EXPECT_EQ(Text("audio_group_name", {Num(0)}), "audiogroup_default");
  EXPECT_EQ(Text("audio_group_name", {Num(1)}), "weather");
  // The archive names two groups, so 2 is the first index past the table.
  EXPECT_EQ(Text("audio_group_name", {Num(2)}), "<undefined>");
  EXPECT_TRUE(Posted().empty());
}

TEST_F(groups_Loading, DamagedFilesAreRefusedAndLeaveTheGroupUnloaded) {
  std::vector<uint8_t> wrongTag = GroupFile({Wave(100), Wave(100)}, "SOND");
  std::vector<uint8_t> chunkTooLong = GroupFile({Wave(100), Wave(100)});
  // The chunk's data starts at byte 16, so a chunk size equal to the file's length ends 16 bytes
  // past the end.
  Put32(&chunkTooLong, 12, static_cast<uint32_t>(chunkTooLong.size()));
  std::vector<uint8_t> entryOutside = GroupFile({Wave(100), Wave(100)});
  // Byte 24 is the table's second offset (20 + 4 x 1). Moved to 8 bytes before the end, the entry
  // has only 4 bytes left after its size word.
  Put32(&entryOutside, 24, static_cast<uint32_t>(entryOutside.size() - 8));  // the second entry runs past the end
  std::vector<uint8_t> zeroChunk = GroupFile({Wave(100), Wave(100)});
  Put32(&zeroChunk, 12, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"third word not AUDO", wrongTag},
      {"chunk size past the end", chunkTooLong},
      {"an entry past the end", entryOutside},
      {"chunk size 0", zeroChunk},
      {"shorter than the header", std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0}},
  };
  // No file has been written yet, so this is the message for a missing file, distinct from the one
  // for a malformed file.
  EXPECT_EQ(Printed([] { EXPECT_EQ(Call("audio_group_load", {Num(1)}), 0.0); }), "Failed to load audiogroup1.dat\n");
  for (const Case& c : cases) {
    WriteProgramFile("audiogroup1.dat", c.file);
    // The call itself returns 0 and prints, so the format is judged before it returns and there is
    // no thread to wait for.
    EXPECT_EQ(Printed([] { EXPECT_EQ(Call("audio_group_load", {Num(1)}), 0.0); }),
              "Format error loading audiogroup1.dat\n")
        << c.what;
    // Neither sound may be left with a pointer, not even sound 1 in the third case, whose own
    // entry is intact.
    EXPECT_EQ(Audio_GetSound(1)->audioData, nullptr) << c.what;
    EXPECT_EQ(Audio_GetSound(2)->audioData, nullptr) << c.what;
  }
  // A good file after the bad ones loads.
  WriteProgramFile("audiogroup1.dat", GroupFile({Wave(100), Wave(100)}));
  // A 1 here shows that the refusals left no loading state behind, since a group that is loading
  // or loaded answers 0.
  EXPECT_EQ(Call("audio_group_load", {Num(1)}), 1.0);
  WaitLoaded(1);
}

TEST_F(groups_Loading, GainAndStopReachEverySoundOfTheGroupOnly) {
  WriteProgramFile("audiogroup1.dat", GroupFile({Wave(48000), Wave(48000)}));
  ASSERT_EQ(Call("audio_group_load", {Num(1)}), 1.0);
  WaitLoaded(1);
  // The last 0 is the fade time, so the new gain can be read back at once, without a tick.
  Call("audio_group_set_gain", {Num(1), Num(0.25), Num(0)});
  EXPECT_FLOAT_EQ(Audio_GetGain(1), 0.25f);
  EXPECT_FLOAT_EQ(Audio_GetGain(2), 0.25f);
  EXPECT_FLOAT_EQ(Audio_GetGain(0), 1.0f);
  // Both voices loop, so neither can end by itself before the checks.
  const double other = Call("audio_play_sound", {Num(0), Num(1), Num(1)});
  const double rain = Call("audio_play_sound", {Num(1), Num(1), Num(1)});
  Call("audio_group_stop_all", {Num(1)});
  EXPECT_FALSE(Audio_IsPlaying(static_cast<int32_t>(rain)));  // soft-stopped: no longer found by its id
  EXPECT_TRUE(Audio_IsPlaying(static_cast<int32_t>(other)));
}

}  // namespace

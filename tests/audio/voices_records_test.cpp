// Sound records from SOND, AUDO and AGRP, their checks and the id space.
#include "audio_fixture.h"

namespace {

using voices_Records = AudioSystemTest;

// Ids are positions in the SOND table. The empty second entry keeps its place, so the sounds after
// it stay at 2 and 3 and the count is 4, not 3.
TEST_F(voices_Records, SondAndAudoEntriesBecomeSounds) {
  const std::vector<int16_t> half(24000, 500);
  AudioArchive a = BuildAudioArchive(
      {
          {true, "snd_a", 0, ".wav", "a.wav", 0, 0.5f, 1.0f, 0, 1},
          {false},
          {true, "snd_music", 100, ".ogg", "music.ogg", 0, 1.0f, 1.0f, 0, 0},
          {true, "snd_a", 101, ".wav", "a2.wav", 0, 1.0f, 1.0f, 0, 1},
      },
      {{true, {1, 2, 3}}, {true, WaveImage(half, 2, 24000)}});
  // Every SOND entry is 36 bytes.
  EXPECT_EQ(a.Size("SOND"), 4u + 4 * 4 + 3 * 36);
  Load(a);

  ASSERT_EQ(Audio_AssetSoundCount(), 4);
  EXPECT_EQ(Audio_GetName(0), "snd_a");
  EXPECT_EQ(Audio_GetName(1), "<undefined>");
  EXPECT_EQ(Audio_FindSoundByName("snd_a"), 3);  // the later of two equal names
  EXPECT_EQ(Audio_FindSoundByName("snd_none"), -1);
  EXPECT_EQ(Audio_GetSound(4), nullptr);  // id = n names nothing
  // Id 1 is below the count and still gives null, so a range check alone is not enough before
  // using the pointer.
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  // The type comes from the entry's kind: 100 gives 1 and 0 gives 0, while a hole answers -1.
  EXPECT_EQ(Audio_GetType(2), 1);
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(1), -1);
  EXPECT_TRUE(Audio_Exists(0));
  EXPECT_FALSE(Audio_Exists(1));

  const AudioSound* s = Audio_GetSound(0);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->gain, 0.5f);
  EXPECT_FLOAT_EQ(s->pitch, 1.0f);
  EXPECT_GT(s->alBuffer, 0);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(0), 0.5);  // 12,000 stereo frames at 24 kHz
  EXPECT_EQ(Audio_GetSound(2)->alBuffer, 0);       // streamed: no buffer, its path found on play
  EXPECT_TRUE(Audio_GetSound(2)->path.empty());
  EXPECT_EQ(Audio_SourceCount(), 128);
}

// Each case breaks one number in a valid archive, and the loader must refuse it with a message.
TEST_F(voices_Records, DamagedTablesAreRefused) {
  AudioArchive a = BuildAudioArchive({{true, "snd", 0, ".wav", "s.wav", 0, 1.0f, 1.0f, 0, 0}},
                                     {{true, WaveImage({1, 2}, 1, 8000)}});
  const uint8_t* image = a.built.bytes.data();
  const size_t imageSize = a.built.bytes.size();
  std::string error;

  // The offset 0xFFFFFFF0 also tests for wrapping: adding the 36 bytes of an entry in 32 bits
  // gives 20, which would look like a place inside the image. The size of 6 holds the count and
  // only half of the first offset.
  struct Case {
    const char* what;
    const char* tag;
    size_t patchAt;  // offset inside the chunk's data
    uint32_t value;
    size_t size;     // the size handed to the reader (0: the chunk's own)
  } cases[] = {
      {"a count beyond the chunk", "SOND", 0, 1000, 0},
      {"an entry beyond the image", "SOND", 4, 0xFFFFFFF0u, 0},
      {"a table cut short", "SOND", 0, 1, 6},
      {"audio data running past the image", "AUDO", 4, static_cast<uint32_t>(imageSize - 6), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case patches a fresh copy, so damage does not pile up and the original image stays
    // valid for the SOND load below.
    std::vector<uint8_t> copy = a.built.bytes;
    const size_t at = a.built.DataOffset(c.tag) + c.patchAt;
    // The value is written low byte first, as the archive stores it: 1000 becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) copy[at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    const uint8_t* body = copy.data() + a.built.DataOffset(c.tag);
    const size_t size = c.size != 0 ? c.size : a.Size(c.tag);
    if (std::string(c.tag) == "SOND") {
      EXPECT_FALSE(Audio_Load(body, size, copy.data(), copy.size(), &error));
    } else {
      // The audio data is attached to sounds already loaded, so an intact SOND table goes in
      // first. The assertion makes sure that a refusal after it comes from AUDO.
      ASSERT_TRUE(Audio_Load(a.Data("SOND"), a.Size("SOND"), image, imageSize, &error));
      EXPECT_FALSE(Audio_WAVs(body, size, copy.data(), copy.size(), 0, &error));
    }
    EXPECT_FALSE(error.empty());
    // Cleared so that a message left from one case cannot pass for the next one's.
    error.clear();
  }
  // An empty chunk is a table of no entries.
  EXPECT_TRUE(Audio_Load(nullptr, 0, image, imageSize, &error));
  // The last case left one sound loaded, so a count of 0 also shows that a load replaces the
  // earlier table.
  EXPECT_EQ(Audio_AssetSoundCount(), 0);
}

// Only sound 0 can play. Sound 1 belongs to group 1, sound 2 asks for data entry 7 of two, and
// sound 3 points at eight bytes that are no wave. None of this makes the load itself fail.
TEST_F(voices_Records, GroupsAndMissingData) {
  AudioArchive a = BuildAudioArchive(
      {
          {true, "snd_in_zero", 0, ".wav", "z.wav", 0, 1.0f, 1.0f, 0, 0},
          {true, "snd_in_one", 0, ".wav", "o.wav", 0, 1.0f, 1.0f, 1, 0},
          {true, "snd_no_data", 0, ".wav", "n.wav", 0, 1.0f, 1.0f, 0, 7},
          {true, "snd_not_wave", 0, ".wav", "x.wav", 0, 1.0f, 1.0f, 0, 1},
      },
      {{true, WaveImage({100, 200}, 1, 8000)}, {true, {'n', 'o', 't', ' ', 'w', 'a', 'v', 'e'}}},
      {"audiogroup_default", "music"});
  Load(a);
  EXPECT_STREQ(AudioGroup_GetName(1), "music");
  EXPECT_STREQ(AudioGroup_GetName(2), "<undefined>");
  EXPECT_TRUE(AudioGroupIsLoaded(0));
  EXPECT_FALSE(AudioGroupIsLoaded(1));
  EXPECT_GT(Audio_GetSound(0)->alBuffer, 0);
  EXPECT_EQ(Audio_GetSound(1)->audioData, nullptr);  // group 1's data lives in its own file

  // Neither a sound of an unloaded group, nor one without data, nor one whose data is not a wave
  // gives a play id.
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1, 0), -1);
  EXPECT_EQ(Audio_PlaySimpleSound(2, 1, 0), -1);
  EXPECT_EQ(Audio_PlaySimpleSound(3, 1, 0), -1);
  // An id past the table answers 0, not -1, so a caller that tests for -1 alone would take this
  // for a started sound. Real play ids lie above kAudioPlayBase.
  EXPECT_EQ(Audio_PlaySimpleSound(99, 1, 0), 0);  // no such sound
  // A refused play must not leave a voice marked active, or it would hold a place in the pool with
  // nothing to play.
  for (AudioVoice* v : Audio_Voices()) EXPECT_FALSE(v->active);
  EXPECT_GT(Audio_PlaySimpleSound(0, 1, 0), kAudioPlayBase);
}

// The sound stays loaded; it is the flag that makes every query answer as if there were none.
TEST_F(voices_Records, WithoutTheNewSystemNothingAnswers) {
  LoadOneSound();
  Audio_SetFlags(true, true);  // -noaudio
  EXPECT_FALSE(Audio_Exists(0));
  EXPECT_EQ(Audio_GetType(0), -1);
  EXPECT_EQ(Audio_GetSoundLength(0), -1.0);
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
  // The flags are set through a free function and not kept in the test object, so they are put
  // back here.
  Audio_SetFlags(false, true);
}

}  // namespace

#include "tools/archive_manifest.h"

namespace {

// The manifest text goes through the writer and then the same loader as the binary archives above,
// so both ends must agree on the layout of the chunks.
TEST_F(voices_Records, ManifestBlocksWriteTheAudioChunks) {
  const std::string text =
      "chunk GEN8\nend\n"
      "chunk SOND\n"
      "  sound snd_one kind=101 extension=.wav file=one.wav volume=0.5 group=0 index=0\n"
      "  empty\n"
      "  sound snd_two kind=100 file=two.ogg\n"
      "end\n"
      "chunk AGRP\n  group audiogroup_default\nend\n"
      "chunk AUDO\n  data hex=52494646\n  empty\nend\n";
  lumarc::ArchiveWriter w;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(text, ".", &w, &error)) << error;
  AudioArchive a;
  ASSERT_TRUE(w.Build(&a.built, &error)) << error;
  Load(a);
  ASSERT_EQ(Audio_AssetSoundCount(), 3);
  EXPECT_EQ(Audio_GetName(0), "snd_one");
  EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain, 0.5f);
  // The hex text is eight digits, so four bytes. They need not be a playable wave, because the
  // test never plays the sound.
  EXPECT_EQ(Audio_GetSound(0)->audioSize, 4u);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetType(2), 1);
  EXPECT_STREQ(AudioGroup_GetName(0), "audiogroup_default");

  // One fault per chunk: a word that is no entry, data with a size but no source, and a group
  // without a name. Each gets its own writer, so a failed read leaves nothing for the next.
  for (const char* bad : {"chunk SOND\n  noise\nend\n", "chunk AUDO\n  data size=3\nend\n", "chunk AGRP\n  group\nend\n"}) {
    lumarc::ArchiveWriter other;
    EXPECT_FALSE(lumarc::Manifest_ReadText(bad, ".", &other, &error)) << bad;
  }
}

}  // namespace

// The game's sounds as soundsynth renders them into the build tree: the effects read through the
// runner's WAV path, the tracks through its Ogg decoder, and a fresh render matches them byte for
// byte.
#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/al/al_fixture.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "tools/sound/score.h"
#include "tools/sound/sound_list.h"
#include "tools/sound/synth.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSounds = LUMENAR_SOUND_DIR;
const fs::path kScores = LUMENAR_SOUND_SOURCE;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

using tsynth::SoundFile;

// The build tree's sounds.txt and the files it names, read as the archive build reads them.
std::vector<SoundFile> ReadList() {
  std::vector<SoundFile> files;
  std::string error;
  EXPECT_TRUE(tsynth::ReadSoundFolder(kSounds.string(), &files, &error)) << error;
  return files;
}

std::vector<SoundFile> OfKind(bool tracks) {
  std::vector<SoundFile> out;
  for (SoundFile& f : ReadList()) {
    if (f.isTrack == tracks) out.push_back(std::move(f));
  }
  return out;
}

struct Measured {
  int32_t peak = 0;
  double rms = 0.0;
  int32_t largestStep = 0;
};

Measured Measure(const std::vector<int16_t>& s) {
  Measured m;
  double power = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    m.peak = std::max(m.peak, std::abs(static_cast<int32_t>(s[i])));
    power += static_cast<double>(s[i]) * s[i];
    if (i > 0) m.largestStep = std::max(m.largestStep, std::abs(s[i] - s[i - 1]));
  }
  m.rms = s.empty() ? 0.0 : std::sqrt(power / static_cast<double>(s.size()));
  return m;
}

class sound_assets_Files : public AlContextTest {
 protected:
  // The samples of an AL buffer the runner made, with its format and rate.
  std::vector<int16_t> Samples(uint32_t id, int32_t* format = nullptr, int32_t* rate = nullptr) {
    for (const ALBufferRecord* b : context_->buffers) {
      if (b == nullptr || static_cast<uint32_t>(b->id) != id) continue;
      if (format != nullptr) *format = b->format;
      if (rate != nullptr) *rate = b->frequency;
      std::vector<int16_t> out(static_cast<size_t>(b->size) / 2);
      for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<int16_t>(b->data[2 * i] | b->data[2 * i + 1] << 8);
      }
      return out;
    }
    ADD_FAILURE() << "no AL buffer " << id;
    return {};
  }

  std::vector<int16_t> Effect(const SoundFile& e) {
    const std::vector<uint8_t>& bytes = e.bytes;
    const uint32_t buffer = Audio_BufferFromWaveImage(bytes.data(), bytes.size());
    EXPECT_NE(buffer, 0u) << e.path;
    int32_t format = 0, rate = 0;
    std::vector<int16_t> s = buffer != 0 ? Samples(buffer, &format, &rate) : std::vector<int16_t>{};
    EXPECT_EQ(format, AL_FORMAT_MONO16) << e.path;
    EXPECT_EQ(rate, 44100) << e.path;
    // The header says so too: PCM, one channel, 16 bits, 44,100 Hz.
    EXPECT_TRUE(bytes.size() >= 44 && bytes[20] == 1 && bytes[22] == 1 && bytes[34] == 16 &&
                (bytes[24] | bytes[25] << 8 | bytes[26] << 16) == 44100)
        << e.path;
    return s;
  }
};

TEST_F(sound_assets_Files, EffectsAreTheArchiveSoundsInAssetOrder) {
  const std::vector<std::string> names = {
      "nau_move",       "nau_swap",       "nau_place",   "nau_alarm",   "nau_critical",   "nau_hurt_monster",
      "nau_hurt_player", "nau_kill_player", "nau_kill_monster", "nau_clear_A", "nau_clear_B", "nau_clear_C",
      "nau_clear_D",    "nau_answer_YES", "nau_answer_NO", "nau_talk",    "nau_combat"};
  const std::vector<SoundFile> effects = OfKind(false);
  ASSERT_EQ(effects.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(effects[i].index, static_cast<int32_t>(i));
    EXPECT_EQ(effects[i].name, names[i]);
    EXPECT_EQ(effects[i].path, names[i] + ".wav");
  }
}

TEST_F(sound_assets_Files, EffectsAreMonoSixteenBitWavesBelowFullScaleThatStartAndEndOnSilence) {
  for (const SoundFile& e : OfKind(false)) {
    const std::vector<int16_t> s = Effect(e);
    ASSERT_GT(s.size(), 100u) << e.path;
    const Measured m = Measure(s);
    // At gain 1 nothing clips: at least half a decibel of headroom.
    EXPECT_LT(m.peak, 30900) << e.path;
    EXPECT_GT(m.peak, 10000) << e.path << " is too quiet to hear over the music";
    // No click where a voice starts or where the sound ends (or is cut by its next play).
    EXPECT_LE(std::abs(s.front()), 64) << e.path;
    EXPECT_LE(std::abs(s.back()), 64) << e.path;
  }
}

TEST_F(sound_assets_Files, TalkEndsBeforeTheNextLetterAndTheClearsGrow) {
  std::vector<double> seconds;
  double talk = 0.0;
  for (const SoundFile& e : OfKind(false)) {
    const double length = static_cast<double>(Effect(e).size()) / 44100.0;
    if (e.name == "nau_talk") talk = length;
    if (e.name.rfind("nau_clear_", 0) == 0) seconds.push_back(length);
  }
  // A letter is typed every 5 frames (83 ms) and each play cuts the last.
  EXPECT_GT(talk, 0.02);
  EXPECT_LT(talk, 0.080);
  ASSERT_EQ(seconds.size(), 4u);
  for (size_t i = 1; i < seconds.size(); ++i) EXPECT_GT(seconds[i], seconds[i - 1]) << "clear " << i;
}

TEST_F(sound_assets_Files, TracksDecodeInOrderAndLoopWithoutAGapOrAClick) {
  const std::vector<SoundFile> tracks = OfKind(true);
  ASSERT_EQ(tracks.size(), 16u);
  // The music folder lists them in track order, as the game's scan numbers them.
  std::vector<std::string> folder;
  for (const fs::directory_entry& f : fs::directory_iterator(kSounds / "music")) {
    if (f.path().extension() == ".ogg") folder.push_back(f.path().filename().string());
  }
  std::sort(folder.begin(), folder.end());
  ASSERT_EQ(folder.size(), tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE(tracks[i].path);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%02zu-", i);
    EXPECT_EQ(tracks[i].index, static_cast<int32_t>(i));
    EXPECT_EQ("music/" + folder[i], tracks[i].path);
    EXPECT_EQ(folder[i].rfind(prefix, 0), 0u);

    // The stream's information, read the way a played stream reads it.
    AudioSound stream;
    stream.fileName = tracks[i].path;
    stream.streamed = 1;
    stream.path = (kSounds / tracks[i].path).string();
    COggAudio_ReadSoundInfo(&stream);
    EXPECT_EQ(stream.sampleRate, 44100);
    EXPECT_EQ(stream.channels, 2);  // the voices placed left and right

    // The loop is exactly the score's length: no padding, nothing lost.
    std::ifstream scoreFile(kScores / "music" / (folder[i].substr(0, folder[i].size() - 4) + ".score"));
    const std::string text((std::istreambuf_iterator<char>(scoreFile)), {});
    tsynth::Score score;
    std::string error;
    ASSERT_TRUE(tsynth::ParseScore(text, folder[i], &score, &error)) << error;
    const int64_t frames = std::llround(score.beats * 60.0 / score.tempo * 44100.0);
    EXPECT_EQ(stream.totalFrames, frames);

    // The whole track through the runner's decoder.
    const std::vector<uint8_t> bytes = ReadBytes(stream.path);
    AudioSound whole;
    whole.fileName = tracks[i].path;
    whole.compressed = 1;
    whole.oggData = bytes.data();
    whole.oggSize = static_cast<int32_t>(bytes.size());
    const uint32_t buffer = DecompressOgg(&whole);
    ASSERT_NE(buffer, 0u);
    const std::vector<int16_t> s = Samples(buffer);
    ASSERT_EQ(static_cast<int64_t>(s.size()), 2 * frames);
    // Each channel loops without a click; the two are not copies of each other.
    std::vector<int16_t> channel[2];
    for (size_t k = 0; k < s.size(); ++k) channel[k % 2].push_back(s[k]);
    for (const std::vector<int16_t>& c : channel) {
      const Measured m = Measure(c);
      const int32_t jump = std::abs(c.front() - c.back());
      EXPECT_LE(jump, m.largestStep) << "the loop clicks: " << c.back() << " then " << c.front();
    }
    EXPECT_NE(channel[0], channel[1]);
    const Measured m = Measure(s);
    EXPECT_LT(m.peak, 32767);

    // A looping stream goes back to the first byte and carries on: the same samples come again.
    FILE* file = std::fopen(stream.path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    OggVorbis_File vf;
    ASSERT_EQ(ov_open(file, &vf, nullptr, 0), 0);
    std::vector<int16_t> again(4096);
    int bitstream = 0;
    while (ov_read(&vf, reinterpret_cast<char*>(again.data()), static_cast<int>(again.size() * 2), &bitstream) > 0) {
    }
    ASSERT_EQ(ov_raw_seek(&vf, 0), 0);
    size_t got = 0;
    while (got < again.size()) {
      const long n = ov_read(&vf, reinterpret_cast<char*>(again.data() + got),
                             static_cast<int>((again.size() - got) * 2), &bitstream);
      ASSERT_GT(n, 0);
      got += static_cast<size_t>(n) / 2;
    }
    ov_clear(&vf);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), s.begin())) << "the second pass starts elsewhere";
  }
}

TEST_F(sound_assets_Files, MusicAtHalfGainSitsUnderEveryEffect) {
  double quietestEffect = 1e9;
  for (const SoundFile& e : OfKind(false)) quietestEffect = std::min(quietestEffect, Measure(Effect(e)).rms);
  for (const SoundFile& t : OfKind(true)) {
    const std::vector<uint8_t>& bytes = t.bytes;
    AudioSound whole;
    whole.fileName = t.path;
    whole.compressed = 1;
    whole.oggData = bytes.data();
    whole.oggSize = static_cast<int32_t>(bytes.size());
    const uint32_t buffer = DecompressOgg(&whole);
    ASSERT_NE(buffer, 0u) << t.path;
    // Tracks play at 0.5 x the music volume, effects at 1 x the effects volume.
    EXPECT_LT(0.5 * Measure(Samples(buffer)).rms, quietestEffect) << t.path;
  }
}

// soundsynth run again into another folder gives every file to the byte.
TEST(sound_assets_Regenerate, GivesTheSameBytes) {
  const fs::path fresh = fs::path(testing::TempDir()) / ("sound_assets_" + std::to_string(std::random_device{}()));
  // A track left from an older render would be numbered by the game's scan: it goes.
  fs::create_directories(fresh / "music");
  std::ofstream(fresh / "music" / "16-old.ogg") << "OggS";
  const std::string command = std::string("\"") + LUMENAR_SOUNDSYNTH + "\" \"" + kScores.string() + "\" -o \"" +
                              fresh.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> files = {"sounds.txt"};
  for (const SoundFile& l : ReadList()) files.push_back(l.path);
  EXPECT_EQ(files.size(), 1u + 17u + 16u);
  for (const std::string& f : files) {
    const std::vector<uint8_t> built = ReadBytes(kSounds / f);
    EXPECT_FALSE(built.empty()) << f;
    EXPECT_TRUE(built == ReadBytes(fresh / f)) << f << " differs when rendered again";
  }
  EXPECT_FALSE(fs::exists(fresh / "music" / "16-old.ogg"));
  fs::remove_all(fresh);
}

}  // namespace

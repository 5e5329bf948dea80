// What Ogg streams of every layout sound like on the stream path: the silent device is pumped by the
// test, one block at a time, and each mixed block is kept and measured (level, length, pitch). The
// fixtures were made with sox and oggenc; the chained ones are two files one after the other.
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/ogg_audio.h"
#include "audio/ogg_pcm.h"
#include "audio_fixture.h"
#include "data/file_layer.h"

namespace {

namespace fs = std::filesystem;

// The mixed output of one play: stereo frames at the device rate. Only the audible frames count:
// where the streaming thread fell behind the test's pumping, a block runs dry and its rest is exact
// silence, which says nothing of the stream. A tone is zero on both sides for a frame at most.
struct Heard {
  std::vector<float> left, right;
  int32_t rate = 48000;

  std::vector<size_t> AudibleFrames() const {
    std::vector<size_t> audible;
    for (size_t i = 0; i < left.size();) {
      size_t run = i;
      while (run < left.size() && left[run] == 0.0f && right[run] == 0.0f) ++run;
      if (run - i >= 16) {
        i = run;
        continue;
      }
      for (; i < run || (i < left.size() && i == run); ++i) audible.push_back(i);
    }
    return audible;
  }
  double AudibleSeconds() const { return static_cast<double>(AudibleFrames().size()) / rate; }
  // The audible frames from `seconds` of sound on, for `span` seconds.
  std::vector<size_t> Window(double seconds, double span) const {
    const std::vector<size_t> audible = AudibleFrames();
    const size_t from = static_cast<size_t>(seconds * rate);
    const size_t to = std::min(audible.size(), from + static_cast<size_t>(span * rate));
    return from < to ? std::vector<size_t>(audible.begin() + static_cast<ptrdiff_t>(from),
                                           audible.begin() + static_cast<ptrdiff_t>(to))
                     : std::vector<size_t>{};
  }
  double Rms(const std::vector<float>& side, const std::vector<size_t>& frames) const {
    double sum = 0;
    for (size_t i : frames) sum += static_cast<double>(side[i]) * side[i];
    return frames.empty() ? 0 : std::sqrt(sum / static_cast<double>(frames.size()));
  }
  // The pitch of a tone by the sign changes of the left side between neighbouring frames.
  double Pitch(const std::vector<size_t>& frames) const {
    int32_t changes = 0, pairs = 0;
    for (size_t k = 1; k < frames.size(); ++k) {
      if (frames[k] != frames[k - 1] + 1) continue;
      ++pairs;
      if ((left[frames[k]] > 0) != (left[frames[k - 1]] > 0)) ++changes;
    }
    return pairs == 0 ? 0 : changes / 2.0 / (static_cast<double>(pairs) / rate);
  }
};

// The mix-down: a voice plays mono or stereo. Past two channels each side takes its front channel
// at 1, the centre and its surround and rear channels at 0.707 (a rear centre at 0.5), scaled so the
// weights of a side add up to 1; the low-frequency channel is left out. Past eight channels every
// one goes equally into mono.
TEST(stream_MixDown, ChannelsMixIntoWhatAVoicePlays) {
  struct Case {
    const char* what;
    int32_t in, out;
    std::vector<int16_t> frame, expected;
  };
  const Case cases[] = {
      {"mono to both sides", 1, 2, {1000}, {1000, 1000}},
      {"stereo to mono", 2, 1, {1000, -3000}, {-1000}},
      {"front left of six", 6, 2, {10000, 0, 0, 0, 0, 0}, {4142, 0}},
      {"centre of six", 6, 2, {0, 10000, 0, 0, 0, 0}, {2929, 2929}},
      {"rear right of six", 6, 2, {0, 0, 0, 0, 10000, 0}, {0, 2929}},
      {"low frequency of six", 6, 2, {0, 0, 0, 0, 0, 10000}, {0, 0}},
      {"six at full scale do not clip", 6, 2, {32767, 32767, 32767, 32767, 32767, 32767}, {32767, 32767}},
      {"rear centre of seven, half to each side", 7, 2, {0, 0, 0, 0, 0, 10000, 0}, {1716, 1716}},
      {"front left of four", 4, 2, {10000, 0, 0, 0}, {5858, 0}},
      {"nine into mono", 9, 1, {900, 900, 900, 900, 900, 900, 900, 900, -7200}, {0}},
      {"nine into a stereo group", 9, 2, std::vector<int16_t>(9, 900), {900, 900}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out(c.expected.size());
    OggPcm_MixDown(c.frame.data(), c.in, out.data(), c.out, 1);
    EXPECT_EQ(out, c.expected) << c.what;
  }
  EXPECT_EQ(OggPcm_PlayedChannels(1), 1);
  EXPECT_EQ(OggPcm_PlayedChannels(6), 2);
  EXPECT_EQ(OggPcm_PlayedChannels(8), 2);
  EXPECT_EQ(OggPcm_PlayedChannels(9), 1);
}

class stream_Formats : public AudioSystemTest {
 protected:
  void SetUp() override {
    AudioSystemTest::SetUp();
    root_ = fs::path(testing::TempDir()) / ("lumenar_audio_formats_" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetGameName("AudioFormats");
    LoadSave_SetProgramFolder(LUMENAR_AUDIO_FIXTURES_DIR);
    LoadOneSound();
  }
  void TearDown() override {
    AudioSystemTest::TearDown();
    fs::remove_all(root_);
  }

  int32_t SourceInt(int32_t index, int32_t parameter) {
    int32_t v = 0;
    alGetSourcei(Audio_SourceName(index), parameter, &v);
    return v;
  }
  static void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

  // Plays a stream of the fixture through audio_create_stream and audio_play_sound to its end,
  // keeping every block the device mixed. The thread refills before each block, so nothing heard
  // depends on how fast it runs.
  Heard PlayToTheEnd(const char* file) {
    const int32_t stream = Audio_CreateStream(file);
    EXPECT_GE(stream, kAudioStreamBase);
    Heard heard = PlayToTheEnd(stream);
    Audio_DestroyStream(stream);
    return heard;
  }
  Heard PlayToTheEnd(int32_t sound) {
    Heard heard;
    const int32_t id = Audio_PlaySimpleSound(sound, 1, 0);
    EXPECT_GT(id, kAudioPlayBase);
    if (id <= kAudioPlayBase) return heard;
    const int32_t index = Audio_FindVoice(id)->sourceIndex;
    for (int32_t blocks = 0; Audio_IsPlaying(id) && blocks < 2000; ++blocks) {
      while (Audio_IsPlaying(id) && (SourceInt(index, AL_SOURCE_STATE) != AL_PLAYING ||
                                     SourceInt(index, AL_BUFFERS_PROCESSED) > 0)) {
        Audio_Tick();
        Nap();
      }
      now_ += 33'334;
      if (device_->Pump(now_) == 1) {
        const auto* frames = reinterpret_cast<const int16_t*>(device_->block);
        for (int32_t f = 0; f < device_->updateSize; ++f) {
          heard.left.push_back(frames[2 * f] / 32768.0f);
          heard.right.push_back(frames[2 * f + 1] / 32768.0f);
        }
      }
      Audio_Tick();
    }
    EXPECT_FALSE(Audio_IsPlaying(id)) << "it never ended";
    return heard;
  }

  fs::path root_;
  int64_t now_ = 0;
};

// Every layout plays at its own length, on both sides, at the level of its tones: a mono 440 Hz
// tone at half scale is centred, six channels of tones at half scale are mixed down to stereo.
TEST_F(stream_Formats, MonoAndSixChannelStreamsPlayAtTheirLevel) {
  struct Case {
    const char* file;
    double seconds;
    double minRms, maxRms;
  };
  const Case cases[] = {
      {"tone_mono_48k.ogg", 0.25, 0.2, 0.3},  // 0.354 through the centre's 0.707 on each side
      {"tone_6ch_48k.ogg", 0.25, 0.12, 0.18},  // 0.207 (three tones to a side, weighted so none can clip), x 0.707
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Heard heard = PlayToTheEnd(c.file);
    EXPECT_NEAR(heard.AudibleSeconds(), c.seconds, 0.02);
    const std::vector<size_t> middle = heard.Window(0.02, c.seconds - 0.04);
    const double left = heard.Rms(heard.left, middle), right = heard.Rms(heard.right, middle);
    EXPECT_GT(left, c.minRms);
    EXPECT_LT(left, c.maxRms);
    EXPECT_GT(right, c.minRms);
    EXPECT_LT(right, c.maxRms);
  }
}

// A chained stream is heard link by link, each in its own layout and at its own rate: the pitch and
// the length of every link come out as encoded.
TEST_F(stream_Formats, EachLinkOfAChainedStreamPlaysInItsOwnFormat) {
  struct Case {
    const char* file;
    double firstSeconds, firstPitch;
    double secondSeconds, secondPitch;
  };
  const Case cases[] = {
      {"chain_stereo44k_mono8k.ogg", 0.3, 440, 0.3, 660},  // stereo 44.1 kHz, then mono 8 kHz
      {"chain_mono48k_6ch48k.ogg", 0.25, 440, 0.25, 0},    // mono, then six channels of tones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Heard heard = PlayToTheEnd(c.file);
    EXPECT_NEAR(heard.AudibleSeconds(), c.firstSeconds + c.secondSeconds, 0.03);
    // Windows clear of the ends and of the change between the links.
    const std::vector<size_t> first = heard.Window(0.03, c.firstSeconds - 0.06);
    const std::vector<size_t> second = heard.Window(c.firstSeconds + 0.03, c.secondSeconds - 0.06);
    EXPECT_NEAR(heard.Pitch(first), c.firstPitch, c.firstPitch * 0.03);
    if (c.secondPitch > 0) {
      EXPECT_NEAR(heard.Pitch(second), c.secondPitch, c.secondPitch * 0.03);
    }
    EXPECT_GT(heard.Rms(heard.left, second), 0.1);
    EXPECT_GT(heard.Rms(heard.right, second), 0.1);
  }
}

// Sounds decoded whole when the archive loads take their first link's layout: six channels are
// mixed down as on the stream path, and a chained sound ends where a link of another rate begins
// (one buffer holds one format), with a line that says so.
TEST_F(stream_Formats, DecodedSoundsMixDownAndEndAtALinkOfAnotherRate) {
  auto read = [](const char* name) {
    std::ifstream in(std::string(LUMENAR_AUDIO_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  Audio_Shutdown();
  Audio_SetFlags(false, true);
  archive_ = BuildAudioArchive({{true, "snd_surround", 103, ".ogg", "surround.ogg", 0, 1.0f, 1.0f, 0, 0},
                                {true, "snd_chained", 103, ".ogg", "chained.ogg", 0, 1.0f, 1.0f, 0, 1}},
                               {{true, read("tone_6ch_48k.ogg")}, {true, read("chain_stereo44k_mono8k.ogg")}});
  testing::internal::CaptureStdout();
  Load(archive_);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Ogg chained.ogg reaches a link at 8000 Hz after 44100 Hz: the sound ends there\n"),
            std::string::npos)
      << printed;

  const Heard surround = PlayToTheEnd(0);
  EXPECT_NEAR(surround.AudibleSeconds(), 0.25, 0.02);
  const std::vector<size_t> middle = surround.Window(0.02, 0.21);
  EXPECT_NEAR(surround.Rms(surround.left, middle), 0.146, 0.02);
  EXPECT_NEAR(surround.Rms(surround.right, middle), 0.146, 0.02);

  const Heard chained = PlayToTheEnd(1);
  EXPECT_NEAR(chained.AudibleSeconds(), 0.3, 0.02);
  EXPECT_NEAR(chained.Pitch(chained.Window(0.03, 0.24)), 440, 440 * 0.03);
}

// The Ogg CRC of a page (its checksum field zero).
uint32_t PageCrc(const uint8_t* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(page[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// A sound decoded whole is read into a block that grows with what decodes: two seconds of mono
// whose last page claims a billion frames (a 2 GiB block by that claim) take their real size.
TEST_F(stream_Formats, ADecodedSoundTakesWhatDecodesNotTheLengthItClaims) {
  std::ifstream in(std::string(LUMENAR_AUDIO_FIXTURES_DIR) + "/noise_mono_8k.ogg", std::ios::binary);
  std::vector<uint8_t> ogg(std::istreambuf_iterator<char>(in), {});
  size_t last = 0;
  for (size_t at = 0; at + 27 <= ogg.size();) {
    size_t size = 27 + ogg[at + 26];
    for (size_t k = 0; k < ogg[at + 26]; ++k) size += ogg[at + 27 + k];
    last = at;
    at += size;
  }
  uint8_t* page = ogg.data() + last;
  size_t size = 27 + page[26];
  for (size_t k = 0; k < page[26]; ++k) size += page[27 + k];
  const uint64_t claimed = 0x3FFFFFFF;
  for (int k = 0; k < 8; ++k) page[6 + k] = static_cast<uint8_t>(claimed >> (8 * k));
  for (int k = 0; k < 4; ++k) page[22 + k] = 0;
  const uint32_t crc = PageCrc(page, size);
  for (int k = 0; k < 4; ++k) page[22 + k] = static_cast<uint8_t>(crc >> (8 * k));

  AudioSound sound;
  sound.fileName = "claims.ogg";
  sound.compressed = 1;
  sound.oggData = ogg.data();
  sound.oggSize = static_cast<int32_t>(ogg.size());
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  testing::internal::CaptureStdout();
  const uint32_t buffer = DecompressOgg(&sound);
  const std::string printed = testing::internal::GetCapturedStdout();
  getrusage(RUSAGE_SELF, &after);
  ASSERT_NE(buffer, 0u);
  int32_t bytes = 0;
  alGetBufferi(buffer, AL_SIZE, &bytes);
  EXPECT_GE(bytes, 8000 * 2 * 2);  // the end is no longer trimmed to the last page's claim
  EXPECT_LT(bytes, 8000 * 2 * 3);
  EXPECT_NE(printed.find("Ogg unexpected decompressed size: " + std::to_string(bytes) + " (expected: 2147483646)"),
            std::string::npos)
      << printed;
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes at the peak";
  alDeleteBuffers(1, &buffer);
}

}  // namespace

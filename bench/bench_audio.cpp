// The mixer against a plain accumulate loop, and Ogg decoding through the streaming layer's path
// against a direct decoder loop.
//   bench_audio --benchmark_filter=Mix     one second of 32 looping voices at 48 kHz stereo; the
//                                          "realtime_share" counter is the share of one core
//   bench_audio --benchmark_filter=Sync    one sync-group block (8,192 samples) of 32 audible members
#include <benchmark/benchmark.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/audio_system.h"
#include "audio/al/kwopenal.h"
#include "audio/al/mixer.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync.h"

namespace {

constexpr int32_t kVoices = 32;
// Also the length of each voice's buffer and the frames in one second. The mixing loop divides it
// by 1600, so it must stay a multiple of 1600 for the blocks to cover the whole second: 48000 /
// 1600 = 30.
constexpr int32_t kRate = 48000;

std::vector<int16_t> VoiceSamples(int32_t voice) {
  std::vector<int16_t> s(kRate);
  // A sawtooth from -2000 to 1999 whose step grows with the voice, so each voice has its own
  // pitch: voice 0 climbs by 3 a sample, starting -2000, -1997. The subtraction wraps in size_t,
  // and the cast to 16 bits brings the negative values back.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(((i * (voice + 3)) % 4000) - 2000);
  return s;
}

struct MixerScene {
  ALCdevice_null device;
  ALCcontext* context;
  MixerScene() {
    Panning_Build(&device);
    context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    for (int32_t v = 0; v < kVoices; ++v) {
      const std::vector<int16_t> samples = VoiceSamples(v);
      uint32_t b = 0, s = 0;
      alGenBuffers(1, &b);
      // The size is in bytes: 48,000 mono samples of 2 bytes are 96,000.
      alBufferData(b, AL_FORMAT_MONO16, samples.data(), kRate * 2, kRate);
      alGenSources(1, &s);
      alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
      // Without looping, a voice would run out after one second and later iterations would have
      // less to mix.
      alSourcei(s, AL_LOOPING, 1);
      // 32 peaks of 2000 at this gain add up to 3200, far from the 16-bit limit.
      alSourcef(s, AL_GAIN, 0.05f);
      // x runs from -2 to 2 and z from -1 to 1, which spreads the voices over 15 positions.
      alSource3f(s, AL_POSITION, static_cast<float>(v % 5) - 2.0f, 0.0f, static_cast<float>(v % 3) - 1.0f);
      alSourcePlay(s);
    }
  }
  ~MixerScene() {
    // OpenAL does not allow the current context to be destroyed, so it is released first.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
};

void BM_MixOneSecondOf32Voices(benchmark::State& state) {
  MixerScene scene;
  std::vector<int16_t> out(1600 * 2);
  for (auto _ : state) {
    for (int block = 0; block < kRate / 1600; ++block) {
      Mixer_Mix(&scene.device, out.data(), 1600);
      // Takes the same frame count as the mix before it, so that the voices keep step with the
      // output.
      Mixer_Advance(&scene.device, 1600);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration is one second of sound, so the inverted rate is processor seconds per second of
  // sound: 100 iterations in 0.5 s give 0.005, half a percent of a core.
  state.counters["realtime_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneSecondOf32Voices)->Unit(benchmark::kMillisecond);

// The bare cost of summing: no gain, position or looping, and each mono voice goes equally to both
// channels.
void BM_PlainAccumulateOneSecondOf32Voices(benchmark::State& state) {
  std::vector<std::vector<int16_t>> voices;
  for (int32_t v = 0; v < kVoices; ++v) voices.push_back(VoiceSamples(v));
  // Sums need more than 16 bits: 32 voices at -2000 make -64000, which the last loop clamps to
  // -32768.
  std::vector<int32_t> acc(kRate * 2);
  std::vector<int16_t> out(kRate * 2);
  for (auto _ : state) {
    std::fill(acc.begin(), acc.end(), 0);
    for (const std::vector<int16_t>& v : voices) {
      for (int32_t f = 0; f < kRate; ++f) {
        acc[2 * f] += v[f];
        acc[2 * f + 1] += v[f];
      }
    }
    for (size_t i = 0; i < acc.size(); ++i) {
      out[i] = static_cast<int16_t>(acc[i] > 32767 ? 32767 : (acc[i] < -32768 ? -32768 : acc[i]));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainAccumulateOneSecondOf32Voices)->Unit(benchmark::kMillisecond);

// The Ogg page checksum: highest bit first, starting from 0 and with no final inversion, so zlib's
// crc32 cannot stand in for it.
uint32_t PageCrc(const uint8_t* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(page[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Three minutes of stereo: a one-second stereo fixture chained 180 times, each link with a serial
// number of its own (a chained stream is one valid Ogg file).
std::string ThreeMinuteOgg() {
  static std::string path;
  if (!path.empty()) return path;
  std::ifstream in(std::string(LUMENAR_SOURCE_DIR) + "/tests/audio/fixtures/tone_stereo.ogg", std::ios::binary);
  const std::vector<uint8_t> one((std::istreambuf_iterator<char>(in)), {});
  path = "/tmp/lumenar_bench_three_minutes.ogg";
  std::ofstream out(path, std::ios::binary);
  for (uint32_t link = 1; link <= 180; ++link) {
    std::vector<uint8_t> copy = one;
    // Walks the pages. A page is a 27-byte header with the segment count in byte 26, one length
    // byte a segment, then the body: two segments of 255 and 10 bytes make 27 + 2 + 265 = 294.
    for (size_t at = 0; at + 27 <= copy.size();) {
      uint8_t* page = copy.data() + at;
      const size_t segments = page[26];
      size_t size = 27 + segments;
      for (size_t k = 0; k < segments && at + 27 + k < copy.size(); ++k) size += page[27 + k];
      if (at + size > copy.size()) break;
      for (int k = 0; k < 4; ++k) page[14 + k] = static_cast<uint8_t>(link >> (8 * k));
      // Ogg defines the checksum over the page with its checksum field zeroed, so this comes after
      // the new serial number and before PageCrc.
      for (int k = 0; k < 4; ++k) page[22 + k] = 0;
      const uint32_t crc = PageCrc(page, size);
      for (int k = 0; k < 4; ++k) page[22 + k] = static_cast<uint8_t>(crc >> (8 * k));
      at += size;
    }
    out.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
  }
  return path;
}

void BM_DecodeThroughTheStreamPath(benchmark::State& state) {
  // Needed for its current context, which alGenBuffers works in; nothing is mixed here.
  MixerScene scene;
  AudioSound sound;
  sound.streamed = 1;
  sound.path = ThreeMinuteOgg();
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  int64_t bytes = 0;
  for (auto _ : state) bytes = COggAudio_DecodeThrough(&sound, buffer);
  // 44,100 stereo frames of 4 bytes are 176,400 bytes a second, so 31,752,000 bytes count as 180
  // seconds.
  state.counters["seconds_of_sound"] = static_cast<double>(bytes) / (44100.0 * 4.0);
}
BENCHMARK(BM_DecodeThroughTheStreamPath)->Unit(benchmark::kMillisecond);

void BM_DecodeWithADirectReadLoop(benchmark::State& state) {
  const std::string path = ThreeMinuteOgg();
  std::vector<char> block(16384);
  int64_t bytes = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    OggVorbis_File vf;
    if (f == nullptr || ov_open(f, &vf, nullptr, 0) < 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    bytes = 0;
    int bitstream = 0;
    // ov_read gives 0 at the end of the file and a negative number on an error; both end the loop.
    for (long got; (got = ov_read(&vf, block.data(), static_cast<int>(block.size()), &bitstream)) > 0;) bytes += got;
    ov_clear(&vf);  // closes the file
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["seconds_of_sound"] = static_cast<double>(bytes) / (44100.0 * 4.0);
}
BENCHMARK(BM_DecodeWithADirectReadLoop)->Unit(benchmark::kMillisecond);

void BM_SyncMixOneBlockOf32Members(benchmark::State& state) {
  std::vector<int16_t> samples = VoiceSamples(1);
  samples.resize(8192);
  std::vector<int16_t> mix(8192);
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0);
    for (int32_t m = 0; m < kSyncGroupMembers; ++m) OggSync_MixBlock(mix.data(), samples.data(), 8192, 0.5f, 0.75f);
    benchmark::DoNotOptimize(mix.data());
  }
}
BENCHMARK(BM_SyncMixOneBlockOf32Members)->Unit(benchmark::kMicrosecond);

}  // namespace

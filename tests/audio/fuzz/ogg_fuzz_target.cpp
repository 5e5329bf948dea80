// The Ogg readers over arbitrary bytes held as a sound's data in memory: the stream information,
// the channel's decoding (each link in its own layout), the whole-sound decoding, and the sync
// groups' reader in both layouts, looping, with a seek. Built with -fsanitize=fuzzer as ogg_fuzzer
// (clang, LUMENAR_FUZZ); the audio tests replay its saved inputs (tests/audio/fuzz_corpus/ogg)
// through the same function under another name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "runtime/console.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY AudioFuzz_Ogg
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

#ifndef LUMENAR_FUZZ_REPLAY
// The system's Tremor (libvorbisidec) loses a 4-byte serial-number list inside ov_open_callbacks when
// a damaged chain fails to open (OV_EREAD from its link search): the open has already failed, so
// nothing reaches that block. Only that library's own blocks are passed over; the audio tests replay
// the saved inputs without this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisidec.so\n"; }
#endif

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  // The decoders' complaints go to the debug console, which stays quiet headless.
  const bool headless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = true;
  ALCdevice_null device;
  ALCcontext* previous = alcGetCurrentContext();
  ALCcontext* context = alcCreateContext(&device, nullptr);
  alcMakeContextCurrent(context);

  AudioSound sound;
  sound.fileName = "fuzz.ogg";
  sound.compressed = 1;
  sound.oggData = data;
  sound.oggSize = static_cast<int32_t>(size);
  COggAudio_ReadSoundInfo(&sound);

  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  COggAudio_DecodeThrough(&sound, buffer);
  alDeleteBuffers(1, &buffer);
  const uint32_t decoded = DecompressOgg(&sound);
  if (decoded != 0) alDeleteBuffers(1, &decoded);

  std::vector<uint8_t> block(16384);
  for (int32_t channels = 1; channels <= 2; ++channels) {
    std::string error;
    OggStream* stream = OggStream_Open(&sound, &error);
    if (stream == nullptr) break;
    const int32_t rate = OggStream_Rate(stream);
    for (int32_t i = 0; i < 16 && OggStream_Read(stream, block.data(), 16384, true, channels, rate, &error) > 0; ++i) {
    }
    OggStream_Seek(stream, OggStream_TotalFrames(stream) / 2);
    OggStream_Tell(stream);
    OggStream_Read(stream, block.data(), 16384, false, channels, rate, &error);
    OggStream_Close(stream);
  }

  alcMakeContextCurrent(previous);
  alcDestroyContext(context);
  g_ConsoleSettings.headless = headless;
  return 0;
}

// Ogg samples in the layouts a voice plays: mono or stereo 16-bit. Each link of a chained stream has
// a channel count and a rate of its own, so every block holds frames of one layout and one rate.
// Past two channels the Vorbis order is mixed down to stereo (the low-frequency channel left out);
// past eight, where that order is no longer defined, every channel goes equally into mono.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OggVorbis_File;

// The channels a voice plays of a link with `channels`: 1 or 2.
int32_t OggPcm_PlayedChannels(int32_t channels);

// `frames` frames of `inChannels` mixed into `outChannels` (1 or 2).
void OggPcm_MixDown(const int16_t* in, int32_t inChannels, int16_t* out, int32_t outChannels, int32_t frames);

struct OggPcmBlock {
  int32_t bytes = 0;
  int32_t channels = 0;  // of the frames written: 1 or 2
  int32_t rate = 0;
  bool failed = false;        // the decoder reported an error (in the error text)
  int32_t refusedRate = 0;    // fixed layout: the block stopped before a link of this other rate
};

// Reads one stream through a buffer of its own (made once: nothing is allocated while streaming).
// Frames decoded past the end of a block wait there for the next one; a seek must Reset it.
class OggPcmReader {
 public:
  void Reset() { heldFrames_ = heldUsed_ = 0; }
  // Frames decoded but not handed out: the decoder's position is this far ahead of the reader's.
  int64_t HeldFrames() const { return heldFrames_ - heldUsed_; }

  // Up to `bytes` bytes of frames. With `channels` 0 the block takes the layout of the first link it
  // reads and ends where one of another layout or rate begins; with 1 or 2 every link is converted to
  // that many channels and the block ends before a link whose rate is not `rate`. At the end of the
  // stream a looping read starts again from the beginning (once per read, so a stream that yields
  // nothing cannot spin). `stop`, asked before each decoder read, cuts the block short.
  OggPcmBlock Read(OggVorbis_File* vf, uint8_t* out, int32_t bytes, bool loop, int32_t channels, int32_t rate,
                   std::string* error, bool (*stop)(void*) = nullptr, void* stopArgument = nullptr);

 private:
  static constexpr int32_t kHeldSamples = 8192;
  std::vector<int16_t> held_ = std::vector<int16_t>(kHeldSamples);
  int32_t heldFrames_ = 0;
  int32_t heldUsed_ = 0;
  int32_t heldChannels_ = 1;
  int32_t heldRate_ = 0;
};

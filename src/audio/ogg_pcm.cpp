/*
 * Turns decoded Ogg samples into 16-bit mono or stereo blocks. The reader decodes into a buffer it
 * holds between calls, and each pass of its loop converts as many held frames as the output still
 * has room for. Mixing is done by a stateless function that copies, duplicates, weights or
 * averages, depending on the channel counts. Because frames can stay held after a block ends, the
 * decoder may be ahead of what the caller has received.
 */
#include "audio/ogg_pcm.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 1/sqrt(2): a channel sent to both sides at this weight puts half its power in each.
constexpr float kSide = 0.70710678f;

// Left and right weights of each channel in the Vorbis order, for 3 to 8 channels; each side is
// scaled so that its weights add up to 1 and a full-scale input cannot clip.
void StereoWeights(int32_t channels, float* left, float* right) {
  std::fill(left, left + 8, 0.0f);
  std::fill(right, right + 8, 0.0f);
  switch (channels) {
    case 3:  // L C R
      left[0] = 1; left[1] = kSide;
      right[2] = 1; right[1] = kSide;
      break;
    case 4:  // FL FR RL RR
      left[0] = 1; left[2] = kSide;
      right[1] = 1; right[3] = kSide;
      break;
    case 5:  // FL C FR RL RR
    case 6:  // ... LFE
      left[0] = 1; left[1] = kSide; left[3] = kSide;
      right[2] = 1; right[1] = kSide; right[4] = kSide;
      break;
    case 7:  // FL C FR SL SR RC LFE
      left[0] = 1; left[1] = kSide; left[3] = kSide; left[5] = 0.5f;
      right[2] = 1; right[1] = kSide; right[4] = kSide; right[5] = 0.5f;
      break;
    default:  // FL C FR SL SR RL RR LFE
      left[0] = 1; left[1] = kSide; left[3] = kSide; left[5] = kSide;
      right[2] = 1; right[1] = kSide; right[4] = kSide; right[6] = kSide;
      break;
  }
  // With 5 or 6 channels each side sums to about 2.414, so front left becomes 0.414 and centre
  // 0.293. An LFE slot keeps weight 0.
  float sumLeft = 0, sumRight = 0;
  for (int32_t k = 0; k < 8; ++k) {
    sumLeft += left[k];
    sumRight += right[k];
  }
  for (int32_t k = 0; k < 8; ++k) {
    left[k] /= sumLeft;
    right[k] /= sumRight;
  }
}

int16_t Clamp16(float v) {
  const long r = std::lrint(v);
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

}  // namespace

int32_t OggPcm_PlayedChannels(int32_t channels) { return channels >= 2 && channels <= 8 ? 2 : 1; }

void OggPcm_MixDown(const int16_t* in, int32_t inChannels, int16_t* out, int32_t outChannels, int32_t frames) {
  if (inChannels == outChannels) {
    std::memcpy(out, in, static_cast<size_t>(frames) * static_cast<size_t>(inChannels) * 2);
    return;
  }
  if (inChannels == 1) {
    for (int32_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = in[f];
    return;
  }
  float left[8], right[8];
  if (inChannels == 2) {
    // Only a mono output gets here, since stereo to stereo was copied above; left 1000 and right
    // 3000 give 2000.
    std::fill(left, left + 8, 0.0f);
    std::fill(right, right + 8, 0.0f);
    left[0] = right[1] = 1.0f;
  } else if (inChannels <= 8) {
    StereoWeights(inChannels, left, right);
  }
  for (int32_t f = 0; f < frames; ++f) {
    const int16_t* frame = in + static_cast<size_t>(f) * static_cast<size_t>(inChannels);
    float l = 0, r = 0;
    if (inChannels <= 8) {
      for (int32_t k = 0; k < inChannels; ++k) {
        l += left[k] * frame[k];
        r += right[k] * frame[k];
      }
    } else {
      for (int32_t k = 0; k < inChannels; ++k) l += frame[k];
      l /= static_cast<float>(inChannels);
      r = l;
    }
    if (outChannels == 1) {
      out[f] = Clamp16((l + r) * 0.5f);
    } else {
      out[2 * f] = Clamp16(l);
      out[2 * f + 1] = Clamp16(r);
    }
  }
}

OggPcmBlock OggPcmReader::Read(OggVorbis_File* vf, uint8_t* out, int32_t bytes, bool loop, int32_t channels,
                               int32_t rate, std::string* error, bool (*stop)(void*), void* stopArgument) {
  OggPcmBlock block;
  bool wrapped = false;
  auto say = [error](const std::string& line) {
    if (error != nullptr) *error += line;
  };
  while (block.bytes < bytes) {
    if (heldUsed_ >= heldFrames_) {
      // Asked only once the held frames are used up, so those still go out after a stop is
      // requested.
      if (stop != nullptr && stop(stopArgument)) break;
      int link = 0;
      const long got = ov_read(vf, reinterpret_cast<char*>(held_.data()), kHeldSamples * 2, &link);
      if (got < 0) {
        say("ov_read error: " + std::to_string(got) + "\n");
        block.failed = true;
        break;
      }
      if (got == 0) {
        // Two ends with no frame between them finish the block. Decoded frames clear the flag
        // below, so a short sound can wrap several times within one block.
        if (!loop || wrapped) break;
        wrapped = true;
        const int code = ov_raw_seek(vf, 0);
        if (code != 0) {
          say("ov_raw_seek error " + std::to_string(code) + "\n");
          break;
        }
        continue;
      }
      const vorbis_info* info = ov_info(vf, link);
      if (info == nullptr || info->channels < 1 || info->rate < 1) break;
      heldChannels_ = info->channels;
      heldRate_ = static_cast<int32_t>(info->rate);
      // Bytes to frames: 4096 bytes of stereo are 1024 frames.
      heldFrames_ = static_cast<int32_t>(got / (2 * heldChannels_));
      heldUsed_ = 0;
      if (heldFrames_ == 0) continue;
      wrapped = false;
    }
    const int32_t outChannels = channels != 0 ? channels : OggPcm_PlayedChannels(heldChannels_);
    // The held frames are not consumed here, so another call with the same rate is refused again
    // without decoding.
    if (channels != 0 && heldRate_ != rate) {
      block.refusedRate = heldRate_;
      break;
    }
    // The frames of the new layout stay held and open the next block.
    if (block.bytes > 0 && (outChannels != block.channels || heldRate_ != block.rate)) break;
    block.channels = outChannels;
    block.rate = heldRate_;
    const int32_t frames = std::min(heldFrames_ - heldUsed_, (bytes - block.bytes) / (outChannels * 2));
    // Room for less than one frame, such as 2 bytes left in a stereo block, must end the loop,
    // which could not advance otherwise.
    if (frames <= 0) break;
    OggPcm_MixDown(held_.data() + static_cast<size_t>(heldUsed_) * static_cast<size_t>(heldChannels_), heldChannels_,
                   reinterpret_cast<int16_t*>(out + block.bytes), outChannels, frames);
    heldUsed_ += frames;
    block.bytes += frames * outChannels * 2;
  }
  return block;
}

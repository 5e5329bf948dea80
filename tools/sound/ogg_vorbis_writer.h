// Encodes 16-bit samples (`channels` interleaved) as an Ogg Vorbis stream at a fixed quality and stream serial number,
// so the same samples always give the same bytes with the same encoder library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tsynth {

constexpr float kVorbisQuality = 0.4f;

bool EncodeOggVorbis(const std::vector<int16_t>& samples, int32_t channels, int32_t rate, uint32_t serial, const std::string& title,
                     std::vector<uint8_t>* out, std::string* error);

}  // namespace tsynth

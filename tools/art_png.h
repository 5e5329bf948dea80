// RGBA pixels to PNG bytes and back, for the art tools. Pixels are rows top to bottom of red,
// green, blue, alpha bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lumarc {

// 8-bit RGBA PNG; the same pixels always give the same bytes. False for an empty image.
bool ArtPng_Encode(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, std::vector<uint8_t>* out);
// Any PNG to 8-bit RGBA; false (with a reason) when the bytes are not a readable PNG.
bool ArtPng_Decode(const std::vector<uint8_t>& png, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height,
                std::string* error);

}  // namespace lumarc

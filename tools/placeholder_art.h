// Placeholder sprites for the game's archive: one numbered box in the key colours per frame, at
// each sprite's index, size, origin and frame count, packed onto texture pages. The art converter
// (text-grid art) hands the archive build an ArtSet of the same shape.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/art_set.h"

namespace lumarc {

struct SpriteSize {
  int32_t index = 0;
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frames = 0;
  int32_t xOrigin = 0;
  int32_t yOrigin = 0;
};

// Reads "index name width height frames xorigin yorigin" lines ('#' starts a comment). False with
// "<file>:<line>: <reason>".
bool SpriteSizes_Read(const std::string& path, std::vector<SpriteSize>* out, std::string* error);

// The boxes of every listed sprite; indices not listed stay empty.
ArtSet PlaceholderArt_Make(const std::vector<SpriteSize>& sprites);

// Pixels (RGBA rows, top first) as a PNG image; used for the texture pages.
std::vector<uint8_t> Png_Encode(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

}  // namespace lumarc

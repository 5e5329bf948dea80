// Checks of the game's sprites against the sizes, frame counts and origins the game draws them
// with, and the contact sheet that shows every frame for a person to look at.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/art_set.h"

namespace lumarc {

struct ExpectedSprite {
  int32_t index;
  const char* name;
  int32_t width, height;
  int32_t xOrigin, yOrigin;
  int32_t frames;
  const char* colours;  // the pixel letters allowed besides '.'
};

// The game's sprites, by index.
const std::vector<ExpectedSprite>& ArtCheck_Table();

// A frame's pixels as palette letters ('.', 'k', 'b', 'r', 'm', 'w'; '?' any other RGBA, '!' an
// alpha other than 0 and 255); false with a reason when its region or page cannot be read.
struct ArtPages {
  std::vector<std::vector<uint8_t>> rgba;
  std::vector<int32_t> width, height;
};
bool ArtCheck_DecodePages(const ArtSet& set, ArtPages* pages, std::string* error);
bool ArtCheck_Frame(const ArtSet& set, const ArtPages& pages, int32_t sprite, int32_t frame, std::string* letters,
                    std::string* error);

// Every sprite against the table: present, named, sized, its origin and frame count, its regions
// whole frames on a page, each pixel of an allowed colour with alpha 0 or 1, each mask matching
// its frame, and each monster frame's fighting data readable with no other pixel outside its
// figure and portrait. One line per problem; true when there are none.
bool ArtCheck_Run(const ArtSet& set, std::vector<std::string>* problems);

// Reads the sprites, regions and pages back out of a built archive image.
bool ArtCheck_ReadArchive(const std::vector<uint8_t>& image, ArtSet* out, std::string* error);

// Every frame of every sprite at 4x in the default palette (transparency as a grey check), each
// sprite under its name; a PNG. `only` keeps the sprites whose name contains one of its
// comma-separated parts ("" for all).
bool ArtCheck_ContactSheet(const ArtSet& set, const std::string& only, std::vector<uint8_t>* png, std::string* error);

}  // namespace lumarc

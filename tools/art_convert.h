// The game's art: one text file per sprite in an art folder, turned into the archive's sprite
// entries, texture regions and texture pages.
//
// A file holds a header, then each frame as a grid of one character per pixel:
//
//   sprite spr_fx_smoke        name
//   index 3                    sprite index in the archive
//   size 8 8                   frame width and height
//   origin 4 4
//   frames 4
//   frame 0                    then exactly `height` rows of `width` characters
//   ..kk....
//   ...
//
// Pixels: '.' transparent, 'k' black, 'b' blue, 'r' red, 'm' magenta, 'w' white. Lines starting
// with ';' and blank lines between frames are comments; text after "frame N" is a note.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/art_set.h"

namespace lumarc {

// One sprite as read from its file, before packing: frames of width x height palette letters.
struct ArtSprite {
  std::string file;
  std::string name;
  int32_t index = -1;
  int32_t width = 0, height = 0;
  int32_t xOrigin = 0, yOrigin = 0;
  std::vector<std::string> frames;  // each width * height characters, rows top to bottom
};

// The RGBA value of a pixel character; false for a character that is not one.
bool Art_PixelColour(char c, uint8_t rgba[4]);

// Reads one sprite file's text; false with "file:line: reason".
bool Art_ParseSprite(const std::string& file, const std::string& text, ArtSprite* out, std::string* error);

// Packs sprites into pages and regions (index order, frame order); false with a reason on a
// clash of indices or names.
bool Art_Build(const std::vector<ArtSprite>& sprites, ArtSet* out, std::string* error);

// Reads every *.txt file of the folder (by file name) and builds the set; a monsters.data file
// beside them is stamped into the monsters' frames first (tools/monster_stamp.h). The same folder
// always gives the same bytes.
bool Art_Convert(const std::string& art_folder, ArtSet* out, std::string* error);

}  // namespace lumarc

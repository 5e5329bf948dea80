// The monsters' fighting data: a table kept as a text file beside the art, stamped into the
// monsters' frames whenever the art is converted, so the frames carry exactly the table.
//
// A frame of the monsters' sprite (128 x 72) holds the figure in its top-left 48 x 48 and the
// portrait in the 72 x 64 from (56, 0); every other pixel belongs to the stamp: five speed dots
// at (20 + 8i, 52), ten hit-point dots at (20 + 8i, 60 + 8j), white when counted and blue when
// not, and nine 5 x 5 pattern blocks from (56 + 8p, 64), white for a solid cell, blue for a hole,
// black for a block the monster does not use. The rest of that area stays transparent.
//
// The table file, one row per monster, ';' starting a comment line:
//
//   <monster> <speed 0-5> <hit points 0-10> <pattern> ...   up to nine patterns, each five rows
//                                                           of five cells, '/' between rows,
//                                                           '#' solid and '.' a hole
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/art_convert.h"

namespace lumarc {

constexpr const char* kMonsterSprite = "spr_monsters";
constexpr const char* kMonsterTableFile = "monsters.data";
constexpr int32_t kMonsterFrameWidth = 128, kMonsterFrameHeight = 72;
constexpr int32_t kMonsterPatterns = 9;

struct MonsterData {
  int32_t speed = 0;
  int32_t hitPoints = 0;
  std::vector<std::string> patterns;  // each 25 cells, rows top to bottom: '#' solid, '.' a hole
};

// Reads the table; monsters 0..n-1, each once, in any order. False with "file:line: reason".
bool MonsterStamp_Parse(const std::string& file, const std::string& text, std::vector<MonsterData>* out,
                        std::string* error);

// True when (x, y) of a monster frame lies in the figure or the portrait.
bool MonsterStamp_IsArt(int32_t x, int32_t y);

// The letter the stamp puts at (x, y) of a frame for `data` ('.' where it puts nothing).
char MonsterStamp_Pixel(const MonsterData& data, int32_t x, int32_t y);

// Stamps the table into the sprite's frames, one row per frame. Refuses a sprite of another size,
// a table whose row count is not the frame count, and a frame with an opaque pixel in the
// stamp's area (art there would be lost or misread as data).
bool MonsterStamp_Apply(const std::vector<MonsterData>& table, ArtSprite* sprite, std::string* error);

}  // namespace lumarc

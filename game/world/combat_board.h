// The fight's 5 x 5 board: every board-shaped variable of the fight record (the field, the pieces,
// the marks) is a two-level array [x, y], x the column and y the row.
#pragma once
#include <cstdint>

#include "runtime/game_api.h"

namespace gameworld {

constexpr int32_t kBoard = 5;
// Attack patterns a monster's frame can carry.
constexpr int32_t kPatterns = 9;

// The element [x, y] of a two-level array.
constexpr int32_t Cell(int32_t x, int32_t y) { return x * gapi::kRowStride + y; }

}  // namespace gameworld

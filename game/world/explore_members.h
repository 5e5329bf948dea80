// What the explore objects' events share: the explore sheet's layout and the drawing of a cell.
#pragma once
#include <cstdint>

namespace gameworld {

constexpr double kCell = 16;
// The explore sheet's columns; its rows are the tile sets.
constexpr int32_t kTileColumn = 0;
constexpr int32_t kWallColumn = 1;
constexpr int32_t kBrickColumn = 2;
constexpr int32_t kChestColumn = 3;

constexpr uint32_t kWhite = 16777215;
constexpr uint32_t kRed = 255;
constexpr uint32_t kBlue = 16711680;

// The running member's picture from the explore sheet: the column in the row of the room's tile set,
// on its cell moved by (dx, dy).
void DrawSheetPart(int32_t column, uint32_t colour = kWhite, double dx = 0, double dy = 0);
// The running member's cell as a filled square in key colour 3, then the draw state reset.
void DrawCellSquare();

}  // namespace gameworld

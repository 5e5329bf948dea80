// What the fight's logic and its drawing share: the board's cells and the sealed monster's test.
#pragma once
#include <cstdint>

namespace gameworld {

// Element [column, row] of a 5 x 5 board array of the fight record.
int32_t BoardCell(int32_t column, int32_t row);
// Monster 18 stays sealed while a treasure of the save file is missing.
bool CombatSealed();
// One frame of the puzzle state (its own file).
void CombatPuzzleStep();

}  // namespace gameworld

// What the fight's logic and its drawing share: the sealed monster's test and the rounds' step.
#pragma once
#include <cstdint>

namespace gameworld {

// Monster 18 stays sealed while a treasure of the save file is missing.
bool CombatSealed();
// One frame of the puzzle state (its own file).
void CombatPuzzleStep();

}  // namespace gameworld

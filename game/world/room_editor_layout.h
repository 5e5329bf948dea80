// What the room editor's step and view share: the editor's screen and the ranges of the room values.
#pragma once
#include <cstdint>

#include "game/world/explore_members.h"

namespace gameworld {

constexpr int32_t kEditorCellSize = 16;
constexpr int32_t kEditorLastCell = 6;
// The row below the room: one slot per tool, the same columns as the room's.
constexpr int32_t kToolbarRow = 7;
constexpr int32_t kBrickSlot = 2;
constexpr int32_t kItemSlot = 3;
constexpr int32_t kMonsterSlot = 4;
constexpr int32_t kMusicSlot = 5;
constexpr int32_t kWorldSlot = 6;

constexpr int32_t kLastTileset = 7;
constexpr int32_t kDoorway = 12;  // the treasure number of the doorway
constexpr int32_t kLastRoom = 15;

}  // namespace gameworld

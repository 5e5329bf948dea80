// The explore state's phases, split between the room set-up, the scene's play and the room editor.
#pragma once
#include <cstdint>

namespace gameworld {

// "logic" in phases 1 and 3 to 6: play, room change, treasure list, pause menu, back to the title.
void EnviroPlayStep(int32_t phase);
// "draw" in phases 0, 1 and 3 to 6.
void EnviroDraw(int32_t phase);
// Phase 2 of both modes.
void RoomEditorStep();
void RoomEditorDraw();

}  // namespace gameworld

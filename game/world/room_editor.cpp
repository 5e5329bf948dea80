// The room editor: phase 2 of the explore state.
#include "game/world/enviro.h"
#include "game_link.h"

namespace gameworld {

void RoomEditorStep() {}
void RoomEditorDraw() {}

}  // namespace gameworld

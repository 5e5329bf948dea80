// The exploration scene: the intro card, play, the treasure screen and the world map.
#include "game/world/enviro.h"
#include "game_link.h"

GAME_SCRIPT(scr_explore_init) {}
GAME_SCRIPT(scr_enviro_new) {}
GAME_SCRIPT(scr_explore_step) {}
GAME_SCRIPT(scr_explore_draw) {}

namespace gameworld {

void EnviroPlayStep(int32_t) {}
void EnviroDraw(int32_t) {}

}  // namespace gameworld

// The five scene scripts. Each takes its mode ("start", "end", "step", "draw"); the title, the
// credits and the gameplay scenes fill them in.
#include "game_link.h"

GAME_SCRIPT(scr_scene_splash) {}
GAME_SCRIPT(scr_scene_credits) {}
GAME_SCRIPT(scr_scene_explore) {}
GAME_SCRIPT(scr_scene_worldmap) {}
GAME_SCRIPT(scr_scene_combat) {}

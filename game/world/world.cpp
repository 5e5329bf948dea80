// The exploration and its environment, the combat (the monster table, the room file, the explore
// objects and the cell queries live in their own files).
#include "game_link.h"

GAME_SCRIPT(scr_explore_init) {}
// No fight is pending until one starts.
GAME_SCRIPT(scr_ccombat_init) { g.cb_monster_load = -1; }
GAME_SCRIPT(scr_ccombat_sync_monster) {}
GAME_SCRIPT(scr_enviro_walk) {}
GAME_SCRIPT(scr_enviro_new) {}
GAME_SCRIPT(scr_explore_step) {}
GAME_SCRIPT(scr_explore_draw) {}
GAME_SCRIPT(scr_ccombat_step) {}
GAME_SCRIPT(scr_ccombat_draw) {}

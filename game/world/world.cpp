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
// Until the fights land: the switch into the combat scene that the title's repeat list expects.
GAME_SCRIPT(scr_ccombat_start) {
  g.cb_from_menu = 0;
  g.cb_monster = s.arg(0);
  sc::scr_game_scene(script::scr_scene_combat, "intro", 0, 0, 1, 0);
}

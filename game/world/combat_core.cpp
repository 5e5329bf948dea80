// The fight record, the puzzle board, the pieces, reading a monster and the dialogue.
#include "game_link.h"

// No fight is pending until one starts.
GAME_SCRIPT(scr_ccombat_init) { g.cb_monster_load = -1; }
GAME_SCRIPT(scr_ccombat_sync_monster) {}
// Until the fights land: the switch into the combat scene that the title's repeat list expects.
GAME_SCRIPT(scr_ccombat_start) {
  g.cb_monster = s.arg(0);
  g.cb_from_menu = 0;
  sc::scr_game_scene(script::scr_scene_combat, "intro", 0, 0, 1, 0);
}
GAME_SCRIPT(scr_ccombat_control) {}
GAME_SCRIPT(scr_ccombat_swap_hold) {}
GAME_SCRIPT(scr_ccombat_reset_actions) {}
GAME_SCRIPT(scr_ccombat_check_actions) {}
GAME_SCRIPT(scr_ccombat_monster_attack) {}
GAME_SCRIPT(scr_ccombat_random_attack) {}
GAME_SCRIPT(scr_ccombat_default_attack) {}
GAME_SCRIPT(scr_ccombat_dialogue) {}

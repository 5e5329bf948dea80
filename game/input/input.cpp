// The key-binding screen and the player's files. Each script answers as its callers expect (the
// key-binding screen does not own the step) until its body lands.
#include "game_link.h"

GAME_SCRIPT(scr_keybinding) { s.ret(false); }
GAME_SCRIPT(scr_keybind_draw) {}
GAME_SCRIPT(scr_pdata_init) {}
GAME_SCRIPT(scr_pdata_load) {}
GAME_SCRIPT(scr_pdata_load_progress) {}
GAME_SCRIPT(scr_pdata_save) {}

// Seams until player data lands: saving the progress does nothing, a map code stays as it is.
GAME_SCRIPT(scr_pdata_save_progress) {}
GAME_SCRIPT(scr_mapkey) { s.ret(s.arg(0)); }

// The key-binding screen. Each script answers as its callers expect (the key-binding screen does
// not own the step) until its body lands.
#include "game_link.h"

GAME_SCRIPT(scr_keybinding) { s.ret(false); }
GAME_SCRIPT(scr_keybind_draw) {}

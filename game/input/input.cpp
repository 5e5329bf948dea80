// Input bindings, device polling and the key-binding screen. Each script answers
// as its callers expect (the key-binding screen does not own the step) until its body lands.
#include "game_link.h"

GAME_SCRIPT(scr_input_init) {}
GAME_SCRIPT(scr_update_joysticks) {}
GAME_SCRIPT(scr_keybinding) { s.ret(false); }
GAME_SCRIPT(scr_keybind_draw) {}

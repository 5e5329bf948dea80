// The fight's flow step by step, and its drawing.
#include "game_link.h"

GAME_SCRIPT(scr_ccombat_step) {}
GAME_SCRIPT(scr_ccombat_draw) {}

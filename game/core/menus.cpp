// The list menus.
#include "game_link.h"

GAME_SCRIPT(scr_menu_init) {}

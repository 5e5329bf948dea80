// The sound tags and music, the switched-off 3D presentation.
#include "game_link.h"

GAME_SCRIPT(tr3d_init) {}
GAME_SCRIPT(scr_cam3d_init) {}
GAME_SCRIPT(scr_caudio_init) {}
GAME_SCRIPT(scr_caudio_setup) {}
GAME_SCRIPT(scr_caudio_sync_ost) {}
GAME_SCRIPT(scr_start_overlord_3D) {}

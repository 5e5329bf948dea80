// The palette shader and editor and the switched-off 3D presentation; the sound tags and music
// live in sound_tags.cpp and music_tracks.cpp.
#include "game_link.h"

GAME_SCRIPT(tr3d_init) {}
GAME_SCRIPT(scr_cam3d_init) {}
GAME_SCRIPT(scr_paledit_init) {}
GAME_SCRIPT(scr_paledit_step) { s.ret(false); }
GAME_SCRIPT(scr_paledit_draw) {}

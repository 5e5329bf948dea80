// The switched-off 3D presentation. The sound tags and music live in sound_tags.cpp and
// music_tracks.cpp.
#include "game_link.h"

GAME_SCRIPT(tr3d_init) {}
GAME_SCRIPT(scr_cam3d_init) {}
GAME_SCRIPT(scr_start_overlord_3D) {}

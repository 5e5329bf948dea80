// The game speed the audio counts fades in, linked into the audio tests in place of the library's
// (game_speed_double.cpp): the speed a test set, or the real one while it is 0.
#pragma once

extern double g_AudioGameSpeed;

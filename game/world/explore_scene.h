// The exploration scene's parts, one file each: the treasure screen, the world map, the pause menu.
// Each runs on obj_game within the scene's step or draw.
#pragma once
#include "game_link.h"

namespace gameworld {

// A button of player 0 went down in this step.
inline bool Pressed(const char* button) { return sc::scr_input(0, button) == gapi::Value(2); }
inline void Sound(const char* tag, double volume, double pitch) { sc::scr_caudio_play_sound(tag, volume, pitch); }
// True once a rising amount is 1 within the script epsilon.
inline bool Full(double amount) { return !gapi::Less(amount, 1); }

void TreasureStep();
void TreasureDraw();
void WorldMapStep();
void WorldMapDraw();
void PauseMenuStep();
void PauseWindowDraw();

}  // namespace gameworld

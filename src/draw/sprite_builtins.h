// The sprites' plug-in: the SPRT reader, the table's resets and the drawing slots, the instance
// hooks and the sprite drawing builtins.
#pragma once

void RegisterSpriteFunctions();
void Sprite_Install();

// The sprites' plug-in: the SPRT reader, the table's resets and the drawing slots, the instance
// hooks and the sprite drawing builtins.
#pragma once
#include "runtime/builtin_kit.h"

void RegisterSpriteFunctions();
// The drawing table's sprite slots and the instance hooks (draw's record fills them).
void Sprite_FillTables();

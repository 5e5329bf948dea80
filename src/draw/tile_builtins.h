// The legacy tile builtins of the running room (part of the graphics group).
#pragma once

void Tile_RegisterFunctions();

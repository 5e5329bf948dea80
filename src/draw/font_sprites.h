// Wires sprite fonts to the sprite table.
#pragma once

void FontSprites_Install();

// The instances' mask tests over the sprite table: a placed instance's mask frame against a point,
// a rectangle, an ellipse, a segment or another instance's mask.
#pragma once

// Fills the mask slots of the instance hooks (the sprite install calls it).
void Sprite_InstallInstanceMasks();

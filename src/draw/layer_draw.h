// The room drawer's share of room layers: whether the current room draws through its layers, and
// the walk of a draw event over the instances on them.
#pragma once
#include <cstdint>

struct RoomDrawRect;

// True when the current room has at least one layer.
bool LayerDraw_RoomHasLayers();
// Performs the draw event with that sub-number on the instances of the current room's visible
// layers, from the greatest depth to the smallest, each layer's elements in list order; a layer's
// walk ends at its first deactivated instance.
void LayerDraw_PerformDrawEvent(int32_t sub);
// Draws the current room's layers the same way: each instance by its Draw event or its sprite.
// The other element kinds are drawn by the layer builtins' share.
void LayerDraw_DrawLayers(const RoomDrawRect& rect);

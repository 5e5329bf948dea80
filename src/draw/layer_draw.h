// The room drawer's share of room layers: whether the current room draws through its layers, the
// walk of a draw event over the instances on them, the drawing of every element kind, and the
// tilemap and single-tile draws of draw_tilemap and draw_tile.
#pragma once
#include <cstdint>

class CInstance;
struct RoomDrawRect;

// True when the current room has at least one layer.
bool LayerDraw_RoomHasLayers();
// Performs the draw event with that sub-number on the instances of the current room's visible
// layers, from the greatest depth to the smallest, each layer's elements in list order; a layer's
// walk ends at its first deactivated instance.
void LayerDraw_PerformDrawEvent(int32_t sub);
// Draws the current room's visible layers the same way, each at its depth (or the forced one) with
// its shader and between its begin and end scripts: backgrounds, instances, old tilemaps, sprites,
// tilemaps, particle systems and tiles. A layer's walk ends at its first deactivated instance.
void LayerDraw_DrawLayers(const RoomDrawRect& rect);
// A tilemap's cells with the top-left corner at (x, y), and one tile data word of a tile set with
// the frame taken modulo its frames per tile; at the caller's depth (null: the current one). A cell
// whose masked index lies outside the tile set, or whose frame falls outside its frame table,
// draws nothing.
void LayerDraw_Tilemap(CInstance* caller, int32_t tileset, const uint32_t* cells, int32_t width, int32_t height,
                       uint32_t mask, float frame, float x, float y);
void LayerDraw_Tile(CInstance* caller, int32_t tileset, uint32_t data, int32_t frame, float x, float y);

// What the libraries below the drawing ask of it: the room's screen size, the GUI mapping, the
// backgrounds and tiles the room's layers show, the virtual keys. The runner and the actions call
// the drawing directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

class CInstance;

// What tilemaps read of a background's tile set.
struct TilesetInfo {
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t columns = 0;
  int32_t framesPerTile = 0;
  int32_t tileCount = 0;
  int64_t frameDuration = 0;      // microseconds
  const int32_t* frames = nullptr;  // tileCount x framesPerTile tile images; 0 draws nothing
};

struct DrawInterface {
  void (*roomApplyScreenSize)();
  // The surface stack emptied again: the GUI transform is applied anew.
  void (*surfaceTargetsEmptied)();
  // A window point in GUI coordinates; default: unchanged.
  void (*mouseToGui)(float x, float y, float* guiX, float* guiY);
  // A background's size for a view that follows it; default: false (no such background).
  bool (*backgroundSize)(int32_t background, int32_t* width, int32_t* height);
  // The tile set of an existing background; default: false (no such background).
  bool (*backgroundTileset)(int32_t background, TilesetInfo* out);
  // draw_tilemap: the cells (width x height words) of a tile set with their mask and animation frame,
  // the top-left corner at (x, y), at the caller's depth (null: the current one). Default: nothing.
  void (*drawTilemap)(CInstance* caller, int32_t tileset, const uint32_t* cells, int32_t width, int32_t height,
                      uint32_t mask, float frame, float x, float y);
  // draw_tile: one tile data word of a tile set at (x, y) with that animation frame. Default: nothing.
  void (*drawTile)(CInstance* caller, int32_t tileset, uint32_t data, int32_t frame, float x, float y);
  // The virtual keys shown on screen: count rectangles in GUI units (x1, y1, x2, y2 each), drawn
  // white over the finished frame.
  void (*drawVirtualKeys)(const int32_t* guiRects, int32_t count);
};
extern DrawInterface g_Draw;

// Puts every slot back to its default.
void DrawInterface_Reset();

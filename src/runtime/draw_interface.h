// Drawing and graphic assets: room drawing, particles, sprites, fonts.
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
  void (*drawResetCirclePrecision)();
  void (*particleInitTables)();
  void (*particleCreateTextures)();
  void (*particleUpdateAll)();
  void (*particleFreeAll)();
  void (*particleLayersDetach)();  // the particle systems' elements off the room's layers
  void (*particleLayersAttach)();  // automatic particle systems onto layers at room start
  void (*drawRoom)();
  void (*roomApplyScreenSize)();
  void (*effectClear)();
  void (*textStateReset)();
  void (*spriteShutdown)();
  void (*spriteInitTextures)();  // once the device exists
  void (*backgroundFreeAll)();
  void (*backgroundInitTextures)();  // once the device exists
  void (*fontShutdown)();
  void (*fontInitTextures)();  // after the device starts, before the archive is read
  void (*splashShow)();  // nothing without a splash image or with -headless
  // Version2Mode image animation: the sprite's speed type (1 frames per game frame, else frames per
  // second) and speed; false when the sprite has none.
  bool (*spritePlaybackSpeed)(int32_t sprite, int32_t* type, float* speed);
  void (*applicationSurfaceReset)();  // the application surface's start values
  void (*restoreDrawColour)();        // Version2Mode game start: the "@@DrawColour" colour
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
  // A health bar from three script colours (empty, half, full).
  void (*drawHealthbar)(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t low,
                        int32_t middle, int32_t high, int32_t direction, bool showBack, bool showBorder);
};
extern DrawInterface g_Draw;

// Puts every slot back to its default.
void DrawInterface_Reset();

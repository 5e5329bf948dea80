// The running room's calls into the subsystems that move, collide, save and lay out instances:
// motion and paths, collisions, saved games, layers and cameras. The runner's frame and room flow
// call them. Every slot has a default that does nothing (or answers as if nothing moved); the
// rooms' install fills them, as the subsystems behind them build on the rooms.
#pragma once
#include <cstdint>

class CInstance;

struct WorldInterface {
  // Motion and paths.
  void (*applyFrictionGravity)(CInstance* instance);
  bool (*updatePath)(CInstance* instance);  // true when the path reached its end
  void (*setPosition)(CInstance* instance, float x, float y);  // default: moves, marks the box stale
  void (*pathInitTable)();
  // The path table's share of path following: a path's length (not above 0: no such path or an
  // empty one) and its point and speed factor at a position from 0 to 1.
  bool (*pathExists)(int32_t path);
  double (*pathLength)(int32_t path);
  void (*pathPoint)(int32_t path, double t, double* x, double* y, double* speed);
  // Motion planning.
  void (*mpGridFreeAll)();
  // Saved games.
  void (*gameLoadPerformQueued)();
  void (*gameLoad)(const char* name);
  // Script entry points: save to a file of the save area or into a buffer at its position; queue a
  // load from a file or a buffer. False when nothing was written or queued.
  bool (*gameSaveToFile)(const char* name);
  bool (*gameSaveToBuffer)(int32_t buffer);
  bool (*gameLoadFromFile)(const char* name);
  bool (*gameLoadFromBuffer)(int32_t buffer);
  // Layers and cameras.
  void (*roomUpdateLayers)();        // per step: layer motion and element animation
  void (*layerInitRoomElements)();   // room start (current room)
  void (*layerResetRoomElements)();  // room end (current room)
  // An instance's layer: 0 when the running room has no layer with the id, 1 a layer, 2 an
  // automatically created one; leaving and joining a layer; following a depth change.
  int32_t (*layerFind)(int32_t id);
  void (*layerRemoveInstance)(CInstance* instance);
  void (*layerChangeInstanceDepth)(CInstance* instance);
  // The current room's layer with that id or name (name ignoring case): its id, -1 when none.
  int32_t (*layerFindById)(int32_t id);
  int32_t (*layerFindByName)(const char* name);
  // Puts a new instance of the current room on the layer found above.
  void (*layerAddInstance)(CInstance* instance, int32_t layer);
  // An instance's deactivated flag changed: its element moves behind (or back before) the others.
  void (*layerUpdateInstanceActivation)(CInstance* instance);
  void (*cameraRegisterFunctions)();
  void (*cameraDummyCreate)();       // Version2Mode: the camera manager's helper instance
  void (*cameraDummyDestroy)();
  // Version2Mode views: the view's camera's inverse view-projection matrix (row-vector convention,
  // 16 floats), after running its update when it asks for one. False when the view has no camera.
  bool (*viewCameraInverseViewProj)(int32_t camera, float matrix[16]);
  // Whether the active camera draws in 2-D (default: yes), and the room's size over which
  // draw_surface_tiled tiles (given the drawing size, which the default leaves as it is).
  bool (*activeCameraIs2D)();
  void (*surfaceTilingArea)(int32_t* width, int32_t* height);
};
extern WorldInterface g_World;

// Puts every slot back to its default.
void WorldInterface_Reset();

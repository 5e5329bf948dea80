// What the world and the graphics back end, which lie below the rooms, ask of the running room:
// its layers and its cameras. Every slot has a default that does nothing (or answers as if there
// were no layers and no cameras); the rooms' install fills them. The rooms and everything above
// them call the rooms' functions directly.
#pragma once
#include <cstdint>

class CInstance;

struct WorldInterface {
  // An instance's layer: 0 when the running room has no layer with the id, 1 a layer, 2 an
  // automatically created one; leaving and joining a layer; following a depth change.
  int32_t (*layerFind)(int32_t id);
  void (*layerRemoveInstance)(CInstance* instance);
  void (*layerChangeInstanceDepth)(CInstance* instance);
  // Puts a new instance of the current room on the layer with that id.
  void (*layerAddInstance)(CInstance* instance, int32_t layer);
  // An instance's deactivated flag changed: its element moves behind (or back before) the others.
  void (*layerUpdateInstanceActivation)(CInstance* instance);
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

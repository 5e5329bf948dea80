// The device's transform state: the view, projection and world matrices with their two products,
// the viewport, the drawing size, the 2-D view area and the visible rectangle drawers cull with.
#pragma once
#include <cstdint>

#include "runtime/matrix.h"

enum MatrixIndex : int32_t {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixWorldView = 3,
  kMatrixWorldViewProjection = 4,
  kMatrixCount = 5,
};

struct GraphicsTransform {
  Matrix matrices[kMatrixCount];  // contiguous: shaders receive all five
  bool halfPixel = true;          // every projection set is shifted by half a pixel
  int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
  int32_t drawWidth = 0, drawHeight = 0;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, viewAngle = 0;
  int32_t visibleLeft = 0, visibleTop = 0, visibleRight = 0, visibleBottom = 0;
  int32_t localLeft = 0, localTop = 0, localRight = 0, localBottom = 0;
  bool localDirty = true;
  float depthNear = 1.0f, depthFar = 32000.0f;
  bool orthographic = true;
  bool noCulling = false;  // sprites skip the local visible rectangle test
};
extern GraphicsTransform g_Transform;

// The 3-D switches the view area and the default states read.
struct Graphics3DState {
  bool mode3D = false;
  bool perspective = true;
  bool hidden = true;
};
extern Graphics3DState g_Graphics3D;
// 3-D mode for one pass of the room drawer, given back by the pop. A pass that only lays out its
// view leaves the depth test alone; one drawn as 2-D switches the depth test with the mode and gets
// the perspective back with the pop.
enum class Graphics3DSwitch : uint8_t { kViewOnly, kWithDepthTest };
struct Graphics3DSaved {
  bool mode3D;
  bool perspective;
  Graphics3DSwitch how;
};
Graphics3DSaved Graphics_Push3DMode(bool on, Graphics3DSwitch how);
void Graphics_Pop3DMode(const Graphics3DSaved& saved);

// The fog as last set, applied again by the default states.
struct FogSettings {
  bool enable = false;
  uint32_t colour = 0;  // device ARGB
  float start = 0.0f;
  float end = 1.0f;
};
extern FogSettings g_Fog;

void Transform_GetMatrix(int32_t index, Matrix* out);
void Transform_SetMatrix(int32_t index, const Matrix& m);
void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void Graphics_SetScreenSize(int32_t width, int32_t height);
void Graphics_GetScreenSize(int32_t* width, int32_t* height);
void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
void Graphics_SetViewBounds(float x, float y, float width, float height, float angle);
void Graphics_MarkViewDirty();
// The visible rectangle drawers cull with; the local one follows it.
void Graphics_SetVisibleRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Each answers the switch as it was, for the caller to put back.
bool Graphics_SetNoCulling(bool on);
bool Graphics_SetHalfPixel(bool on);
void Graphics_UpdateViewBounds();
void Graphics_UpdateFogRange();

// The 3-D state behind the legacy 3-D builtins and the gpu_* builtins: 3-D mode, the drawing depth
// of 2-D drawers, hidden-surface removal, culling, shading, lighting, fog, the projections and the
// world transform with its stack. Everything goes through the render-state cache and the device
// matrices of transform.h.
#pragma once
#include <cstdint>

#include "runtime/matrix.h"

constexpr int32_t kWorldStackDepth = 50;

// What the device can do for fog: 1 table fog, 2 vertex fog, 0 none. The GL device does table fog.
extern int32_t g_DeviceFogCaps;
int32_t Graphics_FogCaps();

bool Graphics_Set3DMode(bool on);
void Graphics_SetDepth(float z);
void Graphics_SetPerspective(bool on);
void Graphics_SetHidden(bool on);
void Graphics_SetCulling(bool on);
void Graphics_SetShading(bool smooth);
void Graphics_SetLighting(bool on);
void Graphics_SetZWriteEnable(bool on);
// start and end count only by their low 16 bits, as signed numbers; colour is a script colour.
void Graphics_SetFog(bool enable, int32_t colour, int32_t start, int32_t end);

void Graphics_SetProjectionLookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                                  float yUp, float zUp);
void Graphics_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                               float yUp, float zUp, float angle, float aspect, float znear, float zfar);
void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// The set forms replace the world matrix; the add forms apply after what is already set. Angles in
// degrees.
void Graphics_TransformSetIdentity();
void Graphics_TransformSetTranslation(float x, float y, float z);
void Graphics_TransformSetScaling(float x, float y, float z);
void Graphics_TransformSetRotationX(float angle);
void Graphics_TransformSetRotationY(float angle);
void Graphics_TransformSetRotationZ(float angle);
void Graphics_TransformSetRotationAxis(float x, float y, float z, float angle);
void Graphics_TransformAddTranslation(float x, float y, float z);
void Graphics_TransformAddScaling(float x, float y, float z);
void Graphics_TransformAddRotationX(float angle);
void Graphics_TransformAddRotationY(float angle);
void Graphics_TransformAddRotationZ(float angle);
void Graphics_TransformAddRotationAxis(float x, float y, float z, float angle);

// The world-matrix stack: false when full (push) or empty (the others), nothing changed then.
void Graphics_TransformStackClear();
bool Graphics_TransformStackEmpty();
bool Graphics_TransformStackPush();
bool Graphics_TransformStackPop();
bool Graphics_TransformStackTop();
bool Graphics_TransformStackDiscard();
int32_t Graphics_TransformStackSize();
void Graphics_TransformVertex(float* x, float* y, float* z);

// Device ARGB of a script colour (red in the low byte) with the alpha byte given.
uint32_t Graphics_ColourToARGB(int32_t colour, uint32_t alpha);

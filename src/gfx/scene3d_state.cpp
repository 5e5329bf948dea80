/*
 * Turns calls for 3-D mode, depth, fog, projections and world transforms into render states and
 * device matrices. The depth test needs both the 3-D mode and the hidden flag, so
 * Graphics_SetHidden and the mode switches that carry the test work it out from the two.
 * Projection calls set a view, then a projection with its depth range. World calls build one small
 * matrix that replaces the world matrix or is multiplied onto it, and a fixed-size stack saves and
 * restores that matrix.
 */
#include "gfx/scene3d_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/batch.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/console.h"

int32_t g_DeviceFogCaps = 1;

namespace {

constexpr float kFovDegToRad = 0.017453292f;
constexpr float kDepthLimit = 16000.0f;

struct WorldStack {
  Matrix saved[kWorldStackDepth];
  int32_t top = -1;
};
WorldStack g_worldStack;

const Matrix& World() { return g_Transform.matrices[kMatrixWorld]; }

void SetWorld(const Matrix& m) {
  Transform_SetMatrix(kMatrixWorld, m);
  Graphics_MarkViewDirty();
}

// world := world x m: the new transform applies after the ones already set.
void AddToWorld(const Matrix& m) {
  // World() refers to the live matrix, so the product is built in a local and stored once
  // complete.
  Matrix out;
  Matrix_Multiply(&out, World(), m);
  SetWorld(out);
}

Matrix Identity() {
  Matrix m;
  Matrix_Identity(&m);
  return m;
}

Matrix Translation(float x, float y, float z) {
  Matrix m = Identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

Matrix Scaling(float x, float y, float z) {
  Matrix m = Identity();
  m.at(0, 0) = x;
  m.at(1, 1) = y;
  m.at(2, 2) = z;
  return m;
}

// A turn about x, y or z, by the builder of that axis.
Matrix Rotation(void (*build)(Matrix*, double), float angle) {
  Matrix m;
  build(&m, angle);
  return m;
}

// The axis forms turn by the negated angle so that they turn the same way as the x, y, z forms.
Matrix RotationAxis(float x, float y, float z, float angle) {
  Matrix m;
  Vec3 axis{x, y, z};
  Matrix_BuildRotationAxis(&m, &axis, -static_cast<double>(angle));
  return m;
}

// The view of the 2-D style projections: from the centre of the area at depth zFrom towards z 0.
void SetAreaView(float x, float y, float w, float h, float angle, float zFrom) {
  // Degrees become radians with the sign reversed, and the up vector follows from it: angle 0
  // gives (0, 1, 0), angle 90 gives (-1, 0, 0).
  const float a = static_cast<float>(-static_cast<double>(angle) * std::numbers::pi / 180.0);
  const float cx = x + w / 2.0f;
  const float cy = y + h / 2.0f;
  Matrix view;
  Matrix_BuildLookAt(&view, Vec3{cx, cy, zFrom}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
  Transform_SetMatrix(kMatrixView, view);
  Graphics_MarkViewDirty();
}

void SetProjection(const Matrix& projection, float znear, float zfar, bool orthographic, bool noCulling) {
  g_Transform.depthNear = znear;
  g_Transform.depthFar = zfar;
  g_Transform.orthographic = orthographic;
  Transform_SetMatrix(kMatrixProjection, projection);
  Graphics_MarkViewDirty();
  g_Transform.noCulling = noCulling;
}

}  // namespace

// Swaps red and blue and drops the colour's top byte: 0x112233 with alpha 255 becomes 0xFF332211.
uint32_t Graphics_ColourToARGB(int32_t colour, uint32_t alpha) {
  const auto c = static_cast<uint32_t>(colour);
  return alpha << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

int32_t Graphics_FogCaps() { return g_DeviceFogCaps; }

// Flushes before the mode changes, so that what is already batched is drawn under the old state.
// mode3D has to be set before Graphics_SetHidden, which combines it with the flag to pick the
// depth test. Hidden-surface removal and perspective follow the mode both ways here.
bool Graphics_Set3DMode(bool on) {
  if (g_Graphics3D.mode3D != on) {
    GraphicsFlush();
    g_Graphics3D.mode3D = on;
    g_Graphics3D.perspective = on;
    Graphics_SetHidden(on);
  }
  return true;
}

namespace {

// 3-D mode with the depth test that follows it; nothing changes when it is already so.
void Switch3DModeAndDepthTest(bool on) {
  if (on == g_Graphics3D.mode3D) return;
  GraphicsFlush();
  g_Graphics3D.mode3D = on;
  // The hidden flag is read, not changed, so going back to 3-D brings back the depth test chosen
  // before.
  GPUState::SetRenderState(kRS_ZTestEnable, on && g_Graphics3D.hidden ? 1 : 0);
}

}  // namespace

// Captures mode and perspective before any change. The form without the depth test flips the flag
// alone, with no flush and no render state written; how is saved so that Graphics_Pop3DMode undoes
// the same form.
Graphics3DSaved Graphics_Push3DMode(bool on, Graphics3DSwitch how) {
  const Graphics3DSaved saved{g_Graphics3D.mode3D, g_Graphics3D.perspective, how};
  if (how == Graphics3DSwitch::kWithDepthTest) {
    Switch3DModeAndDepthTest(on);
  } else {
    g_Graphics3D.mode3D = on;
  }
  return saved;
}

void Graphics_Pop3DMode(const Graphics3DSaved& saved) {
  if (saved.how == Graphics3DSwitch::kWithDepthTest) {
    Switch3DModeAndDepthTest(saved.mode3D);
    g_Graphics3D.perspective = saved.perspective;
  } else {
    g_Graphics3D.mode3D = saved.mode3D;
  }
}

float Graphics_PushDepth(float z) {
  const float saved = g_TextureDrawState.depth;
  Graphics_SetDepth(z);
  return saved;
}

// Writes the saved value straight back, past the rules of Graphics_SetDepth, so a depth from 3-D
// mode survives even if the mode is off by now.
void Graphics_PopDepth(float saved) { g_TextureDrawState.depth = saved; }

// Outside 3-D mode the depth is forced to 0 unless Version2Mode is set; otherwise 20000 is held at
// 16000 and -20000 at -16000.
void Graphics_SetDepth(float z) {
  if (!Version2Mode && !g_Graphics3D.mode3D) {
    g_TextureDrawState.depth = 0.0f;
    return;
  }
  g_TextureDrawState.depth = std::clamp(z, -kDepthLimit, kDepthLimit);
}

void Graphics_SetPerspective(bool on) { g_Graphics3D.perspective = on; }

// Outside 3-D mode the flag is kept but the test stays off; a later switch through
// Graphics_Push3DMode can then turn it on.
void Graphics_SetHidden(bool on) {
  g_Graphics3D.hidden = on;
  GPUState::SetRenderState(kRS_ZTestEnable, g_Graphics3D.mode3D && on ? 1 : 0);
}

// State 2 culls counter-clockwise triangles.
void Graphics_SetCulling(bool on) { GPUState::SetRenderState(kRS_CullMode, on ? 2 : 0); }

void Graphics_SetShading(bool smooth) { GPUState::SetRenderState(kRS_ShadeMode, smooth ? 2 : 1); }

void Graphics_SetLighting(bool on) { GPUState::SetRenderState(kRS_Lighting, on ? 1 : 0); }

void Graphics_SetZWriteEnable(bool on) { GPUState::SetRenderState(kRS_ZWriteEnable, on ? 1 : 0); }

void Graphics_SetFog(bool enable, int32_t colour, int32_t start, int32_t end) {
  // The low 16 bits are read as signed: 40000 becomes -25536, and 65636 becomes 100. Range and
  // colour are stored even when fog ends up disabled.
  g_Fog.start = static_cast<float>(static_cast<int16_t>(start & 0xFFFF));
  g_Fog.end = static_cast<float>(static_cast<int16_t>(end & 0xFFFF));
  g_Fog.colour = Graphics_ColourToARGB(colour, 255);
  const int32_t caps = Graphics_FogCaps();
  if (!enable || caps == 0) {
    g_Fog.enable = false;
    GPUState::SetRenderState(kRS_FogEnable, 0);
    return;
  }
  g_Fog.enable = true;
  GPUState::SetRenderState(kRS_FogEnable, 1);
  if (caps == 1) {
    GPUState::SetRenderState(kRS_FogTableMode, 3);
  } else {
    GPUState::SetRenderState(kRS_FogVertexMode, 3);
    GPUState::SetRenderState(kRS_RangeFogEnable, 1);
  }
  GPUState::SetRenderState(kRS_FogColour, g_Fog.colour);
  Graphics_UpdateFogRange();
}

// ---------------------------------------------------------------------------------------------
// Projections

void Graphics_SetProjectionLookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                                  float yUp, float zUp) {
  Matrix view;
  Matrix_BuildLookAt(&view, Vec3{xFrom, yFrom, zFrom}, Vec3{xTo, yTo, zTo}, Vec3{xUp, yUp, zUp});
  Transform_SetMatrix(kMatrixView, view);
  Graphics_MarkViewDirty();
}

// The view goes first, then the lens: angle is in degrees, so 90 becomes about 1.5708, and the
// caller's znear and zfar are kept as the depth range.
void Graphics_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                               float yUp, float zUp, float angle, float aspect, float znear, float zfar) {
  Graphics_SetProjectionLookAt(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
  Matrix projection;
  Matrix_BuildPerspectiveFov(&projection, angle * kFovDegToRad, aspect, znear, zfar);
  SetProjection(projection, znear, zfar, false, false);
}

// The eye sits at z -16000 with planes at 1 and 32000, so depths from -15999 to 16000 fall in
// view. The negative height flips y relative to the perspective form.
void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  SetAreaView(x, y, w, h, angle, -16000.0f);
  Matrix projection;
  Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
  SetProjection(projection, 1.0f, 32000.0f, true, true);
}

// The eye stands w away from z 0 and the window at distance 1 measures 1 by h / w, so at z 0 the
// view spans w by h: 640 by 480 starts as 1 by 0.75 and grows 640 times.
void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  SetAreaView(x, y, w, h, angle, -w);
  Matrix projection;
  Matrix_BuildPerspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  SetProjection(projection, 1.0f, 32000.0f, false, false);
}

// ---------------------------------------------------------------------------------------------
// The world transform

void Graphics_TransformSetIdentity() { SetWorld(Identity()); }
void Graphics_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void Graphics_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void Graphics_TransformSetRotationX(float angle) { SetWorld(Rotation(Matrix_BuildRotationX, angle)); }
void Graphics_TransformSetRotationY(float angle) { SetWorld(Rotation(Matrix_BuildRotationY, angle)); }
void Graphics_TransformSetRotationZ(float angle) { SetWorld(Rotation(Matrix_BuildRotationZ, angle)); }
void Graphics_TransformSetRotationAxis(float x, float y, float z, float angle) {
  SetWorld(RotationAxis(x, y, z, angle));
}

void Graphics_TransformAddTranslation(float x, float y, float z) { AddToWorld(Translation(x, y, z)); }
void Graphics_TransformAddScaling(float x, float y, float z) { AddToWorld(Scaling(x, y, z)); }
void Graphics_TransformAddRotationX(float angle) { AddToWorld(Rotation(Matrix_BuildRotationX, angle)); }
void Graphics_TransformAddRotationY(float angle) { AddToWorld(Rotation(Matrix_BuildRotationY, angle)); }
void Graphics_TransformAddRotationZ(float angle) { AddToWorld(Rotation(Matrix_BuildRotationZ, angle)); }
void Graphics_TransformAddRotationAxis(float x, float y, float z, float angle) {
  AddToWorld(RotationAxis(x, y, z, angle));
}

void Graphics_TransformStackClear() { g_worldStack.top = -1; }

bool Graphics_TransformStackEmpty() { return g_worldStack.top < 0; }

int32_t Graphics_TransformStackSize() { return g_worldStack.top + 1; }

// Copies the world matrix and leaves it in place. With depth 50 the last accepted push moves top
// from 48 to 49.
bool Graphics_TransformStackPush() {
  WorldStack& s = g_worldStack;
  if (s.top >= kWorldStackDepth - 1) return false;
  ++s.top;
  s.saved[s.top] = World();
  return true;
}

bool Graphics_TransformStackPop() {
  WorldStack& s = g_worldStack;
  if (s.top < 0) return false;
  SetWorld(s.saved[s.top]);
  --s.top;
  return true;
}

bool Graphics_TransformStackTop() {
  WorldStack& s = g_worldStack;
  if (s.top < 0) return false;
  Transform_SetMatrix(kMatrixWorld, s.saved[s.top]);
  return true;
}

bool Graphics_TransformStackDiscard() {
  WorldStack& s = g_worldStack;
  if (s.top < 0) return false;
  --s.top;
  return true;
}

// Applies the world matrix alone, without view or projection. All three inputs are read before the
// first is overwritten.
void Graphics_TransformVertex(float* x, float* y, float* z) {
  const Vec3 p = Matrix_TransformPoint(World(), Vec3{*x, *y, *z});
  *x = p.x;
  *y = p.y;
  *z = p.z;
}

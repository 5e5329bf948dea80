/*
 * Keeps the drawing transforms in one global state and passes changes on to the device and the
 * shaders. Setting a view area records it, works out the visible rectangle, then builds a view and
 * a projection matrix and sends both through Transform_SetMatrix, which stores them, rebuilds the
 * products and uploads. The visible rectangle is carried into the world matrix's local space
 * lazily, when the dirty flag is set. Without a device the sizes, view area and bounds are still
 * kept, but the matrices stay as they were.
 */
#include "gfx/transform.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/shader.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/render_state_cache.h"
#include "runtime/convert.h"

// Constant initialisation makes these three usable from static initialisers in other source files.
constinit GraphicsTransform g_Transform = {};
constinit Graphics3DState g_Graphics3D = {};
constinit FogSettings g_Fog = {};

namespace {

constexpr float kViewDegToRad = 0.017453292f;

// Vectors are rows here, so the world matrix comes first and the projection last. The second
// product reads the first, so the order matters.
void RecomputeProducts() {
  Matrix* m = g_Transform.matrices;
  Matrix_Multiply(&m[kMatrixWorldView], m[kMatrixWorld], m[kMatrixView]);
  Matrix_Multiply(&m[kMatrixWorldViewProjection], m[kMatrixWorldView], m[kMatrixProjection]);
}

// View areas come from rooms and scripts unchecked: a side beyond the int range is held to it, and
// NaN bounds nothing (0).
int32_t Trunc(double d) { return Real_HoldInt32(d); }

}  // namespace

void Transform_GetMatrix(int32_t index, Matrix* out) {
  if (index < 0 || index >= kMatrixCount) return;
  *out = g_Transform.matrices[index];
}

void Transform_SetMatrix(int32_t index, const Matrix& matrix) {
  // Only view, projection and world can be set; the two products are derived from them.
  if (g_Device == nullptr || index < kMatrixView || index > kMatrixWorld) return;
  // Queued primitives belong to the old matrix, so they go out before it is replaced.
  GraphicsFlush();
  Matrix& stored = g_Transform.matrices[index];
  stored = matrix;
  // The shift is kept in the stored projection, so scripts read back what the device was given.
  // A viewport without size would make it infinite; such a viewport draws nothing anyway.
  if (index == kMatrixProjection && g_Transform.halfPixel) {
    // Clip space is 2 units wide, so 1/width is half a pixel in an orthographic projection: at
    // width 640 a pixel is 2/640 and the shift 1/640. The viewport must therefore be set before
    // the projection.
    if (g_Transform.viewportWidth > 0) stored.at(3, 0) -= 1.0f / static_cast<float>(g_Transform.viewportWidth);
    if (g_Transform.viewportHeight > 0) stored.at(3, 1) += 1.0f / static_cast<float>(g_Transform.viewportHeight);
  }
  RecomputeProducts();
  g_Device->SetTransform(index, stored.m);
  if (index == kMatrixProjection) Graphics_UpdateFogRange();
  Shader_UploadMatrices(g_Transform.matrices);
}

void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g_Device == nullptr) return;
  GraphicsFlush();
  g_Transform.viewportX = x;
  g_Transform.viewportY = y;
  g_Transform.viewportWidth = width;
  g_Transform.viewportHeight = height;
  DeviceViewport v;
  v.x = x;
  v.y = y;
  v.width = width;
  v.height = height;
  v.minZ = 0.0f;
  v.maxZ = 1.0f;
  g_Device->SetViewport(v);
}

void Graphics_SetScreenSize(int32_t width, int32_t height) {
  width = std::min(width, Display_GetWidth());
  height = std::min(height, Display_GetHeight());
  // An unchanged size returns here, leaving a view area set in the meantime in place.
  if (width == g_Transform.drawWidth && height == g_Transform.drawHeight) return;
  g_Transform.drawWidth = width;
  g_Transform.drawHeight = height;
  if (g_Device != nullptr) Graphics_SetViewport(0, 0, width, height);
  Graphics_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void Graphics_GetScreenSize(int32_t* width, int32_t* height) {
  *width = g_Transform.drawWidth;
  *height = g_Transform.drawHeight;
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle) {
  g_Transform.viewX = x;
  g_Transform.viewY = y;
  g_Transform.viewWidth = w;
  g_Transform.viewHeight = h;
  g_Transform.viewAngle = angle;
  Graphics_SetViewBounds(x, y, w, h, angle);
  // Set before the matrices, because storing the projection updates the fog range from these
  // fields.
  const bool perspective = g_Graphics3D.mode3D && g_Graphics3D.perspective;
  g_Transform.orthographic = !perspective;
  g_Transform.depthNear = 1.0f;
  g_Transform.depthFar = 32000.0f;
  // The matrices go only to a device (Transform_SetMatrix keeps nothing without one).
  if (g_Device == nullptr) return;

  const float cx = x + w / 2.0f;
  const float cy = y + h / 2.0f;
  const float a = -angle * kViewDegToRad;
  const Vec3 up{std::sin(a), std::cos(a), 0.0f};
  Matrix view;
  Matrix projection;
  if (perspective) {
    // The camera stands w away from the z = 0 plane and its window at distance 1 is 1 by h/w, so
    // that plane shows exactly the view area: for 640 by 480, 1 by 0.75 grows to 640 by 480.
    Matrix_BuildLookAt(&view, Vec3{cx, cy, -w}, Vec3{cx, cy, 0.0f}, up);
    Matrix_BuildPerspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  } else {
    // From 16000 in front, the range 1 to 32000 covers z from -15999 to 16000.
    Matrix_BuildLookAt(&view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, up);
    // A negative height makes y grow downwards on the screen.
    Matrix_BuildOrtho(&projection, w, g_Graphics3D.mode3D ? h : -h, 1.0f, 32000.0f);
  }
  Transform_SetMatrix(kMatrixView, view);
  Transform_SetMatrix(kMatrixProjection, projection);
}

void Graphics_SetViewBounds(float x, float y, float w, float h, float angle) {
  GraphicsTransform& t = g_Transform;
  if (std::fabs(angle) < 0.001f) {
    // Each side is pushed outwards by almost a pixel so that partly covered pixels count as
    // visible.
    t.visibleLeft = Trunc(x - 0.999);
    t.visibleTop = Trunc(y - 0.999);
    t.visibleRight = Trunc(static_cast<double>(x + w) + 0.999);
    t.visibleBottom = Trunc(static_cast<double>(y + h) + 0.999);
    return;
  }
  const float radians = angle * kViewDegToRad;
  const float c = std::fabs(std::cos(radians));
  const float s = std::fabs(std::sin(radians));
  // The box enclosing the turned view shares its centre. A 640 by 480 view at 90 degrees gives 480
  // by 640, so left is x + 80 and top is y - 80.
  const float boxW = c * w + s * h;
  const float boxH = s * w + c * h;
  t.visibleLeft = Trunc(x + (w - boxW) / 2.0f);
  t.visibleTop = Trunc(y + (h - boxH) / 2.0f);
  t.visibleRight = Trunc(x + (w + boxW) / 2.0f);
  t.visibleBottom = Trunc(y + (h + boxH) / 2.0f);
}

// Transform_SetMatrix and Graphics_SetViewBounds leave this flag alone.
void Graphics_MarkViewDirty() { g_Transform.localDirty = true; }

void Graphics_SetVisibleRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  g_Transform.visibleLeft = left;
  g_Transform.visibleTop = top;
  g_Transform.visibleRight = right;
  g_Transform.visibleBottom = bottom;
  Graphics_MarkViewDirty();
}

bool Graphics_SetNoCulling(bool on) { return std::exchange(g_Transform.noCulling, on); }

// Affects only projections set afterwards. A projection read back already holds the shift, so
// switch this off before setting it again, or it is shifted twice.
bool Graphics_SetHalfPixel(bool on) { return std::exchange(g_Transform.halfPixel, on); }

void Graphics_UpdateViewBounds() {
  GraphicsTransform& t = g_Transform;
  if (!t.localDirty) return;
  Matrix m = t.matrices[kMatrixWorld];
  Matrix_Inverse(&m);  // without an inverse the world matrix itself is used
  const float corners[4][2] = {{static_cast<float>(t.visibleLeft), static_cast<float>(t.visibleTop)},
                               {static_cast<float>(t.visibleRight), static_cast<float>(t.visibleTop)},
                               {static_cast<float>(t.visibleRight), static_cast<float>(t.visibleBottom)},
                               {static_cast<float>(t.visibleLeft), static_cast<float>(t.visibleBottom)}};
  // The inverse world matrix may rotate or mirror the rectangle, so all four corners are taken and
  // their extremes kept; the first corner replaces the old bounds.
  for (int32_t i = 0; i < 4; ++i) {
    const float x = corners[i][0], y = corners[i][1];
    const int32_t mx = Trunc(x * m.at(0, 0) + y * m.at(1, 0) + m.at(3, 0));
    const int32_t my = Trunc(x * m.at(0, 1) + y * m.at(1, 1) + m.at(3, 1));
    if (i == 0) {
      t.localLeft = t.localRight = mx;
      t.localTop = t.localBottom = my;
    } else {
      t.localLeft = std::min(t.localLeft, mx);
      t.localRight = std::max(t.localRight, mx);
      t.localTop = std::min(t.localTop, my);
      t.localBottom = std::max(t.localBottom, my);
    }
  }
  t.localDirty = false;
}

void Graphics_UpdateFogRange() {
  const GraphicsTransform& t = g_Transform;
  // Orthographic fog is given as a fraction of the depth range: a start of 16000.5 becomes 15999.5
  // / 31999 = 0.5. In perspective the distances pass unscaled.
  if (t.orthographic) {
    const float range = t.depthFar - t.depthNear;
    GPUState::SetRenderStateFloat(kRS_FogStart, (g_Fog.start - t.depthNear) / range);
    GPUState::SetRenderStateFloat(kRS_FogEnd, (g_Fog.end - t.depthNear) / range);
  } else {
    GPUState::SetRenderStateFloat(kRS_FogStart, g_Fog.start);
    GPUState::SetRenderStateFloat(kRS_FogEnd, g_Fog.end);
  }
}

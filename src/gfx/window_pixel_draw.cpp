/*
 * Switches the renderer to back-buffer pixels and back again, and draws filled rectangles inside
 * that switch. Begin and End share one saved copy of the transform and the 3-D flag, so the
 * bracket does not nest: a second Begin changes nothing and the first End closes it. Both flush
 * the batch before they touch any state, which keeps each side's geometry under its own settings.
 */
#include "gfx/window_pixel_draw.h"

#include "gfx/batch.h"
#include "gfx/scene3d_state.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "gfx/vertex.h"

namespace {

struct Saved {
  bool open = false;
  GraphicsTransform transform;
  bool mode3D = false;
};
Saved g_saved;

}  // namespace

void DebugOverlay_BeginDraw() {
  if (g_saved.open) return;
  // What is already batched belongs to the scene and must be drawn before the matrices and render
  // states change.
  GraphicsFlush();
  g_saved.open = true;
  // Copied before the calls below, which replace the viewport and matrices with the overlay's.
  g_saved.transform = g_Transform;
  g_saved.mode3D = g_Graphics3D.mode3D;
  GPUState::Push();
  const int32_t w = g_Display.backWidth;
  const int32_t h = g_Display.backHeight;
  g_Graphics3D.mode3D = false;
  Graphics_SetViewport(0, 0, w, h);
  Graphics_SetViewArea(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
  Graphics_TransformSetIdentity();
  GPUState::SetRenderState(kRS_ZTestEnable, 0);
  GPUState::SetRenderState(kRS_CullMode, 0);
  GPUState::SetRenderState(kRS_FogEnable, 0);
  GPUState::SetRenderState(kRS_Lighting, 0);
  GPUState::SetRenderState(kRS_BlendEnable, 1);
}

void DebugOverlay_EndDraw() {
  if (!g_saved.open) return;
  // Draws the overlay's own vertices while its projection and states still hold.
  GraphicsFlush();
  g_saved.open = false;
  const GraphicsTransform& t = g_saved.transform;
  Graphics_SetViewport(t.viewportX, t.viewportY, t.viewportWidth, t.viewportHeight);
  Transform_SetMatrix(kMatrixView, t.matrices[kMatrixView]);
  Transform_SetMatrix(kMatrixWorld, t.matrices[kMatrixWorld]);
  // The stored projection already holds its half-pixel shift: given back as it was.
  g_Transform.halfPixel = false;
  Transform_SetMatrix(kMatrixProjection, t.matrices[kMatrixProjection]);
  // Comes after the setters, because it also puts back the half-pixel flag cleared above and
  // whatever else they changed in the transform.
  g_Transform = t;
  g_Graphics3D.mode3D = g_saved.mode3D;
  GPUState::Pop();
}

void DebugOverlay_DrawRectangles(const float* corners, int32_t count, uint32_t argb) {
  if (g_Device == nullptr || corners == nullptr || count <= 0) return;
  // Six vertices make one rectangle, and the division rounds down: a limit of 1000 vertices would
  // allow 166 rectangles. Those beyond the limit are not drawn.
  if (count > Graphics_Batch_MaxVerts() / 6) count = Graphics_Batch_MaxVerts() / 6;
  DebugOverlay_BeginDraw();
  uint32_t texture = 0;
  if (DeviceTexture* white = Texture_GetDeviceTexture(g_Frame.whiteTexture)) {
    Graphics_Texture_EnsureCreated(white);
    texture = white->texture;
  }
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleList, texture, kVertexFormatTextured, count * 6));
  // Without vertices nothing is drawn, but the bracket is still closed below.
  if (v != nullptr) {
    for (int32_t i = 0; i < count; ++i) {
      const float x1 = corners[i * 4], y1 = corners[i * 4 + 1], x2 = corners[i * 4 + 2], y2 = corners[i * 4 + 3];
      // Two triangles sharing a diagonal: corners 10, 20, 30, 40 give (10,20) (30,20) (30,40) and
      // (30,40) (10,40) (10,20).
      const float points[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
      for (const auto& p : points) *v++ = TexturedVertex{p[0], p[1], 0.5f, argb, 0.0f, 0.0f};
    }
  }
  DebugOverlay_EndDraw();
}

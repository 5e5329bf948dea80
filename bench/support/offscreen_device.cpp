/*
 * Opens the GL window the drawing benchmarks run on, supplies a texture page, and draws a
 * hand-filled batch of quads. BenchGL_Open must succeed first, since the rest works through the
 * device it sets up. A measured pass draws, then calls BenchGL_Sync so that pending rendering is
 * counted.
 */
#include "offscreen_device.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "platform/gfx_device.h"
#include "platform/window_sdl.h"

bool BenchGL_Open(int32_t width, int32_t height) {
  // Must come before video starts, when SDL picks its driver; the 0 keeps a value already in the
  // environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!PlatformWindow_InitVideo()) return false;
  PlatformWindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.opengl = true;
  if (!PlatformWindow_Create(desc)) return false;
  return Graphics_Init(PlatformWindow_Handle(), width, height, 0) && g_Device != nullptr;
}

int32_t BenchGL_GreyPage() {
  static int32_t id = -1;
  if (id < 0) {
    std::vector<uint32_t> pixels(256 * 256, 0xFF808080u);
    id = Texture_Create(256, 256, reinterpret_cast<uint8_t*>(pixels.data()), 256 * 256 * 4);
  }
  return id;
}

void BenchGL_Sync() {
  uint32_t pixel = 0;
  g_Device->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

namespace {
struct QuadVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
}  // namespace

void BenchGL_DrawQuadsByHand(int32_t page, int32_t count) {
  // Static, so a later call with no larger count reuses the storage and measures no allocation.
  static std::vector<QuadVertex> v;
  v.resize(static_cast<size_t>(count) * 6);
  const float u = 16.0f / 256.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float x = BenchGL_QuadX(i), y = BenchGL_QuadY(i);
    QuadVertex* q = &v[static_cast<size_t>(i) * 6];
    // Two triangles sharing corners 0 and 2; quad 1 fills v[6] to v[11].
    q[0] = {x, y, 0, 0xFFFFFFFF, 0, 0};
    q[1] = {x + 16, y, 0, 0xFFFFFFFF, u, 0};
    q[2] = {x + 16, y + 16, 0, 0xFFFFFFFF, u, u};
    q[3] = q[2];
    q[4] = {x, y + 16, 0, 0xFFFFFFFF, 0, u};
    q[5] = q[0];
  }
  g_Device->SetTexture(0, Texture_Entry(page)->texture->texture);
  g_Device->DrawPrimitiveUP(4, count * 6, kDevFvfColourTexture, v.data(), sizeof(QuadVertex));
}

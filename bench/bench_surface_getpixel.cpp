// Reading every pixel of a 128 x 72 surface one at a time (what surface_getpixel does) against one
// read of the whole surface. Each iteration first draws into the surface, so both pay one real
// read from the device. Runs on the offscreen video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"
#include "support/offscreen_device.h"

namespace {

int32_t g_surface = -1;

bool Open() {
  static bool opened = false;
  if (opened) return g_surface >= 0;
  opened = true;
  if (!BenchGL_Open(320, 240)) return false;
  Frame_Begin();
  g_surface = Surface_Create(128, 72, -1);
  return g_surface >= 0;
}

void DrawInto() {
  Surface_SetTarget(g_surface);
  Frame_Clear(0xFF336699u, 1.0f, 0, 1);
  Surface_ResetTarget();
}

void BM_SurfaceGetPixelEveryPixel(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(g_surface));
  for (auto _ : state) {
    DrawInto();
    uint32_t sum = 0;
    for (int32_t y = 0; y < 72; ++y) {
      for (int32_t x = 0; x < 128; ++x) {
        uint32_t* p = Graphics_Texture_ReadPixels(t, x, y, 1, 1);
        sum += p[0];
        Memory_Free(p);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SurfaceGetPixelEveryPixel)->Unit(benchmark::kMicrosecond);

void BM_SurfaceOneRead(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(g_surface));
  std::vector<uint32_t> all(128 * 72);
  for (auto _ : state) {
    DrawInto();
    benchmark::DoNotOptimize(g_Device->ReadTexture(t->texture, 0, 0, 128, 72, all.data()));
  }
}
BENCHMARK(BM_SurfaceOneRead)->Unit(benchmark::kMicrosecond);

}  // namespace

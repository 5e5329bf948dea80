// An empty graphics frame (Start_Frame + End_Frame with present) against a bare buffer swap on the
// same window. Runs on the offscreen video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include "gfx/device.h"
#include "gfx/frame.h"
#include "platform/gl_device.h"
#include "support/offscreen_device.h"

namespace {

bool Open() {
  static const bool opened = BenchGL_Open(640, 480);
  return opened;
}

void BM_EmptyFrame(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    Start_Frame();
    benchmark::DoNotOptimize(End_Frame(true));
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_BareSwap(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) GLDevice_SwapWindowOnly(g_Device);
}
BENCHMARK(BM_BareSwap)->Unit(benchmark::kMicrosecond);

}  // namespace

// 10,000 sprite-sized quads of one texture page per frame: through the region drawer and the
// batcher, against the same vertices filled by hand and drawn with one call. Each frame ends by
// reading a pixel back so the renderer's work is inside the measurement.
#include <vector>

#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/texture_table.h"

namespace {

constexpr int32_t kSprites = 10000;

struct SpriteVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

int32_t Page() {
  static int32_t id = -1;
  if (id < 0) {
    std::vector<uint32_t> pixels(256 * 256, 0xFF808080u);
    id = Texture_Create(256, 256, reinterpret_cast<uint8_t*>(pixels.data()), 256 * 256 * 4);
  }
  return id;
}

void Sync() {
  uint32_t pixel = 0;
  g_Device->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

void BM_SpritesThroughTheBatcher(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  TextureRegion r{};
  r.sourceWidth = r.sourceHeight = r.targetWidth = r.targetHeight = r.frameWidth = r.frameHeight = 16;
  r.page = static_cast<int16_t>(Page());
  for (auto _ : state) {
    Start_Frame();
    for (int32_t i = 0; i < kSprites; ++i) {
      TextureRegion_Draw(&r, static_cast<float>(i % 600), static_cast<float>((i / 600) * 20 % 460));
    }
    GraphicsFlush();
    Sync();
    End_Frame(false);
  }
}
BENCHMARK(BM_SpritesThroughTheBatcher)->Unit(benchmark::kMillisecond);

void BM_SpritesByHand(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  const uint32_t texture = Texture_Entry(Page())->texture->texture;
  std::vector<SpriteVertex> v(static_cast<size_t>(kSprites) * 6);
  for (auto _ : state) {
    Start_Frame();
    for (int32_t i = 0; i < kSprites; ++i) {
      const float x = static_cast<float>(i % 600), y = static_cast<float>((i / 600) * 20 % 460);
      const float u = 16.0f / 256.0f;
      SpriteVertex* q = &v[static_cast<size_t>(i) * 6];
      q[0] = {x, y, 0, 0xFFFFFFFF, 0, 0};
      q[1] = {x + 16, y, 0, 0xFFFFFFFF, u, 0};
      q[2] = {x + 16, y + 16, 0, 0xFFFFFFFF, u, u};
      q[3] = q[2];
      q[4] = {x, y + 16, 0, 0xFFFFFFFF, 0, u};
      q[5] = q[0];
    }
    g_Device->SetTexture(0, texture);
    g_Device->DrawPrimitiveUP(4, kSprites * 2, kDevFvfColourTexture, v.data(), sizeof(SpriteVertex));
    Sync();
    End_Frame(false);
  }
}
BENCHMARK(BM_SpritesByHand)->Unit(benchmark::kMillisecond);

}  // namespace

// An empty graphics frame (Frame_Begin + Frame_End with present) against a bare buffer swap on the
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
    Frame_Begin();
    benchmark::DoNotOptimize(Frame_End(true));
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
#include "gfx/batch.h"
#include "gfx/texture_table.h"

namespace {

constexpr int32_t kSprites = 10000;


void BM_SpritesThroughTheBatcher(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  TextureRegion r{};
  r.sourceWidth = r.sourceHeight = r.targetWidth = r.targetHeight = r.frameWidth = r.frameHeight = 16;
  r.page = static_cast<int16_t>(BenchGL_GreyPage());
  for (auto _ : state) {
    Frame_Begin();
    for (int32_t i = 0; i < kSprites; ++i) {
      TextureRegion_Draw(&r, BenchGL_QuadX(i), BenchGL_QuadY(i));
    }
    GraphicsFlush();
    BenchGL_Sync();
    Frame_End(false);
  }
}
BENCHMARK(BM_SpritesThroughTheBatcher)->Unit(benchmark::kMillisecond);

void BM_SpritesByHand(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    Frame_Begin();
    BenchGL_DrawQuadsByHand(BenchGL_GreyPage(), kSprites);
    BenchGL_Sync();
    Frame_End(false);
  }
}
BENCHMARK(BM_SpritesByHand)->Unit(benchmark::kMillisecond);

}  // namespace

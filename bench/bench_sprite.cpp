// 10,000 draw_sprite_ext of one texture page per frame (the builtin's handler with its argument
// conversion, and the sprite's general draw alone), against the same quads filled by hand and drawn
// with one call (the batcher benchmark's raw-quad baseline). Each frame ends by reading a pixel
// back so the renderer's work is inside the measurement.
#include <benchmark/benchmark.h>


#include "draw/sprite.h"
#include "draw/sprite_builtins.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/builtin.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "support/offscreen_device.h"

namespace {

constexpr int32_t kSprites = 10000;

bool Open() {
  static const bool opened = BenchGL_Open(640, 480);
  return opened;
}

// One archive-style sprite of a single 16 x 16 frame on the page.
CSprite* Sprite() {
  static TextureRegion region{};
  static TextureRegion* regions[1] = {&region};
  static CSprite* sprite = nullptr;
  if (sprite == nullptr) {
    region.sourceWidth = region.sourceHeight = region.targetWidth = region.targetHeight = 16;
    region.frameWidth = region.frameHeight = 16;
    region.page = static_cast<int16_t>(BenchGL_GreyPage());
    sprite = new CSprite();
    sprite->m_width = sprite->m_height = 16;
    sprite->m_frameCount = 1;
    sprite->m_regions = static_cast<TextureRegion**>(Memory_Alloc(sizeof regions));
    sprite->m_regions[0] = &region;
    sprite->ComputeRadius();
  }
  return sprite;
}

float X(int32_t i) { return BenchGL_QuadX(i); }
float Y(int32_t i) { return BenchGL_QuadY(i); }

void BM_SpriteDrawExt(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  CSprite* s = Sprite();
  for (auto _ : state) {
    Frame_Begin();
    for (int32_t i = 0; i < kSprites; ++i) s->Draw(0, X(i), Y(i), 1, 1, 0, 0xFFFFFF, 1);
    GraphicsFlush();
    BenchGL_Sync();
    Frame_End(false);
  }
}
BENCHMARK(BM_SpriteDrawExt)->Unit(benchmark::kMillisecond);

void BM_DrawSpriteExtBuiltin(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  // The table's slot 0 holds a copy of the one-frame sprite, drawn through the builtin's handler.
  Sprite_ClearAll();
  const int32_t index = Sprite_CreateEmpty();
  Sprite_Get(index)->CopyFrom(Sprite());
  RegisterSpriteFunctions();
  int32_t id = -1;
  BuiltinHandler handler = nullptr;
  const BuiltinFunction* record = nullptr;
  int32_t argc = 0;
  if (!BuiltinFunction_FindId("draw_sprite_ext", &id)) {
    state.SkipWithError("no draw_sprite_ext");
    return;
  }
  BuiltinFunction_GetInfo(id, &record, &handler, &argc, nullptr);
  RValue args[9];
  for (RValue& a : args) {
    a.real = 0;
    a.flags = 0;
    a.kind = VALUE_REAL;
  }
  args[0].real = index;
  args[4].real = args[5].real = 1;
  args[7].real = 0xFFFFFF;
  args[8].real = 1;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  for (auto _ : state) {
    Frame_Begin();
    for (int32_t i = 0; i < kSprites; ++i) {
      args[2].real = X(i);
      args[3].real = Y(i);
      handler(result, nullptr, nullptr, 9, args);
    }
    GraphicsFlush();
    BenchGL_Sync();
    Frame_End(false);
  }
}
BENCHMARK(BM_DrawSpriteExtBuiltin)->Unit(benchmark::kMillisecond);

void BM_RawQuadsByHand(benchmark::State& state) {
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
BENCHMARK(BM_RawQuadsByHand)->Unit(benchmark::kMillisecond);

}  // namespace

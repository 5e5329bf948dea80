// 10,000 draw_sprite_ext of one texture page per frame (the builtin's handler with its argument
// conversion, and the sprite's general draw alone), against the same quads filled by hand and drawn
// with one call (the batcher benchmark's raw-quad baseline). Each frame ends by reading a pixel
// back so the renderer's work is inside the measurement.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "draw/sprite.h"
#include "draw/sprite_builtins.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "platform/window_sdl.h"
#include "platform/gfx_device.h"
#include "runtime/builtin.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kSprites = 10000;

struct SpriteVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

bool Open() {
  static bool opened = false;
  if (opened) return g_Device != nullptr;
  opened = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!PlatformWindow_InitVideo()) return false;
  PlatformWindowDesc desc;
  desc.width = 640;
  desc.height = 480;
  desc.opengl = true;
  if (!PlatformWindow_Create(desc)) return false;
  return GR_D3D_Init(PlatformWindow_Handle(), 640, 480, 0) && g_Device != nullptr;
}

int32_t Page() {
  static int32_t id = -1;
  if (id < 0) {
    std::vector<uint32_t> pixels(256 * 256, 0xFF808080u);
    id = Texture_Create(256, 256, reinterpret_cast<uint8_t*>(pixels.data()), 256 * 256 * 4);
  }
  return id;
}

// One archive-style sprite of a single 16 x 16 frame on the page.
CSprite* Sprite() {
  static TextureRegion region{};
  static TextureRegion* regions[1] = {&region};
  static CSprite* sprite = nullptr;
  if (sprite == nullptr) {
    region.sourceWidth = region.sourceHeight = region.targetWidth = region.targetHeight = 16;
    region.frameWidth = region.frameHeight = 16;
    region.page = static_cast<int16_t>(Page());
    sprite = new CSprite();
    sprite->m_width = sprite->m_height = 16;
    sprite->m_frameCount = 1;
    sprite->m_regions = static_cast<TextureRegion**>(Memory_Alloc(sizeof regions));
    sprite->m_regions[0] = &region;
    sprite->ComputeRadius();
  }
  return sprite;
}

void Sync() {
  uint32_t pixel = 0;
  g_Device->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

float X(int32_t i) { return static_cast<float>(i % 600); }
float Y(int32_t i) { return static_cast<float>((i / 600) * 20 % 460); }

void BM_SpriteDrawExt(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  CSprite* s = Sprite();
  for (auto _ : state) {
    Start_Frame();
    for (int32_t i = 0; i < kSprites; ++i) s->Draw(0, X(i), Y(i), 1, 1, 0, 0xFFFFFF, 1);
    GraphicsFlush();
    Sync();
    End_Frame(false);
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
    Start_Frame();
    for (int32_t i = 0; i < kSprites; ++i) {
      args[2].real = X(i);
      args[3].real = Y(i);
      handler(result, nullptr, nullptr, 9, args);
    }
    GraphicsFlush();
    Sync();
    End_Frame(false);
  }
}
BENCHMARK(BM_DrawSpriteExtBuiltin)->Unit(benchmark::kMillisecond);

void BM_RawQuadsByHand(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  const uint32_t texture = Texture_Entry(Page())->texture->texture;
  std::vector<SpriteVertex> v(static_cast<size_t>(kSprites) * 6);
  for (auto _ : state) {
    Start_Frame();
    for (int32_t i = 0; i < kSprites; ++i) {
      const float x = X(i), y = Y(i);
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
BENCHMARK(BM_RawQuadsByHand)->Unit(benchmark::kMillisecond);

}  // namespace

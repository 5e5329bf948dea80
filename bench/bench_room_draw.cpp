// A room of 1,000 sprite instances drawn by DrawRoom (views off, application surface stretched over
// the window, the GUI pass) against the same 1,000 sprite draws in a flat loop, straight onto the
// back buffer and through a surface stretched over the window. Every instance draws the same archive
// sprite (one 16x16 frame, loaded from a built SPRT chunk) through the sprite table.
// Each frame ends by reading a pixel back so the renderer's work is inside the measurement.
// Runs on the offscreen video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/room_draw.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "room/running_room.h"
#include "runtime/instance_ids.h"
#include "support/offscreen_device.h"
#include "tools/archive_writer.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

constexpr int32_t kInstances = 1000;

CSprite* g_sprite = nullptr;

// Sprite 0 of the table: one 16x16 frame on its own page, read from an archive's SPRT chunk.
bool LoadSprite() {
  std::vector<uint32_t> pixels(16 * 16, 0xFF40C040u);
  const int32_t page = Texture_Create(16, 16, reinterpret_cast<uint8_t*>(pixels.data()), 16 * 16 * 4);
  if (page < 0) return false;
  lumarc::TextureRegionSpec region;
  const uint16_t fields[10] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
  for (int32_t i = 0; i < 10; ++i) region.fields[i] = fields[i];
  region.page = static_cast<int16_t>(page);
  lumarc::SpriteSpec spec;
  spec.name = "spr_block";
  spec.width = spec.height = 16;
  spec.frames = {0};
  lumarc::ArchiveWriter w;
  w.TexturePages({region});
  w.Sprites({spec});
  static lumarc::BuiltArchive built;  // the sprite keeps pointing into it
  std::string error;
  if (!w.Build(&built, &error)) return false;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "SPRT" &&
        Sprite_LoadChunk(built.bytes.data() + c.dataOffset, c.size, built.bytes.data(), built.bytes.size())) {
      g_sprite = Sprite_Get(0);
    }
  }
  return g_sprite != nullptr;
}

bool Open() {
  static bool opened = false;
  static bool ready = false;
  if (opened) return ready;
  opened = true;
  if (!BenchGL_Open(640, 480)) return false;
  Sprite_InitTable();
  ready = LoadSprite();
  return ready;
}

// The draw the room makes for an untransformed instance.
void SpriteQuad(float x, float y) { g_sprite->DrawSimple(0, x, y); }

float X(int32_t i) { return static_cast<float>((i * 37) % 624); }
float Y(int32_t i) { return static_cast<float>((i * 53) % 464); }

void EndWithReadBack() {
  uint32_t pixel = 0;
  g_Device->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
  Frame_End(true);
}

void BM_DrawRoom(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  Object_Init();
  Object_Add();
  InstanceIdTable_Init();
  InstanceQueues_Init();
  g_InstanceHooks.spriteExists = &Sprite_Exists;
  auto* room = new Room();
  room->m_width = 640;
  room->m_height = 480;
  Room_SetCurrent(room, 0);
  for (int32_t i = 0; i < kInstances; ++i) {
    CInstance* inst = room->AddInstanceAtDepth(X(i), Y(i), static_cast<float>(i % 10), 0);
    inst->m_visible = true;
    inst->m_spriteIndex = 0;
    inst->m_imageXScale = inst->m_imageYScale = inst->m_imageAlpha = 1.0f;
    inst->m_imageBlend = 0xFFFFFF;
  }
  g_ApplicationSurface.width = 640;
  g_ApplicationSurface.height = 480;
  for (auto _ : state) {
    Frame_Begin();
    DrawRoom();
    EndWithReadBack();
  }
  room->DeleteActiveInstances();
  Room_SetCurrent(nullptr, -1);
  delete room;
  InstanceQueues_Free();
  Object_Free();
}
BENCHMARK(BM_DrawRoom)->Unit(benchmark::kMicrosecond);

void BM_FlatLoop(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    Frame_Begin();
    for (int32_t i = 0; i < kInstances; ++i) SpriteQuad(X(i), Y(i));
    EndWithReadBack();
  }
}
BENCHMARK(BM_FlatLoop)->Unit(benchmark::kMicrosecond);

// The flat loop with the frame's fixed work of DrawRoom around it: drawn into a surface that is
// cleared first and stretched over the window after, so the difference to BM_DrawRoom is the walk.
void BM_FlatLoopThroughSurface(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  const int32_t surface = Surface_Create(640, 480, -1);
  for (auto _ : state) {
    Frame_Begin();
    Surface_SetTarget(surface);
    Frame_Clear(0xFFC0C0C0u, 1.0f, 0, 7);
    for (int32_t i = 0; i < kInstances; ++i) SpriteQuad(X(i), Y(i));
    Surface_ResetTarget();
    AppSurface_DrawToWindow(surface, 0, 0, 640, 480, false, true);
    EndWithReadBack();
  }
  Surface_Free(surface, true);
}
BENCHMARK(BM_FlatLoopThroughSurface)->Unit(benchmark::kMicrosecond);

}  // namespace

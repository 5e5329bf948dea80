// vertex_submit of a frozen 100,000-vertex triangle list against one raw glDrawArrays of the same
// device buffer: what the batcher, the texture binding and the layout cost on top of the draw.
// Compare the two times (their ratio). Runs on the offscreen video driver unless SDL_VIDEODRIVER
// says otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "platform/gl_device.h"
#include "support/offscreen_device.h"

namespace {

constexpr int32_t kVertices = 100000;
VertexBuffer* g_frozen = nullptr;

// Small triangles spread over the window, position_3d and colour (16 bytes a vertex), frozen.
bool Open() {
  static bool opened = false;
  if (opened) return g_frozen != nullptr;
  opened = true;
  if (!BenchGL_Open(256, 256)) return false;
  Frame_Begin();
  VertexFormat_Begin();
  VertexFormat_AddBuildingElement(3, 1);
  VertexFormat_AddBuildingElement(5, 2);
  const int32_t format = VertexFormat_End();
  const int32_t id = VertexBuffer_Create(kVertices * 16);
  VertexBuffer* b = VertexBuffer_Get(id);
  VertexBuffer_Begin(id, format);
  for (int32_t i = 0; i < kVertices; ++i) {
    const int32_t t = i / 3;
    const float x = static_cast<float>(t % 250) + (i % 3 == 1 ? 4.0f : 0.0f);
    const float y = static_cast<float>(t / 250 % 250) + (i % 3 == 2 ? 4.0f : 0.0f);
    const float v[4] = {x, y, 0.0f, 0.0f};
    std::memcpy(b->data + i * 16, v, 16);
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(t * 2654435761u >> 8);
    std::memcpy(b->data + i * 16 + 12, &colour, 4);
  }
  b->writeOffset = kVertices * 16;
  b->vertexCount = kVertices;
  VertexBuffer_End(id);
  if (!VertexBuffer_Freeze(b)) return false;
  g_frozen = b;
  return true;
}

void BM_FrozenSubmit(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    VertexBuffer_Submit(g_frozen, 4, 0);
    BenchGL_Sync();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_FrozenSubmit)->Unit(benchmark::kMicrosecond);

void BM_RawDrawArrays(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    GLDevice_DrawBufferOnly(g_Device, g_frozen->device->buffer, kVertices, 16);
    BenchGL_Sync();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_RawDrawArrays)->Unit(benchmark::kMicrosecond);

}  // namespace

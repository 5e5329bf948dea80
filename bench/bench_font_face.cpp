// Building the glyph table of a face rasterised at run time (font_add) for faces made in memory:
//   FontFace/Kerned       65,534 characters on glyphs of their own, 10,000 kerning pairs
//   FontFace/SharedGlyph  every 16-bit character on one glyph that kerns with itself (a file of a
//                         few hundred bytes whose pairs are bounded)
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"
#include "support/truetype_face.h"

namespace {

void Run(benchmark::State& state, const facemaker::FaceSpec& spec) {
  const std::vector<uint8_t> bytes = facemaker::MakeFace(spec);
  RecordingDevice device;
  g_Device = &device;
  g_FontCacheTextureSize = 64;
  for (auto _ : state) {
    auto* font = new CFontRZ();
    font->size = 30;
    font->fileData = static_cast<uint8_t*>(Memory_Alloc(bytes.size()));
    std::memcpy(font->fileData, bytes.data(), bytes.size());
    font->fileSize = static_cast<int32_t>(bytes.size());
    benchmark::DoNotOptimize(FontFace_Build(font));
    state.counters["glyphs"] = font->glyphCount;
    delete font;
    device.Take();
  }
  Graphics_Batch_FreeAll();
  Texture_FreeAll();
  g_Device = nullptr;
}

void BM_FontFace_Kerned(benchmark::State& state) {
  facemaker::FaceSpec spec;
  spec.glyphCount = 65535;
  spec.ranges = {{0x0000, 0xFFFD, 1}};
  for (uint16_t k = 0; k < 10000; ++k) {
    const auto left = static_cast<uint16_t>(1 + k * 6);
    spec.kerning.push_back({left, static_cast<uint16_t>(left + 1 + k % 5), -50});
  }
  Run(state, spec);
}
BENCHMARK(BM_FontFace_Kerned)->Unit(benchmark::kMillisecond);

void BM_FontFace_SharedGlyph(benchmark::State& state) {
  facemaker::FaceSpec spec;
  spec.ranges = {{0x0000, 0xFFFF, 1, true}};
  spec.kerning = {{1, 1, -100}};
  Run(state, spec);
}
BENCHMARK(BM_FontFace_SharedGlyph)->Unit(benchmark::kMillisecond);

}  // namespace

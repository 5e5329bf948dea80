// Start-up cost of texture pages: 64 PNG pages of 1024 x 1024 turned into textures the way the
// archive loader does it, with and without CreateTexturesOnDemand, without a device (as -headless)
// and on the GL device. Counters: resident_MB is how much the process grew while the pages were
// made (read from /proc/self/status), decoded the pages whose pixels were decoded. The last
// benchmark measures the deferred part: binding every page once, which decodes on demand.
//   build/bench/bench/bench_pages --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/gfx_install.h"
#include "gfx/texture_table.h"
#include "support/offscreen_device.h"

namespace {

constexpr int kPages = 64;
constexpr int kSide = 1024;

void Append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

// Smooth gradients with a little noise, different on every page: compresses like real art.
std::vector<uint8_t> Page(uint32_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
      p[0] = static_cast<uint8_t>(x / 4 + (seed >> 29));
      p[1] = static_cast<uint8_t>(y / 4 + seed % 7);
      p[2] = static_cast<uint8_t>((x + y) / 8);
      p[3] = static_cast<uint8_t>(255 - (x ^ y) / 8);
    }
  }
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return std::vector<uint8_t>();
  png_set_write_fn(png, &out, &Append, &NoFlush);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kSide; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * kSide * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The pages one after another in one image, as the archive holds them (and names as its image, so
// that pages kept on demand point into it as they do into a loaded archive).
struct PageImage {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, size_t>> pages;  // offset, size
};
PageImage& Pages() {
  static PageImage image = [] {
    PageImage p;
    for (int i = 0; i < kPages; ++i) {
      const std::vector<uint8_t> page = Page(static_cast<uint32_t>(i) + 1);
      p.pages.emplace_back(p.bytes.size(), page.size());
      p.bytes.insert(p.bytes.end(), page.begin(), page.end());
    }
    g_Archive.image = p.bytes.data();
    g_Archive.size = p.bytes.size();
    return p;
  }();
  return image;
}

int32_t AddPage(PageImage& image, size_t i) {
  return Graphics_TextureFromArchive(image.bytes.data() + image.pages[i].first, image.pages[i].second, 0, 0);
}

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

bool UseDevice(benchmark::State& state) {
  if (state.range(1) == 0) return false;
  static const bool open = BenchGL_Open(64, 64);
  if (!open) state.SkipWithError("no GL device");
  return open;
}

int32_t DecodedPages() {
  int32_t n = 0;
  for (DeviceTexture* t = g_DeviceTextures; t != nullptr; t = t->next) {
    if (t->pixels != nullptr || t->texture != 0) ++n;
  }
  return n;
}

// range(0): on demand; range(1): on the GL device.
void BM_PagesAtStartUp(benchmark::State& state) {
  PageImage& pages = Pages();
  const bool device = UseDevice(state);
  if (state.range(1) != 0 && !device) return;
  g_TexturesOnDemand = state.range(0) != 0;
  double grown = 0;
  int32_t decoded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResidentMB();
    state.ResumeTiming();
    for (size_t i = 0; i < pages.pages.size(); ++i) {
      if (AddPage(pages, i) < 0) state.SkipWithError("a page failed");
    }
    if (device) BenchGL_Sync();
    state.PauseTiming();
    grown = ResidentMB() - before;
    decoded = DecodedPages();
    Texture_FreeAll();
    state.ResumeTiming();
  }
  state.counters["resident_MB"] = grown;
  state.counters["decoded"] = decoded;
  g_TexturesOnDemand = false;
}
BENCHMARK(BM_PagesAtStartUp)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"on_demand", "device"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// On demand, on the device: binding every page once, which is when it is decoded.
void BM_PagesFirstBind(benchmark::State& state) {
  PageImage& pages = Pages();
  if (!UseDevice(state)) return;
  g_TexturesOnDemand = true;
  double grown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> ids;
    for (size_t i = 0; i < pages.pages.size(); ++i) ids.push_back(AddPage(pages, i));
    const double before = ResidentMB();
    state.ResumeTiming();
    for (int32_t id : ids) DeviceTexture_Bind(0, Texture_GetDeviceTexture(id));
    BenchGL_Sync();
    state.PauseTiming();
    grown = ResidentMB() - before;
    DeviceTexture_Bind(0, nullptr);
    Texture_FreeAll();
    state.ResumeTiming();
  }
  state.counters["resident_MB"] = grown;
  g_TexturesOnDemand = false;
}
BENCHMARK(BM_PagesFirstBind)->Args({1, 1})->ArgNames({"on_demand", "device"})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

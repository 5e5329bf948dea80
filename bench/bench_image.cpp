// Decoding a 1024 x 1024 RGBA PNG: the runner's decoder against libpng's simplified reader on the
// same bytes, both producing blue, green, red, alpha pixels.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "gfx/image_decode.h"

namespace {

// libpng calls this for each run of encoded bytes; the io pointer is the vector handed to
// png_set_write_fn, so the file builds up in order.
void Append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but a null flush callback would make libpng fall back to its default,
// which treats the io pointer as a FILE*.
void NoFlush(png_structp) {}

// Smooth gradients with a little noise: compresses like real art, not like flat colour.
const std::vector<uint8_t>& TestPng() {
  // Built on the first call and kept, so both benchmarks read identical bytes and the encoding
  // stays outside the timed loops.
  static const std::vector<uint8_t> bytes = [] {
    constexpr int kSide = 1024;
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    uint32_t seed = 1;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // A fixed starting seed and wrapping 32-bit arithmetic give the same image on each run.
        seed = seed * 1664525u + 1013904223u;
        uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
        // The top three bits add noise of 0 to 7. The cast wraps: at x = 1023 with noise 7, 255 +
        // 7 = 262 is stored as 6.
        p[0] = static_cast<uint8_t>(x / 4 + (seed >> 29));
        p[1] = static_cast<uint8_t>(y / 4);
        p[2] = static_cast<uint8_t>((x + y) / 8);
        // x ^ y is at most 1023, so alpha stays between 128 and 255.
        p[3] = static_cast<uint8_t>(255 - (x ^ y) / 8);
      }
    }
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back here, and the result is then an empty vector.
    if (setjmp(png_jmpbuf(png))) return std::vector<uint8_t>();
    png_set_write_fn(png, &out, &Append, &NoFlush);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return bytes;
}

void BM_ReadPNG_FromMemory(benchmark::State& state) {
  const std::vector<uint8_t>& png = TestPng();
  for (auto _ : state) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = ReadPNG_FromMemory(png.data(), png.size(), &w, &h);
    benchmark::DoNotOptimize(pixels);
    if (pixels == nullptr) state.SkipWithError("decode failed");
    ReadPNG_Release(pixels);
  }
  // Counts decoded pixel bytes, 4,194,304 per iteration, not the compressed size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_ReadPNG_FromMemory)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplified(benchmark::State& state) {
  const std::vector<uint8_t>& png = TestPng();
  std::vector<uint8_t> pixels(1024 * 1024 * 4);
  for (auto _ : state) {
    // The simplified reader needs a zeroed struct with its version set before the begin call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) state.SkipWithError("begin failed");
    // Set after the begin call, which fills in the file's own format; this asks the finish call to
    // convert.
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("finish failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_LibpngSimplified)->Unit(benchmark::kMillisecond);

}  // namespace

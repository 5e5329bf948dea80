#include "image_fixtures.h"

#include <png.h>
#include <zlib.h>
#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace imagefix {

namespace {

void PngWrite(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

uint32_t Lcg(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

}  // namespace

Bytes MakePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::abort();
  }
  png_set_write_fn(png, &out, &PngWrite, &PngFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
    palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!spec.transparency.empty()) {
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  const size_t rowBytes = spec.rows.size() / spec.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < spec.height; ++y) rows.push_back(const_cast<png_bytep>(spec.rows.data() + rowBytes * y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(c.next_scanline) * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + memSize);
  std::free(mem);
  return out;
}

namespace {
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
ColorMapObject* MapOf(const Bytes& rgb) {
  if (rgb.empty()) return nullptr;
  const int count = static_cast<int>(rgb.size() / 3);
  std::vector<GifColorType> colours(count);
  for (int i = 0; i < count; ++i) colours[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  return GifMakeMapObject(count, colours.data());
}
}  // namespace

Bytes MakeGif(const GifSpec& spec) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, &GifWrite, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MapOf(spec.globalColours);
  ColorMapObject* local = MapOf(spec.localColours);
  EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, 0, global);
  if (spec.withControl) {
    const GifByteType block[4] = {static_cast<GifByteType>(spec.transparentFlag ? 1 : 0), 0, 0,
                                  static_cast<GifByteType>(spec.transparentIndex)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlaced, local);
  // Interlaced images are written in pass order.
  std::vector<int> order;
  if (spec.interlaced) {
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
      for (int r = start[p]; r < spec.height; r += step[p]) order.push_back(r);
    }
  } else {
    for (int r = 0; r < spec.height; ++r) order.push_back(r);
  }
  for (int r : order) {
    EGifPutLine(gif, const_cast<GifPixelType*>(spec.indices.data() + static_cast<size_t>(r) * spec.width), spec.width);
  }
  EGifCloseFile(gif, &error);
  if (global != nullptr) GifFreeMapObject(global);
  if (local != nullptr) GifFreeMapObject(local);
  return out;
}

Bytes NoisePng(int width, int height) {
  PngSpec s;
  s.width = width;
  s.height = height;
  s.colourType = 6;
  uint32_t seed = 7;
  for (int i = 0; i < width * height * 4; ++i) s.rows.push_back(static_cast<uint8_t>(Lcg(seed)));
  return MakePng(s);
}

Bytes NoiseJpeg(int width, int height) {
  Bytes samples;
  uint32_t seed = 11;
  for (int i = 0; i < width * height * 3; ++i) samples.push_back(static_cast<uint8_t>(Lcg(seed)));
  return MakeJpeg(width, height, 3, samples);
}

Bytes NoiseGif(int width, int height) {
  GifSpec s;
  s.screenWidth = s.width = width;
  s.screenHeight = s.height = height;
  for (int i = 0; i < 256; ++i) {
    s.globalColours.push_back(static_cast<uint8_t>(i));
    s.globalColours.push_back(static_cast<uint8_t>(255 - i));
    s.globalColours.push_back(static_cast<uint8_t>(i * 7));
  }
  uint32_t seed = 13;
  for (int i = 0; i < width * height; ++i) s.indices.push_back(static_cast<uint8_t>(Lcg(seed)));
  return MakeGif(s);
}

}  // namespace imagefix

namespace imagefix {

Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto u32 = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto chunk = [&](const char* type, const Bytes& data) {
    u32(static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    u32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  };
  Bytes header;
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
  }
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  chunk("IHDR", header);
  chunk("IDAT", {});
  return out;
}

}  // namespace imagefix

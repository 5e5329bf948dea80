/*
 * Encodes and decodes 32-bit images as PNG over zlib, and checks a rendered image against a stored
 * one. Comparing reads the golden and tests each pixel for exact equality, or, when the update
 * variable is set, overwrites the golden instead. The writer emits unfiltered rows in a single
 * IDAT chunk, while the reader joins several and undoes all five row filters. In memory a pixel is
 * 0xAARRGGBB; in the file its bytes run R, G, B, A.
 */
#include "png_golden.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int32_t s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

uint32_t Get32(const uint8_t* p) {
  // Widening each byte first keeps a top byte of 0x80 or more from shifting into the sign bit of
  // an int.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and data but not the
  // length.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  Put32(out, static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(out->size() - start))));
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and b wins.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

// The image must hold at least width * height pixels, since they are indexed without a check.
bool Png_Write(const std::string& path, const GoldenImage& image) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < image.height; ++y) {
    // Each row starts with its filter type; 0 means the bytes are stored as they are.
    raw.push_back(0);
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                             static_cast<uint8_t>(p >> 24)});
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  // compress2 replaced the capacity in packedSize with the length actually used.
  packed.resize(packedSize);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(&header, static_cast<uint32_t>(image.width));
  Put32(&header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(&file, "IHDR", header);
  Chunk(&file, "IDAT", packed);
  Chunk(&file, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

bool Png_Read(const std::string& path, GoldenImage* image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 8 || std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
  std::vector<uint8_t> packed;
  int32_t w = 0, h = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Get32(&file[at]);
    // The loop condition guarantees at + 12 <= size, so this subtraction cannot wrap.
    if (length > file.size() - at - 12) return false;
    const uint8_t* data = &file[at + 8];
    if (std::memcmp(&file[at + 4], "IHDR", 4) == 0) {
      if (length < 13 || data[8] != 8 || data[9] != 6 || data[12] != 0) return false;
      w = static_cast<int32_t>(Get32(data));
      h = static_cast<int32_t>(Get32(data + 4));
    } else if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  // At the limit raw takes 65537 * 16384 bytes, about 1 GiB, which still fits 32 bits.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  const size_t stride = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(h));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return false;
  }
  // The row above the first counts as zeros.
  std::vector<uint8_t> previous(stride, 0), row(stride);
  image->width = w;
  image->height = h;
  image->pixels.assign(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* line = &raw[static_cast<size_t>(y) * (stride + 1)];
    const uint8_t filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      // Left, above and above-left, one pixel (4 bytes) apart, taken from rebuilt bytes rather
      // than filtered ones.
      const int a = i >= 4 ? row[i - 4] : 0, b = previous[i], c = i >= 4 ? previous[i - 4] : 0;
      const uint8_t x = line[1 + i];
      switch (filter) {
        case 0: row[i] = x; break;
        case 1: row[i] = static_cast<uint8_t>(x + a); break;
        case 2: row[i] = static_cast<uint8_t>(x + b); break;
        // The sum is an int, so 200 + 100 halves to 150 instead of wrapping at 256.
        case 3: row[i] = static_cast<uint8_t>(x + (a + b) / 2); break;
        case 4: row[i] = static_cast<uint8_t>(x + Paeth(a, b, c)); break;
        default: return false;
      }
    }
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &row[static_cast<size_t>(x) * 4];
      image->pixels[static_cast<size_t>(y) * w + x] =
          (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    previous = row;
  }
  return true;
}

std::string Golden_Compare(const std::string& name, const GoldenImage& got) {
  const std::string golden = std::string(LUMENAR_GOLDEN_DIR) + "/" + name + ".png";
  // Only the variable's presence counts, not its value.
  if (std::getenv("LUMENAR_UPDATE_GOLDENS") != nullptr) {
    return Png_Write(golden, got) ? "" : "could not write " + golden;
  }
  GoldenImage want;
  if (!Png_Read(golden, &want)) return "no golden at " + golden + " (run with LUMENAR_UPDATE_GOLDENS=1 to make it)";
  bool same = want.width == got.width && want.height == got.height;
  GoldenImage diff = got;
  int32_t differing = 0;
  if (same) {
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      const bool equal = got.pixels[i] == want.pixels[i];
      // Opaque black marks a match, magenta a difference.
      diff.pixels[i] = equal ? 0xFF000000u : 0xFFFF00FFu;
      differing += equal ? 0 : 1;
    }
    same = differing == 0;
  }
  if (same) return "";
  Png_Write(name + ".got.png", got);
  // With unequal sizes diff is still a plain copy of got, so it is not written.
  if (want.width == got.width && want.height == got.height) Png_Write(name + ".diff.png", diff);
  return "pixels differ from " + golden + " (" + std::to_string(differing) + " pixels); wrote " + name +
         ".got.png and " + name + ".diff.png in the working folder";
}

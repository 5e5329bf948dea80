#include "gfx/image_pack.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/gfx_interface.h"

namespace {

struct PackState {
  const uint8_t* start = nullptr;
  size_t extent = 0;
  int32_t count = 0;
};
PackState g_pack;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

// A DXT5 DDS file of width x height whose every 4 x 4 block is white with the alpha alphaOf(bx, by).
template <typename AlphaFn>
void AppendDds(std::vector<uint8_t>& out, uint32_t width, uint32_t height, AlphaFn alphaOf) {
  const size_t at = out.size();
  const uint32_t blocksX = width / 4, blocksY = height / 4;
  const uint32_t dataSize = blocksX * blocksY * 16;
  out.resize(at + 128 + dataSize, 0);
  std::memcpy(out.data() + at, "DDS ", 4);
  PutU32(out, at + 4, 124);        // header size
  PutU32(out, at + 8, 0x81007);    // caps, height, width, pixel format, linear size
  PutU32(out, at + 12, height);
  PutU32(out, at + 16, width);
  PutU32(out, at + 20, dataSize);  // linear size
  PutU32(out, at + 76, 32);        // pixel format size
  PutU32(out, at + 80, 0x4);       // four-cc present
  std::memcpy(out.data() + at + 84, "DXT5", 4);
  PutU32(out, at + 108, 0x1000);   // texture
  uint8_t* block = out.data() + at + 128;
  for (uint32_t by = 0; by < blocksY; ++by) {
    for (uint32_t bx = 0; bx < blocksX; ++bx, block += 16) {
      const uint8_t alpha = alphaOf(bx, by, blocksX, blocksY);
      block[0] = alpha;  // both alpha ends equal: every index gives that alpha
      block[1] = alpha;
      // bytes 2..7: alpha indices 0; bytes 8..11: both colour ends white; 12..15: indices 0
      block[8] = block[9] = block[10] = block[11] = 0xFF;
    }
  }
}

std::vector<uint8_t> BuildRunnerPack() {
  std::vector<uint8_t> images;
  std::vector<uint32_t> sizes;
  auto disc = [](uint32_t bx, uint32_t by, uint32_t nx, uint32_t ny) -> uint8_t {
    const double dx = (bx + 0.5) / nx * 2.0 - 1.0;
    const double dy = (by + 0.5) / ny * 2.0 - 1.0;
    const double d = std::sqrt(dx * dx + dy * dy);
    return d >= 1.0 ? 0 : static_cast<uint8_t>(std::lround(255.0 * (1.0 - d)));
  };
  for (int32_t i = 0; i < kRunnerImageCount - 1; ++i) {
    const size_t before = images.size();
    AppendDds(images, 64, 64, disc);
    sizes.push_back(static_cast<uint32_t>(images.size() - before));
  }
  const size_t before = images.size();
  AppendDds(images, 256, 128, [](uint32_t, uint32_t, uint32_t, uint32_t) -> uint8_t { return 0xFF; });
  sizes.push_back(static_cast<uint32_t>(images.size() - before));

  std::vector<uint8_t> pack(kRunnerImageFirstOffset, 0);
  PutU32(pack, 0, kRunnerImageCount);
  uint32_t offset = kRunnerImageFirstOffset;
  for (int32_t i = 0; i < kRunnerImageCount; ++i) {
    PutU32(pack, 4 + 8 * i, sizes[i]);
    PutU32(pack, 8 + 8 * i, offset);
    offset += sizes[i];
  }
  pack.resize(kRunnerImageFirstOffset + images.size());
  std::memcpy(pack.data() + kRunnerImageFirstOffset, images.data(), images.size());
  return pack;
}

void InitRunnerPack() {
  size_t size = 0;
  const uint8_t* pack = ImagePack_Runner(&size);
  EmbeddedImage_Init(pack, size);
}

}  // namespace

bool EmbeddedImage_Init(const uint8_t* pack, size_t size) {
  g_pack = PackState{};
  if (pack == nullptr || size < 4) return false;
  const uint32_t count = ReadU32(pack);
  if (count > (size - 4) / 8) return false;
  size_t extent = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t bytes = ReadU32(pack + 4 + 8 * i);
    const uint64_t offset = ReadU32(pack + 8 + 8 * i);
    if (offset > size || bytes > size - offset) return false;
    extent += bytes;
  }
  g_pack.start = pack;
  g_pack.extent = extent;
  g_pack.count = static_cast<int32_t>(count);
  return true;
}

int32_t EmbeddedImage_Count() { return g_pack.count; }

const uint8_t* EmbeddedImage_Data(int32_t n, int32_t* size) {
  if (n < 0 || n >= g_pack.count) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<int32_t>(ReadU32(g_pack.start + 4 + 8 * n));
  return g_pack.start + ReadU32(g_pack.start + 8 + 8 * n);
}

bool EmbeddedImage_Contains(const void* pointer) {
  if (g_pack.start == nullptr || pointer == nullptr) return false;
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  const auto s = reinterpret_cast<uintptr_t>(g_pack.start);
  return p >= s && p - s < g_pack.extent;
}

const uint8_t* ImagePack_Runner(size_t* size) {
  static const std::vector<uint8_t> pack = BuildRunnerPack();
  if (size != nullptr) *size = pack.size();
  return pack.data();
}

void GfxImage_Install() { g_Gfx.embeddedImageInit = &InitRunnerPack; }

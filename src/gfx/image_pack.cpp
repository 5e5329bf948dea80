#include "gfx/image_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// A 64 x 64 DXT5 DDS file, white, with the alpha of each pixel (row by row) as near as the block
// coding gives it: each 4 x 4 block spans its own lowest and highest alpha in eight steps.
void AppendDdsAlpha(std::vector<uint8_t>& out, const uint8_t* alpha) {
  constexpr uint32_t kSide = 64;
  AppendDds(out, kSide, kSide, [](uint32_t, uint32_t, uint32_t, uint32_t) -> uint8_t { return 0; });
  uint8_t* block = out.data() + out.size() - kSide * kSide;
  for (uint32_t by = 0; by < kSide / 4; ++by) {
    for (uint32_t bx = 0; bx < kSide / 4; ++bx, block += 16) {
      uint8_t hi = 0, lo = 255;
      for (uint32_t p = 0; p < 16; ++p) {
        const uint8_t a = alpha[(by * 4 + p / 4) * kSide + bx * 4 + p % 4];
        hi = a > hi ? a : hi;
        lo = a < lo ? a : lo;
      }
      block[0] = hi;
      block[1] = lo;
      if (hi == lo) continue;
      uint8_t levels[8] = {hi, lo};
      for (uint32_t i = 1; i < 7; ++i) levels[i + 1] = static_cast<uint8_t>(((7 - i) * hi + i * lo) / 7);
      uint64_t bits = 0;
      for (uint32_t p = 0; p < 16; ++p) {
        const int32_t a = alpha[(by * 4 + p / 4) * kSide + bx * 4 + p % 4];
        uint64_t best = 0;
        for (uint32_t k = 1; k < 8; ++k) {
          if (std::abs(levels[k] - a) < std::abs(levels[best] - a)) best = k;
        }
        bits |= best << (3 * p);
      }
      for (uint32_t i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
  }
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// 1 inside, 0 outside, a one-pixel ramp between: d is the signed distance in pixels (inside < 0).
double Edge(double d) { return Clamp01(0.5 - d); }
// A cheap deterministic ripple of the angle, for ragged outlines.
double Ripple(double angle, double seed) {
  return 0.5 * std::sin(5 * angle + seed) + 0.3 * std::sin(9 * angle + 2 * seed) + 0.2 * std::sin(14 * angle + 3 * seed);
}

// The coverage of the built-in particle shapes at (x, y) pixels from the image centre.
double ShapeAlpha(int32_t shape, double x, double y) {
  // The angle only for the shapes that use it: an arc tangent per pixel of every shape was most of
  // the pack's build, which every start pays.
  const double r = std::sqrt(x * x + y * y);
  const auto angle = [x, y]() { return std::atan2(y, x); };
  const double ax = std::fabs(x), ay = std::fabs(y);
  switch (shape) {
    case 0:  // pixel: a small solid square
      return Edge(std::max(ax, ay) - 3);
    case 1:  // disk
      return Edge(r - 30);
    case 2:  // square
      return Edge(std::max(ax, ay) - 28);
    case 3:  // line: a thin bar across, fading at its ends
      return Edge(ay - 1.5) * Clamp01((31 - ax) / 6);
    case 4: {  // star: five points
      const double reach = 11 + 19 * std::pow(std::fabs(std::cos(2.5 * (angle() + 3.14159265 / 2))), 3);
      return Edge(r - reach);
    }
    case 5:  // circle: a thin outline
      return Edge(std::fabs(r - 28) - 1.5);
    case 6:  // ring: a soft band
      return std::exp(-std::pow((r - 21) / 5, 2));
    case 7:  // sphere: bright in the middle, soft to its rim
      return Clamp01(1 - std::pow(r / 30, 2)) * Edge(r - 30);
    case 8: {  // flare: a hot core with four long rays
      const double core = std::pow(Clamp01(1 - r / 30), 3);
      const double rays = std::max(Clamp01(1 - ay / 1.5) * Clamp01(1 - ax / 31), Clamp01(1 - ax / 1.5) * Clamp01(1 - ay / 31));
      return Clamp01(core + 0.8 * rays);
    }
    case 9: {  // spark: a thin cross with shorter diagonals
      const double d1 = std::fabs(x - y) / 1.41421356, d2 = std::fabs(x + y) / 1.41421356;
      const double straight = std::max(Clamp01(1 - ay) * Clamp01(1 - ax / 30), Clamp01(1 - ax) * Clamp01(1 - ay / 30));
      const double diagonal = std::max(Clamp01(1 - d1) , Clamp01(1 - d2)) * Clamp01(1 - r / 16);
      return Clamp01(std::max(straight, diagonal) + Clamp01(1 - r / 5));
    }
    case 10: {  // explosion: a ragged burst
      const double reach = 22 + 7 * Ripple(angle(), 0.7);
      return Clamp01(1.15 - std::pow(r / reach, 2)) * Edge(r - 31);
    }
    case 11: {  // cloud: overlapping puffs
      const double puffs[4][3] = {{-12, 4, 14}, {10, 5, 15}, {0, -6, 16}, {-2, 10, 13}};
      double a = 0;
      for (const auto& p : puffs) {
        const double d = std::sqrt((x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]));
        a = std::max(a, Clamp01(1 - std::pow(d / p[2], 2)));
      }
      return a * Edge(r - 31);
    }
    case 12: {  // smoke: a thin, wavering wisp
      const double reach = 24 + 5 * Ripple(angle(), 2.1);
      return 0.6 * Clamp01(1 - r / reach) * (0.75 + 0.25 * std::sin(x * 0.35 + y * 0.2));
    }
    case 13: {  // snow: six arms with side twigs
      double a = Clamp01(1 - r / 4);
      for (int32_t k = 0; k < 6; ++k) {
        const double t = k * 3.14159265 / 3, c = std::cos(t), s = std::sin(t);
        const double along = x * c + y * s, across = std::fabs(-x * s + y * c);
        if (along < 0 || along > 28) continue;
        a = std::max(a, Clamp01(1.6 - across));
        // A pair of twigs at two thirds of the arm, pointing outward.
        const double twig = along - 17;
        if (twig > 0 && twig < 7) a = std::max(a, Clamp01(1.4 - std::fabs(across - twig)));
      }
      return a * Edge(r - 30);
    }
    default:
      return 0;
  }
}

std::vector<uint8_t> BuildRunnerPack() {
  std::vector<uint8_t> images;
  std::vector<uint32_t> sizes;
  std::vector<uint8_t> alpha(64 * 64);
  // Image 0 is unused: a soft disc like the one the shapes replaced.
  for (int32_t i = 0; i < kRunnerImageCount - 1; ++i) {
    const int32_t shape = i == 0 ? 7 : i - 1;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const double a = ShapeAlpha(shape, x + 0.5 - 32, y + 0.5 - 32);
        alpha[static_cast<size_t>(y * 64 + x)] = static_cast<uint8_t>(std::lround(255 * Clamp01(a)));
      }
    }
    const size_t before = images.size();
    AppendDdsAlpha(images, alpha.data());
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

void ImagePack_InitRunnerPack() {
  size_t size = 0;
  const uint8_t* pack = ImagePack_Runner(&size);
  EmbeddedImage_Init(pack, size);
}

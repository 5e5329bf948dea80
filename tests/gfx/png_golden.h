// Test support: exact-pixel comparison against PNG goldens stored beside the tests.
//
// To regenerate a golden on purpose, run the test with LUMENAR_UPDATE_GOLDENS=1, e.g.
//   LUMENAR_UPDATE_GOLDENS=1 build/test/tests/gfx_tests --gtest_filter='batch_Golden*'
// A failing comparison writes <name>.got.png and <name>.diff.png into the working folder and names
// them in the failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GoldenImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row 0 on top
};

// 8-bit RGBA PNG files (non-interlaced; the reader accepts what the writer makes and the usual
// row filters).
bool Png_Write(const std::string& path, const GoldenImage& image);
bool Png_Read(const std::string& path, GoldenImage* image);

// Compares with tests/gfx/golden/<name>.png; an empty string when equal, else the failure text.
std::string Golden_Compare(const std::string& name, const GoldenImage& got);

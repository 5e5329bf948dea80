// Image files made in the tests with the same libraries the decoders read them with.
#pragma once
#include <cstdint>
#include <vector>

namespace imagefix {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
  int width = 1;
  int height = 1;
  int bitDepth = 8;
  int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
  Bytes rows;              // height rows of packed samples, as libpng takes them (big-endian 16-bit)
  Bytes palette;           // RGB triples
  Bytes transparency;      // palette alphas
};
Bytes MakePng(const PngSpec& spec);

// A PNG that only declares its size: the signature, the header chunk and an empty data chunk, so
// that no decoder can make pixels of it but its size reads.
Bytes PngHeaderOnly(uint32_t width, uint32_t height);

// components 1 (grey) or 3 (RGB); quality 100.
Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, bool progressive = false);

struct GifSpec {
  int screenWidth = 1;
  int screenHeight = 1;
  int left = 0, top = 0, width = 1, height = 1;
  Bytes globalColours;  // RGB triples (a power of two of them), empty: none
  Bytes localColours;   // the same for the image's own map
  bool withControl = false;
  bool transparentFlag = false;
  int transparentIndex = 0;
  bool interlaced = false;
  Bytes indices;  // width x height
};
Bytes MakeGif(const GifSpec& spec);

// A deterministic pseudo-random RGB image of the given size as a PNG, JPEG or GIF.
Bytes NoisePng(int width, int height);
Bytes NoiseJpeg(int width, int height);
Bytes NoiseGif(int width, int height);

}  // namespace imagefix

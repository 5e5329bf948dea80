#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

#include "gfx/image_decode.h"
#include "image_fixtures.h"
#include "runtime/memory_manager.h"

using namespace imagefix;

namespace {

struct Decoded {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  bool ok = false;
};

Decoded DecodeWith(uint32_t* (*decode)(const uint8_t*, size_t, int32_t*, int32_t*), const Bytes& data) {
  Decoded d;
  uint32_t* p = decode(data.data(), data.size(), &d.width, &d.height);
  d.ok = p != nullptr;
  if (p != nullptr) {
    d.pixels.assign(p, p + static_cast<size_t>(d.width) * d.height);
    MemoryManager::Release(p);
  }
  return d;
}

PngSpec Png(int w, int h, int type, int depth, Bytes rows) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colourType = type;
  s.bitDepth = depth;
  s.rows = std::move(rows);
  return s;
}

// Every PNG colour type arrives as 0xAARRGGBB.
TEST(image_PngDecode, ColourTypesBecomeArgb) {
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<uint32_t> want;
  };
  PngSpec palette = Png(3, 1, 3, 8, {0, 1, 2});
  palette.palette = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
  PngSpec paletteAlpha = palette;
  paletteAlpha.transparency = {0x00, 0x80};
  PngSpec interlaced = Png(3, 3, 2, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                        1, 2, 3, 4, 5, 6, 7, 8, 9});
  interlaced.interlaced = true;
  const std::vector<Case> cases = {
      {"RGB is opaque", Png(2, 1, 2, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}), {0xFF112233u, 0xFF445566u}},
      {"RGBA keeps alpha", Png(1, 1, 6, 8, {0x11, 0x22, 0x33, 0x44}), {0x44112233u}},
      {"grey", Png(2, 1, 0, 8, {0x00, 0x9A}), {0xFF000000u, 0xFF9A9A9Au}},
      {"grey and alpha", Png(1, 1, 4, 8, {0x9A, 0x30}), {0x309A9A9Au}},
      {"1-bit grey", Png(2, 1, 0, 1, {0x80}), {0xFFFFFFFFu, 0xFF000000u}},
      {"16-bit RGBA stripped to 8", Png(1, 1, 6, 16, {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0xAB, 0xCD}), {0xAB123456u}},
      {"palette without transparency", palette, {0xFF102030u, 0xFF405060u, 0xFF708090u}},
      {"palette with transparency", paletteAlpha, {0x00102030u, 0x80405060u, 0xFF708090u}},
      {"interlaced", interlaced,
       {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF010203u, 0xFF040506u,
        0xFF070809u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeWith(&ReadPNG_FromMemory, MakePng(c.spec));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, c.spec.width);
    std::vector<uint32_t> got = d.pixels;
    got.resize(c.want.size());
    EXPECT_EQ(got, c.want);
  }
}

TEST(image_PngDecode, EachCallDecodesItsOwnData) {
  const Bytes a = MakePng(Png(1, 1, 6, 8, {1, 2, 3, 4}));
  const Bytes b = MakePng(Png(2, 1, 6, 8, {5, 6, 7, 8, 9, 10, 11, 12}));
  int32_t w = 0, h = 0;
  uint32_t* first = ReadPNG_FromMemory(a.data(), a.size(), &w, &h);
  uint32_t* second = ReadPNG_FromMemory(b.data(), b.size(), &w, &h);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(first[0], 0x04010203u);
  EXPECT_EQ(second[1], 0x0C090A0Bu);
  ReadPNG_Release(first);
  ReadPNG_Release(second);
}

TEST(image_PngDecode, SizeFromTheHeaderOnly) {
  Bytes png = NoisePng(40, 30);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ReadPNG_GetSize(png.data(), png.size(), &w, &h, 1));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_TRUE(ReadPNG_GetSize(png.data(), 100, &w, &h, 4));  // the pixels are not needed
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 7);
  EXPECT_FALSE(ReadPNG_GetSize(png.data(), 20, &w, &h, 1));
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
}

TEST(image_JpegDecode, GreyAndColour) {
  const Decoded grey = DecodeWith(&JPEG_Decode, MakeJpeg(8, 8, 1, Bytes(64, 0x80)));
  ASSERT_TRUE(grey.ok);
  EXPECT_EQ(grey.width, 8);
  EXPECT_EQ(grey.pixels, std::vector<uint32_t>(64, 0xFF808080u));

  Bytes rgb;
  for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {0xF0, 0x20, 0x10});
  for (bool progressive : {false, true}) {
    const Decoded colour = DecodeWith(&JPEG_Decode, MakeJpeg(16, 16, 3, rgb, progressive));
    ASSERT_TRUE(colour.ok);
    const uint32_t p = colour.pixels[17];
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0xF0, 3);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x20, 3);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x10, 3);
  }
}

// A GIF with a two-entry global map whose image uses 8-bit codes, so that any index can appear.
Bytes RawGif(int w, int h, const Bytes& map, const Bytes& indices) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h), 0, 0x80, 0, 0};
  out.insert(out.end(), map.begin(), map.end());
  out.insert(out.end(), {',', 0, 0, 0, 0, static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h), 0, 0, 8});
  // 9-bit codes, least significant bit first: clear, the indices, end.
  std::vector<int> codes = {256};
  codes.insert(codes.end(), indices.begin(), indices.end());
  codes.push_back(257);
  Bytes packed;
  uint32_t bits = 0, count = 0;
  for (int c : codes) {
    bits |= static_cast<uint32_t>(c) << count;
    count += 9;
    while (count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) packed.push_back(static_cast<uint8_t>(bits));
  out.push_back(static_cast<uint8_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  out.insert(out.end(), {0, ';'});
  return out;
}

GifSpec TwoByTwo() {
  GifSpec s;
  s.screenWidth = s.width = 2;
  s.screenHeight = s.height = 2;
  s.globalColours = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  s.indices = {0, 1, 1, 0};
  return s;
}

TEST(image_GifDecode, TransparencyComesFromTheControlBlock) {
  GifSpec s = TwoByTwo();
  s.withControl = true;
  s.transparentIndex = 1;
  s.transparentFlag = true;
  EXPECT_EQ(DecodeWith(&GIF_Decode, MakeGif(s)).pixels,
            (std::vector<uint32_t>{0xFF102030u, 0x00405060u, 0x00405060u, 0xFF102030u}));
  s.transparentFlag = false;
  EXPECT_EQ(DecodeWith(&GIF_Decode, MakeGif(s)).pixels,
            (std::vector<uint32_t>{0xFF102030u, 0xFF405060u, 0xFF405060u, 0xFF102030u}));
}

TEST(image_GifDecode, ColourMapsIndicesAndPlacement) {
  // The image's own colour map wins over the global one.
  GifSpec local = TwoByTwo();
  local.localColours = {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
  EXPECT_EQ(DecodeWith(&GIF_Decode, MakeGif(local)).pixels[0], 0xFFAABBCCu);

  // No colour map at all: refused.
  GifSpec none = TwoByTwo();
  none.globalColours.clear();
  EXPECT_FALSE(DecodeWith(&GIF_Decode, MakeGif(none)).ok);

  // An index past a two-entry map is transparent black, not a read past the map.
  // (giflib's writer masks indices to the map, so this file is put together by hand.)
  EXPECT_EQ(DecodeWith(&GIF_Decode, RawGif(2, 2, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, {0, 3, 1, 200})).pixels,
            (std::vector<uint32_t>{0xFF102030u, 0u, 0xFF405060u, 0u}));

  // A first image smaller than the screen sits at its place; the rest is transparent.
  GifSpec small = TwoByTwo();
  small.screenWidth = 3;
  small.screenHeight = 2;
  small.left = 2;
  small.top = 1;
  small.width = small.height = 1;
  small.indices = {1};
  const Decoded d = DecodeWith(&GIF_Decode, MakeGif(small));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xFF405060u}));

  // Interlaced rows land in order.
  GifSpec lace = TwoByTwo();
  lace.height = lace.screenHeight = 10;
  lace.width = lace.screenWidth = 1;
  lace.indices = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  lace.interlaced = true;
  const Decoded l = DecodeWith(&GIF_Decode, MakeGif(lace));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.pixels[1], 0xFF405060u);
  EXPECT_EQ(l.pixels[8], 0xFF102030u);
}

// Damaged data: cut short inside the pixels, or with bytes overwritten. Decoders must fail or
// give a complete image, and never read outside the data (the sanitizers watch).
TEST(image_DecodeDamage, TruncatedAndCorruptInputsFailCleanly) {
  struct Format {
    const char* name;
    Bytes data;
  };
  const std::vector<Format> formats = {{"png", NoisePng(32, 32)}, {"jpeg", NoiseJpeg(32, 32)}, {"gif", NoiseGif(32, 32)}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(DecodeWith(&Image_Decode, f.data).ok);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{30}, f.data.size() / 2}) {
      const Bytes shortData(f.data.begin(), f.data.begin() + static_cast<long>(cut));
      int32_t w = 0, h = 0;
      uint32_t* p = Image_Decode(shortData.data(), shortData.size(), &w, &h);
      EXPECT_EQ(p, nullptr) << cut;
      EXPECT_EQ(w, -1);
      MemoryManager::Release(p);
    }
    for (size_t at = 0; at < f.data.size(); at += 13) {
      Bytes bad = f.data;
      bad[at] ^= 0x5A;
      int32_t w = 0, h = 0;
      uint32_t* p = Image_Decode(bad.data(), bad.size(), &w, &h);
      if (p != nullptr) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        MemoryManager::Release(p);
      }
    }
  }
  EXPECT_EQ(Image_Decode(nullptr, 0, nullptr, nullptr), nullptr);
}

TEST(image_DecodeDamage, HugeDeclaredSizesAreRefusedBeforeAllocating) {
  // A PNG header claiming 16384 x 16384 (1 GiB of pixels) and a GIF screen of 65535 x 65535.
  PngSpec p = Png(1, 1, 6, 8, {1, 2, 3, 4});
  Bytes png = MakePng(p);
  const uint8_t big[4] = {0x00, 0x00, 0x40, 0x00};
  std::copy(big, big + 4, png.begin() + 16);
  std::copy(big, big + 4, png.begin() + 20);
  const uLong crc = crc32(0, png.data() + 12, 17);  // the header chunk stays well formed
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  EXPECT_FALSE(DecodeWith(&ReadPNG_FromMemory, png).ok);
  Bytes gif = MakeGif(TwoByTwo());
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
  EXPECT_FALSE(DecodeWith(&GIF_Decode, gif).ok);
}

}  // namespace

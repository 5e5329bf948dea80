#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/byte_stream.h"
#include "gfx/bitmap.h"
#include "runtime/memory_manager.h"

namespace {

std::unique_ptr<CBitmap32> Filled(int w, int h, uint32_t argb) {
  std::unique_ptr<CBitmap32> b(CBitmap32::CreateFilled(w, h, 0));
  BitmapData d = b->GetData();
  for (int i = 0; i < w * h; ++i) d.pixels[i] = argb;
  return b;
}
uint32_t& At(CBitmap32& b, int x, int y) { return b.GetData().pixels[y * b.GetWidth() + x]; }

TEST(image_Bitmap32, CreateFilledGivesOpaqueColourAndAtLeastOnePixel) {
  std::unique_ptr<CBitmap32> b(CBitmap32::CreateFilled(0, 0, 0x332211));
  ASSERT_TRUE(b->IsValid());
  EXPECT_EQ(b->GetWidth(), 1);
  EXPECT_EQ(b->GetHeight(), 1);
  EXPECT_EQ(b->GetData().byteSize, 4);
  EXPECT_EQ(b->GetData().pixels[0], 0xFF112233u);  // script colour 0xBBGGRR -> 0xAARRGGBB
}

TEST(image_Bitmap32, SmoothEdgesTakes32PerTransparentNeighbour) {
  // Row: transparent, opaque, transparent -> the middle pixel loses 32 twice.
  auto b = Filled(3, 1, 0xFF808080u);
  At(*b, 0, 0) = 0x00808080u;
  At(*b, 2, 0) = 0x00808080u;
  b->SmoothEdges();
  EXPECT_EQ(At(*b, 1, 0) >> 24, 191u);
  EXPECT_EQ(At(*b, 1, 0) & 0xFFFFFFu, 0x808080u);
}

TEST(image_Bitmap32, RemoveBackgroundKeysOnBottomLeftAndBleeds) {
  auto b = Filled(3, 2, 0xFFFF00FFu);  // magenta
  At(*b, 1, 0) = 0xFF102030u;
  b->RemoveBackground();
  EXPECT_EQ(At(*b, 1, 0), 0xFF102030u);
  // Every magenta pixel is transparent; each next to the opaque one took its colour.
  EXPECT_EQ(At(*b, 0, 0), 0x00102030u);  // right neighbour
  EXPECT_EQ(At(*b, 2, 0), 0x00102030u);  // left neighbour
  EXPECT_EQ(At(*b, 1, 1), 0x00102030u);  // pixel above
  EXPECT_EQ(At(*b, 0, 1) >> 24, 0u);
}

TEST(image_Bitmap32, ResizeIsNearestNeighbour) {
  auto b = Filled(4, 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) At(*b, x, y) = 0xFF000000u | (y << 4) | x;
  }
  b->Resize(2, 2);
  ASSERT_EQ(b->GetWidth(), 2);
  EXPECT_EQ(b->GetData().byteSize, 16);
  EXPECT_EQ(At(*b, 0, 0), 0xFF000000u);
  EXPECT_EQ(At(*b, 1, 0), 0xFF000002u);
  EXPECT_EQ(At(*b, 0, 1), 0xFF000020u);
  EXPECT_EQ(At(*b, 1, 1), 0xFF000022u);
  b->Resize(0, 5);  // refused: the bitmap stays
  EXPECT_EQ(b->GetWidth(), 2);
}

TEST(image_Bitmap32, OpaqueBounds) {
  auto b = Filled(10, 10, 0x00FFFFFFu);
  int32_t* r = b->GetOpaqueBounds();
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{9, 9, 0, 0}));
  MemoryManager::Release(r);
  At(*b, 3, 7) = 0x01000000u;
  At(*b, 6, 2) = 0xFF000000u;
  r = b->GetOpaqueBounds();
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{3, 2, 6, 7}));
  MemoryManager::Release(r);
}

TEST(image_Bitmap32, SubImageInsideOnlyAndInvalidBitmapsDoNothing) {
  auto b = Filled(4, 3, 0xFF000000u);
  At(*b, 2, 1) = 0xFF00FF00u;
  std::unique_ptr<CBitmap32> sub(CBitmap32::CreateSubImage(b.get(), 2, 1, 2, 2));
  ASSERT_TRUE(sub->IsValid());
  EXPECT_EQ(At(*sub, 0, 0), 0xFF00FF00u);
  struct Rect { int x, y, w, h; };
  for (Rect r : {Rect{3, 0, 2, 1}, Rect{-1, 0, 1, 1}, Rect{0, 2, 1, 2}, Rect{0, 0, 0, 1}}) {
    std::unique_ptr<CBitmap32> bad(CBitmap32::CreateSubImage(b.get(), r.x, r.y, r.w, r.h));
    EXPECT_FALSE(bad->IsValid());
    bad->Resize(2, 2);
    bad->SmoothEdges();
    bad->RemoveBackground();
    EXPECT_EQ(bad->ToTBitmap(), nullptr);
    EXPECT_EQ(bad->GetData().pixels, nullptr);
  }
}

TEST(image_Bitmap32, AlphaFromIntensityKeepsTheSmaller) {
  auto b = Filled(2, 1, 0xC0123456u);
  auto other = Filled(1, 1, 0xFF306090u);  // (0x30 + 0x60 + 0x90) / 3 = 0x60
  b->AlphaFromIntensity(other.get());
  EXPECT_EQ(At(*b, 0, 0), 0x60123456u);
  EXPECT_EQ(At(*b, 1, 0), 0xC0123456u);  // outside the other bitmap
}

TEST(image_Bitmap32, ToTBitmapWritesRedGreenBlueAlpha) {
  auto b = Filled(1, 1, 0x80112233u);
  std::unique_ptr<TBitmap> t(b->ToTBitmap());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetPixelFormat(), kPixelFormat32);
  const uint8_t* p = t->Lock(0, nullptr, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80}));
}

TEST(image_Bitmap32, FromImageOpaqueOrKeepingAlpha) {
  const uint32_t pixels[2] = {0x40A0B0C0u, 0xFF010203u};
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, 2, 1));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetBitmap(1), nullptr);
  std::unique_ptr<IBitmap> image(loader->GetBitmap(0));
  ASSERT_NE(image, nullptr);
  std::unique_ptr<CBitmap32> keep(CBitmap32::CreateFromBitmap(image.get(), false, false, true));
  std::unique_ptr<CBitmap32> opaque(CBitmap32::CreateFromBitmap(image.get(), false, false, false));
  EXPECT_EQ(At(*keep, 0, 0), 0x40A0B0C0u);
  EXPECT_EQ(At(*opaque, 0, 0), 0xFFA0B0C0u);
  EXPECT_EQ(At(*opaque, 1, 0), 0xFF010203u);
}

TEST(image_Bitmap32, GradientsMixFromFirstToSecondColour) {
  // Horizontal, 4 wide: t = 0, 1/4, 2/4, 3/4 from black to white (script colours).
  std::unique_ptr<CBitmap32> g(CBitmap32::CreateGradient(4, 1, 0x000000, 0xFFFFFF, 0));
  EXPECT_EQ(At(*g, 0, 0), 0xFF000000u);
  EXPECT_EQ(At(*g, 1, 0), 0xFF404040u);  // 63.75 -> 64
  EXPECT_EQ(At(*g, 3, 0), 0xFFBFBFBFu);  // 191.25 -> 191
  // Red in the script colour's low byte ends in the pixel's red byte.
  std::unique_ptr<CBitmap32> red(CBitmap32::CreateGradient(2, 2, 0x0000FF, 0x0000FF, 1));
  EXPECT_EQ(At(*red, 1, 1), 0xFFFF0000u);
  std::unique_ptr<CBitmap32> black(CBitmap32::CreateGradient(2, 2, 0xFFFFFF, 0xFFFFFF, 9));
  EXPECT_EQ(At(*black, 1, 1), 0xFF000000u);
  // Elliptic rings: the corners keep the first colour, the centre is the innermost ring.
  std::unique_ptr<CBitmap32> e(CBitmap32::CreateGradient(8, 8, 0x000000, 0xFFFFFF, 3));
  EXPECT_EQ(At(*e, 0, 0), 0xFF000000u);
  EXPECT_EQ(At(*e, 4, 4), 0xFFBFBFBFu);  // ring 3 of 4: t = 3/4
  EXPECT_EQ(CBitmap32::MixColour(0x0000FF, 0xFF0000, 0.5), 0x800080u);  // 127.5 -> 128 (to even)
}

// A BMP file read from a stream: rows padded to four bytes and stored bottom up.
TEST(image_BitmapT, ReadsBmpFilesTopRowFirst) {
  std::vector<uint8_t> file(54 + 2 * 8, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);  // width
  put32(22, 2);  // height, bottom up
  file[26] = 1;
  file[28] = 24;
  const uint8_t bottom[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  const uint8_t top[8] = {7, 8, 9, 10, 11, 12, 0, 0};
  std::memcpy(file.data() + 54, bottom, 8);
  std::memcpy(file.data() + 62, top, 8);
  ByteStream stream;
  stream.Write(file.data(), static_cast<int64_t>(file.size()));
  stream.size = stream.position;
  stream.position = 0;
  TBitmap bmp;
  bmp.Load(&stream);
  ASSERT_EQ(bmp.GetWidth(), 2);
  EXPECT_EQ(bmp.GetPixelFormat(), kPixelFormat24);
  EXPECT_EQ(bmp.RowBytes(), 6);
  std::unique_ptr<CBitmap32> b(CBitmap32::CreateFromImageOpaque(&bmp, false, false));
  ASSERT_TRUE(b->IsValid());
  EXPECT_EQ(At(*b, 0, 0), 0xFF090807u);
  EXPECT_EQ(At(*b, 1, 1), 0xFF060504u);

  // The same file cut short, or claiming pixels past its end, leaves no block.
  for (size_t cut : {size_t{40}, size_t{60}}) {
    ByteStream shortStream;
    shortStream.Write(file.data(), static_cast<int64_t>(cut));
    shortStream.size = shortStream.position;
    shortStream.position = 0;
    TBitmap broken;
    broken.Load(&shortStream);
    EXPECT_EQ(broken.Block(), nullptr) << cut;
  }
}

TEST(image_BitmapT, LockNeverHandsOutRowsPastTheBlock) {
  TBitmap t;
  t.SetPixelFormat(kPixelFormat8);
  t.SetWidth(4);
  t.SetHeight(4);
  ASSERT_NE(t.Lock(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(t.BlockSize(), 16 + kBitmapHeaderBytes);
  t.SetPixelFormat(kPixelFormat32);  // four times the bytes
  uint8_t* row = nullptr;
  int32_t rowBytes = 0;
  t.Lock(3, &row, &rowBytes);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(rowBytes, 16);
  std::memset(row, 0xAB, 16);  // the last row is writable
  EXPECT_EQ(t.BlockSize(), 64 + kBitmapHeaderBytes);
  std::unique_ptr<CBitmap32> b(CBitmap32::CreateFromImage(&t, false, false));
  ASSERT_TRUE(b->IsValid());
  EXPECT_EQ(At(*b, 3, 3), 0xABABABABu);
}

TEST(image_BitmapT, RowBytesAreUnpadded) {
  struct Row { int format, width, bytes; };
  for (Row r : {Row{kPixelFormat24, 3, 9}, Row{kPixelFormat1, 17, 2}, Row{kPixelFormat4, 5, 2},
                Row{kPixelFormat16, 3, 6}, Row{kPixelFormat32, 3, 12}, Row{99, 3, 12}}) {
    TBitmap t;
    t.SetPixelFormat(r.format);
    t.SetWidth(r.width);
    EXPECT_EQ(t.RowBytes(), r.bytes) << r.format;
  }
  EXPECT_EQ(PixelFormatFromBits(15), kPixelFormat15);
  EXPECT_EQ(PixelFormatFromBits(2), kPixelFormat32);
}

}  // namespace

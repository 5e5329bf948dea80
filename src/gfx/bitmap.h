// CPU bitmaps: TBitmap, a BMP-shaped block with a choice of pixel formats (the exchange format of
// image readers, read-back and PNG writing); BitmapLoader, which hands out TBitmap copies of one
// image; CBitmap32, a plain ARGB pixel array with the editing operations sprites and backgrounds use.
#pragma once
#include <cstdint>

class ByteStream;

// Pixel format codes of a TBitmap.
enum : int32_t {
  kPixelFormat1 = 1,
  kPixelFormat4 = 2,
  kPixelFormat8 = 3,
  kPixelFormat15 = 4,
  kPixelFormat16 = 5,
  kPixelFormat24 = 6,
  kPixelFormat32 = 7,
};
int32_t PixelFormatFromBits(int32_t bits);

// The largest image any bitmap or decoder accepts: each side at most kImageMaxSide and at most
// kImageMaxBytes of 32-bit pixels, so sizes fit int32 and a few header bytes cannot ask for gigabytes.
constexpr int64_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxBytes = int64_t{256} << 20;
// Width and height both at least 1 and within the caps above.
bool Image_SizeFits(int64_t width, int64_t height);

// Bytes in front of the pixels of a block made in memory (the BMP headers without "BM").
constexpr int32_t kBitmapHeaderBytes = 52;

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual void Load(ByteStream* stream) = 0;
  virtual void SetWidth(int32_t w) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t h) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual int32_t GetPixelFormat() = 0;
  // The address of a row (and the row bytes); allocates a cleared block when there is none.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* rowBytes) = 0;
  virtual void Unlock(uint8_t* pixels) = 0;
  virtual void Assign(IBitmap* other) = 0;
  virtual void FreeData() = 0;
  virtual int32_t GetKind() = 0;
  virtual void Adopt(uint8_t* block, int32_t size) = 0;
};

class TBitmap final : public IBitmap {
 public:
  ~TBitmap() override;
  void Load(ByteStream* stream) override;
  void SetWidth(int32_t w) override;
  int32_t GetWidth() override { return m_width; }
  void SetHeight(int32_t h) override;
  int32_t GetHeight() override { return m_height; }
  void SetPixelFormat(int32_t format) override;
  int32_t GetPixelFormat() override { return m_format; }
  uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* rowBytes) override;
  void Unlock(uint8_t*) override {}
  void Assign(IBitmap* other) override;
  void FreeData() override;
  int32_t GetKind() override { return m_kind; }
  void Adopt(uint8_t* block, int32_t size) override;

  const uint8_t* Block() const { return m_block; }
  int32_t BlockSize() const { return m_blockSize; }
  int32_t RowBytes() const { return m_rowBytes; }
  int32_t ChangeCount() const { return m_changes; }

 private:
  void UpdateRowBytes();
  void ReadBMP(ByteStream* stream);
  bool ParseHeader();
  void FreeBlock();

  uint8_t* m_block = nullptr;
  int32_t m_kind = 0;
  uint8_t* m_pixels = nullptr;
  int32_t m_blockSize = 0;
  int32_t m_format = kPixelFormat32;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_rowBytes = 0;
  int32_t m_changes = -1;
};
TBitmap* TBitmap_Create();

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsAnimated() = 0;
  virtual int32_t GetCount() = 0;
  virtual IBitmap* GetBitmap(int32_t n) = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  ~BitmapLoader() override;
  bool IsAnimated() override { return false; }
  int32_t GetCount() override { return m_count; }
  IBitmap* GetBitmap(int32_t n) override;

  uint8_t* m_block = nullptr;
  int32_t m_blockSize = 0;
  int32_t m_count = 1;
};
// Null when the pixels are null or the size is empty or too large.
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);

struct OpaqueBounds {
  int32_t left, top, right, bottom;
};

struct BitmapData {
  int32_t byteSize;
  uint32_t* pixels;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;
  virtual ~CBitmap32();

  static CBitmap32* CopyConstruct(const CBitmap32* other);
  static CBitmap32* CreateSubImage(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h);
  static CBitmap32* CreateFilled(int32_t w, int32_t h, uint32_t colour);
  static CBitmap32* ConvertFromImage(IBitmap* image, bool remove, bool smooth);
  static CBitmap32* CreateFromImage(IBitmap* image, bool remove, bool smooth);
  static CBitmap32* CreateFromImageOpaque(IBitmap* image, bool remove, bool smooth);
  static CBitmap32* CreateFromBitmap(IBitmap* image, bool remove, bool smooth, bool keepAlpha);
  static CBitmap32* CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind);

  void Assign(const CBitmap32* other);
  void Resize(int32_t w, int32_t h);
  void RemoveBackground();
  void SmoothEdges();
  void BleedColours();
  void AlphaFromIntensity(const CBitmap32* other);
  // A memory-manager block of four int32 {left, top, right, bottom}; the caller frees it.
  int32_t* GetOpaqueBounds() const;
  TBitmap* ToTBitmap() const;
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  BitmapData GetData() const { return {m_byteSize, m_pixels}; }
  bool IsValid() const { return m_valid; }

  static uint32_t MixColour(uint32_t a, uint32_t b, double t);

 private:
  bool Allocate(int32_t w, int32_t h);
  void FreePixels();

  bool m_valid = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_byteSize = 0;
  uint32_t* m_pixels = nullptr;
};

// Bounds-checked reading of archive records. Offsets inside chunks count from the start of the
// archive image; every word, text and list is checked against the image before it is read, so a bad
// record is refused instead of being read past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ChunkImage {
  const uint8_t* image;
  size_t size;

  bool Fits(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }

  // Offset of a pointer into the image, or UINT64_MAX when it lies outside.
  uint64_t OffsetOf(const uint8_t* p) const {
    if (p == nullptr || image == nullptr || p < image || static_cast<size_t>(p - image) > size) return UINT64_MAX;
    return static_cast<uint64_t>(p - image);
  }

  bool U32(uint64_t offset, uint32_t* out) const {
    if (!Fits(offset, 4)) return false;
    const uint8_t* p = image + offset;
    *out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return true;
  }
  bool I32(uint64_t offset, int32_t* out) const {
    uint32_t u = 0;
    if (!U32(offset, &u)) return false;
    *out = static_cast<int32_t>(u);
    return true;
  }
  bool F32(uint64_t offset, float* out) const {
    uint32_t u = 0;
    if (!U32(offset, &u)) return false;
    std::memcpy(out, &u, sizeof u);
    return true;
  }
  // The same for a record already checked to fit: 0 where it does not.
  uint32_t Word(uint64_t offset) const {
    uint32_t v = 0;
    U32(offset, &v);
    return v;
  }
  int32_t Int(uint64_t offset) const { return static_cast<int32_t>(Word(offset)); }
  float Float(uint64_t offset) const {
    float v = 0;
    F32(offset, &v);
    return v;
  }
  // A text offset: 0 is no text (null); any other must point at a text that ends inside the image.
  bool Text(uint32_t offset, const char** out) const {
    if (offset == 0) {
      *out = nullptr;
      return true;
    }
    if (offset >= size || std::memchr(image + offset, 0, size - offset) == nullptr) return false;
    *out = reinterpret_cast<const char*>(image + offset);
    return true;
  }
};

// The reason the last object or timeline chunk reader refused its chunk ("" when none did); the
// archive loader reports it.
const char* ChunkImage_LastError();
void ChunkImage_SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ChunkImage_ClearError();

/*
 * Implements a byte stream in memory, with one position shared by reading and writing, and zlib
 * inflation from one stream into another. Writing reserves room in advance, so afterwards size may
 * exceed the bytes written and the real length is in position. With external set, the stream only
 * views memory held elsewhere: Free leaves that memory alone, and Reserve replaces it with a copy.
 * ZDecompressStream uses all of this: it views or copies the packed bytes, inflates them into a
 * new stream, then trims and rewinds that stream.
 */
#include "data/byte_stream.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "data/buffer_file.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

constexpr int64_t kMaxBlock = 0xFFFFFFFFll - 64;  // the memory manager's headed blocks are 32-bit sized

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A digit's value; other characters give what the same rule makes of them.
uint8_t Nibble(char c) {
  const auto u = static_cast<uint8_t>(c);
  // Letters have bit 0x40 set: 'A' is 0x41 and 'a' is 0x61, so both give 9 + 1 = 10. '7' is 0x37
  // and gives 7.
  return static_cast<uint8_t>(((u & 0x40) != 0 ? 9 : 0) + (u & 0x0F));
}

}  // namespace

ByteStream::ByteStream(int64_t initialSize) {
  if (initialSize > 0 && initialSize <= kMaxBlock) {
    data = static_cast<uint8_t*>(
        MemoryManager::Allocate(static_cast<size_t>(initialSize), __FILE__, __LINE__, true));
    // The size is set only once the block exists, so a failed allocation does not leave a size
    // without data.
    if (data != nullptr) size = initialSize;
  }
}

ByteStream::~ByteStream() { Free(); }

void ByteStream::Attach(void* memory, int64_t length) {
  // Releases the old block unless it is external. The external flag is not changed here, so its
  // value also decides whether the new memory is released later.
  Free();
  data = static_cast<uint8_t*>(memory);
  size = memory != nullptr && length > 0 ? length : 0;
  position = 0;
}

// Only the low 32 bits of the new position are returned. The position may lie past the end: a
// later Write grows the stream and the gap reads as zeros.
uint32_t ByteStream::Seek(int64_t offset, int32_t whence) {
  switch (whence) {
    case 0:
      // The offset is taken as unsigned; kept within the signed position's range.
      position = static_cast<int64_t>(static_cast<uint64_t>(offset) & 0x7FFFFFFFFFFFFFFFull);
      break;
    case 1:
      if (!__builtin_add_overflow(position, offset, &position) && position < 0) position = 0;
      break;
    case 2:
      // With size 10, an offset of -4 gives 6, and -12 gives 0.
      position = size + offset < 0 ? 0 : size + offset;
      break;
    default:
      break;
  }
  return static_cast<uint32_t>(position);
}

// Room for `needed` bytes: grows to twice the size or to `needed` when that is larger. The new bytes
// are zero. External memory is never reallocated: the stream takes a copy of its own.
bool ByteStream::Reserve(int64_t needed) {
  if (needed <= size && data != nullptr) return true;
  if (needed <= 0 || needed > kMaxBlock) return false;
  // At size 100, a need of 101 grows to 200 and a need of 500 grows to 500. The first test keeps
  // the doubling within kMaxBlock.
  int64_t grown = size > kMaxBlock / 2 ? kMaxBlock : size * 2;
  if (grown < needed) grown = needed;
  uint8_t* block;
  if (external) {
    block = static_cast<uint8_t*>(MemoryManager::Allocate(static_cast<size_t>(grown), __FILE__, __LINE__, true));
    if (block == nullptr) return false;
    if (data != nullptr && size > 0) std::memcpy(block, data, static_cast<size_t>(size));
    // Cleared only when the copy is in place, so that Free will release the new block. The viewed
    // memory stays with its owner.
    external = false;
  } else {
    block = static_cast<uint8_t*>(MemoryManager::Reallocate(data, static_cast<size_t>(grown), __FILE__, __LINE__));
    // A failed reallocation returns before data and size are changed.
    if (block == nullptr) return false;
    // A block big enough already comes back as it is, with whatever its tail held.
    if (block == data) std::memset(block + size, 0, static_cast<size_t>(grown - size));
  }
  data = block;
  size = grown;
  return true;
}

// Writes everything or nothing: the result is length or 0, and position moves only on success.
int64_t ByteStream::Write(const void* bytes, int64_t length) {
  if (bytes == nullptr || length <= 0) return 0;
  int64_t end;
  if (__builtin_add_overflow(position, length, &end)) return 0;
  if (end > size && !Reserve(end)) return 0;
  // memmove permits source and target to overlap within the block.
  std::memmove(data + position, bytes, static_cast<size_t>(length));
  position = end;
  return length;
}

// The numbers are stored as their raw bytes in the machine's own order, which is how ReadNumber
// takes them back.
void ByteStream::WriteInt(int32_t v) { Write(&v, sizeof v); }
void ByteStream::WriteInt64(int64_t v) { Write(&v, sizeof v); }
void ByteStream::WriteReal(double v) { Write(&v, sizeof v); }

void ByteStream::WriteString(const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  // Stores a 32-bit count and then the bytes without a terminator, so "abc" takes 7 bytes. Null
  // and "" are both stored as a count of 0, which ReadString returns as null.
  WriteInt(static_cast<int32_t>(n));
  if (n > 0) Write(text, static_cast<int64_t>(n));
}

int64_t ByteStream::Read(void* target, int64_t length) {
  if (target == nullptr) return 0;
  // Near the end fewer bytes are given than asked for, so callers that need them all must compare
  // the result with length.
  if (length > Remaining()) length = Remaining();
  if (length <= 0) return 0;
  std::memcpy(target, data + position, static_cast<size_t>(length));
  position += length;
  return length;
}

namespace {

template <typename T>
T ReadNumber(ByteStream* s) {
  T v{};
  // A number that is cut off gives 0 and moves the position to the end: with 3 bytes left, ReadInt
  // gives 0 and later reads find nothing. A position already past the end is not pulled back.
  if (s->Remaining() < static_cast<int64_t>(sizeof v)) {
    if (s->position < s->size) s->position = s->size;
    return T{};
  }
  s->Read(&v, sizeof v);
  return v;
}

}  // namespace

int32_t ByteStream::ReadInt() { return ReadNumber<int32_t>(this); }
int64_t ByteStream::ReadInt64() { return ReadNumber<int64_t>(this); }
double ByteStream::ReadReal() { return ReadNumber<double>(this); }

char* ByteStream::ReadString() {
  const int32_t n = ReadInt();
  if (n <= 0) return nullptr;
  // A count from the data is trusted only as far as the bytes that are there.
  const int64_t take = n < Remaining() ? n : Remaining();
  // The extra byte is the terminator; Read does not write it, so it relies on the block being
  // zeroed. The caller releases the text.
  auto* text = static_cast<char*>(MemoryManager::Allocate(static_cast<size_t>(take) + 1, __FILE__, __LINE__, true));
  if (text == nullptr) return nullptr;
  Read(text, take);
  return text;
}

int64_t ByteStream::CopyFrom(ByteStream* source, int64_t count, bool externalView) {
  if (source == nullptr) return 0;
  // A count of 0 means the whole source from its first byte, wherever its position is. It is
  // always a copy, even when a view was asked for.
  if (count == 0) {
    const int64_t written = Write(source->data, source->size);
    source->position = source->size;
    return written;
  }
  int64_t take = count < source->Remaining() ? count : source->Remaining();
  if (take < 0) take = 0;
  if (externalView) {
    // The view borrows the source's bytes, so the source must keep its block for as long as the
    // view is used. The position is put at the end, as after a write, and a reader has to rewind
    // first.
    Free();
    external = true;
    data = take > 0 ? source->data + source->position : nullptr;
    size = take;
    position = take;
    source->position += take;
    return take;
  }
  const int64_t written = Write(source->data + source->position, take);
  // Advances by what was written, so a failed write leaves the source where it was.
  source->position += written;
  return written;
}

char* ByteStream::ToHex() const {
  if (position <= 0 || data == nullptr) return nullptr;
  // Covers the bytes before position, not the whole stream, so a rewound stream gives null. A
  // position past the end is cut to size. Bytes 0x1F and 0xA0 become "1FA0", which the caller
  // releases.
  const int64_t n = position < size ? position : size;
  static const char kDigits[] = "0123456789ABCDEF";
  auto* out = static_cast<char*>(MemoryManager::Allocate(static_cast<size_t>(n) * 2 + 1, __FILE__, __LINE__, false));
  if (out == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(n) * 2 + 1);
  for (int64_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0x0F];
  }
  out[n * 2] = '\0';
  return out;
}

void ByteStream::FromHex(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  const size_t length = std::strlen(text);
  int64_t n = 0;
  // Digits are taken in pairs and an odd last one is ignored: "12AB3" gives the two bytes 0x12 and
  // 0xAB.
  for (size_t i = 0; i + 1 < length; i += 2) {
    if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++n;
  }
  Free();
  // Free does not touch external memory, so the pointer is dropped here; otherwise Reallocate
  // below would be given a block the stream does not own.
  if (external) {
    data = nullptr;
    external = false;
  }
  position = 0;
  size = 0;
  if (n == 0) return;
  data = static_cast<uint8_t*>(MemoryManager::Reallocate(data, static_cast<size_t>(n), __FILE__, __LINE__));
  if (data == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) data[k] = static_cast<uint8_t>((Nibble(text[2 * k]) << 4) | Nibble(text[2 * k + 1]));
  size = n;
}

void ByteStream::LoadFile(const char* name, int64_t skip) {
  Free();
  if (external) {
    data = nullptr;
    size = 0;
    external = false;
  }
  int64_t length = 0;
  uint8_t* file = BufferFile_ReadSaveOrBundle(name, &length);
  if (file == nullptr) return;
  if (skip < 0) skip = 0;
  // A skip at or beyond the file's length leaves the stream empty. The kept bytes get a block of
  // their own, so the file block can be released in either case.
  if (length > skip) {
    const int64_t n = length - skip;
    data = static_cast<uint8_t*>(MemoryManager::Allocate(static_cast<size_t>(n), __FILE__, __LINE__, true));
    if (data != nullptr) {
      std::memcpy(data, file + skip, static_cast<size_t>(n));
      size = n;
    }
  }
  MemoryManager::Release(file);
}

void ByteStream::Free() {
  // External memory is left with its pointer and size intact, so callers that need an empty stream
  // must clear those themselves. The position is not reset here.
  if (external || data == nullptr) return;
  MemoryManager::Release(data);
  data = nullptr;
  size = 0;
}

namespace {

// The permutation of byte values for a seed: the identity, then seeded exchanges of neighbours.
void ScramblePermutation(uint32_t seed, uint8_t perm[256]) {
  for (int i = 0; i < 256; ++i) perm[i] = static_cast<uint8_t>(i);
  uint32_t x = seed;
  for (int k = 0; k < 1024; ++k) {
    x = x * 1103515245u + 12345u;
    // The remainder is 0 to 254, so at + 1 never passes the last entry. For seed 0 the first x is
    // 12345, which shifts down to 0, so entries 0 and 1 change places.
    const uint32_t at = (x >> 16) % 255;
    const uint8_t t = perm[at];
    perm[at] = perm[at + 1];
    perm[at + 1] = t;
  }
}

}  // namespace

void ByteStream::Unscramble(uint32_t seed, int64_t start, int64_t length) {
  if (data == nullptr || start < 0 || start >= size) return;
  // A length of 0 or less, or one running past the end, means everything from start on.
  if (length <= 0 || length > size - start) length = size - start;
  uint8_t perm[256];
  uint8_t inverse[256];
  ScramblePermutation(seed, perm);
  // If perm[5] is 9, inverse[9] is 5. Exchanges keep every byte value in perm exactly once, so the
  // whole inverse table gets filled.
  for (int i = 0; i < 256; ++i) inverse[perm[i]] = static_cast<uint8_t>(i);
  for (int64_t i = start; i < start + length; ++i) data[i] = inverse[data[i]];
}

void ByteStream_Delete(ByteStream* stream) { delete stream; }

// ---------------------------------------------------------------------------------------------
// Decompression

namespace {

constexpr int64_t kInflateChunk = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt itemSize) {
  // The product is formed in 64 bits so it cannot wrap to a small size. zlib treats Z_NULL as out
  // of memory.
  const uint64_t bytes = static_cast<uint64_t>(items) * itemSize;
  if (bytes == 0 || bytes > static_cast<uint64_t>(kMaxBlock)) return Z_NULL;
  return MemoryManager::Allocate(static_cast<size_t>(bytes), __FILE__, __LINE__, true);
}

void ZFree(voidpf, voidpf block) { MemoryManager::Release(block); }

}  // namespace

// Inflates chunk by chunk from the source's position. On failure the destination keeps what was
// already written, and the source may have been read past the end of the packed data, since it is
// taken in whole chunks.
int32_t ByteStream_Inflate(ByteStream* source, ByteStream* destination, int64_t maxOutput) {
  if (source == nullptr || destination == nullptr) return Z_STREAM_ERROR;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  if (inflateInit(&zs) != Z_OK) return Z_MEM_ERROR;
  // Static buffers keep 32 KB off the stack, and thread_local gives each thread its own pair.
  static thread_local uint8_t in[kInflateChunk];
  static thread_local uint8_t out[kInflateChunk];
  int64_t produced = 0;
  int32_t result = Z_DATA_ERROR;  // running out of source before the end
  bool ended = false;
  while (!ended) {
    const int64_t got = source->Read(in, kInflateChunk);
    if (got <= 0) break;
    zs.next_in = in;
    zs.avail_in = static_cast<uInt>(got);
    // A completely filled output buffer may mean zlib holds more, so inflate is called again
    // before new input is read.
    do {
      zs.next_out = out;
      zs.avail_out = static_cast<uInt>(kInflateChunk);
      const int ret = inflate(&zs, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        result = ret == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
        inflateEnd(&zs);
        return result;
      }
      const int64_t have = kInflateChunk - zs.avail_out;
      // Tested before writing, so no more than maxOutput bytes reach the destination. With a limit
      // of 20000, a first full chunk of 16384 passes and a second one exceeds the 3616 left.
      if (have > maxOutput - produced) {
        inflateEnd(&zs);
        return kInflateOverLimit;
      }
      if (have > 0 && destination->Write(out, have) != have) {
        inflateEnd(&zs);
        return kInflateShortWrite;
      }
      produced += have;
      if (ret == Z_STREAM_END) {
        ended = true;
        break;
      }
      // Z_BUF_ERROR: no progress with this input; more source is needed.
      if (ret == Z_BUF_ERROR) break;
    } while (zs.avail_out == 0);
  }
  if (ended) result = Z_OK;
  inflateEnd(&zs);
  return result;
}

ByteStream* ZDecompressStream(ByteStream* source, int64_t maxOutput) {
  if (source == nullptr) return nullptr;
  uint32_t length = 0;
  if (source->Remaining() >= 4) {
    source->Read(&length, 4);
  } else {
    source->position += 4;
  }
  auto* compressed = new ByteStream(0);
  if (length != 0) {
    // Only a view is made, so nothing is copied, and deleting compressed later does not release
    // the source's memory. A length larger than the rest of the source is cut to what is there.
    compressed->CopyFrom(source, length, true);
    compressed->position = 0;
  } else {
    compressed->Write(source->data, source->size);
    // Write may have reserved more than it needed, so the size is cut to the bytes written;
    // otherwise inflate would be fed the spare zeros.
    compressed->size = compressed->position;
    compressed->position = 0;
    source->position = source->size;
  }
  DebugConsole.Output("ZDecompressStream %d\n", static_cast<int32_t>(length));
  auto* result = new ByteStream(0);
  // Any result but Z_OK discards the partial output and gives null. On success the caller owns the
  // returned stream and ends it with ByteStream_Delete.
  if (ByteStream_Inflate(compressed, result, maxOutput) != Z_OK) {
    ByteStream_Delete(compressed);
    ByteStream_Delete(result);
    return nullptr;
  }
  DebugConsole.Output("Done ZDecompressStream\n");
  ByteStream_Delete(compressed);
  result->size = result->position;  // the data, not the capacity
  result->position = 0;
  return result;
}

/*
 * Implements byte buffers that scripts write and read as typed values, plus whole-region work on
 * them: resize, copy, fill, hash, Base64, files and surface pixels. Typed calls turn a value into
 * bytes through Encode, or back through Decode, around a position that AlignPosition first moves
 * to the alignment grid; Peek and Poke take an offset and leave the position alone. Region copies
 * settle the source range, then the destination range, and only then move bytes in CopyPieces. The
 * buffer type decides what happens at the end of the block: grow buffers enlarge, wrap buffers go
 * on at byte 0, the others refuse or cut short. size, usedSize, position and alignPhase are shared
 * by nearly all methods and have to stay in step whenever the block is replaced.
 */
#include "data/buffer.h"

#include <atomic>
#include <cstring>
#include <limits>

#include "data/buffer_file.h"
#include "runtime/gfx_interface.h"
#include "data/checksum.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"

namespace {

// Sizes and positions are stored as int32_t while the arithmetic on them runs in int64_t. Results
// are compared with this limit before they are narrowed back.
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

// Gives a power of two from 1 to 512, which AlignPosition's bit mask depends on. Only the low nine
// bits of the request count: 3 becomes 4, 300 becomes 512, and both 0 and 512 become 1.
int32_t NormaliseAlignment(int32_t requested) {
  const int32_t wanted = requested & 511;
  int32_t a = 1;
  while (a < wanted) a <<= 1;
  return a;
}

// A memory-manager block; running out of memory ends the process.
uint8_t* NewBlock(int64_t bytes, bool clear) {
  // Goes through the memory manager because every release here does too; a block from another
  // allocator must not be mixed in.
  auto* block = static_cast<uint8_t*>(MemoryManager::Allocate(static_cast<size_t>(bytes), __FILE__, __LINE__, clear));
  if (block == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(bytes));
  return block;
}

// The first address in the block that is a multiple of the alignment.
uint8_t* AlignUp(uint8_t* block, int32_t alignment) {
  // Moves forward by at most alignment - 1 bytes, so a block needs that much room beyond its size;
  // the callers allocate size + alignment. An address ending 3 past a multiple of 8 moves on by 5,
  // and one already on a multiple by 0.
  const auto a = static_cast<uintptr_t>(alignment);
  return block + (a - reinterpret_cast<uintptr_t>(block) % a) % a;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// v modulo m into [0, m); m above 0.
int64_t Wrap(int64_t v, int64_t m) {
  // The remainder takes the sign of v in C++, so a negative one is lifted by m: -1 in a block of
  // 10 gives 9.
  const int64_t r = v % m;
  return r < 0 ? r + m : r;
}

bool IsWrap(const IBuffer* b) { return b->type == kBufferWrap; }

// How a value is turned into bytes: buffer_write, buffer_poke and buffer_fill differ a little.
enum class Convert { kWrite, kPoke, kFill };

// The bytes of one value ready to be stored. Numbers sit in the array here, while texts are only
// pointed at, so the RValue must outlive this object. A copy of it would still point into the
// first object's array.
struct Encoded {
  uint8_t bytes[8];
  const uint8_t* source = bytes;
  int64_t length = 0;
};

template <typename T>
void Put(Encoded* e, T v) {
  std::memcpy(e->bytes, &v, sizeof v);  // the host is little-endian, the buffers' order
  e->length = sizeof v;
}

// False for buffer_f16, numbers outside the table, a missing text, and buffer_u64 outside Write.
bool Encode(int32_t dataType, RValue* value, Convert mode, Encoded* e) {
  // The same cast serves signed and unsigned bytes, since the stored bits are equal: -1 and 255
  // both give 0xFF. The modes differ in how unsigned 16 and 32 bit numbers are fetched, where a
  // fill goes through the signed conversion, and in whether 64 bit integers are accepted.
  switch (dataType) {
    case kBufferU8:
    case kBufferS8:
      Put(e, static_cast<uint8_t>(Arg_GetInt32(value, 0)));
      return true;
    case kBufferU16:
      Put(e, static_cast<uint16_t>(mode == Convert::kFill ? static_cast<uint32_t>(Arg_GetInt32(value, 0))
                                                          : Arg_GetUInt32(value, 0)));
      return true;
    case kBufferS16:
      Put(e, static_cast<uint16_t>(Arg_GetInt32(value, 0)));
      return true;
    case kBufferU32:
      Put(e, mode == Convert::kFill ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUInt32(value, 0));
      return true;
    case kBufferS32:
      Put(e, Arg_GetInt32(value, 0));
      return true;
    case kBufferF32:
      Put(e, Arg_GetFloat(value, 0));
      return true;
    case kBufferF64:
      Put(e, Arg_GetReal(value, 0));
      return true;
    case kBufferBool:
      Put(e, static_cast<uint8_t>(Arg_GetBool(value, 0) ? 1 : 0));
      return true;
    case kBufferU64:
      if (mode != Convert::kWrite) return false;
      Put(e, Arg_GetInt64(value, 0));
      return true;
    case kBufferString:
    case kBufferText: {
      const char* text = Arg_GetString(value, 0);
      if (text == nullptr) return false;
      e->source = reinterpret_cast<const uint8_t*>(text);
      // A string carries its terminating zero into the buffer and a text does not: "abc" takes 4
      // bytes as kBufferString and 3 as kBufferText.
      e->length = static_cast<int64_t>(std::strlen(text)) + (dataType == kBufferString ? 1 : 0);
      return true;
    }
    default:
      return false;
  }
}

template <typename T>
T Get(const uint8_t* p) {
  // Copied out byte by byte, because the address in the buffer need not be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void SetInt32(RValue* r, int32_t v) {
  r->kind = VALUE_INT32;
  // Clears all 64 bits first, so the half not covered by v32 holds no remains of an earlier value.
  r->v64 = 0;
  r->v32 = v;
}
void SetInt64(RValue* r, int64_t v) {
  r->kind = VALUE_INT64;
  r->v64 = v;
}
void SetReal(RValue* r, double d) {
  r->kind = VALUE_REAL;
  r->real = d;
}

// The value of the bytes of a number type; false for the texts, buffer_f16 and unknown types.
bool Decode(int32_t dataType, const uint8_t* p, RValue* r) {
  // The caller must have gathered as many bytes as Buffer_SizeOfType names. On false, r is left as
  // it was, which lets Read and Peek set their default beforehand.
  switch (dataType) {
    case kBufferU8: SetInt32(r, p[0]); return true;
    case kBufferS8: SetInt32(r, static_cast<int8_t>(p[0])); return true;
    case kBufferU16: SetInt32(r, Get<uint16_t>(p)); return true;
    case kBufferS16: SetInt32(r, Get<int16_t>(p)); return true;
    // Widened to 64 bits, since values above 2147483647 do not fit the signed 32 bit kind.
    case kBufferU32: SetInt64(r, Get<uint32_t>(p)); return true;
    case kBufferS32: SetInt32(r, Get<int32_t>(p)); return true;
    case kBufferF32: SetReal(r, Get<float>(p)); return true;
    case kBufferF64: SetReal(r, Get<double>(p)); return true;
    case kBufferBool: SetInt32(r, p[0]); return true;
    // Comes back signed: a stored value with its top bit set reads as a negative number.
    case kBufferU64: SetInt64(r, Get<int64_t>(p)); return true;
    default: return false;
  }
}

// Replaces whatever the value held with the real d.
void ResetReal(RValue* r, double d) {
  // The old value is released first, so r must already hold a valid value; uninitialised memory
  // would be freed as if it were one.
  Value_Free(r);
  r->flags = 0;
  SetReal(r, d);
}

// Copies n bytes into a block of length size from offset on, continuing at byte 0.
void PutWrapped(uint8_t* block, int64_t size, int64_t offset, const uint8_t* bytes, int64_t n) {
  // Needs size above 0 and offset inside the block, otherwise a piece would be empty and the loop
  // would not end. When n exceeds size, later turns overwrite what earlier ones wrote.
  while (n > 0) {
    const int64_t piece = n < size - offset ? n : size - offset;
    std::memmove(block + offset, bytes, static_cast<size_t>(piece));
    bytes += piece;
    n -= piece;
    offset = 0;
  }
}

// The reading twin of PutWrapped, with the same demands on size and offset. Asking for more than
// size bytes repeats the block's content in the output.
void GetWrapped(const uint8_t* block, int64_t size, int64_t offset, uint8_t* bytes, int64_t n) {
  while (n > 0) {
    const int64_t piece = n < size - offset ? n : size - offset;
    std::memcpy(bytes, block + offset, static_cast<size_t>(piece));
    bytes += piece;
    n -= piece;
    offset = 0;
  }
}

// The region a hash reads: wrap buffers start anywhere and may run round the block as often as the
// size asks; others are clamped into the block.
template <typename Fn>
void ForEachRegionPiece(const IBuffer* b, int32_t offset, int32_t size, Fn fn) {
  const int64_t total = b->size;
  if (total <= 0) return;
  if (IsWrap(b)) {
    int64_t at = Wrap(offset, total);
    // A negative size means one full turn of the block, from the offset round to the byte before
    // it.
    int64_t left = size < 0 ? total : size;
    // With a block of 10, offset 8 and size 15 the callback gets pieces of 2, 10 and 3 bytes, in
    // stream order, which keeps a running hash correct.
    while (left > 0) {
      const int64_t piece = left < total - at ? left : total - at;
      fn(b->data + at, piece);
      left -= piece;
      at = 0;
    }
    return;
  }
  // An offset past the end lands on the last byte instead of giving an empty region: offset 50 in
  // a block of 10 reads from byte 9.
  const int64_t at = Clamp(offset, 0, total - 1);
  int64_t n = total - at;
  if (size >= 0 && size < n) n = size;
  if (n > 0) fn(b->data + at, n);
}

}  // namespace

// Texts and unknown types answer 0, which Peek uses to turn them away. buffer_f16 has a size here
// although Encode and Decode do not handle it.
int32_t Buffer_SizeOfType(int32_t dataType) {
  switch (dataType) {
    case kBufferU8:
    case kBufferS8:
    case kBufferBool: return 1;
    case kBufferU16:
    case kBufferS16:
    case kBufferF16: return 2;
    case kBufferU32:
    case kBufferS32:
    case kBufferF32: return 4;
    case kBufferF64:
    case kBufferU64: return 8;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Construction

uint64_t IBuffer::NextSerial() {
  // Atomic, so that a buffer made off the main thread still gets a serial of its own.
  static std::atomic<uint64_t> last{0};
  // The increment comes before the value is returned, so the first serial is 1.
  return ++last;
}

// The scratch value has to be a valid RValue from the start, because later calls free it before
// they reuse it.
IBuffer::IBuffer() { Value_Clear(&scratch); SetReal(&scratch, 0); }

IBuffer::IBuffer(int32_t newSize, int32_t newType, int32_t newAlignment) {
  Value_Clear(&scratch);
  SetReal(&scratch, 0);
  type = newType;
  alignment = NormaliseAlignment(newAlignment);
  if (newSize < 0) newSize = 0;
  // The spare alignment bytes let AlignUp move data forward and still leave newSize usable bytes.
  // The sum is 64 bit because a size near the int32_t limit would overflow.
  rawSize = static_cast<int64_t>(newSize) + alignment;
  rawBlock = NewBlock(rawSize, true);
  data = AlignUp(rawBlock, alignment);
  size = newSize;
  // A new block counts as used over its whole length, since its zeroes are content.
  usedSize = newSize;
  ownsMemory = true;
}

// Wraps memory that already exists, without copying it or moving data to an aligned address; the
// alignment then only governs positions. With owns set, the memory is given back through the
// memory manager, so it must have come from there.
IBuffer::IBuffer(void* memory, int32_t newSize, int32_t newType, int32_t newAlignment, bool owns) {
  Value_Clear(&scratch);
  SetReal(&scratch, 0);
  type = newType;
  alignment = NormaliseAlignment(newAlignment);
  rawBlock = static_cast<uint8_t*>(memory);
  data = rawBlock;
  // Null memory or a length of 0 or less gives an empty buffer, whose first growth or resize
  // allocates a block of its own.
  size = memory != nullptr && newSize > 0 ? newSize : 0;
  rawSize = size;
  usedSize = size;
  ownsMemory = owns;
}

IBuffer::~IBuffer() {
  Value_Free(&scratch);
  // Releases the start of the raw block and not data, which may lie some bytes further on.
  if (ownsMemory && rawBlock != nullptr) MemoryManager::Release(rawBlock);
  rawBlock = nullptr;
  data = nullptr;
}

Buffer_Standard::~Buffer_Standard() = default;

// Raises the used mark to end, at most to size, and does not lower it. String reads take this mark
// as their limit.
void IBuffer::NoteUsed(int64_t end) {
  if (end > usedSize) usedSize = static_cast<int32_t>(end < size ? end : size);
}

// ---------------------------------------------------------------------------------------------
// Typed access

void IBuffer::AlignPosition() {
  // Moves the position up so that position + alignPhase is a multiple of the alignment. In a plain
  // buffer the phase is 0: with alignment 4, position 5 becomes 8. In a wrap buffer the phase
  // remembers how far earlier turns shifted the grid, as if the stream ran on without wrapping.
  int64_t p = position;
  const int64_t a = alignment;
  if (a > 1) p = ((p + a + alignPhase - 1) & ~(a - 1)) - alignPhase;
  if (IsWrap(this) && size > 0 && p >= size) {
    const int64_t wraps = p / size;
    p -= wraps * size;
    // With size 10 and alignment 4, position 9 aligns to 12 and wraps to 2, and the phase becomes
    // 2. Position 2 then counts as aligned, because 2 + 2 is a multiple of 4, just as 12 was.
    alignPhase = static_cast<int32_t>((alignPhase + (wraps % a) * (size % a)) % a);
  }
  position = static_cast<int32_t>(p < kMaxSize ? p : kMaxSize);
}

// Aligns, encodes, makes room according to the buffer type, then copies and advances. The
// alignment step comes before the checks, so a refused write can still have moved the position up
// to the grid.
int32_t IBuffer::Write(int32_t dataType, RValue* value) {
  AlignPosition();
  const bool grows = type == kBufferGrow;
  if (position >= size && !grows) return kBufferNoRoom;
  Encoded e;
  if (!Encode(dataType, value, Convert::kWrite, &e)) return kBufferFailed;
  const int64_t n = e.length;
  const int64_t pos = position;
  if (pos + n > size) {
    if (grows) {
      if (pos + n > kMaxSize) return kBufferNoRoom;
      // Doubles from the present size, so a run of small writes resizes rarely: size 10 with 4
      // bytes to store at 9 goes to 20. The 64 bit count can pass the int32_t limit and is cut
      // back to it afterwards.
      int64_t grown = size > 0 ? size : 1;
      while (grown < pos + n) grown *= 2;
      Resize(static_cast<int32_t>(grown < kMaxSize ? grown : kMaxSize));
    } else if (!IsWrap(this)) {
      return kBufferNoRoom;
    } else {
      // Round the end of the block, as often as the value asks.
      int64_t at = pos;
      const uint8_t* src = e.source;
      int64_t left = n;
      while (left > 0) {
        const int64_t piece = left < size - at ? left : size - at;
        std::memmove(data + at, src, static_cast<size_t>(piece));
        src += piece;
        left -= piece;
        at += piece;
        // Each pass over the end starts a new turn, so the phase takes up the block size modulo
        // the alignment, matching AlignPosition.
        if (at == size) {
          at = 0;
          alignPhase = static_cast<int32_t>((alignPhase + size) % alignment);
        }
      }
      position = static_cast<int32_t>(at);
      // A value that ran over the end has touched the last byte, so the whole block now counts as
      // used.
      usedSize = size;
      return kBufferOk;
    }
  }
  if (n > 0) std::memmove(data + pos, e.source, static_cast<size_t>(n));  // an empty text has no source
  // In a wrap buffer a value ending exactly at the end leaves the position equal to size; the next
  // AlignPosition folds it to 0 and adjusts the phase.
  position = static_cast<int32_t>(pos + n);
  NoteUsed(position);
  return kBufferOk;
}

// Leaves a usable value in result on failure too: the real 0 when the type cannot be decoded,
// kBufferOutside when the position or the value lies beyond the block. The result must be a valid
// value on entry, because its old content is freed.
int32_t IBuffer::Read(int32_t dataType, RValue* result) {
  ResetReal(result, 0);
  AlignPosition();
  const int64_t pos = position;
  if (pos < size) {
    if (dataType == kBufferString || dataType == kBufferText) {
      // Strings and texts are read alike, up to a zero byte or the used mark, and do not run round
      // the end of a wrap buffer.
      const int64_t bound = usedSize - pos;
      const int32_t n =
          String_LengthBounded(reinterpret_cast<const char*>(data + pos), bound > 0 ? static_cast<int32_t>(bound) : 0);
      SharedString* s = SharedString_NewOfLength(n);
      if (s == nullptr || s->m_text == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(n) + 1);
      if (n > 0) std::memcpy(s->m_text, data + pos, static_cast<size_t>(n));
      result->kind = VALUE_STRING;
      result->str = s;
      // Steps over the terminating zero as well. If the text was ended by the used mark, the
      // position still moves one further and can lie past the end.
      position = static_cast<int32_t>(pos + n + 1 < kMaxSize ? pos + n + 1 : kMaxSize);
      return kBufferOk;
    }
    const int64_t n = Buffer_SizeOfType(dataType);
    if (pos + n <= size || IsWrap(this)) {
      uint8_t bytes[8];
      if (pos + n <= size) {
        std::memcpy(bytes, data + pos, static_cast<size_t>(n));
        position = static_cast<int32_t>(pos + n);
      } else {
        int64_t at = pos;
        // Gathers a number split by the end of the block, keeping the phase up to date as Write
        // does, so that reads meet the same grid the writes used.
        for (int64_t i = 0; i < n; ++i) {
          bytes[i] = data[at++];
          if (at == size) {
            at = 0;
            alignPhase = static_cast<int32_t>((alignPhase + size) % alignment);
          }
        }
        position = static_cast<int32_t>(at);
      }
      if (!Decode(dataType, bytes, result)) return kBufferFailed;  // stays the real 0
      return kBufferOk;
    }
  }
  SetReal(result, kBufferOutside);
  return kBufferFailed;
}

// Base 0 counts from the start, 1 from the present position and 2 backwards from the end; any
// other base changes nothing. Outside wrap buffers a position beyond the end is allowed, and later
// calls grow the block or refuse.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case 0:
      alignPhase = 0;
      position = offset > 0 ? offset : 0;
      break;
    case 1: {
      int64_t p = static_cast<int64_t>(position) + offset;
      if (IsWrap(this) && size > 0) {
        const int64_t a = alignment;
        if (p < 0) {
          // Rounds up to the whole turns needed to reach 0 or more. With size 10 and alignment 4,
          // position -3 takes one turn and becomes 7. The phase gains 4 - 2 = 2, which is the size
          // subtracted modulo 4 without going negative.
          const int64_t turns = (-p + size - 1) / size;
          alignPhase = static_cast<int32_t>((alignPhase + (turns % a) * (a - size % a)) % a);
          p += turns * size;
        }
        if (p >= size) {
          const int64_t turns = p / size;
          alignPhase = static_cast<int32_t>((alignPhase + (turns % a) * (size % a)) % a);
          p -= turns * size;
        }
      }
      position = static_cast<int32_t>(Clamp(p, 0, kMaxSize));
      break;
    }
    case 2: {
      alignPhase = 0;
      // Negative offsets count as 0 and large ones as the size, so the result stays between 0 and
      // size.
      const int32_t back = offset > 0 ? offset : 0;
      position = size - (back < size ? back : size);
      break;
    }
    default:
      break;
  }
  return position;
}

// Reads a number at a fixed offset and touches neither position nor phase. Texts, a negative
// offset or a value that does not fit give the real 0, which cannot be told from a stored 0.
void IBuffer::Peek(int32_t offset, int32_t dataType, RValue* result) {
  ResetReal(result, 0);
  if (offset < 0) return;
  const int64_t n = Buffer_SizeOfType(dataType);
  if (n == 0 || dataType == kBufferF16 || size <= 0) return;
  uint8_t bytes[8];
  if (IsWrap(this)) {
    GetWrapped(data, size, Wrap(offset, size), bytes, n);
  } else {
    if (static_cast<int64_t>(offset) + n > size) return;
    std::memcpy(bytes, data + offset, static_cast<size_t>(n));
  }
  Decode(dataType, bytes, result);
}

// Stores at an offset without moving the position. A value that does not fit entirely is dropped
// rather than cut, and even a grow buffer is not enlarged here.
void IBuffer::Poke(int32_t offset, int32_t dataType, RValue* value) {
  if (offset < 0 || size <= 0) return;
  Encoded e;
  if (!Encode(dataType, value, Convert::kPoke, &e)) return;
  if (IsWrap(this)) {
    const int64_t at = Wrap(offset, size);
    PutWrapped(data, size, at, e.source, e.length);
    // The sum may exceed the size when the value ran round the end; NoteUsed then caps it at the
    // whole block.
    NoteUsed(at + e.length);
    return;
  }
  if (static_cast<int64_t>(offset) + e.length > size) return;
  std::memmove(data + offset, e.source, static_cast<size_t>(e.length));
  NoteUsed(static_cast<int64_t>(offset) + e.length);
}

// ---------------------------------------------------------------------------------------------
// Regions

void IBuffer::GrowTo(int32_t newSize) {
  // Shrinking goes through Resize. Growing differs from it by keeping spare room behind the
  // content, so that repeated appends seldom move the block.
  if (newSize <= size) {
    Resize(newSize);
    return;
  }
  const int64_t offset = data - rawBlock;
  const bool own = ownsMemory && rawBlock != nullptr && data != nullptr;
  if (own && offset + newSize <= rawSize) {
    // The spare bytes were not promised to be zero, so they are cleared as they become part of the
    // buffer.
    std::memset(data + size, 0, static_cast<size_t>(newSize - size));
  } else {
    // Asks for half as much again as the present size: growing 100 to 120 reserves 150, and later
    // growth up to 150 stays in the same block.
    int64_t room = static_cast<int64_t>(size) + size / 2;
    if (room < newSize) room = newSize;
    if (room > kMaxSize) room = kMaxSize;
    const int64_t newRaw = room + alignment;
    uint8_t* block;
    uint8_t* aligned;
    if (own && MemoryManager::BlockCapacity(rawBlock) > 0) {
      // Through the heap's resize, in place where it can be: a new block laid above the old one
      // leaves the heap's top to be handed back, and the next build faults it all in again.
      block = static_cast<uint8_t*>(
          MemoryManager::Reallocate(rawBlock, static_cast<size_t>(newRaw), __FILE__, __LINE__));
      if (block == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(newRaw));
      aligned = AlignUp(block, alignment);
      // The resized block may start at another remainder of the alignment. The content still lies
      // at the old distance from its start and has to be moved to the new aligned address; the two
      // ranges can overlap. This comes before the clearing, which would otherwise hit content not
      // yet moved.
      if (aligned != block + offset) std::memmove(aligned, block + offset, static_cast<size_t>(size));
      std::memset(aligned + size, 0, static_cast<size_t>(newSize - size));
    } else {
      block = NewBlock(newRaw, true);
      aligned = AlignUp(block, alignment);
      if (size > 0 && data != nullptr) std::memcpy(aligned, data, static_cast<size_t>(size));
      if (ownsMemory && rawBlock != nullptr) MemoryManager::Release(rawBlock);
    }
    rawBlock = block;
    rawSize = newRaw;
    data = aligned;
    ownsMemory = true;
  }
  size = newSize;
  // A position the new block no longer covers returns to the start together with its phase.
  if (position >= newSize) {
    position = 0;
    alignPhase = 0;
  }
  const int32_t used = position > usedSize ? position : usedSize;
  usedSize = used < newSize ? used : newSize;
}

// Moves the content into a fresh zeroed block of exactly the new size and drops spare room.
// Pointers taken into the old block become invalid when the buffer owned it. A negative size is
// ignored.
void IBuffer::Resize(int32_t newSize) {
  if (newSize < 0) return;
  const int64_t newRaw = static_cast<int64_t>(newSize) + alignment;
  uint8_t* block = NewBlock(newRaw, true);
  uint8_t* aligned = AlignUp(block, alignment);
  const int32_t keep = size < newSize ? size : newSize;
  if (keep > 0 && data != nullptr) std::memcpy(aligned, data, static_cast<size_t>(keep));
  // Foreign memory stays with its owner.
  if (ownsMemory && rawBlock != nullptr) MemoryManager::Release(rawBlock);
  rawBlock = block;
  rawSize = newRaw;
  data = aligned;
  size = newSize;
  // From here on the block is the buffer's own, even if it began on foreign memory.
  ownsMemory = true;
  if (position >= newSize) {
    position = 0;
    alignPhase = 0;
  }
  const int32_t used = position > usedSize ? position : usedSize;
  usedSize = used < newSize ? used : newSize;
}

// Copies a region without wrapping, even for wrap buffers; a negative regionSize means up to the
// end. The caller releases the copy through the memory manager. Null with length 0 means an empty
// region.
uint8_t* IBuffer::GetDataCopy(int32_t offset, int32_t regionSize, int32_t* length) {
  *length = 0;
  if (size <= 0 || data == nullptr) return nullptr;
  const int64_t at = Clamp(offset, 0, static_cast<int64_t>(size) - 1);
  int64_t n = size - at;
  if (regionSize >= 0 && regionSize < n) n = regionSize;
  if (n <= 0) return nullptr;
  uint8_t* copy = NewBlock(n, false);
  std::memcpy(copy, data + at, static_cast<size_t>(n));
  *length = static_cast<int32_t>(n);
  return copy;
}

// Brings foreign bytes in through IBuffer_CopyIn. An empty buffer of any type may grow here, as a
// grow buffer does. The answer 1 says only that a source was given, not how many bytes were
// stored.
int32_t IBuffer::PutData(const void* source, int64_t sourceLength, int64_t sourceOffset, int64_t regionSize,
                         int64_t destinationOffset) {
  if (source == nullptr) return 0;
  IBuffer_CopyIn(this, source, sourceLength, sourceOffset, regionSize, destinationOffset,
                 type == kBufferGrow || size == 0, IsWrap(this), false);
  return 1;
}

// Whether the copy grows or wraps at the target depends on the destination's type, while wrapping
// on the reading side depends on this buffer's.
void IBuffer::Copy(int32_t sourceOffset, int32_t regionSize, IBuffer* destination, int32_t destinationOffset) {
  if (destination == nullptr) return;
  IBuffer_CopyIn(destination, data, size, sourceOffset, regionSize, destinationOffset,
                 destination->type == kBufferGrow || destination->size == 0, IsWrap(destination), IsWrap(this));
}

void IBuffer::Fill(int32_t offset, int32_t regionSize, int32_t dataType, RValue* value) {
  if (size <= 0) return;
  Encoded e;
  if (!Encode(dataType, value, Convert::kFill, &e)) return;
  const int64_t total = size;
  const bool wrap = IsWrap(this);
  int64_t start;
  int64_t count = regionSize < 0 ? total : regionSize;
  if (wrap) {
    start = Wrap(offset, total);
  } else {
    if (offset < 0 || offset >= total) return;
    start = offset;
    // Outside wrap buffers the region is cut at the end of the block; a wrap buffer may be filled
    // for several turns.
    if (count > total - start) count = total - start;
  }
  const int64_t a = alignment;
  const int64_t n = e.length;
  if (!wrap) {
    // Values sit at the multiples of the alignment from the first one at or after the offset, one
    // a period apart; whatever no whole value covers is zero.
    const int64_t end = start + count;
    // With alignment 4, offset 1 and 10 one-byte values' worth of region, start is 1 and end is
    // 11. The first value goes to 4, and bytes 1 to 3 become zero.
    int64_t first = (start + a - 1) / a * a;
    if (first > end) first = end;
    std::memset(data + start, 0, static_cast<size_t>(first - start));
    const int64_t period = n > 0 ? (n + a - 1) / a * a : 0;
    int64_t filled = first;  // end of the last whole value written
    if (n > 0 && first + n <= end) {
      // Counts the values that fit whole. In the same example the period is 4, so (11 - 4 - 1) / 4
      // + 1 = 2 values, at 4 and 8, and bytes 9 and 10 are cleared at the end.
      const int64_t values = (end - first - n) / period + 1;
      std::memmove(data + first, e.source, static_cast<size_t>(n));
      const int64_t padding = period - n < end - first - n ? period - n : end - first - n;
      std::memset(data + first + n, 0, static_cast<size_t>(padding));
      // Doubling copies of the first period (value and padding) up to the last whole value.
      const int64_t span = (values - 1) * period + n;
      int64_t done = period < span ? period : span;
      while (done < span) {
        // A piece is at most what is already done, so source and target do not overlap and memcpy
        // is allowed.
        const int64_t piece = done < span - done ? done : span - done;
        std::memcpy(data + first + done, data + first, static_cast<size_t>(piece));
        done += piece;
      }
      filled = first + span;
    }
    std::memset(data + filled, 0, static_cast<size_t>(end - filled));
    NoteUsed(end);
    return;
  }
  // A wrap buffer walks the region r = 0 .. count; r is block byte (start + r) modulo the size.
  auto blockAt = [&](int64_t r) { return (start + r) % total; };
  auto zero = [&](int64_t r, int64_t len) {
    while (len > 0) {
      const int64_t at = blockAt(r);
      const int64_t piece = len < total - at ? len : total - at;
      std::memset(data + at, 0, static_cast<size_t>(piece));
      r += piece;
      len -= piece;
    }
  };
  // Region bytes from r to the next grid start: a multiple of the alignment in the block, or byte 0
  // past the end of the block.
  auto toNextStart = [&](int64_t r) {
    const int64_t at = blockAt(r);
    const int64_t gap = (a - at % a) % a;
    // The grid starts afresh at byte 0 on each turn, unlike the phase kept by Write and Read. With
    // size 10 and alignment 4, from byte 9 the next start is one byte on, at 0.
    return at + gap > total ? total - at : gap;
  };
  int64_t r = toNextStart(0);
  if (r > count) r = count;
  zero(0, r);
  while (r < count) {
    const int64_t left = count - r;
    if (n == 0 || n > left) {
      zero(r, left);  // no room for a whole value: the rest is zero
      break;
    }
    PutWrapped(data, total, blockAt(r), e.source, n);
    r += n;
    int64_t gap = toNextStart(r);
    if (gap > count - r) gap = count - r;
    zero(r, gap);
    r += gap;
  }
  NoteUsed(start + count > total ? total : start + count);
}

// Hashes the region piece by piece without copying it and stores the digest as hex text. An empty
// buffer leaves result untouched, whereas a region of size 0 gives the digest of no input. SHA1
// works the same way.
void IBuffer::MD5(RValue* result, int32_t offset, int32_t regionSize) {
  if (result == nullptr || size <= 0) return;
  Md5Context c;
  Md5_Init(&c);
  ForEachRegionPiece(this, offset, regionSize,
                     [&](const uint8_t* p, int64_t n) { Md5_Update(&c, p, static_cast<size_t>(n)); });
  Md5_Final(&c);
  // Two digits for each of the 16 digest bytes and the terminating zero.
  char hex[33];
  Md5_DigestHex(&c, hex);
  Value_SetString(result, hex);
}

void IBuffer::SHA1(RValue* result, int32_t offset, int32_t regionSize) {
  if (result == nullptr || size <= 0) return;
  Sha1Context c;
  Sha1_Reset(&c);
  ForEachRegionPiece(this, offset, regionSize,
                     [&](const uint8_t* p, int64_t n) { Sha1_Input(&c, p, static_cast<size_t>(n)); });
  Sha1_Result(&c);
  // Two digits for each of the 20 digest bytes and the terminating zero.
  char hex[41];
  Sha1_DigestHex(&c, hex);
  Value_SetString(result, hex);
}

// Encodes a copy of the region, taken by GetDataCopy's rules, so a wrap buffer is read only up to
// its end. The text block is temporary and is released once the result has been set from it.
void IBuffer::Base64Encode(RValue* result, int32_t offset, int32_t regionSize) {
  if (result == nullptr) return;
  int32_t length = 0;
  uint8_t* copy = GetDataCopy(offset, regionSize, &length);
  const size_t capacity = Base64_EncodedSize(static_cast<size_t>(length));
  auto* text = reinterpret_cast<char*>(NewBlock(static_cast<int64_t>(capacity), false));
  Base64_Encode(copy, static_cast<size_t>(length), text);
  Value_SetString(result, text);
  MemoryManager::Release(text);
  if (copy != nullptr) MemoryManager::Release(copy);
}

int32_t IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t regionSize) {
  if (text == nullptr) return 0;
  // Four characters carry three bytes, and 4 bytes are added for the rounding: 8 characters
  // reserve 10 bytes.
  const size_t capacity = std::strlen(text) * 3 / 4 + 4;
  uint8_t* block = NewBlock(static_cast<int64_t>(capacity), true);
  int64_t decoded = static_cast<int64_t>(Base64_Decode(text, capacity, block, false));
  if (regionSize >= 0 && regionSize < decoded) decoded = regionSize;
  // Only the decoded bytes go in: what follows them in the buffer stays as it was.
  if (decoded > 0) PutData(block, decoded, 0, decoded, destinationOffset);
  MemoryManager::Release(block);
  return 1;
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t regionSize) {
  if (name == nullptr) return false;
  int32_t length = 0;
  uint8_t* copy = GetDataCopy(offset, regionSize, &length);
  // Gives the writer a valid address when the region is empty, with a length of 0.
  static const uint8_t kNothing = 0;
  const bool written = BufferFile_WriteSave(name, copy != nullptr ? copy : &kNothing, length);
  if (copy != nullptr) MemoryManager::Release(copy);
  return written;
}

// Reads a whole file and puts the chosen part of it into the buffer by PutData's rules. Web
// addresses and files longer than an int32_t can count answer 0.
int32_t IBuffer::Load(const char* name, int32_t sourceOffset, int32_t regionSize, int32_t destinationOffset) {
  if (name == nullptr) return 0;
  if (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return 0;
  int64_t length = 0;
  uint8_t* file = BufferFile_ReadSaveOrBundle(name, &length);
  if (file == nullptr) return 0;
  if (length > kMaxSize) {
    MemoryManager::Release(file);
    return 0;
  }
  PutData(file, length, sourceOffset, regionSize, destinationOffset);
  MemoryManager::Release(file);
  return 1;
}

void IBuffer::GetSurface(int32_t surface, int32_t /*mode*/, int32_t offset, int32_t rowGap) {
  int32_t width = 0, height = 0;
  if (!g_Gfx.surfaceExists(surface) || !g_Gfx.surfaceSize(surface, &width, &height)) return;
  if (width <= 0 || height <= 0 || offset < 0) return;
  const int64_t rowBytes = static_cast<int64_t>(width) * 4;
  const int64_t pixelBytes = rowBytes * height;
  // The pixels without gaps must fit before anything is read, at 4 bytes a pixel.
  if (offset + pixelBytes > size) return;
  uint8_t* pixels = NewBlock(pixelBytes, false);
  if (g_Gfx.surfaceReadPixels(surface, pixels)) {
    // Rows placed with a gap may reach past the end: those are not written.
    for (int64_t row = 0; row < height; ++row) {
      const int64_t at = offset + row * (rowBytes + rowGap);
      // rowGap may be negative, so a row's start is checked at both ends.
      if (at < 0 || at + rowBytes > size) break;
      std::memcpy(data + at, pixels + row * rowBytes, static_cast<size_t>(rowBytes));
      NoteUsed(at + rowBytes);
    }
  }
  MemoryManager::Release(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t /*rowGap*/) {
  int32_t width = 0, height = 0;
  if (!g_Gfx.surfaceExists(surface) || !g_Gfx.surfaceSize(surface, &width, &height)) return;
  if (width <= 0 || height <= 0 || offset < 0) return;
  // The pixels are handed over as one packed run starting at offset, so all of width * height * 4
  // bytes have to lie inside the block.
  if (offset + static_cast<int64_t>(width) * height * 4 > size) return;
  g_Gfx.surfaceWritePixels(surface, data + offset);
}

// ---------------------------------------------------------------------------------------------
// Helpers

int32_t IBuffer::WriteString(const char* text) {
  Value_Free(&scratch);
  Value_Clear(&scratch);
  Value_SetString(&scratch, text != nullptr ? text : "\x04");
  const int32_t written = Write(kBufferString, &scratch);
  Value_Free(&scratch);
  Value_Clear(&scratch);
  return written;
}

char* IBuffer::ReadString() {
  Read(kBufferString, &scratch);
  // Read leaves a real in the scratch value when nothing could be read, which becomes null here.
  // The text is duplicated before the scratch value that holds it is freed.
  char* copy = scratch.Kind() == VALUE_STRING ? String_Duplicate(Value_GetText(&scratch)) : nullptr;
  Value_Free(&scratch);
  Value_Clear(&scratch);
  return copy;
}

int32_t IBuffer_WriteU32(IBuffer* buffer, uint32_t value) {
  Value_Free(&buffer->scratch);
  Value_Clear(&buffer->scratch);
  // A double holds every 32 bit unsigned number exactly, so values above the int32_t range pass
  // through the value unchanged.
  SetReal(&buffer->scratch, static_cast<double>(value));
  return buffer->Write(kBufferU32, &buffer->scratch);
}

int32_t IBuffer_WriteU64(IBuffer* buffer, uint32_t low, uint32_t high) {
  Value_Free(&buffer->scratch);
  Value_Clear(&buffer->scratch);
  // Joins the halves bit for bit: high 1 and low 2 give 4294967298. With the top bit set the
  // int64_t is negative, but the stored bytes are the same.
  SetInt64(&buffer->scratch, static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
  return buffer->Write(kBufferU64, &buffer->scratch);
}

// Stores raw bytes at the position without aligning it and answers the number of bytes, not of
// elements. A grow buffer takes everything or nothing, a wrap buffer takes everything, and the
// others take what fits.
int64_t IBuffer::WriteBytes(const void* source, int64_t count, int64_t elementSize) {
  int64_t n;
  if (source == nullptr || count <= 0 || elementSize <= 0 || __builtin_mul_overflow(count, elementSize, &n)) return 0;
  int64_t pos = position > 0 ? position : 0;
  const auto* src = static_cast<const uint8_t*>(source);
  if (type == kBufferGrow) {
    if (n > kMaxSize - pos) return 0;
    // Uses GrowTo for its spare room. If the position lay past the old end, the bytes between are
    // zeroed: size 10, position 20 and 4 bytes give size 24.
    if (size < pos + n) GrowTo(static_cast<int32_t>(pos + n));
  } else if (IsWrap(this)) {
    if (size < 1) return 0;
    pos = Wrap(pos, size);
    PutWrapped(data, size, pos, src, n);
    const bool passed = pos + n >= size;
    position = static_cast<int32_t>((pos + n) % size);
    NoteUsed(passed ? size : pos + n);
    return n;
  } else {
    if (size < 1 || pos >= size) return 0;
    if (n > size - pos) n = size - pos;
  }
  std::memmove(data + pos, src, static_cast<size_t>(n));
  position = static_cast<int32_t>(pos + n);
  NoteUsed(pos + n);
  return n;
}

// The counterpart of WriteBytes, also without alignment. It is bounded by size and not by the used
// mark, and a short answer means the end was reached.
int64_t IBuffer::ReadRaw(void* target, int64_t count, int64_t elementSize) {
  int64_t n;
  if (target == nullptr || count <= 0 || elementSize <= 0 || __builtin_mul_overflow(count, elementSize, &n)) return 0;
  if (size < 1) return 0;
  int64_t pos = position > 0 ? position : 0;
  auto* out = static_cast<uint8_t*>(target);
  if (IsWrap(this)) {
    pos = Wrap(pos, size);
    GetWrapped(data, size, pos, out, n);
    position = static_cast<int32_t>((pos + n) % size);
    return n;
  }
  if (pos >= size) return 0;
  if (n > size - pos) n = size - pos;
  std::memcpy(out, data + pos, static_cast<size_t>(n));
  position = static_cast<int32_t>(pos + n);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Region copies

namespace {

// The copy once both sides are settled: offsets inside their blocks, size at least 0.
int64_t CopyPieces(uint8_t* dst, int64_t dstLength, const uint8_t* src, int64_t srcLength, int64_t srcOffset,
                   int64_t n, int64_t dstOffset, bool dstWrap, bool srcWrap, IBuffer* usedOwner) {
  // Without wrapping one memmove is enough, and it also copes with source and target overlapping
  // in the same block.
  if (!dstWrap && !srcWrap) {
    if (n > 0) std::memmove(dst + dstOffset, src + srcOffset, static_cast<size_t>(n));
    if (usedOwner != nullptr) {
      const int64_t end = dstOffset + n;
      if (end > usedOwner->usedSize) usedOwner->usedSize = static_cast<int32_t>(end < dstLength ? end : dstLength);
    }
    return dstOffset + n;
  }
  while (n > 0) {
    int64_t piece = n;
    // Each piece ends at whichever block end comes first. Writing 5 bytes at offset 8 of a
    // wrapping block of 10 copies 2, then 3, and answers 3 as the offset after the last byte.
    if (piece > dstLength - dstOffset) piece = dstLength - dstOffset;
    if (srcWrap && piece > srcLength - srcOffset) piece = srcLength - srcOffset;
    std::memmove(dst + dstOffset, src + srcOffset, static_cast<size_t>(piece));
    if (usedOwner != nullptr) {
      const int64_t end = dstOffset + piece;
      if (end > usedOwner->usedSize) usedOwner->usedSize = static_cast<int32_t>(end < dstLength ? end : dstLength);
    }
    n -= piece;
    dstOffset += piece;
    if (dstOffset >= dstLength) dstOffset = dstWrap ? 0 : dstLength;
    srcOffset += piece;
    if (srcWrap && srcOffset >= srcLength) srcOffset = 0;
  }
  return dstOffset;
}

// Settles the source side; false when nothing can be copied.
bool SettleSource(int64_t sourceLength, int64_t* sourceOffset, int64_t* size, bool* sourceWrap) {
  if (sourceLength < 1) return false;
  // A negative size stands for the whole source length; without wrapping it is then cut to what
  // follows the offset.
  if (*size < 0) *size = sourceLength;
  if (*sourceWrap) {
    *sourceOffset = Wrap(*sourceOffset, sourceLength);
    // A region that does not cross the end needs no wrapping, which lets CopyPieces take its
    // single move.
    if (*sourceOffset + *size <= sourceLength) *sourceWrap = false;
  } else {
    *sourceOffset = Clamp(*sourceOffset, 0, sourceLength - 1);
    if (*size > sourceLength - *sourceOffset) *size = sourceLength - *sourceOffset;
  }
  return true;
}

// Settles a destination that does not grow; false when nothing can be copied.
bool SettleDestination(int64_t destinationLength, int64_t* destinationOffset, int64_t* size, bool* destinationWrap) {
  // Runs after SettleSource, which has made size 0 or more. Offsets below 0 start at 0, and
  // offsets at or past the end fail, unlike on the source side, where they are clamped.
  if (destinationLength < 1) return false;
  if (*destinationWrap) {
    *destinationOffset = Wrap(*destinationOffset, destinationLength);
    if (*destinationOffset + *size <= destinationLength) *destinationWrap = false;
    return true;
  }
  if (*destinationOffset < 0) *destinationOffset = 0;
  if (*destinationOffset >= destinationLength) return false;
  if (*size > destinationLength - *destinationOffset) *size = destinationLength - *destinationOffset;
  return true;
}

}  // namespace

// Copies into a buffer, enlarging it first when grow is set, and answers the offset after the last
// byte or -1 when nothing could be done. It raises the used mark but does not advance the
// position.
int64_t IBuffer_CopyIn(IBuffer* destination, const void* source, int64_t sourceLength, int64_t sourceOffset,
                       int64_t size, int64_t destinationOffset, bool grow, bool destinationWrap, bool sourceWrap) {
  if (destination == nullptr || source == nullptr) return -1;
  if (!SettleSource(sourceLength, &sourceOffset, &size, &sourceWrap)) return -1;
  const auto* src = static_cast<const uint8_t*>(source);
  uint8_t* held = nullptr;
  if (grow) {
    if (destinationOffset < 0) destinationOffset = 0;
    int64_t end;
    if (__builtin_add_overflow(destinationOffset, size, &end) || end > kMaxSize) return -1;
    if (destination->size < end) {
      // The source may lie in the block the resize releases.
      const uint8_t* raw = destination->rawBlock;
      // Tests whether the two address ranges meet. The whole source is saved, not just the region,
      // so sourceOffset stays valid against the copy.
      if (raw != nullptr && src + sourceLength > raw && src < raw + destination->rawSize) {
        held = NewBlock(sourceLength, false);
        std::memcpy(held, src, static_cast<size_t>(sourceLength));
        src = held;
      }
      destination->GrowTo(static_cast<int32_t>(end));
    }
    destinationWrap = false;
  } else if (!SettleDestination(destination->size, &destinationOffset, &size, &destinationWrap)) {
    return -1;
  }
  // The block address and size are read only now, because GrowTo may have changed both.
  const int64_t end = CopyPieces(destination->data, destination->size, src, sourceLength, sourceOffset, size,
                                 destinationOffset, destinationWrap, sourceWrap, destination);
  if (held != nullptr) MemoryManager::Release(held);
  return end;
}

// The same copy between two plain memory ranges, which cannot grow and have no used mark to raise.
// It answers the offset after the last byte, or -1.
int64_t Buffer_CopyMemory(void* destination, int64_t destinationLength, const void* source, int64_t sourceLength,
                          int64_t sourceOffset, int64_t size, int64_t destinationOffset, bool destinationWrap,
                          bool sourceWrap) {
  if (destination == nullptr || source == nullptr) return -1;
  if (!SettleSource(sourceLength, &sourceOffset, &size, &sourceWrap)) return -1;
  if (!SettleDestination(destinationLength, &destinationOffset, &size, &destinationWrap)) return -1;
  return CopyPieces(static_cast<uint8_t*>(destination), destinationLength, static_cast<const uint8_t*>(source),
                    sourceLength, sourceOffset, size, destinationOffset, destinationWrap, sourceWrap, nullptr);
}

// Byte buffers that scripts and runner code read and write as typed values at a moving position,
// with an alignment rule and a type that decides what happens at the end of the block: stop (fixed,
// vertex), grow, or wrap to byte 0. Fast buffers move single bytes only.
//
// Every offset and size from a script or a file is checked in 64-bit arithmetic: no operation reads
// or writes outside the block.
#pragma once
#include <cstdint>

#include "runtime/value.h"

enum BufferType : int32_t {
  kBufferFixed = 0,
  kBufferGrow = 1,
  kBufferWrap = 2,
  kBufferFast = 3,
  kBufferVertex = 4,
  kBufferNetwork = 5,  // a constant only: no buffer of this type exists
};

enum BufferDataType : int32_t {
  kBufferU8 = 1,
  kBufferS8 = 2,
  kBufferU16 = 3,
  kBufferS16 = 4,
  kBufferU32 = 5,
  kBufferS32 = 6,
  kBufferF16 = 7,  // not supported
  kBufferF32 = 8,
  kBufferF64 = 9,
  kBufferBool = 10,
  kBufferString = 11,  // the text and its terminator
  kBufferU64 = 12,
  kBufferText = 13,  // the text without a terminator
};

// Bytes of a data type; 0 for the texts and every number outside 1-13.
int32_t Buffer_SizeOfType(int32_t dataType);

// Results of the typed operations.
constexpr int32_t kBufferOk = 0;
constexpr int32_t kBufferFailed = -1;    // unsupported type, missing text, nothing to read
constexpr int32_t kBufferNoRoom = -2;    // a write that does not fit; a fast buffer at its end
constexpr int32_t kBufferOutside = -3;   // the result value of a read past the end
constexpr int32_t kBufferWrongType = -4;  // a fast buffer given a type other than buffer_u8

class IBuffer {
 public:
  // Empty grow buffer of alignment 1 (filled by loads and base64 decoding).
  IBuffer();
  // A zero-filled block; the alignment becomes the smallest power of two at least (alignment AND
  // 511), at least 1.
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  // Over existing memory, unaligned; released at the end only when owns is set.
  IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // 0, kBufferFailed, or kBufferNoRoom when a non-growing buffer has no room.
  virtual int32_t Write(int32_t dataType, RValue* value);
  // 0, or kBufferFailed with the result the real kBufferOutside when the data runs out. The result
  // must hold a valid value; it is replaced.
  virtual int32_t Read(int32_t dataType, RValue* result);
  // Base 0 start, 1 relative, 2 end (a positive offset counts back). Returns the position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  // Neither moves the position nor aligns.
  virtual void Peek(int32_t offset, int32_t dataType, RValue* result);
  virtual void Poke(int32_t offset, int32_t dataType, RValue* value);
  virtual bool Save(const char* name, int32_t offset, int32_t size);
  // 1 when a file was read, else 0.
  virtual int32_t Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
  virtual void Base64Encode(RValue* result, int32_t offset, int32_t size);
  // Puts only the decoded bytes at the offset (size below 0: all of them). 1, or 0 for no text.
  virtual int32_t Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
  virtual void MD5(RValue* result, int32_t offset, int32_t size);
  virtual void SHA1(RValue* result, int32_t offset, int32_t size);
  // A new block of the size; the old one is released only when the buffer owned it. Negative sizes
  // are ignored.
  virtual void Resize(int32_t newSize);
  // Resize to a larger size for a caller that keeps appending: the block keeps room to spare (a
  // half again), so growing piece by piece copies the bytes a constant number of times. The size,
  // the zeroed new bytes, the position and usedSize end as Resize leaves them.
  void GrowTo(int32_t newSize);
  virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
  virtual void Fill(int32_t offset, int32_t size, int32_t dataType, RValue* value);
  virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
  virtual void SetSurface(int32_t surface, int32_t offset, int32_t rowGap);

  uint8_t* GetDataPtr() const { return data; }
  int32_t GetUsedSize() const { return usedSize; }
  // Unique to this buffer for the run: a buffer made later at the same address has another.
  uint64_t Serial() const { return serial; }

  // Writes the text as buffer_string (a null text as the byte 4); Write's result.
  int32_t WriteString(const char* text);
  // A buffer_string read as a new memory-manager text, null when nothing was read.
  char* ReadString();
  // fwrite-like at the position: grows, wraps or clips by the type; returns the bytes written.
  int64_t WriteBytes(const void* source, int64_t count, int64_t elementSize);
  // fread-like at the position, bounded by the size; returns the bytes copied.
  int64_t ReadRaw(void* target, int64_t count, int64_t elementSize);
  // A memory-manager copy of the region (offset clamped into the block, size cut to what remains),
  // null for an empty region; *length receives its length.
  uint8_t* GetDataCopy(int32_t offset, int32_t size, int32_t* length);
  // IBuffer_CopyIn into this buffer: grows when a grow buffer or of size 0, wraps when a wrap buffer.
  int32_t PutData(const void* source, int64_t sourceLength, int64_t sourceOffset, int64_t size,
                  int64_t destinationOffset);

  // Aligns the position for a typed access and brings a wrap buffer's position into the block.
  void AlignPosition();

  uint8_t* rawBlock = nullptr;  // the allocation as made
  int64_t rawSize = 0;
  uint8_t* data = nullptr;  // rawBlock rounded up to the alignment (foreign memory: as given)
  int32_t size = 0;
  int32_t alignment = 1;
  int32_t type = kBufferGrow;
  int32_t position = 0;
  int32_t usedSize = 0;    // high-water mark of bytes in use, 0 to size
  int32_t alignPhase = 0;  // a wrap buffer's alignment offset carried across wraps
  int32_t useCount = 0;    // users such as buffer sounds; buffer_delete waits for 0
  RValue scratch;          // passes values to the typed slots
  bool ownsMemory = true;

 protected:
  void NoteUsed(int64_t end);

 private:
  uint64_t serial = NextSerial();
  static uint64_t NextSerial();
};

class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Standard() override;
};

// Type 3: a fixed block moved one byte at a time. Write, Read, Peek and Poke take buffer_u8 only
// and skip alignment, wrapping, growth and the used size.
class Buffer_Fast : public IBuffer {
 public:
  Buffer_Fast(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
  ~Buffer_Fast() override;
  int32_t Write(int32_t dataType, RValue* value) override;
  int32_t Read(int32_t dataType, RValue* result) override;
  void Peek(int32_t offset, int32_t dataType, RValue* result) override;
  void Poke(int32_t offset, int32_t dataType, RValue* value) override;
};

int32_t IBuffer_WriteU32(IBuffer* buffer, uint32_t value);
int32_t IBuffer_WriteU64(IBuffer* buffer, uint32_t low, uint32_t high);

// Copies size bytes (below 0: the source length) from source + sourceOffset into the buffer at the
// destination offset. With grow the destination is resized to hold them; destination wrap continues
// at its byte 0; source wrap repeats the source. Returns the end offset, or -1 when nothing can be
// copied.
int64_t IBuffer_CopyIn(IBuffer* destination, const void* source, int64_t sourceLength, int64_t sourceOffset,
                       int64_t size, int64_t destinationOffset, bool grow, bool destinationWrap, bool sourceWrap);
// The same between two raw blocks, without growth.
int64_t Buffer_CopyMemory(void* destination, int64_t destinationLength, const void* source, int64_t sourceLength,
                          int64_t sourceOffset, int64_t size, int64_t destinationOffset, bool destinationWrap,
                          bool sourceWrap);

// A plain growable block of bytes with a 64-bit position: little-endian numbers, counted texts, an
// uppercase hexadecimal text form and zlib decompression. Each user makes its own and keeps it on one
// thread.
//
// A stream being written holds its data from 0 to the position (size is the capacity); a stream being
// read (FromHex, LoadFile, Attach, a view) holds size bytes of data.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteStream {
 public:
  explicit ByteStream(int64_t initialSize = 0);
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Uses the block with that size from position 0; the external flag is not changed. A block of
  // the stream's own is released first.
  void Attach(void* memory, int64_t size);

  uint8_t* GetData() const { return data; }
  uint32_t GetSize() const { return static_cast<uint32_t>(size); }
  uint32_t GetPosition() const { return static_cast<uint32_t>(position); }
  void SetPosition(uint32_t value) { position = value; }
  // Bytes between the position and the size (0 when the position is past it).
  int64_t Remaining() const { return size > position ? size - position : 0; }
  // Whence 0: the offset taken as unsigned; 1: added to the position; 2: added to the size. Any
  // other whence changes nothing. Returns the low 32 bits of the position.
  uint32_t Seek(int64_t offset, int32_t whence);

  // Returns the bytes written: 0 for a null source, a length of 0 or below, or a failed growth.
  int64_t Write(const void* bytes, int64_t length);
  void WriteInt(int32_t v);
  void WriteInt64(int64_t v);
  void WriteReal(double v);
  // An int32 byte count (0 for null), then the bytes without a terminator.
  void WriteString(const char* text);

  // Copies up to length bytes from the position; returns how many.
  int64_t Read(void* target, int64_t length);
  int64_t ReadBytes(void* target, int64_t length) { return Read(target, length); }
  // A number cut short by the end reads as 0 and the position moves to the end.
  int32_t ReadInt();
  int64_t ReadInt64();
  double ReadReal();
  // A counted text as a new memory-manager text, null for a count of 0 or below. A count beyond
  // the bytes left reads what is left.
  char* ReadString();

  // Count above 0: with external set this stream becomes a view of the next count bytes of the
  // source (no copy; cut to what the source holds), else those bytes are appended. Count 0 appends
  // the whole source block and moves the source to its end. The source position advances past
  // what was taken. Returns the count taken.
  int64_t CopyFrom(ByteStream* source, int64_t count, bool externalView);

  // Bytes 0 to the position as uppercase hexadecimal, a memory-manager text; null when empty.
  char* ToHex() const;
  // Replaces the contents with the bytes of a hexadecimal text and rewinds. Pairs count only when
  // both characters are hexadecimal digits; the bytes come from the leading pairs.
  void FromHex(const char* text);
  // Replaces the contents with the file (save area first, then program folder) from the skip
  // count on; empty when there is no such file.
  void LoadFile(const char* name, int64_t skip);
  // Releases an own block (size becomes 0); external memory is left alone.
  void Free();
  // Undoes the byte scrambling of script texts over the region (length 0 or below: to the end).
  void Unscramble(uint32_t seed, int64_t start, int64_t length);

  bool external = false;  // the block belongs to someone else
  int64_t size = 0;
  int64_t position = 0;
  uint8_t* data = nullptr;

 private:
  bool Reserve(int64_t needed);
};

void ByteStream_Delete(ByteStream* stream);

// Inflate results besides zlib's own codes (0 done, -3 bad or truncated data, -4 out of memory).
constexpr int32_t kInflateShortWrite = -1;
constexpr int32_t kInflateOverLimit = -10;
// Output beyond this many bytes is refused unless a caller passes its own limit.
constexpr int64_t kInflateDefaultLimit = int64_t{256} << 20;

// Inflates the zlib stream from the source position into the destination, in 16 KiB chunks. Stops
// with kInflateOverLimit once the output would pass maxOutput bytes.
int32_t ByteStream_Inflate(ByteStream* source, ByteStream* destination, int64_t maxOutput = kInflateDefaultLimit);
// Reads a 32-bit compressed length at the source position and inflates that many bytes (length 0:
// the whole source block). A new stream at position 0 holding the output, or null on failure.
ByteStream* ZDecompressStream(ByteStream* source, int64_t maxOutput = kInflateDefaultLimit);

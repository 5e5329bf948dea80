// The debugger link's wire encodings: little-endian numbers, the runner's strings (u32 length + 1,
// the bytes, a zero; "<null>" for a missing text), the debugger's strings (u32 n, n bytes), and
// the code handles that stand for places in bytecode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCode;
class IBuffer;

// Packet words.
constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugRequestHeaderWord = 44;
constexpr int32_t kDebugRequestHeaderSize = 16;

// A request's bytes, read from a position. A value read at or past the end is 0, as the buffer
// reads give; a length or count that claims more than the packet still holds marks the request bad
// (the command then answers as an empty request) and nothing is allocated for it.
class DebugRequest {
 public:
  DebugRequest(const uint8_t* data, int32_t length, int32_t position)
      : data_(data), length_(length > 0 ? length : 0), position_(position) {}

  uint32_t U32();
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  double F64();
  // A debugger string; its text ends at the first zero or at n bytes.
  std::string String();
  // n bytes into out.
  bool Bytes(uint32_t n, std::vector<uint8_t>* out);
  // A count of items, each taking at least itemBytes of the packet.
  uint32_t Count(uint32_t itemBytes);

  // The unread bytes, and moving past bytes read elsewhere (a reader past the end moves to it).
  const uint8_t* Here() const { return position_ < length_ ? data_ + position_ : nullptr; }
  void Skip(size_t n) { position_ = n >= static_cast<size_t>(Remaining()) ? length_ : position_ + static_cast<int32_t>(n); }

  bool Bad() const { return bad_; }
  int32_t Remaining() const { return position_ < length_ ? length_ - position_ : 0; }
  int32_t Position() const { return position_; }

 private:
  const uint8_t* data_;
  int32_t length_;
  int32_t position_;
  bool bad_ = false;
};

// Appending to a reply buffer at its position.
void DebugOut_Bytes(IBuffer* out, const void* bytes, int32_t length);
void DebugOut_U8(IBuffer* out, uint8_t v);
void DebugOut_U16(IBuffer* out, uint16_t v);
void DebugOut_U32(IBuffer* out, uint32_t v);
inline void DebugOut_S32(IBuffer* out, int32_t v) { DebugOut_U32(out, static_cast<uint32_t>(v)); }
void DebugOut_U64(IBuffer* out, uint64_t v);
void DebugOut_F32(IBuffer* out, float v);
void DebugOut_F64(IBuffer* out, double v);
// A runner string; null goes out as "<null>".
void Debug_WriteString(IBuffer* out, const char* text);
// u32 L, the L bytes, zeros up to the next multiple of 4.
void Debug_WriteCodeBytes(IBuffer* out, const uint8_t* bytes, int32_t length);
// A count placeholder whose value is written later at the returned position.
int32_t DebugOut_Placeholder(IBuffer* out);
void DebugOut_PatchU32(IBuffer* out, int32_t at, uint32_t v);

// A place in bytecode as the debugger sees it: (code index + 1) << 32 plus the byte offset, so no
// address of this process goes on the wire. 0 for a unit without bytecode.
uint64_t Debug_CodeHandle(const CCode* unit, int32_t offset);
// The listed unit a handle names and the offset in it; null when no listed unit with bytecode has
// that index or the offset lies outside its bytecode.
CCode* Debug_CodeFromHandle(uint64_t handle, int32_t* offset);

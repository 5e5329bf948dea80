// The debugger's wire: a byte writer and reader for replies and requests (little-endian), the
// encoding of script values, and the handles by which replies name arrays and script objects.
//
// A handle is never an address: it is a checked index (an array handle into a table of held
// arrays, an object handle into the table of live objects), so a handle the debugger keeps after
// the thing is gone is answered as missing and nothing freed is ever read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KWObjectBase;
struct RValue;
struct ValueArray;

class DebugWriter {
 public:
  void U8(uint8_t v) { Raw(&v, 1); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void S32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void Raw(const void* bytes, size_t count);
  // u32 length + 1, the bytes and a zero; a missing text goes as "<null>".
  void String(const char* text);
  // A u32 0 to be patched with a count; answers its position.
  size_t Placeholder();
  void Patch(size_t at, uint32_t value);
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a request; whatever lies at or past its end reads as 0.
class DebugReader {
 public:
  DebugReader(const uint8_t* data, size_t length) : data_(data), length_(data != nullptr ? length : 0) {}
  uint8_t U8();
  uint32_t U32();
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  double F64();
  // u32 n and n bytes (the debugger counts the terminating zero); n is cut to what the request holds.
  std::string String();
  size_t Position() const { return at_; }
  size_t Remaining() const { return at_ < length_ ? length_ - at_ : 0; }

 private:
  void Take(void* out, size_t count);
  const uint8_t* data_;
  size_t length_;
  size_t at_ = 0;
};

// The entries of a request's count that its remaining bytes hold, entryBytes each.
inline uint32_t Debug_CountHeld(uint32_t n, const DebugReader& in, size_t entryBytes) {
  const size_t fits = in.Remaining() / entryBytes;
  return n < fits ? n : static_cast<uint32_t>(fits);
}

// The kind word, then the payload by kind: reals and bools f64, strings a runner string, arrays,
// pointers and objects a handle, int32 s32, int64 u64, every other kind nothing.
void Debug_WriteValue(DebugWriter& w, const RValue* value);

// Handles. An array named in a reply is held (one reference) until the handles are released, which
// the link does whenever the game runs on; a full table starts over, so older handles go stale.
constexpr int32_t kDebugHeldArrayLimit = 4096;
uint64_t DebugHandles_Issue(const RValue* value);
ValueArray* DebugHandles_Array(uint64_t handle);
KWObjectBase* DebugHandles_Object(uint64_t handle);
void DebugHandles_Release();
int32_t DebugHandles_HeldCount();

// The script-object properties section: u32 count, then each name of the object and its prototypes
// (internal "[[" names skipped) with the value the own-property lookup gives.
void Debug_WriteObjectProperties(DebugWriter& w, KWObjectBase* object, bool withEntries);
// Command 8: u32 n and n handles in, u32 n out; per handle the handle, then u32 1 and the object's
// properties, or u32 0 when it names no live object.
void Debug_SendObjectsByHandle(DebugReader& in, DebugWriter& out);

struct VMExec;

// u32 count, then every set variable of the object (its slots, else its property map): s32 the key
// plus base and the value. The locals and globals sections are this walk with base 0.
void Debug_WriteObjectVariables(DebugWriter& w, KWObjectBase* object, bool withEntries, int32_t base);
void Debug_WriteLocals(DebugWriter& w, KWObjectBase* locals, bool withEntries);
void Debug_WriteGlobals(DebugWriter& w, bool withEntries);
// The id of an instance, 0 for anything else or nothing.
uint32_t Debug_InstanceIdOf(KWObjectBase* object);
// The call frames section from the context outward (u32 0xFFFFFFFF without entries). A context
// other than the running one sends no argument values: they are not kept once it has called out.
void Debug_WriteCallFrames(DebugWriter& w, VMExec* context, bool withEntries);
// The draw-state section: u32 38, render states 1 to 35, the draw colour (ARGB), the draw alpha
// (0-255) and the 3-D switch; u32 0 without entries.
void Debug_WriteDrawState(DebugWriter& w, bool withEntries);
// The surfaces section: s32 the number of textures; when there are any, s32 the application
// surface's id and u32 count with every surface id; u32 0 without entries.
void Debug_WriteSurfaces(DebugWriter& w, bool withEntries);

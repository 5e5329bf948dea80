// The vertex-buffer builtins: creation and deletion, vertex_begin and vertex_end, the element
// writers in a validating and a fast set, vertex_submit, vertex_freeze, the counts and the
// buffers made from byte buffers.
#include <cstdio>
#include <cstring>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

namespace {

constexpr int32_t kUsagePosition = 1;
constexpr int32_t kUsageColour = 2;
constexpr int32_t kUsageNormal = 3;
constexpr int32_t kUsageTexture = 4;
// Lies outside the element usages 1..14, so it cannot be mistaken for one of them.
constexpr int32_t kAnyUsage = 0;

// ---------------------------------------------------------------------------------------------
// Validating writers

// The buffer being written, after the checks every validating writer makes; null after the error.
VertexBuffer* CheckWrite(const RValue* args, int32_t argc, int32_t expected) {
  if (argc != expected) {
    Error_Report("VERTEX BUILDER: Illegal argument count", true);
    return nullptr;
  }
  VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr || b->frozen) {
    Error_Report("VERTEX BUILDER: Illegal vertex buffer specified.", true);
    return nullptr;
  }
  // vertex_begin sets the writing format and vertex_end puts it back to -1, so this also refuses
  // writes after the end.
  if (b->writingFormatId == -1) {
    Error_Report("VERTEX BUILDER: Must use vertex_begin() before writing to buffer", true);
    return nullptr;
  }
  return b;
}

// Stores size bytes as the first unwritten element of the usage (kAnyUsage: any) and type.
void WriteElement(const RValue* args, int32_t argc, int32_t expected, int32_t usage, int32_t type, const void* value,
                  size_t size) {
  // Elements may come in any order, since each goes to its own offset. In a format of a 3D
  // position (offset 0, bit 1) and a colour (offset 12, bit 2), writing the colour first puts 4
  // bytes at 12 and sets the mask to 2; the position then makes it 3, equal to bitMask, and the
  // vertex is complete.
  VertexBuffer* b = CheckWrite(args, argc, expected);
  if (b == nullptr) return;
  const VertexFormat* f = VertexFormat_Get(b->writingFormatId);
  if (f == nullptr) {
    Error_Report("VERTEX BUILDER: vertex format invalid\n\n", true);
    return;
  }
  // Room for the whole vertex is made at its first element, so the later elements of the same
  // vertex fit without another check.
  if (b->writtenMask == 0 && !VertexBuffer_Grow(b, f->stride, f->stride)) {
    Error_Report("VERTEX BUILDER: vertex buffer too large", true);
    return;
  }
  bool matched = false;
  const VertexElement* element = nullptr;
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    // The type must match even with kAnyUsage, which keeps the number of bytes copied equal to the
    // element's size.
    if (e.type != type || (usage != kAnyUsage && e.usage != usage)) continue;
    matched = true;
    // Repeated usages fill up in format order: with two texcoords, the first vertex_texcoord call
    // takes the earlier one and the second call the later.
    if ((b->writtenMask & e.bit) == 0) {
      element = &e;
      break;
    }
  }
  if (element == nullptr) {
    Error_Report(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                         : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n",
                 true);
    return;
  }
  b->writtenMask |= element->bit;
  std::memcpy(b->data + b->writeOffset + element->offset, value, size);
  // Only a full vertex moves the offset and the count, so vertex_end can refuse a partial one by
  // looking at the mask.
  if (b->writtenMask == f->bitMask) {
    b->writtenMask = 0;
    ++b->vertexCount;
    b->writeOffset += f->stride;
  }
}

// ---------------------------------------------------------------------------------------------
// Fast writers: elements in call order, trusting the script to follow its format. They still do
// nothing for an id that names no buffer, a frozen buffer or one not being written.

void AppendElement(const RValue* args, const void* value, int32_t size) {
  // Ignores type, usage and element offsets: the bytes go down one after another, and writeOffset
  // moves with every element instead of once per vertex. For a 3D position and a colour the offset
  // goes 0, 12, 16, and the second call counts the vertex.
  VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr || b->frozen || b->writingFormatId == -1) return;
  const VertexFormat* f = VertexFormat_Get(b->writingFormatId);
  // If the format has been deleted, the size of the value stands in for the stride, which is
  // needed only to choose how far to grow.
  const int32_t stride = f != nullptr ? f->stride : size;
  if (!VertexBuffer_Grow(b, stride, size)) return;
  std::memcpy(b->data + b->writeOffset, value, static_cast<size_t>(size));
  b->writeOffset += size;
  if (++b->elementIndex >= b->elementCount) {
    ++b->vertexCount;
    b->elementIndex = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Element values

void Floats(const RValue* args, int32_t first, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = Arg_GetFloat(args, first + i);
}

// args[1] is the colour and args[2] the alpha; they are packed into one 32-bit ARGB value, the
// four bytes that a type 5 element holds.
uint32_t ColourArg(const RValue* args) { return Colour_ToARGBFloatAlpha(Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2)); }

void UBytes(const RValue* args, uint8_t out[4]) {
  // Only the low byte of each argument is kept, so 300 is stored as 44 and not clamped to 255.
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Arg_GetUInt32(args, 1 + i) & 0xFF);
}

// The validating writers differ in the expected argument count (the buffer id plus the values),
// the usage and the element type. Types 1 to 4 are that many floats, and the size passed must
// equal VertexElement_TypeSize of the type: here 2 floats, 8 bytes, type 2.
RZL_BUILTIN(F_VertexPosition) {
  float v[2];
  Floats(args, 1, 2, v);
  WriteElement(args, argc, 3, kUsagePosition, 2, v, sizeof v);
}
RZL_BUILTIN(F_VertexPosition3D) {
  float v[3];
  Floats(args, 1, 3, v);
  WriteElement(args, argc, 4, kUsagePosition, 3, v, sizeof v);
}
RZL_BUILTIN(F_VertexColour) {
  const uint32_t c = ColourArg(args);
  WriteElement(args, argc, 3, kUsageColour, 5, &c, sizeof c);
}
RZL_BUILTIN(F_VertexARGB) {
  const uint32_t c = Arg_GetUInt32(args, 1);
  WriteElement(args, argc, 2, kUsageColour, 5, &c, sizeof c);
}
RZL_BUILTIN(F_VertexTexcoord) {
  float v[2];
  Floats(args, 1, 2, v);
  WriteElement(args, argc, 3, kUsageTexture, 2, v, sizeof v);
}
RZL_BUILTIN(F_VertexNormal) {
  float v[3];
  Floats(args, 1, 3, v);
  WriteElement(args, argc, 4, kUsageNormal, 3, v, sizeof v);
}
RZL_BUILTIN(F_VertexFloat1) {
  float v[1];
  Floats(args, 1, 1, v);
  WriteElement(args, argc, 2, kAnyUsage, 1, v, sizeof v);
}
// With the usage left open, this fills whichever unwritten two-float element comes first in the
// format, be it a position or a texcoord.
RZL_BUILTIN(F_VertexFloat2) {
  float v[2];
  Floats(args, 1, 2, v);
  WriteElement(args, argc, 3, kAnyUsage, 2, v, sizeof v);
}
RZL_BUILTIN(F_VertexFloat3) {
  float v[3];
  Floats(args, 1, 3, v);
  WriteElement(args, argc, 4, kAnyUsage, 3, v, sizeof v);
}
RZL_BUILTIN(F_VertexFloat4) {
  float v[4];
  Floats(args, 1, 4, v);
  WriteElement(args, argc, 5, kAnyUsage, 4, v, sizeof v);
}
// Type 6 takes 4 bytes just as a colour (type 5) does, but the type test keeps this call from
// filling a colour element.
RZL_BUILTIN(F_VertexUByte4) {
  uint8_t v[4];
  UBytes(args, v);
  WriteElement(args, argc, 5, kAnyUsage, 6, v, sizeof v);
}

RZL_BUILTIN(F_VertexPositionFast) {
  float v[2];
  Floats(args, 1, 2, v);
  AppendElement(args, v, sizeof v);
}
RZL_BUILTIN(F_VertexPosition3DFast) {
  float v[3];
  Floats(args, 1, 3, v);
  AppendElement(args, v, sizeof v);
}
RZL_BUILTIN(F_VertexColourFast) {
  const uint32_t c = ColourArg(args);
  AppendElement(args, &c, sizeof c);
}
RZL_BUILTIN(F_VertexARGBFast) {
  const uint32_t c = Arg_GetUInt32(args, 1);
  AppendElement(args, &c, sizeof c);
}
RZL_BUILTIN(F_VertexFloat1Fast) {
  float v[1];
  Floats(args, 1, 1, v);
  AppendElement(args, v, sizeof v);
}
RZL_BUILTIN(F_VertexFloat4Fast) {
  float v[4];
  Floats(args, 1, 4, v);
  AppendElement(args, v, sizeof v);
}
RZL_BUILTIN(F_VertexUByte4Fast) {
  uint8_t v[4];
  UBytes(args, v);
  AppendElement(args, v, sizeof v);
}

// ---------------------------------------------------------------------------------------------
// Submit and freeze

// The device texture of a texture value: -1 none, a texture id, or a region (its page). False
// after reporting a value that is neither.
bool TextureOf(const RValue* args, int32_t i, uint32_t* handle) {
  *handle = 0;
  const int64_t v = Arg_GetPtrOrInt(args, i);
  if (v == -1) return true;
  DeviceTexture* t = nullptr;
  // The range test comes first because the cast could otherwise turn a large value, such as a
  // region handle, into an unrelated texture id.
  if (v >= 0 && v <= INT32_MAX && Texture_Exists(static_cast<int32_t>(v))) {
    t = Texture_GetDeviceTexture(static_cast<int32_t>(v));
  } else if (const TextureRegion* region = TextureRegion_FromHandle(v)) {
    t = Texture_GetDeviceTexture(region->page);
  } else {
    Error_Report("Illegal texture supplied.", false);
    return false;
  }
  // A known texture without a device texture is not an error: the handle stays 0 and the vertices
  // are drawn untextured.
  if (t != nullptr) {
    // Must come before the handle is read, as the device texture may not have been made yet.
    Graphics_Texture_EnsureCreated(t);
    *handle = t->texture;
  }
  return true;
}

RZL_BUILTIN(F_VertexSubmit) {
  // Set before the checks so that the early returns leave -1; a submit that succeeds returns -1
  // too.
  Result_Real(result, -1);
  if (argc != 3) {
    Error_Report("vertex_submit: Illegal argument count", true);
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr) {
    Error_Report("vertex_submit: Illegal vertex buffer specified.", true);
    return;
  }
  // Is -1 until a vertex_end or a conversion from a byte buffer gives the contents a format.
  if (b->contentFormatId == -1) {
    Error_Report("vertex_submit: Must finish with vertex_end() before submitting.", true);
    return;
  }
  const int32_t kind = Arg_GetInt32(args, 1);
  // Kind 6 is accepted only while the vertices are in memory; a frozen buffer takes kinds 1 to 5.
  if (kind < 1 || kind > (b->frozen ? 5 : 6)) {
    Error_Report("vertex_submit: Primitive type error.", true);
    return;
  }
  uint32_t texture = 0;
  if (!TextureOf(args, 2, &texture)) return;
  VertexBuffer_Submit(b, kind, texture);
}

// Without the checks of the validating set, but never on a buffer that cannot be drawn.
RZL_BUILTIN(F_VertexSubmitFast) {
  Result_Real(result, -1);
  VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t kind = Arg_GetInt32(args, 1);
  // The buffer, format and kind conditions of the validating handler, folded into one test that
  // returns without an error; a bad texture is still reported, by TextureOf.
  if (b == nullptr || b->contentFormatId == -1 || kind < 1 || kind > (b->frozen ? 5 : 6)) return;
  uint32_t texture = 0;
  if (!TextureOf(args, 2, &texture)) return;
  VertexBuffer_Submit(b, kind, texture);
}

RZL_BUILTIN(F_VertexFreeze) {
  Result_Real(result, -1);
  if (argc != 1) {
    Error_Report("vertex_freeze: Illegal argument count", true);
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr || b->frozen) {
    Error_Report("vertex_freeze: Illegal vertex buffer specified.", true);
    return;
  }
  // Freezing frees the block that the writers fill, so writing must have ended.
  if (b->writingFormatId != -1) {
    Error_Report("vertex_freeze: must end the vertex builder first", true);
    return;
  }
  // The result is dropped: if no device buffer can be made, the buffer stays unfrozen and is still
  // drawn through the batcher.
  VertexBuffer_Freeze(b);
}

RZL_BUILTIN(F_VertexFreezeFast) {
  Result_Real(result, -1);
  VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr || b->frozen || b->writingFormatId != -1) return;
  VertexBuffer_Freeze(b);
}

// ---------------------------------------------------------------------------------------------
// Buffers

RZL_BUILTIN(F_VertexCreateBuffer) {
  Result_Real(result, -1);
  if (argc != 0) {
    Error_Report("vertex_create_buffer: Illegal argument count", true);
    return;
  }
  // A starting size only; the writers grow the block as vertices arrive.
  Result_Real(result, VertexBuffer_Create(32768));
}

RZL_BUILTIN(F_VertexCreateBufferExt) {
  uint32_t size = Arg_GetUInt32(args, 0);
  // Small requests are raised, so 10 gives 256; sizes past INT32_MAX are refused below because the
  // capacity is a signed 32-bit number.
  if (size < 256) size = 256;
  if (size > INT32_MAX) {
    Result_Real(result, -1);
    Error_Report("vertex_create_buffer_ext: could not create vertex buffer", true);
    return;
  }
  Result_Real(result, VertexBuffer_Create(static_cast<int32_t>(size)));
}

RZL_BUILTIN(F_VertexDeleteBuffer) {
  Result_Real(result, -1);
  if (argc != 1) {
    Error_Report("vertex_delete_buffer: Illegal argument count", true);
    return;
  }
  const uint32_t id = Arg_GetUInt32(args, 0);
  // The id is read unsigned, so values above INT32_MAX must be refused before the cast to a signed
  // id.
  if (id > INT32_MAX || VertexBuffer_Get(static_cast<int32_t>(id)) == nullptr) {
    Error_Report("vertex_delete_buffer: Invalid vertex buffer specified", true);
    return;
  }
  VertexBuffer_Destroy(static_cast<int32_t>(id));
}

RZL_BUILTIN(F_VertexBegin) { VertexBuffer_Begin(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_VertexEnd) { VertexBuffer_End(Arg_GetInt32(args, 0)); }

RZL_BUILTIN(F_VertexGetNumber) {
  Result_Real(result, 0);
  if (argc != 1) {
    Error_Report("vertex_get_number: Illegal argument count", true);
    return;
  }
  const VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr) {
    Error_Report("vertex_get_number: specified vertex buffer doesn't exists", true);
    return;
  }
  // Counts complete vertices; freezing keeps the number, so it also answers for a frozen buffer.
  Result_Real(result, b->vertexCount);
}

RZL_BUILTIN(F_VertexGetBufferSize) {
  const VertexBuffer* b = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (b == nullptr) {
    Result_Real(result, -1);
    Error_Raise("Vertex Buffer index is out of range");
    return;
  }
  // The size of the block in bytes, not the part in use; it rises when a writer has to grow the
  // block.
  Result_Real(result, b->capacity);
}

// The byte buffer and the format every conversion starts from; false after the fatal error.
bool ConversionSource(const RValue* args, int32_t argc, int32_t expected, const char* name, IBuffer** buffer,
                      const VertexFormat** format) {
  char text[160];
  if (argc != expected) {
    std::snprintf(text, sizeof text, "%s: Illegal argument count", name);
    Error_Report(text, true);
    return false;
  }
  *buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (*buffer == nullptr) {
    std::snprintf(text, sizeof text, "%s: specified buffer doesn't exists", name);
    Error_Report(text, true);
    return false;
  }
  *format = VertexFormat_Get(Arg_GetInt32(args, 1));
  // Refusing a stride of 0 here lets both callers divide by it.
  if (*format == nullptr || (*format)->stride <= 0) {
    std::snprintf(text, sizeof text, "%s: specified vertex format doesn't exist", name);
    Error_Report(text, true);
    return false;
  }
  return true;
}

// Platform_NeedsByteSwap() is false here: the vertices keep the byte order the buffer holds.
RZL_BUILTIN(F_VertexCreateBufferFromBuffer) {
  Result_Real(result, -1);
  IBuffer* source = nullptr;
  const VertexFormat* f = nullptr;
  if (!ConversionSource(args, argc, 2, "vertex_create_buffer_from_buffer", &source, &f)) return;
  const int32_t used = source->GetUsedSize();
  const int32_t id = VertexBuffer_Create(used > 256 ? used : 256);
  VertexBuffer* b = VertexBuffer_Get(id);
  if (used > 0) std::memcpy(b->data, source->GetDataPtr(), static_cast<size_t>(used));
  // Leaves the buffer as vertex_begin and vertex_end would: not being written and with a content
  // format, so it can be submitted or frozen at once.
  b->writingFormatId = -1;
  b->contentFormatId = f->id;
  b->writeOffset = used;
  // Rounds down: 100 bytes in a 24-byte format make 4 vertices, and the last 4 bytes belong to
  // none.
  b->vertexCount = static_cast<int32_t>(static_cast<uint32_t>(used) / static_cast<uint32_t>(f->stride));
  b->elementCount = f->elementCount;
  b->reserved = 0;
  b->elementIndex = 0;
  b->writtenMask = 0;
  Result_Real(result, id);
}

RZL_BUILTIN(F_VertexCreateBufferFromBufferExt) {
  Result_Real(result, -1);
  const char* name = "vertex_create_buffer_from_buffer_ext";
  IBuffer* source = nullptr;
  const VertexFormat* f = nullptr;
  if (!ConversionSource(args, argc, 4, name, &source, &f)) return;
  const int64_t offset = Arg_GetInt64(args, 2);
  const int64_t count = Arg_GetInt64(args, 3);
  const int64_t size = source->size;
  const bool wrap = source->type == kBufferWrap;
  // The count is held to what a vertex buffer can take before it is multiplied; the range must
  // lie inside a buffer that does not wrap.
  const bool countFits = count >= 0 && count <= INT32_MAX / f->stride;
  // With a stride of 24 the largest count is 2147483647 / 24 = 89478485, so bytes fits in 32 bits;
  // a refused count gives 0 here and is reported by the next test.
  const int64_t bytes = countFits ? count * f->stride : 0;
  // Comparing bytes with size - offset cannot overflow once offset lies in 0..size: in 1000 bytes
  // at offset 960, one 24-byte vertex fits in the 40 left and two (48) do not. A wrapping source
  // takes any offset, but must hold something if anything is to be copied.
  if (!countFits || (!wrap && (offset < 0 || offset > size || bytes > size - offset)) ||
      (wrap && bytes > 0 && size <= 0)) {
    Error_Report("vertex_create_buffer_from_buffer_ext: specified range is outside the buffer", true);
    return;
  }
  const int32_t id = VertexBuffer_Create(static_cast<int32_t>(bytes));
  VertexBuffer* b = VertexBuffer_Get(id);
  if (bytes > 0) Buffer_CopyMemory(b->data, bytes, source->GetDataPtr(), size, offset, bytes, 0, false, wrap);
  b->writingFormatId = -1;
  b->contentFormatId = f->id;
  b->writeOffset = static_cast<int32_t>(bytes);
  b->vertexCount = static_cast<int32_t>(count);
  b->elementCount = f->elementCount;
  b->reserved = 0;
  b->elementIndex = 0;
  b->writtenMask = 0;
  Result_Real(result, id);
}

// The third column is the argument count, the same number the validating handlers check. The
// writers, submit and freeze are registered with their validating handlers, which stay in force
// until Vertex_SetReleaseMode picks the fast set.
constexpr BuiltinRow kRows[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1, 0},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1, 0},
    {"vertex_begin", F_VertexBegin, 2, 0},
    {"vertex_end", F_VertexEnd, 1, 0},
    {"vertex_position", F_VertexPosition, 3, 0},
    {"vertex_position_3d", F_VertexPosition3D, 4, 0},
    {"vertex_colour", F_VertexColour, 3, 0},
    {"vertex_color", F_VertexColour, 3, 0},
    {"vertex_argb", F_VertexARGB, 2, 0},
    {"vertex_texcoord", F_VertexTexcoord, 3, 0},
    {"vertex_normal", F_VertexNormal, 4, 0},
    {"vertex_float1", F_VertexFloat1, 2, 0},
    {"vertex_float2", F_VertexFloat2, 3, 0},
    {"vertex_float3", F_VertexFloat3, 4, 0},
    {"vertex_float4", F_VertexFloat4, 5, 0},
    {"vertex_ubyte4", F_VertexUByte4, 5, 0},
    {"vertex_submit", F_VertexSubmit, 3, 0},
    {"vertex_freeze", F_VertexFreeze, 1, 0},
    {"vertex_get_number", F_VertexGetNumber, 1, 0},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1, 0},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2, 0},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4, 0},
};

// One builtin with its handler for either mode; the name must be spelled as in kRows, since the
// replacement goes by name.
struct Swap {
  const char* name;
  BuiltinHandler validating;
  BuiltinHandler fast;
};
// The fast set shares handlers where the sizes agree: two, three and four floats, four bytes.
constexpr Swap kSwaps[] = {
    {"vertex_position", F_VertexPosition, F_VertexPositionFast},
    {"vertex_position_3d", F_VertexPosition3D, F_VertexPosition3DFast},
    {"vertex_colour", F_VertexColour, F_VertexColourFast},
    {"vertex_color", F_VertexColour, F_VertexColourFast},
    {"vertex_argb", F_VertexARGB, F_VertexARGBFast},
    {"vertex_texcoord", F_VertexTexcoord, F_VertexPositionFast},
    {"vertex_normal", F_VertexNormal, F_VertexPosition3DFast},
    {"vertex_float1", F_VertexFloat1, F_VertexFloat1Fast},
    {"vertex_float2", F_VertexFloat2, F_VertexPositionFast},
    {"vertex_float3", F_VertexFloat3, F_VertexPosition3DFast},
    {"vertex_float4", F_VertexFloat4, F_VertexFloat4Fast},
    {"vertex_ubyte4", F_VertexUByte4, F_VertexUByte4Fast},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitFast},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeFast},
};

}  // namespace

// Works in either direction. The two sets track a half-written vertex in different fields,
// writtenMask and elementIndex, so a mode change belongs between vertices and not inside one.
void Vertex_SetReleaseMode(bool validating) {
  for (const Swap& s : kSwaps) BuiltinFunction_Replace(s.name, validating ? s.validating : s.fast);
}

void VertexBuffer_RegisterFunctions() { Builtin_AddRows(kRows); }

// The buffer builtins. A bad id reports the non-fatal "Illegal Buffer Index" (unless the builtin says
// otherwise) and leaves the builtin's default result.
#include <cstdint>
#include <cstdio>

#include "data/buffer.h"
#include "data/buffer_async.h"
#include "runtime/gfx_interface.h"
#include "data/buffer_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// Resolves args[i] through the buffer table and reports a miss before giving null, so a caller
// only has to leave when it gets null. Passing a null badIdText makes the lookup silent.
IBuffer* BufferArg(RValue* args, int32_t i, const char* badIdText = "Illegal Buffer Index") {
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, i));
  if (buffer == nullptr && badIdText != nullptr) Error_Report(badIdText, false);
  return buffer;
}

// Kinds a buffer id may be read from without an argument error.
bool IsNumberLike(const RValue* v) {
  // A string passes here and is left to Arg_GetInt32 to convert. Any kind not listed makes the
  // callers answer with their default before any conversion is tried.
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    default: return false;
  }
}

// False after reporting an alignment the buffers do not take; `prefix` names the builtin.
bool AlignmentAllowed(const char* prefix, int32_t alignment) {
  // Both ends are included: 1 and 1024 pass, 0 and 1025 are reported. Powers of two are not
  // required, so 3 passes as well.
  if (alignment >= 1 && alignment <= 1024) return true;
  char text[160];
  std::snprintf(text, sizeof text, "%sIllegal alignment size", prefix);
  Error_Report(text, false);
  return false;
}

RZL_BUILTIN(F_BufferCreate) {
  // Set before any check, so every early return below leaves -1 as the id.
  Result_Real(result, -1);
  const int32_t size = Arg_GetInt32(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  // A size of 0 is refused too, even for a growing buffer.
  if (size <= 0) {
    Error_Report("buffer_create: Illegal size", false);
    return;
  }
  if (!AlignmentAllowed("buffer_create: ", alignment)) return;
  // The type is checked inside Buffer_Create, which gives -1 for an unknown one, so that value
  // also reaches the script.
  Result_Real(result, Buffer_Create(size, type, alignment));
}

RZL_BUILTIN(F_BufferDelete) {
  const int32_t id = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(id);
  // An id with no buffer is passed over without a message, so deleting the same id twice is quiet
  // as long as the slot has not been filled again.
  if (buffer == nullptr) return;
  // The use count has to be tested here because Buffer_DeleteIndex deletes without looking at it.
  // A buffer still counted as used keeps its slot and its id.
  if (buffer->useCount > 0) {
    Error_Report("Cannot delete buffer, it's in use", false);
    return;
  }
  Buffer_DeleteIndex(id);
}

RZL_BUILTIN(F_BufferWrite) {
  // The lookup and the bad id message are in Buffer_WriteByIndex. The script gets -1 for a bad id,
  // otherwise the code that the buffer's own Write returned.
  Result_Real(result, Buffer_WriteByIndex(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &args[2]));
}

RZL_BUILTIN(F_BufferRead) {
  Result_Real(result, 0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  // Read puts the value, or on some failures a code, into result. Both tests are needed: a good
  // read may give any number, so the value alone does not prove a failure. Other failures keep
  // what Read stored; a fast buffer, for instance, leaves 0 there, and nothing is reported.
  if (buffer->Read(Arg_GetInt32(args, 1), &result) != kBufferOk && result.kind == VALUE_REAL &&
      result.real == kBufferOutside) {
    Error_Report("Attempting to read from outside the buffer, returning 0", false);
    Result_Real(result, 0);
  }
}

RZL_BUILTIN(F_BufferPeek) {
  // No default is set first: on a bad id the result stays as the builtin received it, and
  // otherwise Peek fills it.
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  buffer->Peek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &result);
}

RZL_BUILTIN(F_BufferPoke) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  // The value is passed as an RValue and not converted here, since its meaning depends on the data
  // type in args[2]. A fast buffer ignores an offset outside its size.
  buffer->Poke(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

RZL_BUILTIN(F_BufferSeek) {
  Result_Real(result, -1);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  // Gives whatever Seek returns, so -1 from the line above is seen when the id is bad.
  Result_Real(result, buffer->Seek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

RZL_BUILTIN(F_BufferTell) {
  Result_Real(result, -1);
  if (IBuffer* buffer = BufferArg(args, 0)) Result_Real(result, buffer->position);
}

RZL_BUILTIN(F_BufferGetSize) {
  Result_Real(result, -1);
  if (IBuffer* buffer = BufferArg(args, 0)) Result_Real(result, buffer->size);
}

RZL_BUILTIN(F_BufferResize) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Resize(Arg_GetInt32(args, 1));
}

RZL_BUILTIN(F_BufferGetType) {
  Result_Real(result, -1);
  // Unlike most builtins here, this one and buffer_get_alignment stay silent on a bad id: they
  // call Buffer_Get directly and leave -1. Testing the kind first keeps Arg_GetInt32 from raising
  // an argument error.
  if (!IsNumberLike(&args[0])) return;
  if (IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0))) Result_Real(result, buffer->type);
}

RZL_BUILTIN(F_BufferGetAlignment) {
  Result_Real(result, -1);
  if (!IsNumberLike(&args[0])) return;
  if (IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0))) Result_Real(result, buffer->alignment);
}

RZL_BUILTIN(F_BufferExists) {
  // The order of the two tests matters: && stops before Arg_GetInt32 sees a kind it would complain
  // about, so asking about such a value simply answers false.
  Result_BoolValue(result, IsNumberLike(&args[0]) && Buffer_Get(Arg_GetInt32(args, 0)) != nullptr);
}

RZL_BUILTIN(F_BufferSizeOf) { Result_Real(result, Buffer_SizeOfType(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_BufferGetAddress) {
  IBuffer* buffer = BufferArg(args, 0, "buffer_get_address: Illegal Buffer Index");
  if (buffer == nullptr) return;
  Result_Pointer(result, buffer->GetDataPtr());
}

RZL_BUILTIN(F_BufferFill) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  // The arguments are not passed in script order: the fifth goes second, ahead of the third and
  // the value.
  buffer->Fill(Arg_GetInt32(args, 1), Arg_GetInt32(args, 4), Arg_GetInt32(args, 2), &args[3]);
}

RZL_BUILTIN(F_BufferCopy) {
  Result_Real(result, 0);
  const int32_t sourceId = Arg_GetInt32(args, 0);
  const int32_t destinationId = Arg_GetInt32(args, 3);
  IBuffer* source = Buffer_Get(sourceId);
  IBuffer* destination = Buffer_Get(destinationId);
  // One message covers both lookups, so a bad destination id is reported with this text too. Two
  // equal ids that name no buffer also end here and not at the next test.
  if (source == nullptr || destination == nullptr) {
    Error_Report("Illegal Source Buffer Index", false);
    return;
  }
  // Ids stand for slots, so equal ids mean the same buffer. Copy therefore gets two different
  // buffers from here.
  if (sourceId == destinationId) {
    Error_Report("Source and Destination buffers can't be the same", false);
    return;
  }
  // What Copy does is not passed on: the result stays 0 after a copy as well as after an error.
  source->Copy(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), destination, Arg_GetInt32(args, 4));
}

RZL_BUILTIN(F_BufferMd5) {
  // The digest is written into result by the buffer itself. A bad id leaves the result untouched.
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->MD5(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_BufferSha1) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->SHA1(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_BufferBase64Encode) {
  if (IBuffer* buffer = BufferArg(args, 0)) {
    buffer->Base64Encode(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  }
}

RZL_BUILTIN(F_BufferBase64Decode) {
  Result_Real(result, -1);
  // The buffer is filled before it enters the table. A failed decode can then be undone with a
  // plain delete, and no id is used up.
  auto* buffer = new Buffer_Standard();
  // A return of 0 is taken as failure.
  if (buffer->Base64Decode(Arg_GetString(args, 0), 0, -1) == 0) {
    delete buffer;
    Error_Report("Cannot load buffer file", false);
    return;
  }
  // From here the table holds the buffer, and the script must end it with buffer_delete.
  Result_Real(result, Buffer_Add(buffer));
}

RZL_BUILTIN(F_BufferBase64DecodeExt) {
  // Decodes into an existing buffer, with the script's number where buffer_base64_decode passes 0.
  // The return value is dropped, so a failed decode is not reported here.
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Base64Decode(Arg_GetString(args, 1), Arg_GetInt32(args, 2), -1);
}

RZL_BUILTIN(F_BufferSave) {
  Result_Real(result, 0);
  // Passes 0 and -1 where buffer_save_ext passes the script's two numbers. The result is 0 whether
  // or not the file was written.
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Save(Arg_GetString(args, 1), 0, -1);
}

RZL_BUILTIN(F_BufferSaveExt) {
  if (IBuffer* buffer = BufferArg(args, 0)) {
    buffer->Save(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
  }
}

RZL_BUILTIN(F_BufferLoad) {
  Result_Real(result, -1);
  // Follows the same order as buffer_base64_decode: fill first, add to the table only on success.
  // A missing file thus costs no slot.
  auto* buffer = new Buffer_Standard();
  if (buffer->Load(Arg_GetString(args, 0), 0, -1, 0) == 0) {
    delete buffer;
    Error_Report("Cannot load buffer file", false);
    return;
  }
  Result_Real(result, Buffer_Add(buffer));
}

RZL_BUILTIN(F_BufferLoadExt) {
  // Loads into an existing buffer. Only the last number comes from the script; buffer_load_partial
  // lets it give the other two as well. Neither builtin reports a failed load here.
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Load(Arg_GetString(args, 1), 0, -1, Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_BufferLoadPartial) {
  if (IBuffer* buffer = BufferArg(args, 0)) {
    buffer->Load(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  }
}

RZL_BUILTIN(F_BufferGetSurface) {
  const int32_t surface = Arg_GetInt32(args, 1);
  // The surface is tested before the buffer, so when both are bad only the surface is reported.
  // buffer_set_surface keeps the same order.
  if (!g_Gfx.surfaceExists(surface)) {
    Error_Report("Error in buffer_get_surface(): surface does not exist", false);
    return;
  }
  IBuffer* buffer = BufferArg(args, 0, "Error in buffer_get_surface(): Illegal Buffer Index");
  if (buffer == nullptr) return;
  buffer->GetSurface(surface, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

RZL_BUILTIN(F_BufferSetSurface) {
  const int32_t surface = Arg_GetInt32(args, 1);
  if (!g_Gfx.surfaceExists(surface)) {
    Error_Report("Error in buffer_set_surface(): surface does not exist", false);
    return;
  }
  IBuffer* buffer = BufferArg(args, 0, "Error in buffer_set_surface(): Illegal Buffer Index");
  if (buffer == nullptr) return;
  buffer->SetSurface(surface, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

// ---------------------------------------------------------------------------------------------
// Vertex-buffer copies

constexpr int64_t kMaxBufferBytes = 0x7FFFFFFF;

// The vertex buffer with the three checks every copy makes first; false after reporting.
bool CheckedVertexBuffer(int32_t id, const char* prefix, const char* frozenText, const char* emptyText,
                         const char* missingText, VertexBufferView* view) {
  char text[160];
  // This must come first because it fills *view, which the later tests read. snprintf cuts a
  // message that would not fit in text.
  if (!g_Gfx.vertexBufferView(id, view)) {
    std::snprintf(text, sizeof text, "%s%s", prefix, missingText);
    Error_Report(text, false);
    return false;
  }
  if (view->frozen) {
    std::snprintf(text, sizeof text, "%s%s", prefix, frozenText);
    Error_Report(text, false);
    return false;
  }
  // A vertex buffer without a format is reported as empty, since there is no stride to measure its
  // vertices with.
  if (view->vertexCount <= 0 || !view->hasFormat) {
    std::snprintf(text, sizeof text, "%s%s", prefix, emptyText);
    Error_Report(text, false);
    return false;
  }
  return true;
}

// Cuts the range to the vertices there are; false after reporting a bad range.
bool CheckedRange(const char* prefix, const VertexBufferView& view, int32_t first, int32_t* count) {
  char text[160];
  if (*count <= 0) {
    std::snprintf(text, sizeof text, "%sSpecified number of verts invalid.", prefix);
    Error_Report(text, false);
    return false;
  }
  // Once this has passed, at least one vertex lies at or after first, so the cut below cannot
  // bring *count to 0.
  if (first < 0 || first >= view.vertexCount) {
    std::snprintf(text, sizeof text, "%sSpecified start vertex out of range.", prefix);
    Error_Report(text, false);
    return false;
  }
  // With 10 vertices, first 8 and *count 5, only 2 are left and *count becomes 2. Subtracting
  // avoids first + *count, which could overflow for a huge count.
  if (*count > view.vertexCount - first) *count = view.vertexCount - first;
  return true;
}

// Copies count vertices from first into the buffer; the vertex bytes bound what is read.
void CopyVertices(IBuffer* destination, const VertexBufferView& view, int32_t first, int32_t count, int64_t offset,
                  bool grow, bool wrap) {
  // One factor is widened before multiplying: 100,000,000 vertices of 36 bytes make 3,600,000,000,
  // which does not fit in 32 bits.
  const int64_t from = static_cast<int64_t>(first) * view.stride;
  const int64_t bytes = static_cast<int64_t>(count) * view.stride;
  // The bytes held can be fewer than the vertex count suggests. A start beyond them copies nothing
  // and leaves the destination as it was.
  if (from >= view.bytes) return;
  // With 100 bytes held, a stride of 12, first 6 and count 4, the copy starts at 72 and wants 48
  // bytes, but only the 28 that are left are taken.
  IBuffer_CopyIn(destination, view.data, view.bytes, from, bytes < view.bytes - from ? bytes : view.bytes - from,
                 offset, grow, wrap, false);
  // Platform_NeedsByteSwap() is false here: the copied vertices keep their byte order.
}

// The vertex buffer a new buffer is made from; false after reporting.
bool CreationSource(const RValue* args, const char* prefix, VertexBufferView* view) {
  // Both creating builtins have the vertex buffer id as their first argument and differ only in
  // the prefix of their messages.
  return CheckedVertexBuffer(Arg_GetInt32(args, 0), prefix, "Can't create buffer from frozen vertex buffer.",
                             "Can't create buffer from empty vertex buffer.", "Specified vertex buffer doesn't exist.",
                             view);
}

// A new buffer of count vertices; its id, or -1 after reporting.
int32_t CreateFromVertices(const VertexBufferView& view, int32_t first, int32_t count, int32_t type,
                           int32_t alignment) {
  const int64_t bytes = static_cast<int64_t>(count) * view.stride;
  int32_t id = -1;
  // If this is skipped, id stays -1, Buffer_Get gives null for it, and an oversized copy, a bad
  // stride and a refused creation all meet in the one report below.
  if (bytes <= kMaxBufferBytes && view.stride > 0) id = Buffer_Create(static_cast<int32_t>(bytes), type, alignment);
  IBuffer* buffer = Buffer_Get(id);
  if (buffer == nullptr) {
    Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return -1;
  }
  // The new buffer is exactly as large as the copy, so neither growing nor wrapping is asked for.
  CopyVertices(buffer, view, first, count, 0, false, false);
  return id;
}

RZL_BUILTIN(F_BufferCreateFromVertexBuffer) {
  Result_Real(result, -1);
  const char* prefix = "buffer_create_from_vertex_buffer: ";
  VertexBufferView view{};
  if (!CreationSource(args, prefix, &view)) return;
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (!AlignmentAllowed(prefix, alignment)) return;
  // The vertex count needs no range check: CreationSource has already refused anything not above
  // 0.
  Result_Real(result, CreateFromVertices(view, 0, view.vertexCount, type, alignment));
}

RZL_BUILTIN(F_BufferCreateFromVertexBufferExt) {
  Result_Real(result, -1);
  const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
  VertexBufferView view{};
  if (!CreationSource(args, prefix, &view)) return;
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  const int32_t first = Arg_GetInt32(args, 3);
  // Not const, because CheckedRange shortens it to the vertices that are there. A count that is
  // too large is no error, while a bad start is.
  int32_t count = Arg_GetInt32(args, 4);
  if (!AlignmentAllowed(prefix, alignment)) return;
  if (!CheckedRange(prefix, view, first, &count)) return;
  if (!view.hasFormat) {
    Error_Report("buffer_create_from_vertex_buffer_ext: vertex format is invalid.", false);
    return;
  }
  Result_Real(result, CreateFromVertices(view, first, count, type, alignment));
}

RZL_BUILTIN(F_BufferCopyFromVertexBuffer) {
  const char* prefix = "buffer_copy_from_vertex_buffer: ";
  VertexBufferView view{};
  if (!CheckedVertexBuffer(Arg_GetInt32(args, 0), prefix, "Can't copy from frozen vertex buffer.",
                           "Can't copy from empty vertex buffer.", "Illegal Vertex Buffer Index", &view)) {
    return;
  }
  const int32_t first = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  if (!CheckedRange(prefix, view, first, &count)) return;
  if (!view.hasFormat) {
    Error_Report("buffer_copy_from_vertex_buffer: vertex format is invalid.", false);
    return;
  }
  // The destination is looked up last, so a bad vertex buffer or range is reported in preference
  // to a bad destination id.
  IBuffer* destination = BufferArg(args, 3, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
  if (destination == nullptr) return;
  // A destination of size 0 is allowed to grow whatever its type, as nothing would fit in it
  // otherwise. Wrapping is asked for only with a wrapping buffer.
  CopyVertices(destination, view, first, count, Arg_GetInt32(args, 4),
               destination->type == kBufferGrow || destination->size == 0, destination->type == kBufferWrap);
}

// ---------------------------------------------------------------------------------------------
// Asynchronous saves and loads

RZL_BUILTIN(F_BufferSaveAsync) {
  // The returned number comes straight from BufferAsync_Save. How the save went is learned later,
  // from the map of asynchronous event 72.
  Result_Real(result, BufferAsync_Save(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3)));
}

RZL_BUILTIN(F_BufferLoadAsync) {
  // The target is named by id and looked up when the request runs, so the script must keep the
  // buffer until the event arrives.
  Result_Real(result, BufferAsync_Load(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3)));
}

RZL_BUILTIN(F_BufferAsyncGroupBegin) { BufferAsync_GroupBegin(Arg_GetString(args, 0)); }

RZL_BUILTIN(F_BufferAsyncGroupOption) {
  // The value is handed over unconverted, since its kind depends on which option is named.
  Result_Real(result, BufferAsync_GroupOption(Arg_GetString(args, 0), &args[1]));
}

RZL_BUILTIN(F_BufferAsyncGroupEnd) { Result_Real(result, BufferAsync_GroupEnd()); }

}  // namespace

void Buffer_RegisterFunctions() {
  // The first number of each row is one more than the highest args index its function reads:
  // buffer_fill reads args[4] and has 5. A builtin that starts reading a further argument needs
  // its row changed with it.
  static const BuiltinRow kBuiltins[] = {
      {"buffer_create", F_BufferCreate, 3, 0},
      {"buffer_delete", F_BufferDelete, 1, 0},
      {"buffer_write", F_BufferWrite, 3, 0},
      {"buffer_read", F_BufferRead, 2, 0},
      {"buffer_peek", F_BufferPeek, 3, 0},
      {"buffer_poke", F_BufferPoke, 4, 0},
      {"buffer_seek", F_BufferSeek, 3, 0},
      {"buffer_tell", F_BufferTell, 1, 0},
      {"buffer_get_size", F_BufferGetSize, 1, 0},
      {"buffer_resize", F_BufferResize, 2, 0},
      {"buffer_get_type", F_BufferGetType, 1, 0},
      {"buffer_get_alignment", F_BufferGetAlignment, 1, 0},
      {"buffer_exists", F_BufferExists, 1, 0},
      {"buffer_sizeof", F_BufferSizeOf, 1, 0},
      {"buffer_get_address", F_BufferGetAddress, 1, 0},
      {"buffer_fill", F_BufferFill, 5, 0},
      {"buffer_copy", F_BufferCopy, 5, 0},
      {"buffer_md5", F_BufferMd5, 3, 0},
      {"buffer_sha1", F_BufferSha1, 3, 0},
      {"buffer_base64_encode", F_BufferBase64Encode, 3, 0},
      {"buffer_base64_decode", F_BufferBase64Decode, 1, 0},
      {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, 0},
      {"buffer_save", F_BufferSave, 2, 0},
      {"buffer_save_ext", F_BufferSaveExt, 4, 0},
      {"buffer_load", F_BufferLoad, 1, 0},
      {"buffer_load_ext", F_BufferLoadExt, 3, 0},
      {"buffer_load_partial", F_BufferLoadPartial, 5, 0},
      {"buffer_get_surface", F_BufferGetSurface, 5, 0},
      {"buffer_set_surface", F_BufferSetSurface, 5, 0},
      {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3, 0},
      {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5, 0},
      {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5, 0},
      {"buffer_save_async", F_BufferSaveAsync, 4, 0},
      {"buffer_load_async", F_BufferLoadAsync, 4, 0},
      {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, 0},
      {"buffer_async_group_option", F_BufferAsyncGroupOption, 2, 0},
      {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0, 0},
  };
  Builtin_AddRows(kBuiltins);
}

/*
 * Gathers vertices in the one array of g_Batch so that many small requests become a single device
 * draw. Requests that the header's inline path cannot append come to Graphics_Batch_OpenVerts,
 * which grows the array or flushes and opens a new batch. GraphicsFlush draws the open batch,
 * closes it and then sends the pending render states, so those states affect later vertices and
 * not the ones already gathered. Frozen vertex buffers bypass the array, but drawing one flushes
 * first, which keeps the drawing order.
 */
#include "gfx/batch.h"

#include <cstring>

#include "gfx/vertex_format.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/shader.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/devtools_interface.h"

BatchState g_Batch;

void Graphics_ResetBatchCounters() {
  g_Batch.drawCalls = 0;
  g_Batch.textureSwaps = 0;
}

namespace {

// Device vertex buffers made so far and their bytes, for the message of a refused one.
int32_t g_BuffersCreated = 0;
// Both totals only grow: releasing a buffer does not lower them.
int64_t g_BufferBytes = 0;

// The built-in formats are named by their vertex size, so the format is its own stride; a custom
// id is looked up. A result of 0 makes callers refuse the request.
int32_t StrideOf(int32_t format) {
  if (format == kVertexFormatColour || format == kVertexFormatTextured || format == kVertexFormatNormalTextured) {
    return format;
  }
  if ((format & kVertexFormatCustom) != 0) return VertexFormat_StrideOf(format);
  return 0;
}

uint32_t FvfOf(int32_t format) {
  switch (format) {
    case kVertexFormatColour:
      return kDevFvfColour;
    case kVertexFormatTextured:
      return kDevFvfColourTexture;
    default:
      return kDevFvfNormalColourTexture;
  }
}

// Leaves count alone, so a caller that drops or has drawn the vertices resets it as well. With
// noAppend set, the inline path cannot write into the array until a batch is opened.
void CloseBatch() {
  g_Batch.kind = -1;
  g_Batch.noAppend = true;
  g_Batch.texture = kBatchNoTexture;
  g_Batch.format = 0;
}

}  // namespace

void* Graphics_Batch_OpenVerts(int32_t kind, uint32_t texture, int32_t format, int32_t count) {
  BatchState& b = g_Batch;
  if (count < 0) count = 0;
  const bool matches = b.kind == kind && b.texture == texture && b.format == format && !b.noAppend &&
                       g_GPUState.combinedDirty == 0;
  // Computed with the open batch's stride, so it means something only when matches holds; both
  // tests below check that first.
  const int64_t needed = (int64_t{b.count} + count) * b.stride;
  if (matches && needed <= Graphics_Batch_MaxBytes()) {
    // The open batch is full: a larger array keeps it one draw.
    if (needed > b.capacity) {
      // Doubling from 294912 bytes reaches the 2359296 of Graphics_Batch_MaxBytes in three steps.
      int64_t capacity = b.capacity;
      while (capacity < needed) capacity *= 2;
      auto* array = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(capacity)));
      std::memcpy(array, b.array, static_cast<size_t>(int64_t{b.count} * b.stride));
      std::memset(array + int64_t{b.count} * b.stride, 0, static_cast<size_t>(capacity - int64_t{b.count} * b.stride));
      // Growing moves the array, so a pointer from an earlier request is dead after the next one:
      // write the vertices before asking for more.
      Memory_Free(b.array);
      b.array = array;
      b.capacity = capacity;
    }
  } else if (!matches || needed > b.capacity) {
    GraphicsFlush();
    const int32_t stride = StrideOf(format);
    // The old batch is already drawn and closed here, so an unknown format leaves no batch open.
    if (stride == 0) return nullptr;
    b.kind = kind;
    b.texture = texture;
    b.format = format;
    b.stride = stride;
    const int64_t bytes = int64_t{count} * stride;
    // The flush has drawn the old vertices, so a larger array needs no copy. A single request may
    // exceed Graphics_Batch_MaxBytes; the array then simply keeps that larger size.
    if (b.capacity < bytes) {
      Memory_Free(b.array);
      b.array = nullptr;
      while (b.capacity < bytes) b.capacity *= 2;
    }
    if (b.array == nullptr) {
      b.array = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(b.capacity)));
      std::memset(b.array, 0, static_cast<size_t>(b.capacity));
    }
    b.count = 0;
    // Strips and fans never grow: the next request opens a batch of its own.
    b.noAppend = kind == kPrimitiveLineStrip || kind == kPrimitiveTriangleStrip || kind == kPrimitiveTriangleFan;
  }
  uint8_t* at = b.array + static_cast<int64_t>(b.stride) * b.count;
  b.count += count;
  return at;
}

void Graphics_Batch_ReturnVerts(int32_t n) {
  if (g_Batch.kind < 0 || n <= 0) return;
  g_Batch.count = n > g_Batch.count ? 0 : g_Batch.count - n;
}

void Graphics_Batch_Draw(int32_t kind, int32_t vertexCount, uint32_t, int32_t format) {
  // Vertices past the last whole primitive are never drawn.
  const int32_t vertices = Primitive_WholeVertices(kind, vertexCount);
  // Without a device the vertices are dropped, yet GraphicsFlush still closes the batch.
  if (vertices < 1 || g_Device == nullptr) return;
  if ((format & kVertexFormatCustom) != 0) {
    // A format whose layout the device could not make is not drawn.
    const uint32_t declaration = VertexFormat_DeclarationOf(format);
    if (declaration == 0) return;
    g_Device->DrawPrimitiveUPDecl(kind, vertices, declaration, g_Batch.array, g_Batch.stride);
  } else {
    g_Device->DrawPrimitiveUP(kind, vertices, FvfOf(format), g_Batch.array, g_Batch.stride);
  }
  ++g_Batch.drawCalls;
}

void GraphicsFlush() {
  const ProfilerSection section(kSectionGraphicsFlush);
  BatchState& b = g_Batch;
  if (b.kind >= 0) {
    if (b.texture != b.lastTexture) {
      ++b.textureSwaps;
      b.lastTexture = b.texture;
    }
    if (g_Device != nullptr) g_Device->SetTexture(Shader_BaseSamplerRegister(), b.texture);
    Graphics_Batch_Draw(b.kind, b.count, b.texture, b.format);
    b.count = 0;
    CloseBatch();
  }
  // Sent even when no batch was open.
  GPUState::Flush();
}

void Graphics_Batch_EndFrame() {
  g_Batch.count = 0;
  CloseBatch();
}

void Graphics_Batch_FreeAll() {
  Memory_Free(g_Batch.array);
  g_Batch.array = nullptr;
  // Back to the starting size and not 0, because the next opening allocates this many bytes and
  // finds larger sizes by doubling.
  g_Batch.capacity = 294912;
  g_Batch.count = 0;
  CloseBatch();
}

// Overwrites *b without releasing a buffer it holds, so call VertexBatchBuffer_ReleaseBuffer first
// when reusing one.
bool VertexBatchBuffer_Create(VertexBatchBuffer* b, int32_t format, int32_t count) {
  *b = VertexBatchBuffer{};
  const int32_t stride = StrideOf(format);
  if (g_Device == nullptr || stride <= 0 || count < 0) return false;
  const int64_t bytes = int64_t{count} * stride;
  b->buffer = g_Device->CreateVertexBuffer(bytes);
  if (b->buffer == 0) {
    Error_Raise("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total size of %d KB\n",
                static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes), g_BuffersCreated,
                static_cast<int32_t>(g_BufferBytes / 1024));
    return false;
  }
  ++g_BuffersCreated;
  g_BufferBytes += bytes;
  b->format = format;
  b->stride = stride;
  b->capacity = bytes;
  return true;
}

bool VertexBatchBuffer_Upload(VertexBatchBuffer* b, const void* bytes, int64_t size) {
  if (b->buffer == 0 || bytes == nullptr || g_Device == nullptr) return false;
  if (size > b->capacity) size = b->capacity;
  if (g_Device->UploadVertexBuffer(b->buffer, bytes, size)) return true;
  Error_Report("Error: Could not update vertex buffer", false);
  return false;
}

void VertexBatchBuffer_ReleaseBuffer(VertexBatchBuffer* b) {
  if (b->buffer != 0 && g_Device != nullptr) g_Device->ReleaseVertexBuffer(b->buffer);
  b->buffer = 0;
}

// The caller keeps vertexCount within what was uploaded and passes the format the buffer was made
// with, as neither is checked against b.
void Graphics_Batch_DrawBuffer(int32_t kind, int32_t vertexCount, uint32_t texture, int32_t format,
                         const VertexBatchBuffer* b) {
  if (b == nullptr || b->buffer == 0 || vertexCount < 1) return;
  GraphicsFlush();
  if (g_Device == nullptr) return;
  const int32_t vertices = Primitive_WholeVertices(kind, vertexCount);
  if (vertices < 1) return;
  const uint32_t declaration = (format & kVertexFormatCustom) != 0 ? VertexFormat_DeclarationOf(format) : 0;
  if (declaration == 0) return;
  // Bound after the flush, which sets the same sampler for its own batch.
  g_Device->SetTexture(Shader_BaseSamplerRegister(), texture);
  g_Device->DrawVertexBuffer(kind, vertices, b->buffer, declaration, b->stride);
  ++g_Batch.drawCalls;
}

/*
 * Keeps script vertex buffers in a table and takes them through writing, drawing and release.
 * Begin resets the write state and names the writing format; end turns that into the content
 * format, which submit and freeze go by. Submit copies vertices from the block into batches, split
 * where the kind allows it, or hands a frozen buffer's device copy straight to the batcher.
 * Freezing trades the block for that device copy, and nothing here turns it back.
 */
#include "gfx/vertex_buffer.h"

#include <cstring>
#include <vector>

#include "gfx/batch.h"
#include "gfx/vertex_format.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/gfx_interface.h"
#include "runtime/memory_manager.h"

namespace {

// Owns the buffers; a null entry is a free slot. Growing the vector moves only pointers, so a
// VertexBuffer* stays valid until its buffer is destroyed.
std::vector<VertexBuffer*> g_Buffers;

}  // namespace

VertexBuffer* VertexBuffer_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_Buffers.size()) return nullptr;
  return g_Buffers[static_cast<size_t>(id)];
}

int32_t VertexBuffer_Create(int32_t size) {
  if (size < 0) size = 0;
  auto* b = new VertexBuffer();
  // A size of 0 still gets a one-byte block, while capacity stays 0.
  b->data = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(size > 0 ? size : 1)));
  std::memset(b->data, 0, static_cast<size_t>(size > 0 ? size : 1));
  b->capacity = size;
  size_t slot = 0;
  while (slot < g_Buffers.size() && g_Buffers[slot] != nullptr) ++slot;
  // The table starts at 32 slots and doubles: with 32 buffers alive, the next one gets slot 32 of
  // 64.
  if (slot == g_Buffers.size()) g_Buffers.resize(g_Buffers.empty() ? 32 : g_Buffers.size() * 2, nullptr);
  g_Buffers[slot] = b;
  return static_cast<int32_t>(slot);
}

bool VertexBuffer_Begin(int32_t id, int32_t formatId) {
  VertexBuffer* b = VertexBuffer_Get(id);
  if (b == nullptr || b->frozen) {
    Error_Raise("Illegal vertex buffer specified");
    return false;
  }
  const VertexFormat* f = VertexFormat_Get(formatId);
  if (f == nullptr) {
    Error_Raise("Illegal vertex format specified");
    return false;
  }
  b->writtenMask = 0;
  b->reserved = 0;
  b->writeOffset = 0;
  b->vertexCount = 0;
  b->elementIndex = 0;
  b->writingFormatId = formatId;
  b->elementCount = f->elementCount;
  return true;
}

bool VertexBuffer_End(int32_t id) {
  VertexBuffer* b = VertexBuffer_Get(id);
  if (b == nullptr || b->frozen) {
    Error_Raise("Illegal vertex buffer specified.");
    return false;
  }
  // A bit is left only while a validating writer is partway through a vertex; completing the
  // vertex clears the mask.
  if (b->writtenMask != 0) {
    Error_Raise("Must finish writing vertex before end.");
    return false;
  }
  b->contentFormatId = b->writingFormatId;
  b->writingFormatId = -1;
  b->writtenMask = 0;
  return true;
}

bool VertexBuffer_Grow(VertexBuffer* b, int32_t stride, int32_t need) {
  const int64_t wanted = int64_t{b->writeOffset} + (need > stride ? need : stride);
  if (b->capacity >= wanted) return true;
  // Grows by half plus one stride, or to the wanted size if that is more: capacity 256, stride 24
  // and write offset 240 want 264 and get 256 + 128 + 24 = 408. The sums are 64-bit so that the
  // INT32_MAX test sees the true value.
  int64_t capacity = int64_t{b->capacity} + b->capacity / 2 + stride;
  if (capacity < wanted) capacity = wanted;
  if (capacity > INT32_MAX) return false;
  b->data = static_cast<uint8_t*>(Memory_Realloc(b->data, static_cast<size_t>(capacity)));
  std::memset(b->data + b->capacity, 0, static_cast<size_t>(capacity - b->capacity));
  b->capacity = static_cast<int32_t>(capacity);
  return true;
}

void VertexBuffer_Submit(VertexBuffer* b, int32_t kind, uint32_t texture) {
  const VertexFormat* f = VertexFormat_Get(b->contentFormatId);
  // A frozen buffer whose format went is refused like an unfrozen one.
  if (f == nullptr || f->stride <= 0) {
    Error_Report("vertex_submit: vertex format invalid", true);
    return;
  }
  if (b->frozen) {
    // The device buffer goes with the device; its vertices went with it.
    if (b->device == nullptr) return;
    Graphics_Batch_DrawBuffer(kind, b->vertexCount, texture, b->contentFormatId, b->device);
    return;
  }
  const int32_t stride = f->stride;
  // Never more bytes than the whole vertices hold (a partial vertex at the end stays out).
  auto copy = [&](int32_t first, int32_t count) {
    void* at = Graphics_Batch_AllocVerts(kind, texture, b->contentFormatId, count);
    if (at == nullptr) return;
    int64_t bytes = int64_t{count} * stride;
    const int64_t from = int64_t{first} * stride;
    // Fast writers can advance the offset by less than a stride per vertex: one 4-byte value
    // counted as a vertex of a 12-byte format leaves only 4 bytes to copy.
    if (from + bytes > b->writeOffset) bytes = b->writeOffset > from ? b->writeOffset - from : 0;
    if (bytes > 0) std::memcpy(at, b->data + from, static_cast<size_t>(bytes));
  };
  const int32_t n = b->vertexCount;
  if (n <= 0) return;
  if (int64_t{n} * stride < Graphics_Batch_MaxBytes() && n < Graphics_Batch_MaxVerts()) {
    copy(0, n);
    return;
  }
  const int32_t perPrimitive = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 0;
  if (perPrimitive == 0) {
    DebugConsole.Output("vertex_submit: %d vertices are too many for a strip or a fan in one batch; not drawn\n", n);
    return;
  }
  int64_t most = Graphics_Batch_MaxBytes() / stride;
  if (most > Graphics_Batch_MaxVerts()) most = Graphics_Batch_MaxVerts();
  // Whole primitives per batch, so none is cut in two: with room for 1000 vertices, kind 4 goes
  // 999 at a time.
  const int32_t chunk = static_cast<int32_t>(perPrimitive * (most / perPrimitive));
  if (chunk <= 0) return;
  for (int32_t first = 0; first < n; first += chunk) copy(first, n - first < chunk ? n - first : chunk);
}

bool VertexBuffer_Freeze(VertexBuffer* b) {
  auto* device = new VertexBatchBuffer();
  if (!VertexBatchBuffer_Create(device, b->contentFormatId, b->vertexCount)) {
    VertexBatchBuffer_ReleaseBuffer(device);
    delete device;
    return false;
  }
  // The block is freed only after the upload has read it; vertexCount and contentFormatId stay,
  // since drawing a frozen buffer still needs them.
  if (b->data != nullptr) VertexBatchBuffer_Upload(device, b->data, b->writeOffset);
  Memory_Free(b->data);
  b->data = nullptr;
  if (b->device != nullptr) {
    VertexBatchBuffer_ReleaseBuffer(b->device);
    delete b->device;
  }
  b->device = device;
  b->frozen = true;
  return true;
}

void VertexBuffer_Destroy(int32_t id) {
  VertexBuffer* b = VertexBuffer_Get(id);
  if (b == nullptr) return;
  Memory_Free(b->data);
  if (b->device != nullptr) {
    VertexBatchBuffer_ReleaseBuffer(b->device);
    delete b->device;
  }
  delete b;
  g_Buffers[static_cast<size_t>(id)] = nullptr;
}

void VertexBuffer_ReleaseFrozenAll() {
  for (VertexBuffer* b : g_Buffers) {
    if (b == nullptr || b->device == nullptr) continue;
    VertexBatchBuffer_ReleaseBuffer(b->device);
    delete b->device;
    // With frozen still set and no device buffer, submit returns without drawing and the writers
    // refuse the buffer.
    b->device = nullptr;
  }
}

void VertexBuffer_FreeAll() {
  for (size_t i = 0; i < g_Buffers.size(); ++i) VertexBuffer_Destroy(static_cast<int32_t>(i));
  g_Buffers.clear();
  g_Buffers.shrink_to_fit();
}

bool VertexBuffer_View(int32_t id, VertexBufferView* view) {
  const VertexBuffer* b = VertexBuffer_Get(id);
  if (b == nullptr) return false;
  // A frozen buffer shows size 0 because its block is gone, but keeps its vertex count; a format
  // no longer found shows as stride 0 with the last field false.
  const VertexFormat* f = VertexFormat_Get(b->contentFormatId);
  *view = VertexBufferView{b->data, b->data != nullptr ? b->writeOffset : 0, b->vertexCount,
                           f != nullptr ? f->stride : 0, b->frozen, f != nullptr};
  return true;
}

// The vertex batcher: every drawer asks it for room for vertices of a primitive kind, a texture and
// a vertex format and writes them in place. Requests that match the open batch while no state is
// dirty append to it; anything else draws the open batch first. Vertices are kept in one growing
// system-memory array (an open batch that fills grows it, up to Graphics_Batch_MaxBytes, rather than
// being drawn in pieces); the device streams each batch into its own vertex buffer when drawn.
#pragma once
#include <cstdint>

#include "gfx/render_state_cache.h"
#include "gfx/vertex.h"

// The texture value that matches no texture: a flushed batch carries it.
constexpr uint32_t kBatchNoTexture = 0xFFFFFFFFu;

struct BatchState {
  int32_t kind = -1;  // open batch's primitive kind, -1 when none
  uint32_t texture = kBatchNoTexture;  // device texture, 0 for untextured drawing
  int32_t format = 0;  // vertex size (16, 24, 36) or custom format id, as the caller gave it
  int32_t stride = 0;
  bool noAppend = true;
  uint8_t* array = nullptr;
  int64_t capacity = 294912;  // bytes
  int32_t count = 0;          // vertices in the array
  int32_t drawCalls = 0;      // since the debug overlay last read it
  int32_t textureSwaps = 0;   // batches drawn with another texture than the one before, likewise
  uint32_t lastTexture = kBatchNoTexture;
  // The vertex-buffer method scripts choose (display_set_windows_vertex_buffer_method); the device
  // streams every batch the same way whatever they say.
  bool singleVertexBuffer = true;
  bool noVertexBuffer = false;
};
extern BatchState g_Batch;
// The debug overlay's counts start again.
void Graphics_ResetBatchCounters();

constexpr int32_t Graphics_Batch_MaxVerts() { return 65536; }
constexpr int64_t Graphics_Batch_MaxBytes() { return 65536 * 36; }

// Every request that does not simply append to the open batch.
void* Graphics_Batch_OpenVerts(int32_t kind, uint32_t texture, int32_t format, int32_t count);

// Room for count vertices; null for a format of unknown size. Inline: a room of sprites asks for
// six vertices per instance and nearly every request appends.
inline void* Graphics_Batch_AllocVerts(int32_t kind, uint32_t texture, int32_t format, int32_t count) {
  BatchState& b = g_Batch;
  if (b.kind == kind && b.texture == texture && b.format == format && !b.noAppend && count >= 0 &&
      g_GPUState.combinedDirty == 0 && (int64_t{b.count} + count) * b.stride <= b.capacity) {
    uint8_t* at = b.array + static_cast<int64_t>(b.stride) * b.count;
    b.count += count;
    return at;
  }
  return Graphics_Batch_OpenVerts(kind, texture, format, count);
}
// Gives back the last n vertices of the open batch (allocated, not written).
void Graphics_Batch_ReturnVerts(int32_t n);
void Graphics_Batch_Draw(int32_t kind, int32_t vertexCount, uint32_t texture, int32_t format);
void Graphics_Batch_EndFrame();
void Graphics_Batch_FreeAll();

// Draws the open batch, then sends the dirty render states.
void GraphicsFlush();

// A vertex buffer in device memory holding a whole run of vertices of one format, drawn as it is
// (frozen script vertex buffers).
struct VertexBatchBuffer {
  uint32_t buffer = 0;   // device handle, 0 when none
  int32_t format = 0;    // vertex size or custom format id
  int32_t stride = 0;
  int64_t capacity = 0;  // bytes
};
// Room for count vertices of the format. Without a device there is none (false); a device that
// refuses is the fatal error every refused vertex buffer gives.
bool VertexBatchBuffer_Create(VertexBatchBuffer* b, int32_t format, int32_t count);
// Writes size bytes (cut to the capacity) from the start; false when nothing was written.
bool VertexBatchBuffer_Upload(VertexBatchBuffer* b, const void* bytes, int64_t size);
void VertexBatchBuffer_ReleaseBuffer(VertexBatchBuffer* b);
// Draws the first vertexCount vertices of the buffer: the open batch goes first.
void Graphics_Batch_DrawBuffer(int32_t kind, int32_t vertexCount, uint32_t texture, int32_t format,
                         const VertexBatchBuffer* b);

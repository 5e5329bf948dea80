// Script vertex buffers: blocks of vertices written element by element in a format of the script's
// own, submitted to the batcher as often as asked, or frozen once into a device vertex buffer that
// is drawn from directly. A buffer id is its slot in the table; freed slots are reused.
#pragma once
#include <cstdint>

struct VertexBatchBuffer;
struct VertexBufferView;
struct VertexFormat;

struct VertexBuffer {
  uint8_t* data = nullptr;  // none once frozen
  int32_t capacity = 0;     // bytes of data
  int32_t reserved = 0;
  int32_t writeOffset = 0;  // bytes in use
  int32_t elementIndex = 0;  // elements of the current vertex (fast writers)
  int32_t elementCount = 0;
  uint32_t writtenMask = 0;  // element bits of the current vertex (validating writers)
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t writingFormatId = -1;
  int32_t contentFormatId = -1;
  VertexBatchBuffer* device = nullptr;
};

VertexBuffer* VertexBuffer_Get(int32_t id);
// A buffer with a cleared block of size bytes; its id.
int32_t VertexBuffer_Create(int32_t size);
// Starts writing in the format from offset 0 (the block is kept); false after the fatal error.
bool VertexBuffer_Begin(int32_t id, int32_t formatId);
bool VertexBuffer_End(int32_t id);
// Makes the block hold one more vertex of stride bytes (and at least `need` bytes past the write
// offset); false when it cannot grow.
bool VertexBuffer_Grow(VertexBuffer* b, int32_t stride, int32_t need);
// Draws the vertices as primitives of the kind with the device texture (0: none).
void VertexBuffer_Submit(VertexBuffer* b, int32_t kind, uint32_t texture);
// Moves the vertices into a device vertex buffer; false (the buffer unchanged) when none is made.
bool VertexBuffer_Freeze(VertexBuffer* b);
void VertexBuffer_Destroy(int32_t id);
// Releases every device vertex buffer (the device goes); the frozen buffers stay frozen.
void VertexBuffer_ReleaseFrozenAll();
// Destroys every buffer and empties the table.
void VertexBuffer_FreeAll();

// The writers of vertex_position ... vertex_ubyte4, vertex_submit and vertex_freeze: the validating
// set (true) or the fast set that trusts the script (false).
void Vertex_SetReleaseMode(bool validating);
void VertexBuffer_RegisterFunctions();
// A buffer's bytes as the byte buffers copy them (the graphics table's vertexBufferView); false
// when the id names no buffer.
bool VertexBuffer_View(int32_t id, VertexBufferView* view);

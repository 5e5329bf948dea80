#include "gfx/batch.h"

#include <cstring>

#include "gfx/gfx_parts.h"
#include "gfx/device.h"
#include "gfx/gpu_state.h"
#include "gfx/shader.h"
#include "runtime/memory_manager.h"

BatchState g_Batch;

namespace {

int32_t StrideOf(int32_t format) {
  if (format == kVertexFormatColour || format == kVertexFormatTextured || format == kVertexFormatNormalTextured) {
    return format;
  }
  if ((format & kVertexFormatCustom) != 0) return g_GfxParts.customVertexStride(format);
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

void CloseBatch() {
  g_Batch.kind = -1;
  g_Batch.noAppend = true;
  g_Batch.texture = kBatchNoTexture;
  g_Batch.format = 0;
}

}  // namespace

void* GR_Batch_AllocVerts(int32_t kind, uint32_t texture, int32_t format, int32_t count) {
  BatchState& b = g_Batch;
  if (count < 0) count = 0;
  const bool appendable = b.kind == kind && b.texture == texture && b.format == format && !b.noAppend &&
                          g_GPUState.combinedDirty == 0 &&
                          (int64_t{b.count} + count) * b.stride <= b.capacity;
  if (!appendable) {
    GraphicsFlush();
    const int32_t stride = StrideOf(format);
    if (stride == 0) return nullptr;
    b.kind = kind;
    b.texture = texture;
    b.format = format;
    b.stride = stride;
    const int64_t bytes = int64_t{count} * stride;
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

void GR_Batch_ReturnVerts(int32_t n) {
  if (g_Batch.kind < 0 || n <= 0) return;
  g_Batch.count = n > g_Batch.count ? 0 : g_Batch.count - n;
}

void GR_Batch_Draw(int32_t kind, int32_t vertexCount, uint32_t, int32_t format) {
  // Vertices past the last whole primitive are never drawn.
  const int32_t vertices = Primitive_WholeVertices(kind, vertexCount);
  if (vertices < 1 || g_Device == nullptr) return;
  // Custom formats draw through their own declaration, which the device does not have yet.
  if ((format & kVertexFormatCustom) != 0) return;
  g_Device->DrawPrimitiveUP(kind, vertices, FvfOf(format), g_Batch.array, g_Batch.stride);
  ++g_Batch.drawCalls;
}

void GraphicsFlush() {
  BatchState& b = g_Batch;
  if (b.kind >= 0) {
    if (g_Device != nullptr) g_Device->SetTexture(Shader_BaseSamplerRegister(), b.texture);
    GR_Batch_Draw(b.kind, b.count, b.texture, b.format);
    b.count = 0;
    CloseBatch();
  }
  // Sent even when no batch was open.
  GPUState::Flush();
}

void GR_Batch_EndFrame() {
  g_Batch.count = 0;
  CloseBatch();
}

void GR_Batch_FreeAll() {
  Memory_Free(g_Batch.array);
  g_Batch.array = nullptr;
  g_Batch.capacity = 294912;
  g_Batch.count = 0;
  CloseBatch();
}

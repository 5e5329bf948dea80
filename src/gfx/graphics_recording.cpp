/*
 * Collects primitives as vertex lists in memory and draws them from device buffers made on demand.
 * GraphicsRecording_Add reserves room through Grow and writes the expanded vertices;
 * GraphicsRecording_Draw calls MakeBuffer for a list that has no buffer yet. The vertices stay in
 * memory after the upload, so GraphicsRecording_Recolour can edit them and drop the buffers.
 * Adding does not touch an existing buffer, so it must be finished before the first draw or be
 * followed by GraphicsRecording_ReleaseBuffers.
 */
#include "gfx/graphics_recording.h"

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "runtime/matrix.h"
#include "gfx/shader.h"
#include "gfx/transform.h"

namespace {

// A list never holds more vertices than one device buffer of 32-bit size can.
constexpr int64_t kMaxListVertices = INT32_MAX / static_cast<int64_t>(sizeof(NormalTexturedVertex));

// Room for added more vertices at the end (doubling), or null when the list would grow past its limit.
NormalTexturedVertex* Grow(RecordingList* list, int32_t added) {
  std::vector<NormalTexturedVertex>& v = list->vertices;
  // Summed in 64 bits, so a large count cannot wrap before the limit check.
  const int64_t need = static_cast<int64_t>(v.size()) + added;
  if (added <= 0 || need > kMaxListVertices) return nullptr;
  if (static_cast<int64_t>(v.capacity()) < need) {
    // An empty list starts at exactly the size asked for. Later, a full list of 6 that gets 3 more
    // needs 9 and reserves 12.
    int64_t capacity = v.capacity() == 0 ? added : static_cast<int64_t>(v.capacity());
    while (capacity < need) capacity *= 2;
    v.reserve(static_cast<size_t>(capacity > kMaxListVertices ? kMaxListVertices : capacity));
  }
  // The old size is where the new vertices begin. The returned pointer holds only until the next
  // growth, which may move the storage.
  const size_t at = v.size();
  v.resize(static_cast<size_t>(need));
  return v.data() + at;
}

void AppendAll(RecordingList* list, int32_t n, const NormalTexturedVertex* v) {
  NormalTexturedVertex* out = Grow(list, n);
  if (out == nullptr) return;
  for (int32_t i = 0; i < n; ++i) out[i] = v[i];
}

// The layout of the fixed 36-byte vertex as the device's elements.
constexpr DeviceVertexElement kNormalTexturedElements[] = {
    {0, 3, 1, 0},   // position
    {12, 3, 3, 0},  // normal
    {24, 5, 2, 0},  // colour
    {28, 2, 4, 0},  // texture coordinates
};

void MakeBuffer(RecordingList* list) {
  std::vector<NormalTexturedVertex>& v = list->vertices;
  // The doubling in Grow can leave spare capacity, which is given back here because the list is
  // normally complete by its first draw.
  v.shrink_to_fit();
  const int64_t bytes = static_cast<int64_t>(v.size()) * static_cast<int64_t>(sizeof(NormalTexturedVertex));
  list->buffer = g_Device->CreateVertexBuffer(bytes);
  // A buffer without its data is released at once, so a nonzero handle always means an uploaded
  // list.
  if (list->buffer != 0 && !g_Device->UploadVertexBuffer(list->buffer, v.data(), bytes)) {
    g_Device->ReleaseVertexBuffer(list->buffer);
    list->buffer = 0;
  }
  // Remembered so that later draws skip the list instead of trying the device again each time.
  list->bufferFailed = list->buffer == 0;
}

}  // namespace

void GraphicsRecording_Add(GraphicsRecording* r, int32_t kind, int32_t n, const NormalTexturedVertex* v) {
  if (r == nullptr || n < 1 || v == nullptr) return;
  switch (kind) {
    case kPrimitiveLineList:
      AppendAll(&r->lists[kRecordLines], n, v);
      return;
    case kPrimitiveLineStrip: {
      if (n < 2) return;
      // Each inner point is written twice: 4 points give 3 segments and 6 vertices.
      NormalTexturedVertex* out = Grow(&r->lists[kRecordLines], 2 * (n - 1));
      if (out == nullptr) return;
      for (int32_t i = 0; i + 1 < n; ++i) {
        *out++ = v[i];
        *out++ = v[i + 1];
      }
      return;
    }
    case kPrimitiveTriangleList:
      AppendAll(&r->lists[kRecordTriangles], n, v);
      return;
    case kPrimitiveTriangleStrip: {
      if (n < 3) return;
      // Each vertex after the second adds a triangle: 5 vertices give 3 triangles and 9 list
      // vertices.
      NormalTexturedVertex* out = Grow(&r->lists[kRecordTriangles], 3 * (n - 2));
      if (out == nullptr) return;
      for (int32_t i = 0; i + 2 < n; ++i) {
        // Every other triangle of a strip is turned back to keep the winding.
        if (i % 2 == 0) {
          *out++ = v[i], *out++ = v[i + 1], *out++ = v[i + 2];
        } else {
          *out++ = v[i + 2], *out++ = v[i + 1], *out++ = v[i];
        }
      }
      return;
    }
    case kPrimitiveTriangleFan: {
      if (n < 3) return;
      NormalTexturedVertex* out = Grow(&r->lists[kRecordTriangles], 3 * (n - 2));
      if (out == nullptr) return;
      // All triangles share vertex 0: a fan of 5 becomes 0 1 2, 0 2 3, 0 3 4.
      for (int32_t i = 1; i + 1 < n; ++i) *out++ = v[0], *out++ = v[i], *out++ = v[i + 1];
      return;
    }
    default:
      AppendAll(&r->lists[kRecordPoints], n, v);
      return;
  }
}

void GraphicsRecording_Recolour(GraphicsRecording* r, uint32_t colour) {
  if ((r->drawColour & 1u) != 0) return;
  for (RecordingList& list : r->lists) {
    for (NormalTexturedVertex& v : list.vertices) {
      // Vertices are matched by value, so they and drawColour must get the same masked colour or
      // the next recolour would miss them. 0xFF0000FF is stored as 0xFF0000FE in both.
      if (v.colour == r->drawColour) v.colour = colour & ~1u;
    }
  }
  // The uploaded copies still hold the old colour.
  GraphicsRecording_ReleaseBuffers(r);
  r->drawColour = colour & ~1u;
}

void GraphicsRecording_ReleaseBuffers(GraphicsRecording* r) {
  for (RecordingList& list : r->lists) {
    if (list.buffer != 0 && g_Device != nullptr) g_Device->ReleaseVertexBuffer(list.buffer);
    list.buffer = 0;
    // Clearing the failure as well lets the next draw try the device again.
    list.bufferFailed = false;
  }
}

void GraphicsRecording_Free(GraphicsRecording* r) {
  GraphicsRecording_ReleaseBuffers(r);
  // Swapping with an empty vector gives the storage back; clear() would keep the capacity.
  for (RecordingList& list : r->lists) std::vector<NormalTexturedVertex>().swap(list.vertices);
}

void GraphicsRecording_Draw(GraphicsRecording* r, float x, float y, float z) {
  // Vertices already batched must go out before the world matrix and texture change under them.
  GraphicsFlush();
  if (g_Device == nullptr) return;
  Matrix world, moved, translation;
  Transform_GetMatrix(kMatrixWorld, &world);
  Matrix_Identity(&translation);
  translation.at(3, 0) = x;
  translation.at(3, 1) = y;
  translation.at(3, 2) = z;
  // The offset applies in the model's own space, before the world matrix.
  Matrix_Multiply(&moved, translation, world);
  Transform_SetMatrix(kMatrixWorld, moved);
  Graphics_MarkViewDirty();
  const bool repeat = Graphics_GetTextureRepeat();
  Graphics_SetTextureRepeat(true);
  GPUState::Flush();
  DeviceTexture_Bind(Shader_BaseSamplerRegister(), r->texture);

  constexpr int32_t kElements = sizeof kNormalTexturedElements / sizeof kNormalTexturedElements[0];
  // Zero means no declaration: every list is then skipped, but the state below is still restored.
  const uint32_t declaration = g_Device->CreateVertexDeclaration(kNormalTexturedElements, kElements);
  // Indexed by RecordingListIndex, so the order must match that enum.
  constexpr int32_t kKinds[kRecordListCount] = {kPrimitiveTriangleList, kPrimitiveLineList, kPrimitivePointList};
  for (int32_t i = 0; i < kRecordListCount; ++i) {
    RecordingList& list = r->lists[i];
    if (list.vertices.empty()) continue;
    if (list.buffer == 0 && !list.bufferFailed) MakeBuffer(&list);
    // A list whose buffer the device could not make is skipped, not drawn from nothing.
    if (list.buffer == 0 || declaration == 0) continue;
    const int32_t whole = Primitive_WholeVertices(kKinds[i], static_cast<int32_t>(list.vertices.size()));
    if (whole < 1) continue;
    g_Device->DrawVertexBuffer(kKinds[i], whole, list.buffer, declaration, kVertexFormatNormalTextured);
    ++g_Batch.drawCalls;
  }
  if (declaration != 0) g_Device->ReleaseVertexDeclaration(declaration);

  Graphics_SetTextureRepeat(repeat);
  Transform_SetMatrix(kMatrixWorld, world);
  Graphics_MarkViewDirty();
}

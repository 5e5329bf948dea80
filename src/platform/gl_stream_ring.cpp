// The stream buffers the drawn vertices pass through, and triangle lists of quads streamed as four
// vertices each.
#include "platform/gl_stream_ring.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gldevice {

// vao_ must be set before MakeQuadIndices runs, because that call binds it so that the vertex
// array keeps the index buffer binding.
void GLStreamRing::Init(GLuint vertexArray) {
  vao_ = vertexArray;
  MakeQuadIndices();
  glGenBuffers(kStreams, streams_);
  vbo_ = streams_[0];
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
  streamStored_[0] = true;
}

void GLStreamRing::DeleteAll() {
  for (GLsync f : streamFences_) {
    if (f != nullptr) glDeleteSync(f);
  }
  if (streams_[0] != 0) glDeleteBuffers(kStreams, streams_);
  if (quadIndices_ != 0) glDeleteBuffers(1, &quadIndices_);
}

// Leaves vao_ and the stream buffer bound, and on success the range mapped, so UnmapStream must
// follow before another buffer is bound to GL_ARRAY_BUFFER. A request above kStreamBytes is
// refused before any state changes.
uint8_t* GLStreamRing::MapStream(size_t bytes) {
  if (bytes > kStreamBytes) return nullptr;
  glBindVertexArray(vao_);
  // A request has to fit whole. At offset 4194000, 400 bytes would end at 4194400, past 4194304,
  // so the write moves to offset 0 of the next buffer and the tail stays unused.
  if (streamOffset_ + bytes > kStreamBytes) {
    // The fence covers only commands already issued, so draws from this buffer must be issued
    // before the write that leaves it.
    streamFences_[stream_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    stream_ = (stream_ + 1) % kStreams;
    if (GLsync& fence = streamFences_[stream_]; fence != nullptr) {
      GLenum waited = GL_TIMEOUT_EXPIRED;
      // Each wait lasts up to a second and is repeated on timeout. The flush bit gets the fence
      // itself submitted; without it the wait might not end.
      while (waited == GL_TIMEOUT_EXPIRED) {
        waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
      }
      glDeleteSync(fence);
      fence = nullptr;
    }
    vbo_ = streams_[stream_];
    streamOffset_ = 0;
    if (!streamStored_[stream_]) {
      glBindBuffer(GL_ARRAY_BUFFER, vbo_);
      glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
      streamStored_[stream_] = true;
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Unsynchronized mapping skips the driver's own waiting. It relies on the offset only moving
  // forward within a buffer, and on the fence wait above before a buffer is filled from 0 again.
  return static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(streamOffset_),
                                                static_cast<GLsizeiptr>(bytes),
                                                GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                    GL_MAP_INVALIDATE_RANGE_BIT));
}

size_t GLStreamRing::UnmapStream(size_t bytes) {
  glUnmapBuffer(GL_ARRAY_BUFFER);
  const size_t base = streamOffset_;
  // Offsets stay multiples of 16: 100 bytes advance by 112, 96 by 96. kStreamBytes is such a
  // multiple too, so rounding cannot pass the end.
  streamOffset_ += (bytes + 15) & ~size_t{15};
  return base;
}

// Read Buffer() after this call, not before, since mapping may have moved to another buffer.
int64_t GLStreamRing::Stream(const void* vertices, size_t bytes) {
  uint8_t* dst = MapStream(bytes);
  if (dst == nullptr) return -1;
  std::memcpy(dst, vertices, bytes);
  return static_cast<int64_t>(UnmapStream(bytes));
}

int64_t GLStreamRing::StreamQuads(const uint8_t* vertices, int32_t quads, int32_t stride) {
  const size_t s = static_cast<size_t>(stride);
  const size_t bytes = static_cast<size_t>(quads) * 4 * s;
  uint8_t* dst = MapStream(bytes);
  if (dst == nullptr) return -1;
  for (int32_t q = 0; q < quads; ++q, vertices += 6 * s, dst += 4 * s) {
    // Vertices 0, 1 and 2 go over together and source vertex 4 becomes corner 3. Source vertices 3
    // and 5 repeat 2 and 0 in a quad list, so they are dropped.
    std::memcpy(dst, vertices, 3 * s);
    std::memcpy(dst + 3 * s, vertices + 4 * s, s);
  }
  return static_cast<int64_t>(UnmapStream(bytes));
}

void GLStreamRing::MakeQuadIndices() {
  std::vector<uint16_t> indices(static_cast<size_t>(kQuadsPerRun) * 6);
  for (int32_t q = 0; q < kQuadsPerRun; ++q) {
    // Quad 1 gets 4, 5, 6, 6, 7, 4. The last quad, 16383, uses 65532 to 65535, the end of the
    // 16-bit range.
    const uint16_t a = static_cast<uint16_t>(q * 4);
    const uint16_t corners[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                 static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3), a};
    std::copy(corners, corners + 6, indices.begin() + q * 6);
  }
  glBindVertexArray(vao_);
  glGenBuffers(1, &quadIndices_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);  // part of the vertex array's state from now on
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
               GL_STATIC_DRAW);
}

void GLStreamRing::DrawQuads(int32_t quads) {
  for (int32_t first = 0; first < quads; first += kQuadsPerRun) {
    const int32_t n = std::min(kQuadsPerRun, quads - first);
    // The base vertex carries later runs past 16-bit numbers: 20000 quads are drawn as 16384 from
    // base 0 and 3616 from base 65536.
    glDrawElementsBaseVertex(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr, first * 4);
  }
}

ListShape ShapeOfList(const uint8_t* v, int32_t count, int32_t stride, size_t colourAt) {
  const size_t s = static_cast<size_t>(stride);
  auto colour = [&](int32_t i) {
    uint32_t c;
    std::memcpy(&c, v + static_cast<size_t>(i) * s + colourAt, sizeof c);
    return c;
  };
  ListShape shape;
  if (count < 3) return shape;
  // Such a count cannot be whole quads, so only colours are compared, triangle by triangle; one or
  // two leftover vertices are ignored.
  if (count % 6 != 0) {
    shape.oneColour = true;
    for (int32_t i = 0; i + 2 < count && shape.oneColour; i += 3) {
      shape.oneColour = colour(i + 1) == colour(i) && colour(i + 2) == colour(i);
    }
    return shape;
  }
  // A lone quad is a rectangle as well, though it is not worth the index path.
  bool quadForm = true;
  shape.oneColour = true;
  shape.rects = true;
  // Stopping early loses nothing: rects has been cleared along with quadForm.
  for (int32_t i = 0; i < count && (quadForm || shape.oneColour); i += 6) {
    const uint8_t* q = v + static_cast<size_t>(i) * s;
    if (quadForm) quadForm = std::memcmp(q + 3 * s, q + 2 * s, s) == 0 && std::memcmp(q + 5 * s, q, s) == 0;
    if (shape.rects) {
      float p[4][3];
      std::memcpy(p[0], q, sizeof p[0]);
      std::memcpy(p[1], q + s, sizeof p[1]);
      std::memcpy(p[2], q + 2 * s, sizeof p[2]);
      std::memcpy(p[3], q + 4 * s, sizeof p[3]);
      // Corners (0,0), (8,0), (8,5), (0,5) pass; the same rectangle begun along its vertical side,
      // (0,0), (0,5), (8,5), (8,0), does not.
      shape.rects = quadForm && p[0][1] == p[1][1] && p[1][0] == p[2][0] && p[2][1] == p[3][1] &&
                    p[3][0] == p[0][0] && p[1][2] == p[0][2] && p[2][2] == p[0][2] && p[3][2] == p[0][2];
    }
    if (shape.oneColour) {
      const uint32_t c = colour(i);
      shape.oneColour = colour(i + 1) == c && colour(i + 2) == c && colour(i + 3) == c && colour(i + 4) == c &&
                        colour(i + 5) == c;
    }
  }
  shape.quads = quadForm && count >= 12;
  return shape;
}

}  // namespace gldevice

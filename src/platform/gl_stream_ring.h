// The stream buffers the GL device's drawn vertices pass through, and triangle lists of quads
// streamed as four vertices each and drawn through one shared index list. Every call wants the
// device's context current.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>

namespace gldevice {

constexpr size_t kStreamBytes = 4u << 20;
// Quads drawn from one run of the shared index list: their corners must have 16-bit numbers.
constexpr int32_t kQuadsPerRun = 16384;

// What a triangle list's vertices show: quads written as corners 0, 1, 2, 2, 3, 0 (at least two), and
// one colour throughout each triangle.
struct ListShape {
  bool quads = false;
  bool oneColour = false;
  bool rects = false;  // quads (a lone one too) whose corners share x and y in turn and one z
};
ListShape ShapeOfList(const uint8_t* vertices, int32_t count, int32_t stride, size_t colourAt);

class GLStreamRing {
 public:
  // The buffers and the index list, bound to the device's vertex array; the first buffer gets its
  // store now, the others when first reached.
  void Init(GLuint vertexArray);
  void DeleteAll();
  // The buffer being filled, which the last Stream wrote into.
  GLuint Buffer() const { return vbo_; }
  // Streams bytes of vertices: their byte offset in Buffer(), or -1.
  int64_t Stream(const void* vertices, size_t bytes);
  // Streams a quad list (ListShape::quads) as its four corners per quad, which DrawQuads draws through
  // the shared index list: the renderer shades four vertices a quad rather than six.
  int64_t StreamQuads(const uint8_t* vertices, int32_t quads, int32_t stride);
  void DrawQuads(int32_t quads);

 private:
  // Room for bytes in the stream buffer, mapped; UnmapStream ends the write and answers its offset.
  uint8_t* MapStream(size_t bytes);
  size_t UnmapStream(size_t bytes);
  void MakeQuadIndices();

  GLuint vao_ = 0;
  GLuint vbo_ = 0;          // the stream buffer being filled, one of streams_
  GLuint quadIndices_ = 0;  // corners 0, 1, 2, 2, 3, 0 of kQuadsPerRun quads, bound to vao_
  // Streamed vertices fill the buffers in turn; one is filled again only after the renderer has
  // passed its fence, which costs nothing where orphaning would make the driver allocate and zero
  // a new store every few frames.
  static constexpr int32_t kStreams = 3;
  GLuint streams_[kStreams] = {};
  GLsync streamFences_[kStreams] = {};
  // Whether each stream buffer has its storage yet: the others get theirs when first reached, which
  // spares start-up making (and the driver zeroing) stores a short run never fills.
  bool streamStored_[kStreams] = {};
  int32_t stream_ = 0;
  size_t streamOffset_ = 0;
};

}  // namespace gldevice

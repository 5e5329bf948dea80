// The stream buffers the drawn vertices pass through.
#include "platform/gl_device_parts.h"


namespace gldevice {

// Appends the vertices to the current buffer of a ring and returns their byte offset in it, or -1
// when they exceed a whole buffer or mapping fails.
int64_t GLDevice::Stream(const void* vertices, size_t bytes) {
  if (bytes > kStreamBytes) return -1;
  glBindVertexArray(vao_);
  if (streamOffset_ + bytes > kStreamBytes) {
    // Marks the end of the commands issued so far, which may read the buffer being left; the wait
    // below happens when the ring returns to it.
    streamFences_[stream_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    stream_ = (stream_ + 1) % kStreams;
    if (GLsync& fence = streamFences_[stream_]; fence != nullptr) {
      GLenum waited = GL_TIMEOUT_EXPIRED;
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
  // Unsynchronized mapping skips GL's own wait, so the fences and the advancing offset alone keep
  // pending draws' vertices from being overwritten.
  void* dst = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(streamOffset_), static_cast<GLsizeiptr>(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (dst == nullptr) return -1;
  std::memcpy(dst, vertices, bytes);
  glUnmapBuffer(GL_ARRAY_BUFFER);
  const size_t base = streamOffset_;
  // Rounds up to 16: 20 bytes advance the offset by 32.
  streamOffset_ += (bytes + 15) & ~size_t{15};
  return static_cast<int64_t>(base);
}

}  // namespace gldevice

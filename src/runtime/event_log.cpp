#include "runtime/event_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "runtime/memory_manager.h"

// Binary event log: records {"EVNT", int32 LE text length, text}. Pieces are collected in a buffer
// and appended to the file in one go; a capacity of 0 writes every piece at once.

namespace {

struct EventLog {
  bool open = false;
  std::string path;
  size_t capacity = 0;
  char* buffer = nullptr;
  size_t buffered = 0;
};

EventLog g_log;

// The log is a diagnostic aid: a failed write is dropped.
void AppendToFile(const char* data, size_t n) { FileIO_Append(g_log.path.c_str(), data, n); }

void Flush() {
  if (g_log.buffered == 0) return;
  AppendToFile(g_log.buffer, g_log.buffered);
  g_log.buffered = 0;
}

void WritePiece(const void* data, size_t n) {
  if (g_log.capacity == 0) {
    AppendToFile(static_cast<const char*>(data), n);
    return;
  }
  if (g_log.buffered + n >= g_log.capacity) Flush();
  if (n >= g_log.capacity) {
    AppendToFile(static_cast<const char*>(data), n);  // larger than the whole buffer
    return;
  }
  std::memcpy(g_log.buffer + g_log.buffered, data, n);
  g_log.buffered += n;
}

}  // namespace

void EventLog_Open(const char* path, int32_t bufferCapacity) {
  EventLog_Close();
  g_log.path = path;
  g_log.capacity = bufferCapacity > 0 ? static_cast<size_t>(bufferCapacity) : 0;
  if (g_log.capacity > 0) {
    g_log.buffer = static_cast<char*>(std::malloc(g_log.capacity));
    if (g_log.buffer == nullptr) MemoryManager_OutOfMemory(g_log.capacity);
  }
  g_log.buffered = 0;
  g_log.open = true;
}

void EventLog_Close() {
  if (!g_log.open) return;
  Flush();
  std::free(g_log.buffer);
  g_log = EventLog{};
}

void EventLog_Write(const char* format, ...) {
  if (!g_log.open) return;
  char text[512];
  text[0] = '\0';
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  uint32_t length = static_cast<uint32_t>(std::strlen(text));
  const unsigned char lengthBytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length >> 16),
                                        static_cast<unsigned char>(length >> 24)};
  WritePiece("EVNT", 4);
  WritePiece(lengthBytes, sizeof lengthBytes);
  WritePiece(text, length);
}

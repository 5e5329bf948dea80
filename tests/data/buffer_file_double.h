// The whole-file routes of buffers and byte streams, linked into the data and net tests in place of
// the library's (buffer_file_double.cpp). Each slot starts as the real route; a test may put a
// store of its own in any of them and put the saved table back afterwards.
#pragma once
#include <cstdint>

struct BufferFileHooks {
  bool (*saveFileExists)(const char* name);
  bool (*bundleFileExists)(const char* name);
  uint8_t* (*readSaveFile)(const char* name, int64_t* length);
  uint8_t* (*readBundleFile)(const char* name, int64_t* length);
  bool (*writeSaveFile)(const char* name, const void* bytes, int64_t length);
  void (*addWritePrefix)(const char* prefix);
};
extern BufferFileHooks g_BufferFileDouble;

/*
 * Keeps one shared message buffer: a new printf-style reason replaces the last, cut at 511
 * characters, and clearing empties it.
 */
#include "archive/chunk_image.h"

#include <cstdarg>
#include <cstdio>

namespace {
char g_lastError[512] = "";
}  // namespace

const char* ChunkImage_LastError() { return g_lastError; }

void ChunkImage_SetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_lastError, sizeof g_lastError, format, args);
  va_end(args);
}

void ChunkImage_ClearError() { g_lastError[0] = '\0'; }

// Whole-file reads and writes for buffers and byte streams. The file layer installs its own routines
// (names mapped into the save area and the program folder); until then names are plain paths.
#pragma once
#include <cstdint>

struct BufferFileHooks {
  bool (*saveFileExists)(const char* name);
  bool (*bundleFileExists)(const char* name);
  // The whole file in a memory-manager block the caller releases, and its length; null when it
  // cannot be read.
  uint8_t* (*readSaveFile)(const char* name, int64_t* length);
  uint8_t* (*readBundleFile)(const char* name, int64_t* length);
  // Writes the whole file (creating its folder); whether it was written.
  bool (*writeSaveFile)(const char* name, const void* bytes, int64_t length);
  // Lets writes reach paths under the prefix (the file layer's write whitelist).
  void (*addWritePrefix)(const char* prefix);
};
extern BufferFileHooks g_BufferFile;

// The plain-path routines installed at start: the save area is the working folder and there is no
// separate program folder (bundle queries answer false).
void BufferFile_InstallDefaults();

// Files larger than this are not read into memory.
constexpr int64_t kBufferFileMaxBytes = 0x7FFFFFFF;

// Reads the name from the save area, else from the program folder; null when neither has it.
uint8_t* BufferFile_ReadSaveOrBundle(const char* name, int64_t* length);

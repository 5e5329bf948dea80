// Whole-file reads and writes for buffers and byte streams: through the file layer (names mapped into
// the save area and the program folder) once it started, plain paths before (the save area is the
// working folder and there is no separate program folder: bundle queries answer false).
#pragma once
#include <cstdint>

// The routes. They sit in a file of their own (data/buffer_file_route.cpp), so a test program can
// link its own files in place of them.
bool BufferFile_SaveExists(const char* name);
bool BufferFile_BundleExists(const char* name);
// The whole file in a memory-manager block the caller releases, and its length; null when it cannot
// be read.
uint8_t* BufferFile_ReadSave(const char* name, int64_t* length);
uint8_t* BufferFile_ReadBundle(const char* name, int64_t* length);
// Writes the whole file (creating its folder); whether it was written.
bool BufferFile_WriteSave(const char* name, const void* bytes, int64_t length);
// Lets writes reach paths under the prefix (the file layer's write whitelist; plain paths have none).
void BufferFile_AddWritePrefix(const char* prefix);

// Whether the routes go through the file layer; its start (LoadSave_StartUp, LoadSave_SetGameName)
// switches it on.
void BufferFile_UseFileLayer(bool on);
bool BufferFile_UsesFileLayer();

// Files larger than this are not read into memory.
constexpr int64_t kBufferFileMaxBytes = 0x7FFFFFFF;

// Reads the name from the save area, else from the program folder; null when neither has it.
uint8_t* BufferFile_ReadSaveOrBundle(const char* name, int64_t* length);

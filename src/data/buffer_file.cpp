#include "data/buffer_file.h"

#include "data/file_layer.h"
#include "runtime/memory_manager.h"

namespace {

bool PlainExists(const char* name) { return File_ExistsOnDisk(name); }

bool NoBundleFile(const char*) { return false; }

uint8_t* PlainRead(const char* name, int64_t* length) {
  *length = 0;
  return LoadSave_ReadWholeFile(name, length);
}

uint8_t* NoBundleRead(const char*, int64_t* length) {
  *length = 0;
  return nullptr;
}

bool PlainWrite(const char* name, const void* bytes, int64_t length) { return File_WritePlain(name, bytes, length); }

// Plain paths have no whitelist.
void NoWritePrefix(const char*) {}

}  // namespace

BufferFileHooks g_BufferFile = {PlainExists, NoBundleFile, PlainRead, NoBundleRead, PlainWrite, NoWritePrefix};

void BufferFile_InstallDefaults() {
  g_BufferFile = {PlainExists, NoBundleFile, PlainRead, NoBundleRead, PlainWrite, NoWritePrefix};
}

uint8_t* BufferFile_ReadSaveOrBundle(const char* name, int64_t* length) {
  *length = 0;
  if (name == nullptr) return nullptr;
  if (g_BufferFile.saveFileExists(name)) return g_BufferFile.readSaveFile(name, length);
  if (g_BufferFile.bundleFileExists(name)) return g_BufferFile.readBundleFile(name, length);
  return nullptr;
}

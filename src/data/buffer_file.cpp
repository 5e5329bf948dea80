/*
 * Keeps the switch between the file layer and plain paths, and looks a file up in the save area
 * before the program folder.
 */
#include "data/buffer_file.h"

namespace {
bool g_throughFileLayer = false;
}  // namespace

void BufferFile_UseFileLayer(bool on) { g_throughFileLayer = on; }
bool BufferFile_UsesFileLayer() { return g_throughFileLayer; }

uint8_t* BufferFile_ReadSaveOrBundle(const char* name, int64_t* length) {
  *length = 0;
  if (name == nullptr) return nullptr;
  // A save file that exists but cannot be read gives null; the program folder is not tried then.
  if (BufferFile_SaveExists(name)) return BufferFile_ReadSave(name, length);
  if (BufferFile_BundleExists(name)) return BufferFile_ReadBundle(name, length);
  return nullptr;
}

// Alone in its file: a test program links its own files in place of these.
#include "data/buffer_file.h"
#include "data/file_layer.h"

bool BufferFile_SaveExists(const char* name) {
  return BufferFile_UsesFileLayer() ? LoadSave_SaveFileExists(name) : File_ExistsOnDisk(name);
}

bool BufferFile_BundleExists(const char* name) {
  // Before the file layer starts this is false without asking it, which matches
  // BufferFile_ReadBundle giving null.
  return BufferFile_UsesFileLayer() && LoadSave_BundleFileExists(name);
}

uint8_t* BufferFile_ReadSave(const char* name, int64_t* length) {
  *length = 0;
  // The length is cleared beforehand, so it is 0 if the routine fails without setting it.
  return BufferFile_UsesFileLayer() ? LoadSave_ReadSaveFile(name, length) : LoadSave_ReadWholeFile(name, length);
}

uint8_t* BufferFile_ReadBundle(const char* name, int64_t* length) {
  *length = 0;
  return BufferFile_UsesFileLayer() ? LoadSave_ReadBundleFile(name, length) : nullptr;
}

bool BufferFile_WriteSave(const char* name, const void* bytes, int64_t length) {
  return BufferFile_UsesFileLayer() ? LoadSave_WriteSaveFile(name, bytes, length) : File_WritePlain(name, bytes, length);
}

void BufferFile_AddWritePrefix(const char* prefix) {
  // A prefix given before the file layer is switched on is dropped, not kept for later, so the
  // call must come after the start.
  if (BufferFile_UsesFileLayer()) FileWhitelist_Add(FileWhitelistKind::Write, prefix, true);
}

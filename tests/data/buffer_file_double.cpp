/*
 * Forwards the BufferFile_ calls through one global table of function pointers, so a replaced slot
 * takes effect at the next call. The default entries ask BufferFile_UsesFileLayer each time they
 * run, so switching the layer needs no change to the table.
 */
#include "data/buffer_file_double.h"

#include "data/buffer_file.h"
#include "data/file_layer.h"

namespace {

// The library's routes, as data/buffer_file_route.cpp has them.
bool RealSaveExists(const char* name) {
  return BufferFile_UsesFileLayer() ? LoadSave_SaveFileExists(name) : File_ExistsOnDisk(name);
}
bool RealBundleExists(const char* name) { return BufferFile_UsesFileLayer() && LoadSave_BundleFileExists(name); }
uint8_t* RealReadSave(const char* name, int64_t* length) {
  *length = 0;
  return BufferFile_UsesFileLayer() ? LoadSave_ReadSaveFile(name, length) : LoadSave_ReadWholeFile(name, length);
}
// Bundle files are reached only through the file layer; without it the result is null and the
// length 0. The length pointer is written first, so it must not be null.
uint8_t* RealReadBundle(const char* name, int64_t* length) {
  *length = 0;
  return BufferFile_UsesFileLayer() ? LoadSave_ReadBundleFile(name, length) : nullptr;
}
bool RealWriteSave(const char* name, const void* bytes, int64_t length) {
  return BufferFile_UsesFileLayer() ? LoadSave_WriteSaveFile(name, bytes, length) : File_WritePlain(name, bytes, length);
}
void RealAddWritePrefix(const char* prefix) {
  if (BufferFile_UsesFileLayer()) FileWhitelist_Add(FileWhitelistKind::Write, prefix, true);
}

}  // namespace

// The entries are matched to the slots by position. The two exists routes share a signature, as do
// the two read routes, so swapping either pair would still compile.
BufferFileHooks g_BufferFileDouble = {RealSaveExists, RealBundleExists, RealReadSave,
                                      RealReadBundle, RealWriteSave,    RealAddWritePrefix};

bool BufferFile_SaveExists(const char* name) { return g_BufferFileDouble.saveFileExists(name); }
bool BufferFile_BundleExists(const char* name) { return g_BufferFileDouble.bundleFileExists(name); }
uint8_t* BufferFile_ReadSave(const char* name, int64_t* length) { return g_BufferFileDouble.readSaveFile(name, length); }
uint8_t* BufferFile_ReadBundle(const char* name, int64_t* length) {
  return g_BufferFileDouble.readBundleFile(name, length);
}
bool BufferFile_WriteSave(const char* name, const void* bytes, int64_t length) {
  return g_BufferFileDouble.writeSaveFile(name, bytes, length);
}
void BufferFile_AddWritePrefix(const char* prefix) { g_BufferFileDouble.addWritePrefix(prefix); }

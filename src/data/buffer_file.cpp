#include "data/buffer_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/memory_manager.h"

namespace {

bool PlainExists(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

bool NoBundleFile(const char*) { return false; }

uint8_t* PlainRead(const char* name, int64_t* length) {
  *length = 0;
  if (!PlainExists(name)) return nullptr;
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff end = in.tellg();
  if (end < 0 || end > kBufferFileMaxBytes) return nullptr;
  in.seekg(0);
  const auto n = static_cast<size_t>(end);
  // One spare byte so that an empty file still gives a block.
  auto* block = static_cast<uint8_t*>(MemoryManager::Allocate(n + 1, __FILE__, __LINE__, true));
  if (block == nullptr) return nullptr;
  if (n > 0 && !in.read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(n))) {
    MemoryManager::Release(block);
    return nullptr;
  }
  *length = static_cast<int64_t>(n);
  return block;
}

uint8_t* NoBundleRead(const char*, int64_t* length) {
  *length = 0;
  return nullptr;
}

bool PlainWrite(const char* name, const void* bytes, int64_t length) {
  if (name == nullptr || name[0] == '\0' || length < 0 || (length > 0 && bytes == nullptr)) return false;
  const std::filesystem::path path(name);
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (length > 0) out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  out.close();
  return !out.fail();
}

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

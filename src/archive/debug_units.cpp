#include "archive/debug_units.h"

#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "runtime/code.h"
#include "runtime/memory_manager.h"

namespace {

std::vector<std::unique_ptr<VMBuffer>>& Tables() {
  static std::vector<std::unique_ptr<VMBuffer>> tables;
  return tables;
}

// Entry `index` of a list of offsets, 0 outside it.
uint32_t EntryOf(const uint8_t* list, int32_t count, int32_t index) {
  if (list == nullptr || index < 0 || index >= count) return 0;
  uint32_t offset = 0;
  std::memcpy(&offset, list + static_cast<size_t>(index) * 4, 4);
  return offset;
}

}  // namespace

const char* DebugInfo_UnitSource(int32_t index) {
  const uint32_t offset = EntryOf(g_Archive.debugScripts, g_Archive.debugScriptCount, index);
  const size_t size = g_Archive.debugBaseSize;
  if (offset == 0 || g_Archive.debugBase == nullptr || offset >= size) return nullptr;
  const auto* text = reinterpret_cast<const char*>(g_Archive.debugBase + offset);
  // A text must end inside the image.
  if (std::memchr(text, 0, size - offset) == nullptr) return nullptr;
  return text;
}

VMBuffer* DebugInfo_UnitLines(int32_t index) {
  const uint32_t offset = EntryOf(g_Archive.debugLines, g_Archive.debugLineCount, index);
  const size_t size = g_Archive.debugBaseSize;
  if (offset == 0 || g_Archive.debugBase == nullptr || size < 4 || offset > size - 4) return nullptr;
  std::vector<std::unique_ptr<VMBuffer>>& tables = Tables();
  if (static_cast<size_t>(index) < tables.size() && tables[static_cast<size_t>(index)] != nullptr) {
    return tables[static_cast<size_t>(index)].get();
  }
  uint32_t words = 0;
  std::memcpy(&words, g_Archive.debugBase + offset, 4);
  // Whole entries only, and only those the image holds.
  const size_t room = (size - offset - 4) / 8;
  const size_t entries = words / 2 < room ? words / 2 : room;
  if (entries == 0) return nullptr;
  auto table = std::make_unique<VMBuffer>();
  // A copy of its own: the list need not be aligned, and the buffer frees what it holds.
  table->m_code = static_cast<uint8_t*>(Memory_Alloc(entries * 8));
  std::memcpy(table->m_code, g_Archive.debugBase + offset + 4, entries * 8);
  table->m_size = static_cast<int32_t>(entries * 8);
  if (tables.size() <= static_cast<size_t>(index)) tables.resize(static_cast<size_t>(index) + 1);
  tables[static_cast<size_t>(index)] = std::move(table);
  return tables[static_cast<size_t>(index)].get();
}

void DebugInfo_FreeUnits() { Tables().clear(); }

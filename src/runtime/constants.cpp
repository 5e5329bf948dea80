/*
 * Keeps the named constants in two parallel arrays and resolves names against asset tables and
 * constants. Additions end in Constant_Add, which copies both name and value. Subsystems hand in
 * lookups and walks, stored by asset kind, and the resolving functions consult them through
 * LookupFor. The game's constants are first registered by pointer and enter the table when
 * Code_Constant_Prepare runs.
 */
#include "runtime/constants.h"

#include <cstdio>
#include <cstring>

#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/script.h"
#include "runtime/strings.h"
#include "runtime/utf8.h"
#include "runtime/value.h"

ConstantTableRecord ConstantTable{nullptr, nullptr, 0};
bool SteamMode = false;

void Constant_SetSteamMode(bool on) { SteamMode = on; }

namespace {

// Borrowed from the caller of Constant_SetGameConstants; nothing here frees it.
const GameConstant* g_gameConstants = nullptr;
int32_t g_gameConstantCount = 0;

AssetNameLookup g_assetLookups[kAssetKindCount] = {};
AssetTableWalk g_assetWalks[kAssetKindCount] = {};

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Texts of unequal length differ at the shorter one's terminator, so neither is read past its end.
// Bytes outside A-Z are compared exactly.
bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A copy made while no script object owns the write.
void CopyValue(RValue* dst, const RValue* src) {
  ContextStackGuard context(nullptr);
  Value_Copy(dst, src);
}

// Indexes the table unchecked, so kind must lie from 0 to below kAssetKindCount. A null result
// means the kind has no lookup.
AssetNameLookup LookupFor(int32_t kind) {
  AssetNameLookup lookup = g_assetLookups[kind];
  if (lookup == nullptr && kind == kAssetScript) return Script_IndexOf;
  return lookup;
}

}  // namespace

void Constant_Add(const char* name, const RValue* value) {
  ConstantTableRecord& t = ConstantTable;
  // The arrays grow by doubling: the builtin constants, several hundred, are added one by one at
  // every start.
  if (t.count >= t.capacity) {
    // The capacity goes 0, 64, 128, 256 and so on. Growing can move both arrays, so value must not
    // point into the table itself.
    const size_t cells = t.capacity < 64 ? 64 : static_cast<size_t>(t.capacity) * 2;
    MemoryManager::ResizeField(&t.names, sizeof(char*) * cells, __FILE__, __LINE__);
    MemoryManager::ResizeField(&t.values, sizeof(RValue) * cells, __FILE__, __LINE__);
    t.capacity = static_cast<int32_t>(cells);
  }
  t.names[t.count] = String_Duplicate(name);
  RValue* cell = &t.values[t.count];
  // The cell is reset first, so the copy does not start from whatever the resized array holds
  // there.
  Value_Clear(cell);
  CopyValue(cell, value);
  // Counted last, once name and value are both in place.
  ++t.count;
}

void Constant_AddReal(const char* name, double value) {
  RValue v;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  Constant_Add(name, &v);
}

RValue* Constant_Find(const char* name) {
  if (name == nullptr) return nullptr;
  // With "PI" at position 3 and "pi" at 70, a search for "PI" finds 70 here, whereas
  // Constant_ResolveName, which compares case, finds 3.
  for (int32_t i = ConstantTable.count - 1; i >= 0; --i) {
    const char* entry = ConstantTable.names[i];
    if (entry != nullptr && EqualNoCase(entry, name)) return &ConstantTable.values[i];
  }
  return nullptr;
}

bool Constant_IsValidName(const char* name) {
  if (name == nullptr || !IsNameStart(name[0])) return false;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (!IsNamePart(*p)) return false;
  }
  return true;
}

bool Constant_DefineFromText(const char* name, const char* /*valueText*/) {
  char* trimmed = nullptr;
  String_TrimWhitespace(&trimmed, name);
  bool ok = Constant_IsValidName(trimmed);
  if (ok) {
    Constant_AddReal(trimmed, 0.0);
  } else {
    char message[1024];
    std::snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed != nullptr ? trimmed : "");
    ShowMessageBoxUtf8(message);
  }
  // Freed on both paths, because the table holds its own duplicate of the name.
  Memory_Free(trimmed);
  return ok;
}

void Constant_FreeAll() {
  ConstantTableRecord& t = ConstantTable;
  for (int32_t i = 0; i < t.count; ++i) {
    Memory_Free(t.names[i]);
    Value_Free(&t.values[i]);
    Value_Clear(&t.values[i]);
  }
  Memory_Free(t.names);
  Memory_Free(t.values);
  // The capacity falls back to 0 through its default, so the next addition allocates afresh.
  t = ConstantTableRecord{nullptr, nullptr, 0};
}

void Constant_SetGameConstants(const GameConstant* constants, int32_t count) {
  g_gameConstants = constants;
  // A null array forces the count to 0, which lets the prepare loop run without a null test.
  g_gameConstantCount = constants != nullptr && count > 0 ? count : 0;
}

bool Code_Constant_Prepare() {
  for (int32_t i = 0; i < g_gameConstantCount; ++i) {
    // Constants entered before a failure stay in the table, and a second run would append them all
    // again.
    if (!Constant_DefineFromText(g_gameConstants[i].name, g_gameConstants[i].value)) return false;
  }
  return true;
}

void Constant_SetAssetTableWalk(ConstantAssetKind kind, const AssetTableWalk& walk) {
  if (kind < 0 || kind >= kAssetKindCount) return;
  g_assetWalks[kind] = walk;
}

bool Constant_GetAssetTableWalk(ConstantAssetKind kind, AssetTableWalk* out) {
  if (kind < 0 || kind >= kAssetKindCount) return false;
  AssetTableWalk walk = g_assetWalks[kind];
  // Scripts are the runtime's own table unless their owner handed in a walk.
  if (kind == kAssetScript && walk.count == nullptr) walk = AssetTableWalk{&Script_Count, &Script_IsValid, &Script_GetName};
  // A walk lacking one of its three functions counts as absent, and out is then left untouched.
  if (walk.count == nullptr || walk.exists == nullptr || walk.name == nullptr) return false;
  *out = walk;
  return true;
}

void Constant_SetAssetLookup(ConstantAssetKind kind, AssetNameLookup lookup) {
  if (kind < 0 || kind >= kAssetKindCount) return;
  g_assetLookups[kind] = lookup;
}

int32_t Constant_AssetTypeOf(const char* name) {
  // Not the resolver's order: objects first, and rooms after scripts.
  static constexpr struct {
    ConstantAssetKind kind;
    int32_t code;
  } kOrder[] = {{kAssetObject, 0},     {kAssetSprite, 1}, {kAssetLegacySound, 2}, {kAssetAudioSound, 2},
                {kAssetBackground, 4}, {kAssetPath, 5},   {kAssetFont, 7},        {kAssetTimeLine, 8},
                {kAssetScript, 6},     {kAssetRoom, 3},   {kAssetShader, 10}};
  if (name == nullptr) return -1;
  for (const auto& entry : kOrder) {
    AssetNameLookup lookup = LookupFor(entry.kind);
    if (lookup != nullptr && lookup(name) >= 0) return entry.code;
  }
  return -1;
}

bool Constant_ResolveName(const char* name, RValue* out) {
  // Releases what out held, so name must not point into that old value. It also makes out a real,
  // which is why a hit below need only store the number.
  Value_SetReal(out, -1.0);
  if (name == nullptr) return false;
  for (int32_t kind = 0; kind < kAssetKindCount; ++kind) {
    AssetNameLookup lookup = LookupFor(kind);
    if (lookup == nullptr) continue;
    const int32_t index = lookup(name);
    // Index 0 is a hit; a negative answer passes the search on to the next kind.
    if (index >= 0) {
      out->real = index;
      return true;
    }
  }
  for (int32_t i = ConstantTable.count - 1; i >= 0; --i) {
    const char* entry = ConstantTable.names[i];
    if (entry != nullptr && std::strcmp(entry, name) == 0) {
      Value_Clear(out);
      CopyValue(out, &ConstantTable.values[i]);
      return true;
    }
  }
  return false;
}

/*
 * Keeps the tables that tie variable names to slots, and answers look-ups both ways.
 * Variable_ResetNameTables sizes the instance and global arrays, Variable_Register then fills them
 * by index, and LocalNames_Read installs the local lists from an archive image. Look-ups by name
 * scan an array or ask the global-name hash, which must be kept in step with the global array;
 * look-ups by slot mostly index the arrays directly. Results come either as bare slots or as ids,
 * where a user id is its slot plus kVariableSlotBase and builtin ids lie below that. Names
 * returned from the tables are not copies, so they last only until their table is reset, freed or
 * given a new text.
 */
#include "runtime/variable_names.h"

#include <cstdio>
#include <cstring>

#include "runtime/containers.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/variables.h"

namespace {

constexpr const char kUnknownVariable[] = "<unknown variable>";
constexpr int32_t kGlobalHashCapacity = 128;
constexpr int32_t kNameArrayStep = 8;
// Inclusive: version 14 still counts as legacy, 15 does not.
constexpr int32_t kLegacyLastVersion = 14;

struct LocalNameList {
  char* codeName;  // owned; null when the archive gave none
  int32_t count;
  char** names;    // owned texts, null entries for names the archive left out
};

int32_t g_bytecodeVersion = 16;

NameArray g_instanceNames{0, 0, kNameArrayStep, nullptr};
NameArray g_globalNames{0, 0, kNameArrayStep, nullptr};
// Keys are owned copies, separate from the global-name array's.
NameHash g_globalNameHash;
NameArray g_legacyNames{0, 0, kNameArrayStep, nullptr};

LocalNameList* g_localLists = nullptr;
int32_t g_localListCount = 0;

// Walks the whole capacity rather than the used count, so a text stored by index anywhere in the
// block is released. Entries are nulled so that no freed pointer stays behind.
void FreeNameTexts(NameArray* array) {
  for (int32_t i = 0; i < array->m_capacity; ++i) {
    Memory_Free(array->m_items[i]);
    array->m_items[i] = nullptr;
  }
  array->m_holeHint = 0;
}

// Releases the texts and the item block; the growth step stays.
void EmptyNameArray(NameArray* array) {
  // The texts go first, since they are reachable only through the item block that the next call
  // gives up.
  FreeNameTexts(array);
  NameArray_SetLength(array, 0);
}

void FreeGlobalNameHash() {
  for (int32_t i = 0; i < g_globalNameHash.m_capacity; ++i) {
    const NameHashEntry& e = g_globalNameHash.m_entries[i];
    // A zero hash marks an empty entry, which has no key to free. The cast drops const because
    // this hash owns its keys: GlobalHashInsert made them.
    if (e.m_hash != 0) Memory_Free(const_cast<char*>(e.m_key));
  }
  NameHash_Free(&g_globalNameHash);
}

// Also takes lists that were only partly read: a cleared record has count 0, so its name loop does
// nothing. Texts are freed before the block that points to them, and those blocks before the list
// array.
void FreeLocalLists(LocalNameList* lists, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    Memory_Free(lists[i].codeName);
    for (int32_t j = 0; j < lists[i].count; ++j) Memory_Free(lists[i].names[j]);
    Memory_Free(lists[i].names);
  }
  Memory_Free(lists);
}

// The stored slot, which may be negative; -1 when the name has no entry.
int32_t GlobalHashSlot(const char* name) {
  const int32_t i = NameHash_FindIndexText(&g_globalNameHash, name);
  return i < 0 ? -1 : g_globalNameHash.m_entries[i].m_value;
}

void GlobalHashInsert(const char* name, int32_t slot) {
  // Creates the hash on first use, so a name can be inserted before Variable_ResetNameTables has
  // run.
  if (g_globalNameHash.m_entries == nullptr) NameHash_Init(&g_globalNameHash, kGlobalHashCapacity);
  NameHash_Insert(&g_globalNameHash, String_Duplicate(name), slot);
}

// Scans in archive order, so the first of two lists with the same code name wins. A null name
// finds nothing, even though lists may themselves lack a code name.
const LocalNameList* FindLocalList(const char* codeName) {
  if (codeName == nullptr) return nullptr;
  for (int32_t i = 0; i < g_localListCount; ++i) {
    if (Text_Equal(g_localLists[i].codeName, codeName)) return &g_localLists[i];
  }
  return nullptr;
}

// A name the object's slot numbering uses: the instance names for the global object while the
// collector is off, the global names otherwise.
bool UsesInstanceNames(KWObjectBase* object) {
  return object != nullptr && object == g_GlobalObject && !g_GCEnabled;
}

}  // namespace

void VariableNames_SetBytecodeVersion(int32_t version) { g_bytecodeVersion = version; }

bool VariableNames_IsLegacy() { return g_bytecodeVersion <= kLegacyLastVersion; }

// Variable_Register stores a text only when its index lies below the array's capacity, so these
// counts should cover the indices registered later. A count of 0 or less leaves that array empty.
// The legacy list and the local lists are not touched.
void Variable_ResetNameTables(int32_t instanceCount, int32_t globalCount) {
  EmptyNameArray(&g_instanceNames);
  EmptyNameArray(&g_globalNames);
  if (instanceCount > 0) NameArray_SetLength(&g_instanceNames, instanceCount);
  if (globalCount > 0) NameArray_SetLength(&g_globalNames, globalCount);
  FreeGlobalNameHash();
  NameHash_Init(&g_globalNameHash, kGlobalHashCapacity);
}

void Variable_FreeNameTables() {
  EmptyNameArray(&g_instanceNames);
  EmptyNameArray(&g_globalNames);
  EmptyNameArray(&g_legacyNames);
  FreeGlobalNameHash();
  FreeLocalLists(g_localLists, g_localListCount);
  // Pointer and count are cleared together, because FindLocalList bounds its scan by the count
  // alone.
  g_localLists = nullptr;
  g_localListCount = 0;
}

// Returns an id, not a slot: with a slot base of 100000, index 5 gives 100005. Outside the lookup
// mode the id is computed from the caller's index alone and the name has no say in it.
int32_t Variable_Register(const char* name, int32_t mode, int32_t index) {
  switch (mode) {
    // User names come before builtin ones here, the reverse of Variable_FindForScope, and instance
    // names come before global ones. A name found nowhere ends as the -1 of BuiltinVariable_Find.
    case kVariableModeLookup: {
      int32_t slot = Variable_FindInstanceName(name);
      if (slot < 0) slot = Variable_FindGlobalName(name);
      if (slot >= 0) return slot + kVariableSlotBase;
      return BuiltinVariable_Find(name);
    }
    case kVariableModeInstance:
      if (index >= 0 && index < g_instanceNames.m_capacity) {
        // The old text is freed before its entry is overwritten, so registering an index again
        // does not leak.
        Memory_Free(g_instanceNames.m_items[index]);
        NameArray_Set(&g_instanceNames, index, String_Duplicate(name));
      }
      return index + kVariableSlotBase;
    case kVariableModeGlobal:
      if (index >= 0 && index < g_globalNames.m_capacity) {
        Memory_Free(g_globalNames.m_items[index]);
        NameArray_Set(&g_globalNames, index, String_Duplicate(name));
      }
      // Done even when the index is outside the array, so the name still resolves to its slot.
      GlobalHashInsert(name, index);
      return index + kVariableSlotBase;
    default:
      return index + kVariableSlotBase;
  }
}

int32_t Variable_FindInstanceName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_instanceNames.m_used && i < g_instanceNames.m_capacity; ++i) {
    const char* item = g_instanceNames.m_items[i];
    if (item != nullptr && std::strcmp(item, name) == 0) return i;
  }
  return -1;
}

int32_t Variable_FindGlobalName(const char* name) {
  if (name == nullptr) return -1;
  return GlobalHashSlot(name);
}

// Tries builtin, global, instance and local names in that order and stops at the first hit, so a
// builtin name hides a user variable of the same name in every scope.
int32_t Variable_FindForScope(const char* name, int32_t scopeKind) {
  if (name == nullptr) return -1;
  const int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  const bool any = scopeKind == kVariableScopeAny;
  if (any || scopeKind == kVariableScopeGlobal) {
    const int32_t slot = GlobalHashSlot(name);
    if (slot >= 0) return slot + kVariableSlotBase;
  }
  if (any || scopeKind == kVariableScopeInstance) {
    const int32_t slot = Variable_FindInstanceName(name);
    if (slot >= 0) return slot + kVariableSlotBase;
  }
  if (any || scopeKind == kVariableScopeLocal) {
    // Locals are resolved against the code unit running at this moment, so the same name may give
    // another id, or none, in another unit. A local's position in its list is its slot.
    const LocalNameList* list = FindLocalList(VM_RunningCodeName());
    if (list != nullptr) {
      for (int32_t j = 0; j < list->count; ++j) {
        if (Text_Equal(list->names[j], name)) return j + kVariableSlotBase;
      }
    }
  }
  return -1;
}

int32_t Variable_SlotOfName(KWObjectBase* object, const char* name) {
  if (name == nullptr) return -1;
  if (UsesInstanceNames(object)) return Variable_FindInstanceName(name);
  const int32_t slot = GlobalHashSlot(name);
  return slot < 0 ? -1 : slot;
}

int32_t Variable_SlotOfNameAdd(KWObjectBase* object, const char* name) {
  if (name == nullptr) return -1;
  if (UsesInstanceNames(object)) {
    const int32_t slot = Variable_FindInstanceName(name);
    if (slot >= 0) return slot;
    // Only the array grows: instance names have no hash and are found by scanning.
    return NameArray_Add(&g_instanceNames, String_Duplicate(name));
  }
  const int32_t entry = NameHash_FindIndexText(&g_globalNameHash, name);
  if (entry >= 0 && g_globalNameHash.m_entries[entry].m_value >= 0) return g_globalNameHash.m_entries[entry].m_value;
  // The array picks the position and the hash then records it. Both need the new slot, or look-ups
  // by name and by slot would disagree; each side gets its own copy of the text.
  const int32_t added = NameArray_Add(&g_globalNames, String_Duplicate(name));
  // An entry with a negative slot is taken over rather than shadowing the new one.
  if (entry >= 0) {
    g_globalNameHash.m_entries[entry].m_value = added;
  } else {
    GlobalHashInsert(name, added);
  }
  return added;
}

const char* Variable_NameOfId(const char* codeName, int32_t mode, int32_t id) {
  if (id < kVariableSlotBase) return BuiltinVariable_Name(id);
  return Variable_NameOfSlot(codeName, mode, id);
}

const char* Variable_NameOfSlot(const char* codeName, int32_t mode, int32_t id) {
  // Widened to 64 bits because a very negative id would overflow when the base is taken off. Id
  // -2147483000 gives -2147583000, which is below INT32_MIN and becomes -1, and the range checks
  // below turn that away.
  const int64_t slot64 = static_cast<int64_t>(id) - kVariableSlotBase;
  const int32_t slot = slot64 < INT32_MIN ? -1 : static_cast<int32_t>(slot64);
  // Legacy archives have a single list, so the mode and the code name play no part.
  if (VariableNames_IsLegacy()) {
    if (slot >= 0 && slot < g_legacyNames.m_used) return g_legacyNames.m_items[slot];
    return kUnknownVariable;
  }
  if (slot < 0) return kUnknownVariable;
  if (mode == kVariableModeInstance) {
    if (slot >= g_instanceNames.m_used) return kUnknownVariable;
    return NameArray_Get(&g_instanceNames, slot);
  }
  if (mode == kVariableModeLocal || mode == -12) {
    const LocalNameList* list = FindLocalList(codeName);
    // With the collector on, a script's locals may be listed under a prefixed name: when "init"
    // has no list of its own but Script_IndexOf knows it, "rzl_Script_init" is tried.
    if (list == nullptr && g_GCEnabled && codeName != nullptr && Script_IndexOf(codeName) >= 0) {
      char scriptListName[4096];
      std::snprintf(scriptListName, sizeof scriptListName, "rzl_Script_%s", codeName);
      list = FindLocalList(scriptListName);
    }
    if (list == nullptr || slot >= list->count || list->names[slot] == nullptr) return kUnknownVariable;
    return list->names[slot];
  }
  if (mode == kVariableModeGlobal || mode == -9 || mode == -11 || mode > kVariableSlotBase) {
    if (slot < g_globalNames.m_used) return NameArray_Get(&g_globalNames, slot);
    // A slot past the array may still be known to the hash, as when index 7 was registered in an
    // array of 3. The hash is keyed by name, so its values have to be scanned; empty entries and
    // those with the top hash bit set are passed over.
    for (int32_t i = g_globalNameHash.m_capacity - 1; i >= 0; --i) {
      const NameHashEntry& e = g_globalNameHash.m_entries[i];
      if (e.m_hash != 0 && (e.m_hash & 0x80000000u) == 0 && e.m_value == slot) return e.m_key;
    }
    return kUnknownVariable;
  }
  return kUnknownVariable;
}

// Ids follow the order in which names are first seen: in an empty list the first name gets 100000
// and the next new one 100001. Asking again for a listed name returns the id it already has.
int32_t Variable_FindOrAddLegacy(const char* name) {
  for (int32_t i = 0; i < g_legacyNames.m_used; ++i) {
    if (Text_Equal(g_legacyNames.m_items[i], name)) return i + kVariableSlotBase;
  }
  const int32_t position = g_legacyNames.m_used;
  NameArray_SetLength(&g_legacyNames, position + 1);
  NameArray_Set(&g_legacyNames, position, String_Duplicate(name));
  return position + kVariableSlotBase;
}

// An unknown name is added rather than reported, so this look-up can change the legacy list.
int32_t Variable_IdOfName(const char* name) {
  const int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  return Variable_FindOrAddLegacy(name);
}

// ---------------------------------------------------------------------------------------------
// Local-name lists. The layout is int32 list count, then per list int32 local count n, uint32 offset
// of the code unit's name and n pairs {int32 local index, uint32 offset of the local's name}; offsets
// are from the start of the archive and 0 means no name.

namespace {

// A bounds-checked cursor over the archive. m_pos must not pass m_size, or Remaining would wrap to
// a huge value; LocalNames_Read checks the start, and ReadWord advances only after seeing that 4
// bytes are left.
class ImageReader {
 public:
  ImageReader(const uint8_t* image, size_t size, size_t position) : m_image(image), m_size(size), m_pos(position) {}

  size_t Remaining() const { return m_size - m_pos; }

  bool ReadWord(uint32_t* out) {
    if (Remaining() < 4) return false;
    // Copied bytewise because the position need not be aligned for a 32-bit read.
    std::memcpy(out, m_image + m_pos, 4);
    m_pos += 4;
    return true;
  }

  // A copy of the name at an archive offset; 0 gives null. False when the name does not end inside
  // the image.
  bool CopyName(uint32_t offset, char** out) const {
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= m_size) return false;
    // The copy below reads up to a terminator, so one has to be found inside the image first.
    const void* end = std::memchr(m_image + offset, 0, m_size - offset);
    if (end == nullptr) return false;
    *out = String_Duplicate(reinterpret_cast<const char*>(m_image + offset));
    return true;
  }

 private:
  const uint8_t* m_image;
  size_t m_size;
  size_t m_pos;
};

// Fills a cleared record; on failure what it holds is released with it.
bool ReadList(ImageReader* reader, LocalNameList* list) {
  uint32_t count = 0;
  uint32_t nameOffset = 0;
  if (!reader->ReadWord(&count) || !reader->ReadWord(&nameOffset)) return false;
  // Each pair takes 8 bytes, so the count is held against the rest before anything is allocated:
  // with 40 bytes left, 5 locals pass and 6 fail. The product is formed in 64 bits so that a large
  // count cannot wrap.
  if (static_cast<int32_t>(count) < 0 || static_cast<uint64_t>(count) * 8 > reader->Remaining()) return false;
  if (!reader->CopyName(nameOffset, &list->codeName)) return false;
  list->names = static_cast<char**>(MemoryManager::Allocate(sizeof(char*) * count, __FILE__, __LINE__, true));
  // Set before the names are read, so that FreeLocalLists also releases those already copied when
  // a later one fails. Entries not yet reached must be null for that.
  list->count = static_cast<int32_t>(count);
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t localIndex = 0;  // not used: a local's position is its index
    uint32_t localOffset = 0;
    reader->ReadWord(&localIndex);  // both fit: the count was checked against what remains
    reader->ReadWord(&localOffset);
    if (!reader->CopyName(localOffset, &list->names[j])) return false;
  }
  return true;
}

}  // namespace

bool LocalNames_Read(const uint8_t* image, size_t imageSize, const uint8_t* data) {
  if (image == nullptr || data == nullptr) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(image);
  const uintptr_t at = reinterpret_cast<uintptr_t>(data);
  // Addresses are compared as integers, since ordering pointers that may belong to different
  // blocks is not dependable. A start exactly at the end of the image passes here and fails at the
  // first ReadWord.
  if (at < base || at - base > imageSize) return false;
  ImageReader reader(image, imageSize, at - base);

  uint32_t word = 0;
  if (!reader.ReadWord(&word)) return false;
  const int32_t listCount = static_cast<int32_t>(word);
  // Every list takes at least its two header words, so a count the rest cannot hold is forged.
  if (listCount < 0 || static_cast<uint64_t>(listCount) * 8 > reader.Remaining()) return false;

  auto* lists = static_cast<LocalNameList*>(
      MemoryManager::Allocate(sizeof(LocalNameList) * static_cast<size_t>(listCount), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < listCount; ++i) {
    if (!ReadList(&reader, &lists[i])) {
      // Lists past i are still all zero.
      FreeLocalLists(lists, i + 1);
      return false;
    }
  }
  // The old lists go only once the new ones are complete, so a failed read changes nothing.
  // Pointers that LocalNames_List handed out earlier end here.
  FreeLocalLists(g_localLists, g_localListCount);
  g_localLists = lists;
  g_localListCount = listCount;
  return true;
}

int32_t LocalNames_ListCount() { return g_localLists != nullptr ? g_localListCount : 0; }

// Hands out pointers into the live list, good until the next successful LocalNames_Read or
// Variable_FreeNameTables. When the answer is false the outputs are not written.
bool LocalNames_List(int32_t i, const char** codeName, int32_t* count, const char* const** names) {
  if (g_localLists == nullptr || i < 0 || i >= g_localListCount) return false;
  *codeName = g_localLists[i].codeName;
  *count = g_localLists[i].count;
  *names = g_localLists[i].names;
  return true;
}

const NameArray* Variable_InstanceNames() { return &g_instanceNames; }
const NameArray* Variable_GlobalNames() { return &g_globalNames; }
NameHash* Variable_GlobalNameHash() { return &g_globalNameHash; }

void Run_EmptyHook() {}

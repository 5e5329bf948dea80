/*
 * Keeps three parallel arrays (items, names, and whether the table owns each name) that grow
 * together under one count. The code here does not know an item's type, so the caller passes the
 * function that destroys it. Clearing or emptying frees only names marked as owned; the others
 * stay with whoever supplied them. Entries never change index, so a deleted one leaves a gap.
 */
#include "runtime/asset_table.h"

#include <cstring>

#include "runtime/memory_manager.h"
#include "runtime/strings.h"

const char* AssetTableBase::NameOf(int32_t index) const {
  if (!Exists(index)) return "<undefined>";
  return names_[index] != nullptr ? names_[index] : "";
}

int32_t AssetTableBase::FindByName(const char* text) const {
  if (text == nullptr) return -1;
  for (int32_t i = 0; i < count_; ++i) {
    if (items_[i] != nullptr && names_[i] != nullptr && std::strcmp(names_[i], text) == 0) return i;
  }
  return -1;
}

void AssetTableBase::ClearWith(Destroy destroy) {
  // Each entry is empty before its item goes, so a destructor never finds it in the table.
  for (int32_t i = 0; i < count_; ++i) {
    void* item = items_[i];
    items_[i] = nullptr;
    if (item != nullptr) destroy(item);
    if (ownedNames_[i]) Memory_Free(const_cast<char*>(names_[i]));
  }
  Memory_Free(items_);
  Memory_Free(names_);
  Memory_Free(ownedNames_);
  items_ = nullptr;
  names_ = nullptr;
  ownedNames_ = nullptr;
  count_ = 0;
}

void AssetTableBase::ResetWith(Destroy destroy, int32_t count) {
  ClearWith(destroy);
  // With a count of 0 the arrays stay null, and lookups still answer because no index is in range.
  if (count > 0) Grow(count);
}

// The entry must already exist and be empty: the index is not checked, and an item or owned name
// held there would not be released.
void AssetTableBase::SetEntry(int32_t index, void* item, const char* name, bool copyName) {
  items_[index] = item;
  names_[index] = copyName && name != nullptr ? String_Duplicate(name) : name;
  ownedNames_[index] = copyName && name != nullptr;
}

void* AssetTableBase::SwapItem(int32_t index, void* item) {
  void* old = items_[index];
  items_[index] = item;
  return old;
}

int32_t AssetTableBase::AppendItem(void* item, const char* name) {
  // Gaps are not reused: with 3 entries and entry 1 deleted, the new index is 3 and the count
  // becomes 4.
  const int32_t index = count_;
  Grow(index + 1);
  items_[index] = item;
  names_[index] = String_Duplicate(name != nullptr ? name : "");
  ownedNames_[index] = true;
  return index;
}

void AssetTableBase::EmptyWith(Destroy destroy, int32_t index) {
  if (items_[index] != nullptr) destroy(items_[index]);
  if (ownedNames_[index]) Memory_Free(const_cast<char*>(names_[index]));
  items_[index] = nullptr;
  names_[index] = nullptr;
  ownedNames_[index] = false;
}

void AssetTableBase::Grow(int32_t count) {
  items_ = static_cast<void**>(Memory_Realloc(items_, sizeof(void*) * size_t(count)));
  names_ = static_cast<const char**>(Memory_Realloc(names_, sizeof(const char*) * size_t(count)));
  ownedNames_ = static_cast<bool*>(Memory_Realloc(ownedNames_, sizeof(bool) * size_t(count)));
  for (int32_t i = count_; i < count; ++i) {
    items_[i] = nullptr;
    names_[i] = nullptr;
    ownedNames_[i] = false;
  }
  count_ = count;
}

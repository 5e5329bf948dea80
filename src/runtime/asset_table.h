// The table every asset kind keeps: entries by index, each with its name. An entry may be empty (a
// gap in the archive, or deleted) and keeps its index, because instances and scripts name assets by
// index. Names read from the archive point into the image; names the table copies are owned.
// Arrays and owned names are memory-manager blocks.
//
// The pattern of an asset kind X over its table: X_Init / X_Free (Clear), X_LoadChunk (read every
// record, then Replace), X_PrepareAll (walk Data), X_Count, X_Exists, X_Data, X_FindByName, X_Add
// (Append) and X_Delete (Delete).
#pragma once
#include <cstdint>

class AssetTableBase {
 public:
  int32_t Count() const { return count_; }
  bool Exists(int32_t index) const { return Slot(index) != nullptr; }
  // The entry's name: "<undefined>" for an empty entry or an index out of range, "" when unnamed.
  const char* NameOf(int32_t index) const;
  // The entry's name as stored: null for an empty or unnamed entry.
  const char* Name(int32_t index) const { return Exists(index) ? names_[index] : nullptr; }
  // The first occupied entry whose name equals the text byte for byte; -1 when none.
  int32_t FindByName(const char* text) const;

 protected:
  using Destroy = void (*)(void* item);
  void* Slot(int32_t index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }
  void ClearWith(Destroy destroy);
  // Empties the table, then makes count empty entries for SetEntry to fill.
  void ResetWith(Destroy destroy, int32_t count);
  // Fills an entry; with copyName the table keeps its own copy of the name.
  void SetEntry(int32_t index, void* item, const char* name, bool copyName);
  // Puts another item in an occupied entry (its name stays); answers the old item.
  void* SwapItem(int32_t index, void* item);
  // A new last entry with a copy of the name; answers its index.
  int32_t AppendItem(void* item, const char* name);
  // Deletes the item and frees an owned name; the entry stays, empty.
  void EmptyWith(Destroy destroy, int32_t index);

 private:
  void Grow(int32_t count);

  void** items_ = nullptr;
  const char** names_ = nullptr;
  bool* ownedNames_ = nullptr;
  int32_t count_ = 0;
};

template <typename T>
class AssetTable : public AssetTableBase {
 public:
  T* Data(int32_t index) const { return static_cast<T*>(Slot(index)); }
  void Clear() { ClearWith(&DeleteItem); }
  // Empties the table, then takes the count entries read from the archive (items may be null). The
  // names point into the image unless copyNames.
  void Replace(int32_t count, T* const* items, const char* const* names, bool copyNames = false) {
    ResetWith(&DeleteItem, count);
    for (int32_t i = 0; i < count; ++i) SetEntry(i, items[i], names[i], copyNames);
  }
  // The occupied entry at index takes the item, keeping its name; the old item is the caller's.
  T* Swap(int32_t index, T* item) { return static_cast<T*>(SwapItem(index, item)); }
  int32_t Append(T* item, const char* name) { return AppendItem(item, name); }
  // False when the index names no entry.
  bool Delete(int32_t index) {
    if (!Exists(index)) return false;
    EmptyWith(&DeleteItem, index);
    return true;
  }

 private:
  static void DeleteItem(void* item) { delete static_cast<T*>(item); }
};

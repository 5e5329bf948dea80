/*
 * Implements a pointer list, an array of texts with reusable slots, and a growable string. Each
 * keeps a block with its capacity and fill level, and the adding functions enlarge the block
 * before they write. NameArray also carries a hint that spares its additions a search through
 * slots known to be taken. Growth can move a block, so pointers into one do not outlast an
 * addition.
 */
#include "runtime/containers.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "runtime/memory_manager.h"

// ---------------------------------------------------------------------------------------------
// PointerList

void PointerList_Init(PointerList* list, int32_t capacity) {
  // The old fields are overwritten without a release, so the list must not own a block at this
  // point.
  list->m_items = nullptr;
  list->m_capacity = capacity > 0 ? capacity : 0;
  list->m_count = 0;
  if (list->m_capacity > 0) {
    list->m_items = static_cast<void**>(MemoryManager::Allocate(
        sizeof(void*) * static_cast<size_t>(list->m_capacity), __FILE__, __LINE__, true));
  }
}

void PointerList_Free(PointerList* list) {
  MemoryManager::Release(list->m_items);
  list->m_items = nullptr;
  list->m_capacity = 0;
  list->m_count = 0;
}

namespace {

void PointerList_GrowIfFull(PointerList* list) {
  if (list->m_count < list->m_capacity) return;
  // A list made without a capacity still grows instead of doubling zero.
  list->m_capacity = list->m_capacity > 0 ? list->m_capacity * 2 : 4;
  MemoryManager::ResizeField(&list->m_items, sizeof(void*) * static_cast<size_t>(list->m_capacity),
                             __FILE__, __LINE__);
}

}  // namespace

int32_t PointerList_Append(PointerList* list, void* p) {
  PointerList_GrowIfFull(list);
  list->m_items[list->m_count] = p;
  return list->m_count++;
}

int32_t PointerList_AddUnique(PointerList* list, void* p) {
  // Room is made before the search, so a full list grows even when p turns out to be present.
  PointerList_GrowIfFull(list);
  for (int32_t i = 0; i < list->m_count; ++i) {
    if (list->m_items[i] == p) return i;
  }
  list->m_items[list->m_count] = p;
  return list->m_count++;
}

// ---------------------------------------------------------------------------------------------
// NameArray

void NameArray_Init(NameArray* array, int32_t capacity, int32_t step) {
  array->m_capacity = 0;
  array->m_used = 0;
  array->m_step = step;
  array->m_items = nullptr;
  // This reserves slots without marking them used: m_used stays 0.
  if (capacity > 0) NameArray_SetLength(array, capacity);
}

void NameArray_Free(NameArray* array) {
  if (array->m_capacity != 0) MemoryManager::Release(array->m_items);
  array->m_items = nullptr;
  array->m_capacity = 0;
  array->m_used = 0;
  array->m_step = 0;
  array->m_holeHint = 0;
}

char* NameArray_Get(const NameArray* array, int32_t i) {
  if (i < 0 || i >= array->m_capacity) return nullptr;
  return array->m_items[i];
}

void NameArray_Set(NameArray* array, int32_t i, char* p) {
  assert(i >= 0 && i < array->m_capacity);
  array->m_items[i] = p;
  // Setting slot 5 when three are in use raises m_used to 6, which brings slots 3 and 4 into the
  // range NameArray_Add searches.
  if (array->m_used < i + 1) array->m_used = i + 1;
  // A slot emptied below the hint pulls it back; otherwise NameArray_Add would pass over the hole.
  if (p == nullptr && i < array->m_holeHint) array->m_holeHint = i;
}

void NameArray_SetLength(NameArray* array, int32_t n) {
  if (n == array->m_capacity) return;
  if (n <= 0) {
    MemoryManager::Release(array->m_items);
    array->m_items = nullptr;
    array->m_capacity = 0;
    array->m_used = 0;
    array->m_holeHint = 0;
    return;
  }
  MemoryManager::ResizeField(&array->m_items, sizeof(char*) * static_cast<size_t>(n), __FILE__, __LINE__);
  // Shrinking leaves m_used as it was, so the search in NameArray_Add needs its second bound, the
  // capacity.
  array->m_capacity = n;
}

int32_t NameArray_Add(NameArray* array, char* p) {
  // The search for a free slot starts past the ones known taken, so n adds cost n steps in all.
  for (int32_t i = array->m_holeHint; i < array->m_used && i < array->m_capacity; ++i) {
    if (array->m_items[i] == nullptr) {
      array->m_items[i] = p;
      array->m_holeHint = i + 1;
      return i;
    }
  }
  if (array->m_used >= array->m_capacity) {
    // A zero step would leave no room for the new item; half the size again keeps the copies of a
    // long run of adds linear.
    const int32_t step = array->m_step > 0 ? array->m_step : 1;
    const int32_t half = array->m_capacity / 2;
    // With 10 slots full and a step of 4, half is 5 and the array grows to 15; with 4 slots full
    // and a step of 8 it grows to 12.
    NameArray_SetLength(array, array->m_used + (half > step ? half : step));
  }
  array->m_items[array->m_used] = p;
  // The search met no null up to m_used, so every slot through the new one counts as taken.
  array->m_holeHint = array->m_used + 1;
  return array->m_used++;
}

// ---------------------------------------------------------------------------------------------
// StringBuilder

char* StringBuilder_Reserve(StringBuilder* sb, int32_t n) {
  if (n < 0) n = 0;
  // Summed in 64 bits so that a long text cannot wrap the total.
  const int64_t need = static_cast<int64_t>(sb->m_length) + n + 1;  // with the terminator
  if (sb->m_capacity < need) {
    // Half again of the old capacity; when that still lacks room, half again of what is needed.
    int64_t capacity = static_cast<int64_t>(sb->m_capacity != 0 ? sb->m_capacity : n) * 3 / 2;
    // With capacity 9, length 5 and n = 10, need is 16: the first try gives 13, this one 15 * 3 /
    // 2 = 22. For an empty builder and n = 1 both tries give 1, and the last line settles on 2.
    if (capacity < need) capacity = (static_cast<int64_t>(sb->m_length) + n) * 3 / 2;
    if (capacity < need) capacity = need;
    auto* text = static_cast<char*>(Memory_Alloc(static_cast<size_t>(capacity)));
    if (sb->m_text != nullptr) {
      std::memcpy(text, sb->m_text, static_cast<size_t>(sb->m_capacity));
      Memory_Free(sb->m_text);
    }
    text[sb->m_length] = '\0';
    sb->m_text = text;
    sb->m_capacity = static_cast<int32_t>(capacity);
  }
  // The length is not advanced; whoever writes here must add to it.
  return sb->m_text + sb->m_length;
}

void StringBuilder_Append(StringBuilder* sb, const char* text) {
  if (text == nullptr) return;
  size_t len = std::strlen(text);
  // Growth frees the old block before the copy below, so text must not point into this builder.
  char* at = StringBuilder_Reserve(sb, static_cast<int32_t>(len + 1));
  std::memcpy(at, text, len + 1);
  // The terminator is left out of the length, so the next append overwrites it.
  sb->m_length += static_cast<int32_t>(len);
}

void StringBuilder_AppendInt(StringBuilder* sb, int32_t value) {
  char scratch[256];
  std::snprintf(scratch, sizeof(scratch), "%d", value);
  StringBuilder_Append(sb, scratch);
}

void StringBuilder_Free(StringBuilder* sb) {
  Memory_Free(sb->m_text);
  sb->m_text = nullptr;
  sb->m_capacity = 0;
  sb->m_length = 0;
}

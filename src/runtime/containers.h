// Growable lists and texts of the runtime; their memory comes from the memory manager.
#pragma once
#include <cstdint>

// A list of pointers whose capacity doubles when full.
struct PointerList {
  void** m_items = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
};

// Makes a cleared item block of the given capacity.
void PointerList_Init(PointerList* list, int32_t capacity);
// Releases the item block and zeroes the fields.
void PointerList_Free(PointerList* list);
int32_t PointerList_Append(PointerList* list, void* p);
// Index of p, appended when absent.
int32_t PointerList_AddUnique(PointerList* list, void* p);

// An array of texts that grows by at least its step and reuses null slots, lowest first. The texts
// belong to the user.
struct NameArray {
  int32_t m_capacity = 0;
  int32_t m_used = 0;
  int32_t m_step = 0;
  char** m_items = nullptr;
  int32_t m_holeHint = 0;  // every slot below it is taken, so an add need not look there again
};

void NameArray_Init(NameArray* array, int32_t capacity, int32_t step);
// Releases the item block (not the texts) and zeroes the fields.
void NameArray_Free(NameArray* array);
// Null at or past the capacity.
char* NameArray_Get(const NameArray* array, int32_t i);
// The caller keeps i below the capacity.
void NameArray_Set(NameArray* array, int32_t i, char* p);
void NameArray_SetLength(NameArray* array, int32_t n);
int32_t NameArray_Add(NameArray* array, char* p);

// A growable text kept zero-terminated after each append.
struct StringBuilder {
  char* m_text = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};

// Makes room for n more bytes and a terminator; returns the write position (text + length).
char* StringBuilder_Reserve(StringBuilder* sb, int32_t n);
void StringBuilder_Append(StringBuilder* sb, const char* text);
void StringBuilder_AppendInt(StringBuilder* sb, int32_t value);
void StringBuilder_Free(StringBuilder* sb);

// The language chunk (LANG): a table of localised texts, one row of entry texts per language.
#pragma once
#include <cstddef>
#include <cstdint>

struct LanguageEntry {
  const char* name;     // texts lie in the image (null for none)
  const char* region;
  const char** texts;   // entryCount texts; the array is owned
};

struct LanguageTable {
  int32_t languageCount;
  int32_t entryCount;
  const char** entryNames;  // owned array
  LanguageEntry* languages; // owned array
  int32_t current;          // 0, or -1 when there are no languages or no entries
};
extern LanguageTable g_Languages;

// Reads LANG into g_Languages. A table with no languages or no entries is empty with current -1.
// A chunk that does not fit the image is reported through Archive_Damaged, answers false and leaves
// the table as it was.
bool Language_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// As Language_LoadChunk into `out`, for the dump; free it with Language_FreeTable.
bool Language_Parse(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize, LanguageTable* out);
void Language_FreeTable(LanguageTable* table);
void Language_Free();

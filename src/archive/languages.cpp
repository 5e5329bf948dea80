/*
 * Turns the language chunk into arrays of pointers to texts that stay in the archive image, so the
 * image must outlive the table. Parsing fills a local table and hands it over only once each text
 * reference has resolved. Loading then puts the result in place of the global table.
 */
#include "archive/languages.h"

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "runtime/memory_manager.h"

LanguageTable g_Languages{0, 0, nullptr, nullptr, -1};

namespace {

bool TextAt(const ChunkImage& view, uint64_t at, const char** out, const char* what) {
  uint32_t ref = 0;
  view.U32(at, &ref);
  if (view.Text(ref, out)) return true;
  return Archive_Damaged("a language %s (offset %u) does not end inside the archive", what, ref);
}

}  // namespace

// Each row's array goes before the array that holds the rows. The reset at the end leaves no stale
// pointer behind.
void Language_FreeTable(LanguageTable* table) {
  if (table->languages != nullptr) {
    for (int32_t i = 0; i < table->languageCount; ++i) Memory_Free(table->languages[i].texts);
  }
  Memory_Free(table->languages);
  Memory_Free(table->entryNames);
  *table = LanguageTable{0, 0, nullptr, nullptr, -1};
}

bool Language_Parse(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize, LanguageTable* out) {
  *out = LanguageTable{0, 0, nullptr, nullptr, -1};
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size) || size < 12) {
    return Archive_Damaged("the language table has no counts");
  }
  int32_t languages = 0;
  int32_t entries = 0;
  view.I32(at + 4, &languages);
  view.I32(at + 8, &entries);
  // This is a success with `out` empty, so Language_LoadChunk replaces the former table instead of
  // keeping it.
  if (languages < 1 || entries < 1) return true;  // an empty table

  // Every text reference of the table must lie in the chunk: E names, then L rows of 2 + E.
  const uint64_t words = uint64_t(entries) + uint64_t(languages) * (2 + uint64_t(entries));
  // Two languages of three entries take 3 + 2 * 5 = 13 words, that is 52 bytes after the 12-byte
  // head.
  if (words * 4 > size - 12) {
    return Archive_Damaged("%d languages of %d entries run past the language chunk", languages, entries);
  }
  LanguageTable t{languages, entries, nullptr, nullptr, 0};
  t.entryNames = static_cast<const char**>(MEMORY_ALLOC(sizeof(char*) * entries, true));
  // After a failure Language_FreeTable visits each row, also those not reached, so their `texts`
  // must start out null.
  t.languages = static_cast<LanguageEntry*>(MEMORY_ALLOC(sizeof(LanguageEntry) * languages, true));
  uint64_t p = at + 12;
  bool ok = true;
  for (int32_t e = 0; ok && e < entries; ++e, p += 4) ok = TextAt(view, p, &t.entryNames[e], "entry name");
  for (int32_t l = 0; ok && l < languages; ++l) {
    LanguageEntry& row = t.languages[l];
    row.texts = static_cast<const char**>(MEMORY_ALLOC(sizeof(char*) * entries, true));
    ok = TextAt(view, p, &row.name, "name") && TextAt(view, p + 4, &row.region, "region");
    p += 8;
    for (int32_t e = 0; ok && e < entries; ++e, p += 4) ok = TextAt(view, p, &row.texts[e], "text");
  }
  if (!ok) {
    Language_FreeTable(&t);
    return false;
  }
  *out = t;
  return true;
}

bool Language_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  LanguageTable parsed;
  if (!Language_Parse(data, size, image, imageSize, &parsed)) return false;
  // The old table is freed only after the parse succeeded. The copy then passes the arrays to
  // g_Languages, so `parsed` must not be freed.
  Language_FreeTable(&g_Languages);
  g_Languages = parsed;
  return true;
}

void Language_Free() { Language_FreeTable(&g_Languages); }

#include "data/ini_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "data/file_layer.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

// Storage of one INI. Parsed names and values are packed into one block (one copy of the text, no
// allocation per key); texts set later are allocated one by one. Nodes come from chunks and are
// reused after a delete. The lookup index is built on the first lookup and kept up to date by the
// changes that add; deletes drop it, to be rebuilt on the next lookup.
struct IniStore {
  char* arena = nullptr;  // parsed texts
  size_t arenaSize = 0;
  size_t arenaUsed = 0;

  std::vector<std::unique_ptr<IniKey[]>> keyChunks;
  std::vector<std::unique_ptr<IniSection[]>> sectionChunks;
  size_t keysLeft = 0;      // unused nodes in the last key chunk
  size_t sectionsLeft = 0;  // unused nodes in the last section chunk
  IniKey* freeKeys = nullptr;
  IniSection* freeSections = nullptr;

  // Sections by name; each found section has its own small table of keys, so the lookups of one
  // section stay within a few cache lines.
  struct SectionSlot {
    uint32_t hash;
    uint32_t keyCount;
    IniSection* node;  // null: empty
    uint32_t keyBase;  // first slot of its key table in keySlots
    uint32_t keyMask;  // key table size - 1
  };
  struct KeySlot {
    uint32_t hash;
    IniKey* node;  // null: empty
  };
  std::vector<SectionSlot> sectionIndex;
  std::vector<KeySlot> keySlots;
  size_t sectionCount = 0;
  bool indexed = false;
  // The section slot of the last lookup: a game reads the keys of one section in a row.
  mutable int64_t lastSlot = -1;

  IniStore() {
    // Index storage of an INI closed before: big transient blocks would be returned to the system
    // and faulted in again on every open.
    SpareIndex& spare = Spare();
    sectionIndex.swap(spare.sections);
    keySlots.swap(spare.keys);
  }
  ~IniStore() {
    MemoryManager::Release(arena);
    SpareIndex& spare = Spare();
    if (keySlots.capacity() > spare.keys.capacity()) {
      keySlots.clear();
      keySlots.swap(spare.keys);
    }
    if (sectionIndex.capacity() > spare.sections.capacity()) {
      sectionIndex.clear();
      sectionIndex.swap(spare.sections);
    }
  }
  struct SpareIndex {
    std::vector<SectionSlot> sections;
    std::vector<KeySlot> keys;
  };
  static SpareIndex& Spare() {
    thread_local SpareIndex spare;
    return spare;
  }

  bool InArena(const char* p) const { return arena != nullptr && p >= arena && p < arena + arenaSize; }

  void FreeText(char* p) {
    if (p != nullptr && !InArena(p)) MemoryManager::Release(p);
  }

  char* CopyText(const char* s, size_t n) {
    char* p = static_cast<char*>(MemoryManager::Allocate(n + 1, __FILE__, __LINE__, false));
    memcpy(p, s, n);
    p[n] = '\0';
    return p;
  }

  // A parsed text: in the arena while it has room (it is sized so that it always has).
  char* ArenaText(const char* s, size_t n) {
    if (arena == nullptr || arenaUsed + n + 1 > arenaSize) return CopyText(s, n);
    char* p = arena + arenaUsed;
    memcpy(p, s, n);
    p[n] = '\0';
    arenaUsed += n + 1;
    return p;
  }

  IniKey* NewKey() {
    if (freeKeys != nullptr) {
      IniKey* k = freeKeys;
      freeKeys = k->next;
      return k;
    }
    if (keysLeft == 0) {
      const size_t n = keyChunks.empty() ? 64 : 1024;
      keyChunks.emplace_back(new IniKey[n]);
      keysLeft = n;
    }
    return &keyChunks.back()[--keysLeft];
  }
  IniSection* NewSection() {
    if (freeSections != nullptr) {
      IniSection* s = freeSections;
      freeSections = s->next;
      return s;
    }
    if (sectionsLeft == 0) {
      const size_t n = sectionChunks.empty() ? 16 : 256;
      sectionChunks.emplace_back(new IniSection[n]);
      sectionsLeft = n;
    }
    return &sectionChunks.back()[--sectionsLeft];
  }
  void DropKey(IniKey* k) {
    FreeText(k->name);
    FreeText(k->value);
    k->next = freeKeys;
    freeKeys = k;
  }
  void DropSection(IniSection* s) {
    for (IniKey* k = s->firstKey; k != nullptr;) {
      IniKey* next = k->next;
      DropKey(k);
      k = next;
    }
    FreeText(s->name);
    s->next = freeSections;
    freeSections = s;
  }

  // ---- Index ----
  static uint32_t Hash(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s != '\0'; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
  }
  static size_t TableSizeFor(size_t count) {
    size_t n = 4;
    while (n < count * 2 + 2) n <<= 1;
    return n;
  }

  int64_t LookSectionSlot(const char* name) const {
    const uint32_t h = Hash(name);
    const size_t mask = sectionIndex.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const SectionSlot& s = sectionIndex[i];
      if (s.node == nullptr) return -1;
      if (s.hash == h && strcmp(s.node->name, name) == 0) return static_cast<int64_t>(i);
    }
  }
  IniKey* LookKey(const SectionSlot& section, const char* name) const {
    const uint32_t h = Hash(name);
    const KeySlot* table = keySlots.data() + section.keyBase;
    for (uint32_t i = h & section.keyMask;; i = (i + 1) & section.keyMask) {
      const KeySlot& s = table[i];
      if (s.node == nullptr) return nullptr;
      if (s.hash == h && strcmp(s.node->name, name) == 0) return s.node;
    }
  }

  // Places the key unless the section's table holds one of that name already; whether it did.
  bool PlaceKey(SectionSlot& section, IniKey* k) {
    const uint32_t h = Hash(k->name);
    KeySlot* table = keySlots.data() + section.keyBase;
    for (uint32_t i = h & section.keyMask;; i = (i + 1) & section.keyMask) {
      KeySlot& s = table[i];
      if (s.node == nullptr) {
        s = KeySlot{h, k};
        ++section.keyCount;
        return true;
      }
      if (s.hash == h && strcmp(s.node->name, k->name) == 0) return false;
    }
  }
  // A fresh key table for the section, filled from its list (first of each name wins).
  void FillKeys(SectionSlot& section, size_t keys) {
    const size_t size = TableSizeFor(keys);
    section.keyBase = static_cast<uint32_t>(keySlots.size());
    section.keyMask = static_cast<uint32_t>(size - 1);
    section.keyCount = 0;
    keySlots.resize(keySlots.size() + size, KeySlot{0, nullptr});
    for (IniKey* k = section.node->firstKey; k != nullptr; k = k->next) PlaceKey(section, k);
  }
  // Places the section unless one of that name is there already; the slot, or -1.
  int64_t PlaceSection(IniSection* node) {
    const uint32_t h = Hash(node->name);
    const size_t mask = sectionIndex.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      SectionSlot& s = sectionIndex[i];
      if (s.node == nullptr) {
        s = SectionSlot{h, 0, node, 0, 0};
        ++sectionCount;
        return static_cast<int64_t>(i);
      }
      if (s.hash == h && strcmp(s.node->name, node->name) == 0) return -1;
    }
  }

  // The first of each name in list order wins, as the list walks find it.
  void Build(const IniFile* ini) {
    // Key counts first, so that the key tables take one block.
    std::vector<uint32_t> counts;
    size_t slots = 0;
    for (const IniSection* s = ini->firstSection; s != nullptr; s = s->next) {
      uint32_t keys = 0;
      for (const IniKey* k = s->firstKey; k != nullptr; k = k->next) ++keys;
      counts.push_back(keys);
      slots += TableSizeFor(keys);
    }
    sectionIndex.assign(TableSizeFor(counts.size()), SectionSlot{0, 0, nullptr, 0, 0});
    keySlots.clear();
    keySlots.reserve(slots + 64);
    sectionCount = 0;
    size_t i = 0;
    for (IniSection* s = ini->firstSection; s != nullptr; s = s->next, ++i) {
      // A later section of a name already seen is never found, nor are its keys.
      const int64_t slot = PlaceSection(s);
      if (slot >= 0) FillKeys(sectionIndex[static_cast<size_t>(slot)], counts[i]);
    }
    indexed = true;
    lastSlot = -1;
  }
  void Ensure(const IniFile* ini) {
    if (!indexed) Build(ini);
  }
  // A new section that no lookup could find before.
  void AddSection(const IniFile* ini, IniSection* s) {
    if (!indexed) return;
    if ((sectionCount + 1) * 2 > sectionIndex.size()) {
      Build(ini);
      return;
    }
    const int64_t slot = PlaceSection(s);
    if (slot >= 0) FillKeys(sectionIndex[static_cast<size_t>(slot)], 0);
  }
  // A new key at the head of the first section of its name, which held no key of that name.
  void AddKey(const IniFile* ini, const char* section, IniKey* k) {
    if (!indexed) return;
    const int64_t slot = LookSectionSlot(section);
    if (slot < 0) {
      Build(ini);
      return;
    }
    SectionSlot& s = sectionIndex[static_cast<size_t>(slot)];
    if ((s.keyCount + 1) * 2 > s.keyMask + 1) {
      FillKeys(s, s.keyCount + 1);  // the old table is left unused until the next build
      return;
    }
    PlaceKey(s, k);
  }
  void Drop() {
    indexed = false;
    lastSlot = -1;
  }
  // The slot of the first section of that name, -1 when none.
  int64_t FindSlot(const IniFile* ini, const char* name) {
    if (name == nullptr) return -1;
    Ensure(ini);
    if (lastSlot >= 0 && strcmp(sectionIndex[static_cast<size_t>(lastSlot)].node->name, name) == 0) return lastSlot;
    const int64_t slot = LookSectionSlot(name);
    if (slot >= 0) lastSlot = slot;
    return slot;
  }
};

namespace {

inline bool IsBlank(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

void SkipBlanks(IniFile* ini) {
  const char* t = ini->text;
  int32_t p = ini->position;
  const int32_t n = ini->textLength;
  while (p < n && IsBlank(t[p])) {
    if (t[p] == '#' || t[p] == ';') {
      // A comment runs to its line end.
      while (p < n && t[p] != '\r' && t[p] != '\n') ++p;
      ++ini->lineCounter;
    } else {
      if (t[p] == '\n') ++ini->lineCounter;
      ++p;
    }
  }
  ini->position = p;
}

IniSection* ReadSection(IniFile* ini) {
  SkipBlanks(ini);
  const char* t = ini->text;
  const int32_t n = ini->textLength;
  int32_t p = ini->position;
  while (p < n && t[p] != '[') ++p;
  if (p >= n) {
    ini->position = n;
    return nullptr;
  }
  const int32_t start = p + 1;
  const void* close = memchr(t + start, ']', static_cast<size_t>(n - start));
  if (close == nullptr) {
    ini->position = n;
    return nullptr;
  }
  const auto end = static_cast<int32_t>(static_cast<const char*>(close) - t);
  IniSection* s = ini->store->NewSection();
  s->next = nullptr;
  s->firstKey = nullptr;
  s->name = ini->store->ArenaText(t + start, static_cast<size_t>(end - start));
  ini->position = end + 1;
  return s;
}

void SkipToLineEnd(IniFile* ini) {
  while (ini->position < ini->textLength && ini->text[ini->position] != '\r' && ini->text[ini->position] != '\n') {
    ++ini->position;
  }
}

IniKey* ReadKey(IniFile* ini) {
  SkipBlanks(ini);
  const char* t = ini->text;
  const int32_t n = ini->textLength;
  if (ini->position >= n || t[ini->position] == '[') return nullptr;

  const int32_t nameStart = ini->position;
  const void* eq = memchr(t + nameStart, '=', static_cast<size_t>(n - nameStart));
  if (eq == nullptr) {
    ini->position = n;
    return nullptr;
  }
  const auto eqAt = static_cast<int32_t>(static_cast<const char*>(eq) - t);
  int32_t nameEnd = eqAt;
  while (nameEnd > nameStart && IsBlank(t[nameEnd - 1])) --nameEnd;

  ini->position = eqAt + 1;
  const int32_t lines = ini->lineCounter;
  SkipBlanks(ini);
  // A line end or a comment before any value: no key.
  if (ini->lineCounter != lines) return nullptr;

  IniStore* store = ini->store;
  int32_t p = ini->position;
  char* value = nullptr;
  const char quote = p < n ? t[p] : '\0';
  if (quote == '"' || quote == '\'') {
    ++p;
    const int32_t start = p;
    bool escaped = false;
    bool closed = false;
    while (p < n && t[p] != '\r' && t[p] != '\n') {
      if (t[p] == quote) {
        const char next = p + 1 < n ? t[p + 1] : '\0';
        if (quote == '"' && (next == '"' || next == 'r' || next == 'n')) {
          escaped = true;
          p += 2;
          continue;
        }
        closed = true;
        break;
      }
      ++p;
    }
    if (!escaped) {
      value = store->ArenaText(t + start, static_cast<size_t>(p - start));
    } else {
      // Undo the escapes into the arena (never longer than the written form).
      std::vector<char> plain;
      plain.reserve(static_cast<size_t>(p - start));
      for (int32_t i = start; i < p; ++i) {
        if (t[i] == '"') {
          const char next = t[++i];
          plain.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : '"');
        } else {
          plain.push_back(t[i]);
        }
      }
      value = store->ArenaText(plain.data(), plain.size());
    }
    ini->position = p;
    if (closed) {
      ++ini->position;
      SkipToLineEnd(ini);
    }
  } else {
    const int32_t start = p;
    while (p < n && t[p] != '#' && t[p] != ';' && t[p] != '\r' && t[p] != '\n') ++p;
    int32_t end = p;
    while (end > start && (t[end - 1] == ' ' || t[end - 1] == '\t')) --end;
    value = store->ArenaText(t + start, static_cast<size_t>(end - start));
    ini->position = p;
  }

  IniKey* key = store->NewKey();
  key->next = nullptr;
  key->name = store->ArenaText(t + nameStart, static_cast<size_t>(nameEnd - nameStart));
  key->value = value;
  return key;
}

// Bytes of a value as written between its quotes.
size_t EscapedLength(const char* v) {
  size_t n = 0;
  for (;;) {
    const size_t run = strcspn(v, "\"\r\n");
    n += run;
    v += run;
    if (*v == '\0') return n;
    n += 2;
    ++v;
  }
}

char* PutEscaped(char* out, const char* v) {
  for (;;) {
    const size_t run = strcspn(v, "\"\r\n");
    memcpy(out, v, run);
    out += run;
    v += run;
    if (*v == '\0') return out;
    *out++ = '"';
    *out++ = *v == '"' ? '"' : *v == '\r' ? 'r' : 'n';
    ++v;
  }
}

IniSection* WalkSection(const IniFile* ini, const char* name) {
  for (IniSection* s = ini->firstSection; s != nullptr; s = s->next) {
    if (strcmp(s->name, name) == 0) return s;
  }
  return nullptr;
}

}  // namespace

IniFile::IniFile() : store(new IniStore()) {}

IniFile::~IniFile() {
  // Nodes live in the store's chunks; only texts allocated one by one need releasing.
  for (IniSection* s = firstSection; s != nullptr; s = s->next) {
    for (IniKey* k = s->firstKey; k != nullptr; k = k->next) {
      store->FreeText(k->name);
      store->FreeText(k->value);
    }
    store->FreeText(s->name);
  }
  firstSection = nullptr;
  MemoryManager::Release(fileName);
  MemoryManager::Release(text);
  delete store;
}

IniSection* IniFile::FindSection(const char* section) const {
  const int64_t slot = store->FindSlot(this, section);
  return slot >= 0 ? store->sectionIndex[static_cast<size_t>(slot)].node : nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  const int64_t slot = store->FindSlot(this, section);
  return slot >= 0 ? store->LookKey(store->sectionIndex[static_cast<size_t>(slot)], key) : nullptr;
}

int32_t IniFile::GetInt(const char* section, const char* key, int32_t defaultValue) const {
  const IniKey* k = FindKey(section, key);
  return k != nullptr ? atoi(k->value) : defaultValue;
}

const char* IniFile::GetString(const char* section, const char* key, const char* defaultValue) const {
  const IniKey* k = FindKey(section, key);
  return k != nullptr ? k->value : defaultValue;
}

IniFile* IniFile_Open(const char* name, bool readNow) {
  (void)readNow;
  auto* ini = new IniFile();
  if (name != nullptr) {
    const size_t n = strlen(name);
    ini->fileName = ini->store->CopyText(name, n);
  }
  IniFile_Parse(ini);
  return ini;
}

void IniFile_OpenFromText(IniFile* ini, const char* text) {
  if (ini == nullptr) return;
  if (text == nullptr) text = "";
  const size_t n = strlen(text);
  MemoryManager::Release(ini->text);
  ini->text = ini->store->CopyText(text, n);
  ini->textLength = static_cast<int32_t>(n);
  IniFile_Parse(ini);
}

bool IniFile_Parse(IniFile* ini) {
  if (ini == nullptr) return false;
  if (ini->text == nullptr) {
    if (ini->fileName == nullptr) return false;
    int64_t size = 0;
    uint8_t* block = LoadSave_ReadFile(ini->fileName, &size);
    if (block == nullptr) return false;
    if (size > 0x7FFFFFF0) {
      MemoryManager::Release(block);
      return false;
    }
    ini->text = reinterpret_cast<char*>(block);
    ini->textLength = static_cast<int32_t>(size);
  }

  IniStore* store = ini->store;
  store->Drop();
  while (IniSection* s = ini->firstSection) {
    ini->firstSection = s->next;
    store->DropSection(s);
  }
  // Every parsed text is a piece of the file plus its terminator, and the pieces never overlap,
  // so the file's size and a little more always holds them.
  MemoryManager::Release(store->arena);
  store->arenaSize = static_cast<size_t>(ini->textLength) + 16;
  store->arena = static_cast<char*>(MemoryManager::Allocate(store->arenaSize, __FILE__, __LINE__, false));
  store->arenaUsed = 0;

  ini->position = 0;
  ini->lineCounter = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(ini->text);
  if (ini->textLength > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ini->position = 3;

  ini->firstSection = ReadSection(ini);
  if (ini->firstSection != nullptr) {
    while (ini->position < ini->textLength) {
      if (IniKey* key = ReadKey(ini)) {
        key->next = ini->firstSection->firstKey;
        ini->firstSection->firstKey = key;
      } else if (ini->position < ini->textLength && ini->text[ini->position] == '[') {
        IniSection* s = ReadSection(ini);
        if (s == nullptr) break;
        s->next = ini->firstSection;
        ini->firstSection = s;
      }
    }
  }

  MemoryManager::Release(ini->text);
  ini->text = nullptr;
  return true;
}

bool IniFile_SetValue(IniFile* ini, const char* section, const char* key, const char* value) {
  if (ini == nullptr) return false;
  ini->changed = 1;
  if (section != nullptr && strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key != nullptr && value != nullptr && strcmp(key, "INI_FILE_FLUSH") == 0 && strcmp(value, "NOW") == 0) {
      MemoryManager::Release(IniFile_Write(ini));
    }
    return false;
  }
  if (section == nullptr || key == nullptr) return false;

  IniStore* store = ini->store;
  IniKey* k = ini->FindKey(section, key);
  if (k == nullptr) {
    IniSection* s = ini->FindSection(section);
    if (s == nullptr) {
      s = store->NewSection();
      s->firstKey = nullptr;
      s->name = store->CopyText(section, strlen(section));
      s->next = ini->firstSection;
      ini->firstSection = s;
      store->AddSection(ini, s);
    }
    k = store->NewKey();
    k->name = store->CopyText(key, strlen(key));
    k->value = nullptr;
    k->next = s->firstKey;
    s->firstKey = k;
    store->AddKey(ini, section, k);
  }
  if (value == nullptr) value = "";
  char* copy = store->CopyText(value, strlen(value));
  store->FreeText(k->value);
  k->value = copy;
  return true;
}

bool IniFile_DeleteKey(IniFile* ini, const char* section, const char* key) {
  if (ini == nullptr || section == nullptr || key == nullptr) return false;
  IniSection* s = WalkSection(ini, section);
  if (s == nullptr) return false;
  for (IniKey** link = &s->firstKey; *link != nullptr; link = &(*link)->next) {
    if (strcmp((*link)->name, key) != 0) continue;
    IniKey* k = *link;
    *link = k->next;
    ini->store->Drop();
    ini->store->DropKey(k);
    ini->changed = 1;
    return true;
  }
  return false;
}

bool IniFile_DeleteSection(IniFile* ini, const char* section) {
  if (ini == nullptr || section == nullptr) return false;
  for (IniSection** link = &ini->firstSection; *link != nullptr; link = &(*link)->next) {
    if (strcmp((*link)->name, section) != 0) continue;
    IniSection* s = *link;
    *link = s->next;
    ini->store->Drop();
    ini->store->DropSection(s);
    ini->changed = 1;
    return true;
  }
  return false;
}

int64_t IniFile_TextSize(const IniFile* ini) {
  if (ini == nullptr) return 0;
  int64_t size = 0;
  for (const IniSection* s = ini->firstSection; s != nullptr; s = s->next) {
    size += static_cast<int64_t>(strlen(s->name)) + 4;
    for (const IniKey* k = s->firstKey; k != nullptr; k = k->next) {
      size += static_cast<int64_t>(strlen(k->name) + EscapedLength(k->value)) + 5;
    }
  }
  return size;
}

char* IniFile_Write(IniFile* ini, bool* written) {
  if (written != nullptr) *written = true;
  if (ini == nullptr) return nullptr;
  const int64_t size = IniFile_TextSize(ini);
  char* out = static_cast<char*>(MemoryManager::Allocate(static_cast<size_t>(size) + 1, __FILE__, __LINE__, false));
  char* p = out;
  for (const IniSection* s = ini->firstSection; s != nullptr; s = s->next) {
    *p++ = '[';
    const size_t n = strlen(s->name);
    memcpy(p, s->name, n);
    p += n;
    memcpy(p, "]\r\n", 3);
    p += 3;
    for (const IniKey* k = s->firstKey; k != nullptr; k = k->next) {
      const size_t kn = strlen(k->name);
      memcpy(p, k->name, kn);
      p += kn;
      *p++ = '=';
      *p++ = '"';
      p = PutEscaped(p, k->value);
      memcpy(p, "\"\r\n", 3);
      p += 3;
    }
  }
  *p = '\0';

  if (ini->changed != 0 && ini->fileName != nullptr) {
    if (LoadSave_WriteSaveFile(ini->fileName, out, size)) {
      ini->changed = 0;
    } else {
      DebugConsole.Output("Error! could not write INI file '%s'\n", ini->fileName);
      if (written != nullptr) *written = false;
    }
  }
  return out;
}

void IniFile_Destroy(IniFile* ini) { delete ini; }

namespace {

// The plain decimal forms a game writes (digits, an optional fraction, at most 15 digits in all):
// the digits as an integer divided by a power of ten, which rounds exactly as a full conversion
// does because both are exact doubles. False for anything else.
bool ShortDecimal(const char* p, double* value) {
  static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
  uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, ++fraction) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (digits == 0 || digits > 15 || *p == 'e' || *p == 'E') return false;
  *value = static_cast<double>(mantissa) / kPow10[fraction];
  return true;
}

}  // namespace

double Ini_TextToReal(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double quick = 0;
  if (ShortDecimal(p, &quick)) return negative ? -quick : quick;
  const char* end = p + strlen(p);
  double value = 0;
  std::from_chars_result r{};
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    r = std::from_chars(p + 2, end, value, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) return 0;  // "0x" alone reads as 0
  } else {
    r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives infinity; too small, zero (as the C library's conversion does).
    const char* e = p;
    while (e < r.ptr && *e != 'e' && *e != 'E' && *e != 'p' && *e != 'P') ++e;
    bool tiny = e < r.ptr && e[1] == '-';
    if (e == r.ptr) {
      // No exponent: only a zero integer part can make it too small.
      const char* d = p;
      if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) d += 2;
      while (*d == '0') ++d;
      tiny = *d == '.';
    }
    value = tiny ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

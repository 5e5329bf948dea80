/*
 * Holds a fixed table of scores and turns it into the bytes of a small save file and back. Adding
 * an entry sets a changed flag, parsing a file clears it, and saving writes only while it is set,
 * so a table that was just loaded is not written back. Names are cut as they enter the table
 * because the parser stops at one over the limit.
 */
#include "input/highscore.h"

#include <cstring>

#include "data/file_layer.h"
#include "runtime/memory_manager.h"

const char* const kHighscoreFileName = "hiscore.dat";

namespace {

struct Entry {
  std::string name;
  int32_t value = 0;
};

Entry g_entries[kHighscorePlaces];
bool g_changed = false;

constexpr uint8_t kPadding = 0xF0;

// Null becomes an empty name. When the byte just past the limit continues a UTF-8 character, the
// cut moves back to that character's start: one filling bytes 255 to 257 is dropped whole, leaving
// 255 bytes.
std::string CutName(const char* name) {
  if (name == nullptr) return std::string();
  size_t length = std::strlen(name);
  if (length <= kHighscoreNameLimit) return std::string(name, length);
  length = kHighscoreNameLimit;
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return std::string(name, length);
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

HighscoreDisplaySettings& Highscore_Settings() {
  static HighscoreDisplaySettings settings;
  return settings;
}

void Highscore_Clear() {
  const std::string empty = CutName(Highscore_Settings().emptyName.c_str());
  for (Entry& e : g_entries) {
    e.name = empty;
    e.value = 0;
  }
}

// Equal values keep their order, the newcomer last: 40 added to 50, 40, 10 becomes third. Shifting
// runs from the end so that no entry is overwritten before it has moved; the tenth drops out.
void Highscore_Add(const char* name, int32_t value) {
  int32_t place = 0;
  while (place < kHighscorePlaces && g_entries[place].value >= value) ++place;
  if (place == kHighscorePlaces) return;
  for (int32_t i = kHighscorePlaces - 1; i > place; --i) g_entries[i] = std::move(g_entries[i - 1]);
  g_entries[place] = Entry{CutName(name), value};
  g_changed = true;
}

int32_t Highscore_GetValue(int32_t place) {
  return place >= 1 && place <= kHighscorePlaces ? g_entries[place - 1].value : 0;
}

const char* Highscore_GetName(int32_t place) {
  return place >= 1 && place <= kHighscorePlaces ? g_entries[place - 1].name.c_str() : "";
}

// Replaces the place without sorting or setting the changed flag.
void Highscore_SetEntry(int32_t place, const char* name, int32_t value) {
  if (place < 1 || place > kHighscorePlaces) return;
  g_entries[place - 1] = Entry{CutName(name), value};
}

bool Highscore_Changed() { return g_changed; }

std::vector<uint8_t> Highscore_Serialize() {
  // Bytes 4 to 7 are filled with the total size once it is known.
  std::vector<uint8_t> out{'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const Entry& e : g_entries) {
    const auto length = static_cast<uint32_t>(e.name.size());
    PutU32(&out, length);
    out.insert(out.end(), e.name.begin(), e.name.end());
    // Zero to three bytes bring the name to a multiple of four: length 5 gets 3, length 8 gets
    // none.
    out.insert(out.end(), ((length + 3) & ~3u) - length, kPadding);
    PutU32(&out, static_cast<uint32_t>(e.value));
  }
  const auto total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

void Highscore_Parse(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8 || std::memcmp(data, "HISC", 4) != 0 || GetU32(data + 4) > size) return;
  size_t at = 8;
  for (Entry& e : g_entries) {
    if (at + 4 > size) break;
    const uint32_t length = GetU32(data + at);
    // Tested first, so a huge stored length cannot overflow the sums below. Entries already read
    // stay, and the rest keep their old contents.
    if (length > kHighscoreNameLimit) break;
    const size_t padded = (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
    if (at + 4 + padded + 4 > size) break;
    e.name.assign(reinterpret_cast<const char*>(data + at + 4), length);
    e.value = static_cast<int32_t>(GetU32(data + at + 4 + padded));
    at += 4 + padded + 4;
  }
  g_changed = false;
}

void Highscore_Load() {
  int64_t size = 0;
  uint8_t* bytes = LoadSave_SaveFileExists(kHighscoreFileName) ? LoadSave_ReadSaveFile(kHighscoreFileName, &size)
                                                                : nullptr;
  if (bytes == nullptr) return;
  Highscore_Parse(bytes, static_cast<size_t>(size));
  Memory_Free(bytes);
}

void Highscore_SaveIfChanged() {
  if (!g_changed) return;
  const std::vector<uint8_t> bytes = Highscore_Serialize();
  // An unwritable save area is not an error here: the table simply is not kept.
  LoadSave_WriteSaveFile(kHighscoreFileName, bytes.data(), static_cast<int64_t>(bytes.size()));
  g_changed = false;
}

/*
 * Parses controller mapping lines into a linked list and looks them up by device GUID. Text from
 * the built-in table, a file, the environment or a script ends up in GamepadMapping_Parse, which
 * puts a new node at the head. Lookup walks from the head and stops at the first match, so a
 * mapping loaded later overrides an earlier one for the same GUID and platform. The list is shared
 * state without locking, and it owns its nodes until GamepadMapping_FreeAll.
 */
#include "input/gamepad_mapping.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/file_layer.h"
#include "runtime/console.h"
#include "runtime/environment.h"
#include "runtime/memory_manager.h"

namespace {

// Head of the list and sole owner of the nodes; pointers returned by the parse and find functions
// are borrowed from it.
GamepadMapping* g_head = nullptr;

// The position of a name is its index in GamepadMapping::entries, so the order must follow the
// MappingEntry enum: "a" is 0 and "back" is 20. Parsing and listing both rely on it.
const char* const kEntryNames[kMappingEntries] = {
    "a",         "b",          "x",     "y",     "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide",   "start", "leftstick", "rightstick", "dpup",        "dpdown",
    "dpleft",    "dpright",    "leftx", "lefty", "rightx",       "righty",        "back",
};

// The pieces join into a comment line and one mapping line. Only the last piece of the mapping
// ends in a newline; one placed earlier would cut the mapping in two.
const char kBuiltInMappings[] =
    "# Windows - DINPUT\n"
    "6d0416c2000000000000504944564944,Generic DirectInput Controller,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,"
    "rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,platform:Windows,\n";

bool EqualNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Decimal digits at p; false when there are none or they pass 2^31 - 1 (the number would wrap).
bool ReadNumber(const char* p, const char* end, int32_t* out, const char** after) {
  int64_t v = 0;
  const char* q = p;
  while (q < end && std::isdigit(static_cast<unsigned char>(*q))) {
    v = v * 10 + (*q++ - '0');
    // Checked after each digit, so v is at most 2147483647 before the next multiplication and the
    // 64-bit sum cannot overflow. "2147483648" fails on its tenth digit.
    if (v > 0x7FFFFFFF) return false;
  }
  if (q == p) return false;
  *out = static_cast<int32_t>(v);
  *after = q;
  return true;
}

// "a" n, "b" n, "h" n "." mask; false for anything else.
bool ParseValue(const std::string& value, GamepadMappingEntry* e) {
  // The first character picks the kind, and text after the number is ignored, so "b1x" reads as
  // button 1. The entry is written only on success; a bad value leaves what was there.
  const char* p = value.c_str();
  const char* end = p + value.size();
  const char* after = nullptr;
  int32_t n = 0;
  switch (*p) {
    case 'a':
      if (!ReadNumber(p + 1, end, &n, &after)) return false;
      *e = GamepadMappingEntry{kMapAxis, n, -1};
      return true;
    case 'b':
      if (!ReadNumber(p + 1, end, &n, &after)) return false;
      *e = GamepadMappingEntry{kMapButton, n, -1};
      return true;
    case 'h': {
      // The hat number runs to the dot, so hats 10 and up read whole.
      int32_t mask = 0;
      // For "h10.2" the first read gives hat 10 and stops at the dot, and the second gives mask 2.
      // A bare "h0" fails here because nothing follows the number.
      if (!ReadNumber(p + 1, end, &n, &after) || after >= end || *after != '.') return false;
      if (!ReadNumber(after + 1, end, &mask, &after)) return false;
      *e = GamepadMappingEntry{kMapHat, n, mask};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

GamepadMapping* GamepadMapping_Parse(const char* line) {
  if (line == nullptr) return nullptr;
  const std::string text(line);
  const size_t first = text.find(',');
  if (first == std::string::npos) return nullptr;
  const size_t second = text.find(',', first + 1);
  if (second == std::string::npos) return nullptr;
  // Allocated only after both commas are found, so the failing returns above have nothing to free.
  GamepadMapping* m = new GamepadMapping;
  // In "G,Pad,a:b1," the commas at 1 and 5 give GUID "G" and name "Pad", and entries start at 6.
  m->guid = text.substr(0, first);
  m->name = text.substr(first + 1, second - first - 1);
  // Stays -1 when the line names no platform, and GamepadMapping_Find then never picks this
  // mapping.
  m->platform = -1;
  for (GamepadMappingEntry& e : m->entries) e = GamepadMappingEntry{kMapNone, -1, -1};
  // Linked before the entries are read, so a line whose entries all fail still stays in the list
  // and is returned.
  m->next = g_head;
  g_head = m;
  size_t at = second + 1;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = text.substr(at, comma - at);
    at = comma + 1;
    const size_t colon = piece.find(':');
    // A piece without a colon ends the line, not just that piece: "a:b1,junk,b:b2" after the name
    // sets only "a".
    if (piece.empty() || colon == std::string::npos) break;
    const std::string key = piece.substr(0, colon);
    const std::string value = piece.substr(colon + 1);
    if (EqualNoCase(key, "platform")) {
      // Everything except the two names tested gives 0, the number "Windows" stands for.
      m->platform = EqualNoCase(value, "mac os x") ? 1 : (EqualNoCase(value, "linux") ? 6 : 0);
      continue;
    }
    if (value.empty()) continue;
    int32_t entry = -1;
    for (int32_t i = 0; i < kMappingEntries && entry < 0; ++i) {
      if (EqualNoCase(key, kEntryNames[i])) entry = i;
    }
    // Unknown keys are skipped without a message. A known key given twice keeps its last valid
    // value.
    if (entry < 0) continue;
    if (!ParseValue(value, &m->entries[entry])) {
      OutputConsole.Output("Unable to parse gamepad mapping value - %s", value.c_str());
    }
  }
  return m;
}

int32_t GamepadMapping_ParseText(const char* text, int64_t length) {
  if (text == nullptr || length <= 0) return 0;
  // The input is bounded by length and needs no terminator, as with raw file bytes; the copy makes
  // it searchable.
  const std::string all(text, static_cast<size_t>(length));
  int32_t parsed = 0;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find_first_of("\r\n", at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    // Skips a whole run of line breaks, so CR LF counts as one and blank lines vanish. An empty
    // line can only arise when the text starts with a break.
    at = all.find_first_not_of("\r\n", end);
    if (at == std::string::npos) at = all.size();
    if (line.empty() || line[0] == '#') continue;
    if (GamepadMapping_Parse(line.c_str()) != nullptr) {
      ++parsed;
    } else {
      OutputConsole.Output("Unable to parse mapping string - %s\n", line.c_str());
    }
  }
  return parsed;
}

int32_t GamepadMapping_LoadFile(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  int64_t size = 0;
  uint8_t* bytes = nullptr;
  // The save area wins: a file there hides one of the same name in the program folder, and the two
  // are not merged.
  if (LoadSave_SaveFileExists(name)) {
    bytes = LoadSave_ReadSaveFile(name, &size);
  } else if (LoadSave_BundleFileExists(name)) {
    bytes = LoadSave_ReadBundleFile(name, &size);
  }
  if (bytes == nullptr) return 0;
  const int32_t parsed = GamepadMapping_ParseText(reinterpret_cast<const char*>(bytes), size);
  // The mappings hold their own string copies, so the buffer can go once parsing is done.
  Memory_Free(bytes);
  return parsed;
}

const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]) {
  // Room for 32 digits and a terminator. Each snprintf writes two digits and a null that the next
  // one overwrites, so bytes 6d 04 begin "6d04".
  char digits[33];
  for (int32_t i = 0; i < 16; ++i) std::snprintf(digits + 2 * i, 3, "%02x", guid[i]);
  for (const GamepadMapping* m = g_head; m != nullptr; m = m->next) {
    if (m->platform == kMappingPlatform && EqualNoCase(m->guid, digits)) return m;
  }
  return nullptr;
}

// Writes the same form that GamepadMapping_Parse reads: hat 0 with mask 4 in the down entry
// becomes "dpdown:h0.4,". Unset entries are left out.
std::string GamepadMapping_ListText() {
  std::string out;
  for (const GamepadMapping* m = g_head; m != nullptr; m = m->next) {
    out += m->guid + "," + m->name + ",platform:";
    out += m->platform == 1 ? "Mac OS X" : (m->platform == 6 ? "linux" : "Windows");
    out += ",";
    for (int32_t i = 0; i < kMappingEntries; ++i) {
      const GamepadMappingEntry& e = m->entries[i];
      if (e.kind == kMapNone) continue;
      out += kEntryNames[i];
      out += ":";
      if (e.kind == kMapAxis) out += "a" + std::to_string(e.index);
      if (e.kind == kMapButton) out += "b" + std::to_string(e.index);
      if (e.kind == kMapHat) out += "h" + std::to_string(e.index) + "." + std::to_string(e.mask);
      out += ",";
    }
    out += "\n";
  }
  return out;
}

void GamepadMapping_LoadDefaults() {
  // The order sets priority: the built-in line goes in first, so the file and then the environment
  // variable override it. The -1 leaves out the string's terminator.
  GamepadMapping_ParseText(kBuiltInMappings, static_cast<int64_t>(sizeof kBuiltInMappings - 1));
  GamepadMapping_LoadFile("gamecontrollerdb.txt");
  if (char* config = Env_GetVariable("SDL_GAMECONTROLLERCONFIG")) {
    GamepadMapping_Parse(config);
    Memory_Free(config);
  }
}

void GamepadMapping_FreeAll() {
  while (g_head != nullptr) {
    // Read before the delete, since the node's memory is gone afterwards. The loop ends with a
    // null head, so mappings can be loaded again.
    GamepadMapping* next = g_head->next;
    delete g_head;
    g_head = next;
  }
}

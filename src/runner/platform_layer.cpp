/*
 * Answers the runner's questions about the desktop and passes a few requests on to it. Queries
 * read the system at each call and fall back to a fixed value where it gives no answer: 96 dpi,
 * "--" or "NOT SUPPORTED". A URL is rewritten first and tested afterwards, so the text that passed
 * the tests is the text handed over. The pause signal is state kept between calls: a request sets
 * one flag, and the next step tick turns it into the flag that readers see.
 */
#include "runner/platform_layer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "archive/archive_header.h"
#include "data/checksum.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/file_layer.h"
#include "gfx/display.h"
#include "gfx/transform.h"
#include "platform/display_sdl.h"
#include "runner/achievement_cache.h"
#include "platform/system_info.h"
#include "input/window.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/input_interface.h"


namespace {

// Primary language identifiers and their codes; the first row of an identifier wins (46 is dsb, and
// 3 stands twice for ca).
struct LanguageRow {
  int32_t id;
  const char* code;
};
// Codes must stay lower case, because locale names are lowered before they are compared. Row order
// matters for lookups by identifier: 46 stops at "dsb", so "hsb" is found only by its code.
constexpr LanguageRow kLanguageTable[] = {
    {54, "af"},   {28, "sq"},   {132, "gsw"}, {94, "am"},   {1, "ar"},    {43, "hy"},   {77, "as"},   {44, "az"},
    {109, "ba"},  {45, "eu"},   {35, "be"},   {69, "bn"},   {126, "br"},  {2, "bg"},    {146, "ku"},  {92, "chr"},
    {3, "ca"},    {4, "zh"},    {131, "co"},  {26, "hr"},   {5, "cs"},    {6, "da"},    {140, "prs"}, {101, "dv"},
    {19, "nl"},   {9, "en"},    {37, "et"},   {56, "fo"},   {100, "fil"}, {11, "fi"},   {12, "fr"},   {98, "fy"},
    {86, "gl"},   {55, "ka"},   {7, "de"},    {8, "el"},    {111, "kl"},  {71, "gu"},   {104, "ha"},  {117, "haw"},
    {13, "he"},   {57, "hi"},   {14, "hu"},   {15, "is"},   {112, "ig"},  {33, "id"},   {93, "iu"},   {60, "ga"},
    {52, "xh"},   {53, "zu"},   {16, "it"},   {17, "ja"},   {75, "kn"},   {63, "kk"},   {83, "kh"},   {134, "qut"},
    {135, "rw"},  {87, "kok"},  {18, "ko"},   {64, "ky"},   {84, "lo"},   {38, "lv"},   {39, "lt"},   {46, "dsb"},
    {110, "lb"},  {47, "mk"},   {62, "ms"},   {76, "ml"},   {58, "mt"},   {129, "mi"},  {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"},   {97, "ne"},   {20, "no"},   {130, "oc"},  {72, "or"},   {99, "ps"},   {21, "pl"},
    {22, "pt"},   {103, "ff"},  {70, "pa"},   {107, "quz"}, {24, "ro"},   {23, "rm"},   {25, "ru"},   {133, "sah"},
    {59, "smn"},  {79, "sa"},   {108, "nso"}, {50, "tn"},   {91, "si"},   {27, "sk"},   {36, "sl"},   {10, "es"},
    {65, "sw"},   {29, "sv"},   {90, "syr"},  {40, "tg"},   {95, "tzm"},  {73, "ta"},   {68, "tt"},   {74, "te"},
    {30, "th"},   {81, "bo"},   {115, "ti"},  {31, "tr"},   {66, "tk"},   {34, "uk"},   {46, "hsb"},  {32, "ur"},
    {128, "ug"},  {67, "uz"},   {3, "ca"},    {42, "vi"},   {82, "cy"},   {136, "wo"},  {120, "ii"},  {106, "yo"},
};
// Stops the build when a row is lost or added by accident; a deliberate change must update the
// count too.
static_assert(sizeof(kLanguageTable) / sizeof(kLanguageTable[0]) == 120);

constexpr size_t kUrlMax = 8192;  // far beyond any real link; keeps a script's text from growing argv
constexpr double kDefaultDpi = 96.0;

// Two flags, so a request arriving anywhere between two ticks waits for the next tick and then
// holds for a whole step.
struct PauseState {
  bool requested = false;
  bool paused = false;
};
PauseState g_pause;

// Returns the failure value itself, so a caller can write "return Fail(...)". The console line
// names the step, while the reported error has the same text for each failure.
double Fail(const char* step) {
  DebugConsole.Output("OpenURL: %s\n", step);
  Error_Report("Could not launch openUrl", false);
  return 1;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // above 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Whether the full path names a regular file inside the folder (every link and ".." resolved).
bool FileInside(const std::string& path, const char* folder) {
  return !File_CanonicalFileInside(path.c_str(), folder).empty();
}

// The locale's language part: the letters before "_", "." or "@".
std::string LocaleLanguage(const std::string& locale) {
  std::string code;
  for (char c : locale) {
    // A hyphen ends the language too, so "pt-BR" gives "pt" just as "pt_BR.UTF-8" does. A name
    // without any separator is taken whole.
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return code;
}

}  // namespace

// ---- Opening URLs ----

std::string Url_Normalise(const std::string& url) {
  std::string s = url;
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  size_t i = 0;
  while ((i = s.find("//", i)) != std::string::npos) {
    // Testing for position 0 first keeps s[i - 1] in range; a leading "//" has no colon before it
    // and is reduced.
    if (i == 0 || s[i - 1] != ':') {
      s.erase(i, 1);  // look again at the same place: "///" becomes "/"
    } else {
      i += 2;
    }
  }
  return s;
}

double Platform_OpenURL(const char* url) {
  // Must come before the call below, since building a std::string from a null pointer is
  // undefined.
  if (url == nullptr) return Fail("No URL given.");
  const std::string text = Url_Normalise(url);
  // Measured after normalising, which can shorten the text but never lengthen it.
  if (text.size() > kUrlMax) return Fail("The URL is too long.");
  // Read as unsigned so that UTF-8 bytes above 0x7F pass; as signed values they would be negative
  // and fall under the 0x20 test.
  for (unsigned char c : text) {
    // Quotes and control characters never reach the opener: they only serve to break out of a line.
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '`') {
      return Fail("The URL holds a quote or a control character.");
    }
  }
  if (StartsWithNoCase(text, "file:")) {
    const std::string path = text.substr(5);
    if (path.empty() || path[0] != '/' ||
        (!FileInside(path, LoadSave_GetSaveRoot()) && !FileInside(path, LoadSave_GetProgramDirectory()))) {
      return Fail("The file lies outside the save area and the program folder.");
    }
  } else if (!StartsWithNoCase(text, "http://") && !StartsWithNoCase(text, "https://") &&
             !StartsWithNoCase(text, "mailto:")) {
    return Fail("Only http, https, mailto and file URLs are opened.");
  }
  if (!Platform_DesktopOpen(text)) return Fail("Failed to start xdg-open.");
  return 0;
}

// ---- Queries ----

double Platform_GetOSVersion() { return 10.0 * 65536.0; }

double Platform_GetDisplayWidth() {
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  return w;
}
double Platform_GetDisplayHeight() {
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  return h;
}

double Platform_GetDpiX() {
  float x = 0, y = 0;
  // When the display gives no answer, both axes use the default, whatever was written to x and y.
  return PlatformDisplay_GetDpi(&x, &y) ? static_cast<double>(x) : kDefaultDpi;
}
double Platform_GetDpiY() {
  float x = 0, y = 0;
  return PlatformDisplay_GetDpi(&x, &y) ? static_cast<double>(y) : kDefaultDpi;
}

// Scans from the top, which is what makes the first row of a repeated identifier win. The result
// points to a string literal and stays valid for the whole run.
const char* Platform_LanguageCodeOfId(int32_t id) {
  for (const LanguageRow& row : kLanguageTable) {
    if (row.id == id) return row.code;
  }
  return nullptr;
}

const char* Platform_LanguageOfLocale(const std::string& locale) {
  const std::string code = LocaleLanguage(locale);
  if (code.empty()) return "--";
  for (const LanguageRow& row : kLanguageTable) {
    // Returns the table's own text, because the local string is destroyed on return.
    if (code == row.code) return row.code;
  }
  return "--";
}

const char* Platform_GetLanguage() { return Platform_LanguageOfLocale(Platform_LocaleName()); }

// Copies letters and digits after the first underscore, keeping their case: "da_DK.UTF-8" gives
// "DK", stopping at the dot.
std::string Platform_RegionOfLocale(const std::string& locale) {
  const size_t start = locale.find('_');
  if (start == std::string::npos) return std::string();
  std::string country;
  for (size_t i = start + 1; i < locale.size() && country.size() < 9; ++i) {
    const char c = locale[i];
    if (!std::isalnum(static_cast<unsigned char>(c))) break;
    country += c;
  }
  return country;
}

std::string Platform_GetRegion() { return Platform_RegionOfLocale(Platform_LocaleName()); }

bool Platform_IsNetworkConnected() { return Platform_NetworkInterfaceUp(); }

// Hashes the padded key and the identifier, then hashes the other padded key with that first
// digest. An empty identifier or key still gives 40 digits.
std::string Platform_HashMachineId(const std::string& machineId, const uint8_t* key, size_t keyLength) {
  // The zero fill pads a key shorter than 64 bytes to the full block.
  uint8_t block[64] = {};
  // A longer key is replaced by its 20-byte digest; one of exactly 64 bytes is used as it is.
  if (keyLength > sizeof block) {
    Sha1Context k;
    Sha1_Reset(&k);
    Sha1_Input(&k, key, keyLength);
    Sha1_Result(&k);
    for (int i = 0; i < 5; ++i) {
      // Takes each word's highest byte first, whatever the host's byte order: 0x01234567 gives 01
      // 23 45 67.
      for (int b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<uint8_t>(k.state[i] >> (24 - 8 * b));
    }
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  uint8_t pad[64];
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  Sha1Context inner;
  Sha1_Reset(&inner);
  Sha1_Input(&inner, pad, sizeof pad);
  Sha1_Input(&inner, machineId.data(), machineId.size());
  Sha1_Result(&inner);
  // The outer hash takes the 20 raw bytes, not their hexadecimal text; feeding it the text would
  // change the result.
  uint8_t innerDigest[20];
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) innerDigest[i * 4 + b] = static_cast<uint8_t>(inner.state[i] >> (24 - 8 * b));
  }
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
  Sha1Context outer;
  Sha1_Reset(&outer);
  Sha1_Input(&outer, pad, sizeof pad);
  Sha1_Input(&outer, innerDigest, sizeof innerDigest);
  Sha1_Result(&outer);
  // Forty digits and the terminating zero.
  char hex[41];
  Sha1_DigestHex(&outer, hex);
  return hex;
}

std::string Platform_GetMachineGuid() {
  const std::string id = Platform_ReadMachineId();
  if (id.empty()) return "NOT SUPPORTED";
  // Four bytes of game id followed by the header's identifier, which must fit the remaining 16.
  // Changing this layout changes the value a game gets on the same machine.
  uint8_t key[20];
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int b = 0; b < 4; ++b) key[b] = static_cast<uint8_t>(g_ArchiveHeader.gameId >> (8 * b));
  std::memcpy(key + 4, g_ArchiveHeader.identifier, sizeof g_ArchiveHeader.identifier);
  return Platform_HashMachineId(id, key, sizeof key);
}

int32_t Platform_CreateOSInfoMap() {
  // Held until return, so the map is created and filled under one lock. Without adapters the map
  // is returned empty, and nothing here frees it.
  DsLock lock;
  const int32_t map = CreateDsMap(0);
  char key[256];
  for (size_t i = 0; i < g_Adapters.size(); ++i) {
    const DisplayAdapter& a = g_Adapters[i];
    const int n = static_cast<int>(i);
    std::snprintf(key, sizeof key, "video_adapter_%d_name", n);
    DsMapAddStringByIndex(map, key, a.description);
    std::snprintf(key, sizeof key, "video_adapter_%d_device_name", n);
    DsMapAddStringByIndex(map, key, a.deviceName);
    // A GL driver tells no version number or device identifier apart from its texts.
    std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", n);
    DsMapAddRealByIndex(map, key, 0);
    std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", n);
    DsMapAddRealByIndex(map, key, 0);
    std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", n);
    DsMapAddStringByIndex(map, key, "{00000000-0000-0000-0000-000000000000}");
  }
  return map;
}

const char* Platform_GetUserName() { return "player"; }
double Platform_GetOSType() { return 0; }
double Platform_GetOSDevice() { return -1; }
double Platform_GetCPUDetails() { return 0; }
double Platform_Zero() { return 0; }
void Platform_SetOrientations(bool, bool, bool, bool) {}
void Platform_PowerSave(bool) {}

// ---- Pause signal and the step ----

void Platform_RequestPause() { g_pause.requested = true; }

// The request is tested first, so one that arrives during a paused step keeps the flag up for
// another step. With a single request, the first tick sets the flag and the second clears it.
// Several requests before a tick count as one.
void Platform_UpdatePause() {
  if (g_pause.requested) {
    DebugConsole.Output("Pause event has been registered for this frame\n");
    g_pause.paused = true;
    g_pause.requested = false;
  } else if (g_pause.paused) {
    DebugConsole.Output("Pause event has been unregistered\n");
    g_pause.paused = false;
  }
}

bool Platform_IsPaused() { return g_pause.paused; }
void Platform_ResetPause() { g_pause = PauseState{}; }

void Platform_StepTick() {
  AchievementCache_Pump();
  Platform_UpdatePause();
}

void Platform_Shutdown() { AchievementCache_Write(); }

void Platform_InitAchievements() { AchievementService_Reset(); }

void PlatformLayer_Install() {
  Platform_ResetPause();
}

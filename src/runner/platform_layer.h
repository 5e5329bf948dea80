// The platform operations the platform builtins, start-up, the window and the step reach the system
// through: opening a URL, the system's version, the display, language and region, the network, the
// machine identifier, the video adapters, and the one-step pause signal. Services this system lacks
// answer fixed values.
#pragma once
#include <cstdint>
#include <string>

// ---- Opening URLs ----

// Backslashes become slashes; a doubled slash is reduced to one unless it stands right after a ':'
// (so "http://" keeps both).
std::string Url_Normalise(const std::string& url);
// Hands the URL to the desktop: 0 when the opener started, 1 on failure (a line on DebugConsole naming
// the step and the non-fatal error "Could not launch openUrl"). Accepted are http, https and mailto
// URLs, and file: URLs of a file inside the save area or the program folder; quotes and control
// characters are refused.
double Platform_OpenURL(const char* url);

// ---- Queries ----

double Platform_GetOSVersion();  // 10.0 as major x 65536 + minor
double Platform_GetDisplayWidth();
double Platform_GetDisplayHeight();
double Platform_GetDpiX();  // 96 when the display does not say
double Platform_GetDpiY();
// The language table's code for the user's locale, "--" when its language is not in the table.
const char* Platform_GetLanguage();
// The table's code of a primary language identifier (the first row with it), null when none.
const char* Platform_LanguageCodeOfId(int32_t id);
// The table's code matching a locale name's language ("da_DK.UTF-8" gives "da"), "--" when none does.
const char* Platform_LanguageOfLocale(const std::string& locale);
// The ISO 3166 country of the user's locale ("DK"), at most 9 characters; "" when it names none.
std::string Platform_GetRegion();
std::string Platform_RegionOfLocale(const std::string& locale);
bool Platform_IsNetworkConnected();
// A hash of the machine's identifier keyed with the running game's id and GUID (40 hexadecimal
// digits), so no game learns the machine's own identifier; "NOT SUPPORTED" when it cannot be read.
std::string Platform_GetMachineGuid();
// The same for a given identifier and key (the hash is HMAC-SHA1).
std::string Platform_HashMachineId(const std::string& machineId, const uint8_t* key, size_t keyLength);
// A new ds_map of the video adapters' descriptions (five pairs an adapter).
int32_t Platform_CreateOSInfoMap();
const char* Platform_GetUserName();  // "player"
double Platform_GetOSType();         // 0
double Platform_GetOSDevice();       // -1
double Platform_GetCPUDetails();     // 0
double Platform_Zero();              // the screen orientation: 0
void Platform_SetOrientations(bool landscape, bool landscapeFlipped, bool portrait, bool portraitFlipped);
void Platform_PowerSave(bool enable);

// ---- Pause signal and the step ----

// The window lost activation to another program.
void Platform_RequestPause();
// Once a step: a pending request becomes the paused flag for exactly this step.
void Platform_UpdatePause();
bool Platform_IsPaused();
// The per-step work (the main loop calls it right after the input update): the achievement pump,
// then the pause signal.
void Platform_StepTick();
// The end of a pass: writes the achievement queue back to its file.
void Platform_Shutdown();
// The achievement service starts unavailable.
void Platform_InitAchievements();
// Both pause flags cleared (start of a game).
void Platform_ResetPause();

// Fills the platform slots: the step tick, the shutdown and the window's pause request.
void PlatformLayer_Install();

// Hardware mappings: lines of the common game-controller database form ("GUID,name,a:b1,...")
// that tell, for a device identified by its product GUID, which raw button, axis or hat gives each
// standard control. The newest mapping is the head of the list.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kMappingEntries = 21;
enum MappingEntry : int32_t {
  kMapA = 0, kMapB, kMapX, kMapY, kMapLeftShoulder, kMapRightShoulder, kMapLeftTrigger, kMapRightTrigger,
  kMapGuide, kMapStart, kMapLeftStick, kMapRightStick, kMapDpUp, kMapDpDown, kMapDpLeft, kMapDpRight,
  kMapLeftX, kMapLeftY, kMapRightX, kMapRightY, kMapBack,
};
enum MappingKind : int32_t { kMapNone = 0, kMapAxis = 1, kMapButton = 2, kMapHat = 3 };

struct GamepadMappingEntry {
  int32_t kind;
  int32_t index;  // -1 unset
  int32_t mask;   // hat mask, -1 unset
};

struct GamepadMapping {
  GamepadMapping* next;
  std::string guid;
  std::string name;
  int32_t platform;  // -1 none, 0 Windows, 1 Mac OS X, 6 Linux
  GamepadMappingEntry entries[kMappingEntries];
};

// The platform whose mappings apply to our devices: their GUIDs take the DirectInput form, so the
// Windows lines are the ones that describe them.
constexpr int32_t kMappingPlatform = 0;

// Parses one line and puts it at the head; null when the line has fewer than two commas.
GamepadMapping* GamepadMapping_Parse(const char* line);
// Every line not starting with '#', split at CR or LF; logs each failure; answers the successes.
int32_t GamepadMapping_ParseText(const char* text, int64_t length);
// The file from the save area, else the program folder; 0 when missing.
int32_t GamepadMapping_LoadFile(const char* name);
// The newest mapping for our platform whose GUID equals the 16 bytes as 32 hex digits.
const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]);
// gamepad_get_hardware_mappings: every mapping, newest first, one line each.
std::string GamepadMapping_ListText();
// The mappings the program carries, the database file and the environment variable.
void GamepadMapping_LoadDefaults();
void GamepadMapping_FreeAll();

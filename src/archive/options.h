// The options chunk (OPTN): option flags, display settings and the game's named constants.
#pragma once
#include <cstddef>
#include <cstdint>

// Option flags of the newer layout.
constexpr uint32_t kOptionFullscreen = 0x1;
constexpr uint32_t kOptionNewAudio = 0x4;
constexpr uint32_t kOptionShowCursor = 0x10;
constexpr uint32_t kOptionChangeDisplay = 0x80;
constexpr uint32_t kOptionAltEnter = 0x200;
constexpr uint32_t kOptionFreeze = 0x8000;
constexpr uint32_t kOptionErrorsAbort = 0x200000;
constexpr uint32_t kOptionBit23 = 0x800000;
constexpr uint32_t kOptionCollisionTree = 0x4000000;
constexpr uint32_t kOptionBoundingBox = 0x8000000;

struct GameConstant;

struct GameOptions {
  bool fullscreen;          // bit 0, cleared by -inawindow
  bool newAudioSystem;      // bit 2
  bool showCursor;          // bit 4
  bool changeDisplayMode;   // bit 7
  bool altEnterFullscreen;  // bit 9
  bool freezeWhenInactive;  // bit 15
  bool errorsAbort;         // bit 21
  bool collisionTree;       // bit 26 (newer layout only)
  bool boundingBoxOption;   // bit 27 (newer layout only)
  bool errorDialog;         // on by default
  // Bits kept in fields nothing else reads: 1, 3, 5, 6, 8, 10-14, 16-18, 20, 22-25.
  uint32_t keptFlags;
  int32_t scale;
  uint32_t windowColour;    // 24-bit, red in the low byte
  int32_t colourDepthCode;
  int32_t resolutionCode;
  int32_t frequencyCode;
  int32_t kept36;
  int32_t kept40;
  uint32_t keptOffset52;    // an archive offset, not interpreted
  int32_t keptFlag56;
  int32_t keptLegacy[20];   // the older layout's kept words, in file order
  int32_t sleepMargin;      // "@@SleepMargin", milliseconds; -1 when the archive gives none
  bool hasDrawColour;
  uint32_t drawColour;      // "@@DrawColour"
  int32_t versionMajor;     // "VersionMajor" / "VersionMinor" constants, for the debug overlay
  int32_t versionMinor;
  // The game's constants in archive order, the two settings left out; the arrays are owned, the
  // texts lie in the image.
  GameConstant* constants;
  int32_t constantCount;
};
extern GameOptions g_Options;

// The defaults the load applies before OPTN is read (the game-constant list emptied).
void Options_SetDefaults();
// Reads OPTN into g_Options. False for a newer layout whose version is not 2 (every option then
// stays at its default). A chunk that does not fit the image is reported through Archive_Damaged
// and leaves the options as they were.
bool Options_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// As Options_LoadChunk into `out` (starting from the defaults) without touching the runner: for
// the dump. `headerFormat` is the header's format number; `damaged` is set when the chunk does not
// fit. Free `out` with Options_FreeParsed.
bool Options_Parse(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize, uint8_t headerFormat,
                   GameOptions* out, bool* damaged);
void Options_FreeParsed(GameOptions* options);

// Reads an "@@DrawColour" text: 0x or 0X hexadecimal, a leading 0 octal, else decimal.
uint32_t Options_ParseUnsigned(const char* text);

bool Options_NewAudioSystem();
// Frees the constant list (shutdown).
void Options_Free();

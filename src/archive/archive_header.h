// The archive header (GEN8, also read under GEN7 and GENL): format number, names, ids, window size
// and flags, the room order and the game speed.
#pragma once
#include <cstddef>
#include <cstdint>

// Header flags (offset 68).
constexpr uint32_t kHeaderFlagFullscreen = 0x1;
constexpr uint32_t kHeaderFlagVSync = 0x2;
constexpr uint32_t kHeaderFlagSoftwareVertices = 0x4;
constexpr uint32_t kHeaderFlagInterpolate = 0x8;
constexpr uint32_t kHeaderFlagKeepAspect = 0x10;
constexpr uint32_t kHeaderFlagShowCursor = 0x20;
constexpr uint32_t kHeaderFlagResizable = 0x40;
constexpr uint32_t kHeaderFlagSteam = 0x1000;
constexpr uint32_t kHeaderFlagRoamingSaveArea = 0x2000;
constexpr uint32_t kHeaderFlagBorderless = 0x4000;
constexpr uint32_t kHeaderFlagCollector = 0x8000;

// The largest window side a header is believed for (the largest image side): a larger one is held
// to it, so that the window's sizes stay ints and what start-up works out from them stays finite.
constexpr uint32_t kHeaderMaxWindowSide = 16384;

// The caption and game_display_name of a header without a caption.
extern const char* const kHeaderDefaultCaption;

// Every field of one header, as read from the archive. Texts point into the image (null for none).
struct ArchiveHeaderFields {
  uint8_t debuggingDisabled;
  uint8_t format;
  const char* displayName;
  const char* configName;
  uint32_t lastInstanceId;
  uint32_t lastTileId;
  uint32_t gameId;
  uint8_t identifier[16];
  const char* internalName;
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t release;
  uint32_t build;
  uint32_t windowWidth;   // from format 8
  uint32_t windowHeight;  // from format 8
  uint32_t flags;         // from format 8, as stored (-inawindow is applied by the readers)
  uint32_t kept[7];       // offset 72, not interpreted
  const char* caption;    // from format 10
  int64_t field104;       // from format 11
  int64_t optionFlags;    // from format 12; every bit set below 12
  int32_t steamAppId;     // from format 13
  uint32_t field124;      // from format 14
  uint32_t roomOrderOffset;  // within the chunk
  uint32_t roomCount;
  const uint8_t* roomList;   // roomCount u32 room indices
  bool hasGameSpeed;         // format 14 or above with major version 2 or more
  uint32_t keptAfterRooms[10];
  float gameSpeed;
};

// Where the room order's count lies for a format number.
uint32_t ArchiveHeader_RoomOrderOffset(uint8_t format);

// Reads the header chunk's fields. Every text and the room list are checked to lie inside the
// image: a header that does not fit answers false (the reason through Archive_Damaged).
bool ArchiveHeader_Parse(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize,
                         ArchiveHeaderFields* out);

// What the header set up, for the subsystems that read it.
struct ArchiveHeaderState {
  const uint8_t* header;   // chunk data
  uint8_t debuggingDisabled;  // debug_mode reads 1 when this is 0
  uint8_t format;
  char* configName;        // owned copies (pre-scan)
  char* internalName;      // the save-area folder and game_project_name
  char* caption;           // the window's starting caption and game_display_name
  const char* displayName; // inside the image (debug overlay)
  uint32_t gameId;
  uint8_t identifier[16];
  uint32_t lastInstanceId;
  uint32_t lastTileId;
  uint32_t windowWidth;
  uint32_t windowHeight;
  uint32_t flags;          // bit 0 cleared by -inawindow
  int64_t field104;
  int64_t optionFlags;     // bit 2: poll the XInput gamepads
  int32_t steamAppId;
  uint32_t field124;
  uint32_t applicationSurfaceWidth;   // the window size as the application surface's base size
  uint32_t applicationSurfaceHeight;
  const uint8_t* roomList;
  int32_t roomCount;
};
extern ArchiveHeaderState g_ArchiveHeader;

// Whether the debugger's tags are kept: a game with room layers whose header leaves debugging on.
bool ArchiveHeader_DebuggerTags();

// The pre-scan's read: the start-up fields, Steam mode, the collector flag, the code format and
// Version2Mode. False when the header does not fit.
bool Archive_PreScanHeader(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// The full read during the chunk load: ids, window, room order, script-object runtime, game speed.
bool Archive_ReadHeader(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);

// The caption the window starts with: the header's, else kHeaderDefaultCaption.
const char* ArchiveHeader_Caption();
// Frees the owned copies and clears the state (the identifier too: it is reset at the end of a run).
void ArchiveHeader_Free();

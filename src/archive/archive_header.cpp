/*
 * Decodes the header chunk and applies it to the runner's state. ArchiveHeader_Parse turns the
 * bytes into a plain record, checking each offset against the chunk and the image, and both steps
 * of the load start from it. Archive_PreScanHeader runs first and sets the modes and copied texts
 * that later chunks depend on; Archive_ReadHeader parses the chunk again in the full load, takes
 * the ids and the room order, and starts what needs them. Both write g_ArchiveHeader, and
 * ArchiveHeader_Free empties it.
 */
#include "archive/archive_header.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/frame_clock.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/variable_names.h"

const char* const kHeaderDefaultCaption = "Made with Lumenar: Ondrel";

// Owns configName, internalName and caption, which are copies. The header, display name and room
// list are taken over from the parse uncopied and must not be freed here.
ArchiveHeaderState g_ArchiveHeader{};

bool ArchiveHeader_DebuggerTags() { return Version2Mode && g_ArchiveHeader.debuggingDisabled == 0; }

namespace {

// A field that lies inside the chunk; missing fields of short old headers read as 0.
struct HeaderReader {
  ChunkImage view;
  uint64_t at;    // the chunk's offset in the image
  uint64_t size;  // the chunk's size

  bool Has(uint64_t offset, uint64_t width) const { return offset + width <= size; }
  // Two bases meet here: the offset counts from the chunk and is tested against its size, while
  // the view reads by image offset, hence the added start.
  uint32_t U32(uint64_t offset) const {
    uint32_t v = 0;
    if (Has(offset, 4)) view.U32(at + offset, &v);
    return v;
  }
  // A text field: false when its offset names no text inside the image.
  bool Text(uint64_t offset, const char** out, const char* field) const {
    *out = nullptr;
    // A header too short to hold the field has no text, which is not damage; only a stored offset
    // that leads to no complete text is.
    if (!Has(offset, 4)) return true;
    const uint32_t ref = U32(offset);
    if (view.Text(ref, out)) return true;
    return Archive_Damaged("the header's %s (offset %u) does not end inside the archive", field, ref);
  }
  // The low word sign-extended, ORed with the high word shifted up.
  int64_t Wide(uint64_t offset) const {
    // Low 1 and high 2 give 0x0000000200000001. With low 0x80000000 the sign extension already
    // sets all upper 32 bits, and the OR leaves them set whatever high holds.
    const uint32_t low = U32(offset);
    const uint32_t high = U32(offset + 4);
    return static_cast<int64_t>(static_cast<int32_t>(low)) | static_cast<int64_t>(uint64_t{high} << 32);
  }
};

char* CopyOrNull(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

// The slot's old block is released first, so a repeated load does not leak the texts of the one
// before. The new text must be a block of its own, as CopyOrNull makes.
void Replace(char** slot, char* text) {
  Memory_Free(*slot);
  *slot = text;
}

// An oversized side is cut to the limit, not refused as damage.
uint32_t WindowSide(uint32_t stored) { return std::min(stored, kHeaderMaxWindowSide); }

// The window size and flags; a game started in a window never starts fullscreen.
void TakeWindowFields(const ArchiveHeaderFields& h, ArchiveHeaderState* s) {
  s->windowWidth = WindowSide(h.windowWidth);
  s->windowHeight = WindowSide(h.windowHeight);
  s->flags = h.flags;
  // Both load steps store the flags through here, so the full load does not bring back the bit
  // that the pre-scan cleared.
  if (g_ArchiveSettings.inAWindow) s->flags &= ~kHeaderFlagFullscreen;
}

}  // namespace

// From format 8 on, the order follows the last fixed field, so each offset grows by the field a
// format adds: 100 plus the 4-byte caption is 104, plus 8 for field104 is 112, plus 8 for the
// option flags is 120, then 4 each for the next two.
uint32_t ArchiveHeader_RoomOrderOffset(uint8_t format) {
  if (format < 8) return 36;
  if (format <= 9) return 100;
  if (format == 10) return 104;
  if (format == 11) return 112;
  if (format == 12) return 120;
  if (format == 13) return 124;
  return 128;
}

// Writes only the record and leaves g_ArchiveHeader alone. The record is cleared first, so fields
// that the format lacks stay zero or null; after a false answer it may be half filled and must not
// be used. The room list points into the image, which has to outlive it.
bool ArchiveHeader_Parse(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize,
                         ArchiveHeaderFields* out) {
  *out = ArchiveHeaderFields{};
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size)) return Archive_Damaged("the header lies outside the archive");
  const HeaderReader r{view, at, size};
  // The next two bytes are read straight from the data, not through the checking reader, so this
  // test must stay ahead of them.
  if (size < 2) return Archive_Damaged("the header has no format number");

  out->debuggingDisabled = data[0];
  out->format = data[1];
  const uint8_t format = out->format;
  if (!r.Text(4, &out->displayName, "display name") || !r.Text(8, &out->configName, "configuration name")) {
    return false;
  }
  out->lastInstanceId = r.U32(12);
  out->lastTileId = r.U32(16);
  out->gameId = r.U32(20);
  for (uint64_t i = 0; i < 16; ++i) out->identifier[i] = r.Has(24 + i, 1) ? data[24 + i] : 0;
  if (!r.Text(40, &out->internalName, "internal name")) return false;
  out->majorVersion = r.U32(44);
  out->minorVersion = r.U32(48);
  out->release = r.U32(52);
  out->build = r.U32(56);
  if (format >= 8) {
    out->windowWidth = r.U32(60);
    out->windowHeight = r.U32(64);
    out->flags = r.U32(68);
    for (uint64_t i = 0; i < 7; ++i) out->kept[i] = r.U32(72 + 4 * i);
  }
  if (format >= 10 && !r.Text(100, &out->caption, "caption")) return false;
  if (format >= 11) out->field104 = r.Wide(104);
  // Formats without this field get every bit set, not zero.
  out->optionFlags = format >= 12 ? r.Wide(112) : -1;
  if (format >= 13) out->steamAppId = static_cast<int32_t>(r.U32(120));
  if (format >= 14) out->field124 = r.U32(124);

  // The room order, and after it (newer headers) ten words and the game speed.
  const uint32_t order = ArchiveHeader_RoomOrderOffset(format);
  out->roomOrderOffset = order;
  if (!r.Has(order, 4)) return Archive_Damaged("the header (format %u, %zu bytes) has no room order", format, size);
  const uint32_t count = r.U32(order);
  // The count is later kept as an int32_t, hence the upper limit. The product is taken in 64 bits:
  // 0x40000000 rooms times 4 would wrap to 0 in 32 bits and pass the size test.
  if (count > INT32_MAX || !r.Has(order + 4, uint64_t{count} * 4)) {
    return Archive_Damaged("the header's room order of %u rooms runs past the header", count);
  }
  out->roomCount = count;
  out->roomList = data + order + 4;
  out->hasGameSpeed = format >= 14 && out->majorVersion >= 2;
  if (out->hasGameSpeed) {
    // With format 14 and 3 rooms the order stands at 128, its list at 132 and this block at 144;
    // the speed is then at 184, the last 4 of the 44 bytes.
    const uint64_t after = order + 4 + uint64_t{count} * 4;
    if (!r.Has(after, 44)) return Archive_Damaged("the header has no game speed after its room order");
    for (uint64_t i = 0; i < 10; ++i) out->keptAfterRooms[i] = r.U32(after + 4 * i);
    const uint32_t bits = r.U32(after + 40);
    std::memcpy(&out->gameSpeed, &bits, sizeof bits);
  }
  return true;
}

// The parse comes before the first write, so a refused header leaves the state as it was.
bool Archive_PreScanHeader(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  ArchiveHeaderFields h;
  if (!ArchiveHeader_Parse(data, size, image, imageSize, &h)) return false;
  ArchiveHeaderState& s = g_ArchiveHeader;
  s.header = data;
  s.debuggingDisabled = h.debuggingDisabled;
  s.format = h.format;
  Replace(&s.configName, CopyOrNull(h.configName));
  Replace(&s.internalName, CopyOrNull(h.internalName));
  s.gameId = h.gameId;
  // Only ever switches the mode on; during a game change it is on whatever the new header says.
  if ((h.flags & kHeaderFlagSteam) != 0 || g_ArchiveSettings.gameChangeInProgress) Constant_SetSteamMode(true);
  if (h.format >= 10) Replace(&s.caption, CopyOrNull(h.caption));
  s.field104 = h.field104;
  s.optionFlags = h.optionFlags;
  s.steamAppId = h.steamAppId;
  s.field124 = h.field124;
  if (h.format >= 8) {
    TakeWindowFields(h, &s);
    s.applicationSurfaceWidth = s.windowWidth;
    s.applicationSurfaceHeight = s.windowHeight;
    GC_SetEnabled((h.flags & kHeaderFlagCollector) != 0);
  }
  g_Archive.newCodeFormat = h.format >= 15;
  VariableNames_SetBytecodeVersion(h.format);
  g_Archive.chunkFormat = 800;
  Console_SetVersion2Mode(h.majorVersion >= 2);
  return true;
}

bool Archive_ReadHeader(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  ArchiveHeaderFields h;
  if (!ArchiveHeader_Parse(data, size, image, imageSize, &h)) return false;
  ArchiveHeaderState& s = g_ArchiveHeader;
  s.header = data;
  s.format = h.format;
  s.displayName = h.displayName;
  s.gameId = h.gameId;
  std::memcpy(s.identifier, h.identifier, sizeof s.identifier);
  s.lastInstanceId = h.lastInstanceId;
  s.lastTileId = h.lastTileId;
  if (h.format >= 8) {
    TakeWindowFields(h, &s);
  }
  s.roomList = h.roomList;
  s.roomCount = static_cast<int32_t>(h.roomCount);
  // The steps run after the fields above are stored, so that they can read the ids, window and
  // rooms of this header.
  Archive_RunHeaderSteps();
  if ((s.flags & kHeaderFlagCollector) != 0) g_ScriptObjects.startScriptObjects();
  // Version2Mode must already be settled by the pre-scan; without a stored speed the clock's rate
  // is left alone.
  if (h.hasGameSpeed && Version2Mode) g_GameClock.SetRate(h.gameSpeed);
  return true;
}

const char* ArchiveHeader_Caption() {
  return g_ArchiveHeader.caption != nullptr ? g_ArchiveHeader.caption : kHeaderDefaultCaption;
}

// Clearing the whole state after the frees leaves no pointer to a freed block, so the next load's
// Replace starts from null.
void ArchiveHeader_Free() {
  Memory_Free(g_ArchiveHeader.configName);
  Memory_Free(g_ArchiveHeader.internalName);
  Memory_Free(g_ArchiveHeader.caption);
  g_ArchiveHeader = ArchiveHeaderState{};
}

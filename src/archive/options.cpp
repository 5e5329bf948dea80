/*
 * Reads the options chunk in either of two layouts into one options record, then applies it to the
 * runtime. The sign of the first word picks the layout, and a list of name/value constants follows
 * the option words in both. Parsing works on a local record without touching global state, so the
 * dump can share it. Loading frees the old constants, stores the new record and only then passes
 * the error setting, window colour and constants on.
 */
#include "archive/options.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_header.h"
#include "archive/chunk_image.h"
#include "runtime/constants.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

GameOptions g_Options{};

namespace {

// Bit 23 is left out here because ParseNewLayout keeps it only for a header format above 4.
constexpr uint32_t kKeptFlagMask = 0x2 | 0x8 | 0x20 | 0x40 | 0x100 | 0x7C00 | 0x70000 | 0x100000 | 0x400000 |
                                   0x1000000 | 0x2000000;
constexpr uint32_t kDefaultKeptFlags = 0x7C00 | 0x10000 | 0x40000;  // bits 10-14, 16 and 18

// Both head sizes include the constant count as their last word, so the count lies at offset 60 or
// 140.
constexpr uint32_t kNewLayoutHead = 64;
constexpr uint32_t kOldLayoutHead = 144;

// The older layout's kept words, by offset.
constexpr uint32_t kOldKeptOffsets[20] = {4, 12, 24, 28, 52, 56, 64, 68, 72, 76, 80, 84, 92, 104, 108, 112, 116, 124, 132, 136};

// Both layouts start from these values, so a field that a layout does not carry keeps its default.
// For instance, keptFlag56 stays 255 with the older layout, while the newer one makes it 0 or 1.
GameOptions Defaults() {
  GameOptions o{};
  o.showCursor = true;
  o.scale = 100;
  o.windowColour = 0xFFFFFF;
  o.altEnterFullscreen = true;
  o.errorDialog = true;
  o.keptFlags = kDefaultKeptFlags;
  o.keptFlag56 = 255;
  o.sleepMargin = -1;
  return o;
}

// Reading stops at the first character that is not a digit, so "12ms" gives 12 and a text without
// a number gives 0.
int32_t ReadDecimal(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

// One name/value pair of text references at `at`; a missing text reads as "". False when a
// reference points outside the archive.
bool ReadConstant(const ChunkImage& view, uint64_t at, const char** name, const char** value) {
  uint32_t nameRef = 0;
  uint32_t valueRef = 0;
  view.U32(at, &nameRef);
  view.U32(at + 4, &valueRef);
  // A bad name reference skips the value, yet both pointers still end up non-null, so the callers
  // can compare them with strcmp.
  const bool found = view.Text(nameRef, name) && view.Text(valueRef, value);
  if (*name == nullptr) *name = "";
  if (*value == nullptr) *value = "";
  return found;
}

// The constants that follow the option words: a first pass takes out the two settings and counts
// the rest, a second copies the rest in order.
bool ReadConstants(const ChunkImage& view, uint64_t at, uint64_t end, GameOptions* o) {
  uint32_t count = 0;
  if (!view.U32(at, &count)) return Archive_Damaged("the options have no constant count");
  at += 4;
  // Each constant is a pair of 4-byte references, so three of them need 24 bytes after the count.
  // Bytes left over behind the list are accepted.
  if (uint64_t{count} * 8 > end - at) return Archive_Damaged("%u option constants run past the options chunk", count);
  int32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* value = nullptr;
    if (!ReadConstant(view, at + 8 * uint64_t{i}, &name, &value)) {
      return Archive_Damaged("option constant %u names a text outside the archive", i);
    }
    if (std::strcmp(name, "@@SleepMargin") == 0) {
      o->sleepMargin = ReadDecimal(value);
    } else if (std::strcmp(name, "@@DrawColour") == 0) {
      o->hasDrawColour = true;
      o->drawColour = Options_ParseUnsigned(value);
    } else {
      ++kept;
    }
  }
  // Each failure returns before this allocation, so a caller that gets false has no constant array
  // to free.
  o->constants = kept > 0 ? static_cast<GameConstant*>(MEMORY_ALLOC(sizeof(GameConstant) * kept, true)) : nullptr;
  o->constantCount = kept;
  int32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* value = nullptr;
    ReadConstant(view, at + 8 * uint64_t{i}, &name, &value);  // checked by the first pass
    // This test must match the names taken out in the first pass. The array has room for exactly
    // `kept` entries, and another name skipped there but not here would write past its end.
    if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0) continue;
    o->constants[n++] = GameConstant{name, value};
    // The version constants fill their fields and also stay in the list. When a name occurs twice,
    // the later value wins in the field.
    if (std::strcmp(name, "VersionMajor") == 0) o->versionMajor = ReadDecimal(value);
    if (std::strcmp(name, "VersionMinor") == 0) o->versionMinor = ReadDecimal(value);
  }
  return true;
}

// The option words of the newer layout (its version already checked).
void ParseNewLayout(const ChunkImage& view, uint64_t at, uint8_t format, GameOptions* o) {
  uint32_t flags = 0;  // only the low word of the 64-bit flags
  view.U32(at + 8, &flags);
  o->fullscreen = (flags & kOptionFullscreen) != 0;
  o->newAudioSystem = (flags & kOptionNewAudio) != 0;
  o->showCursor = (flags & kOptionShowCursor) != 0;
  o->changeDisplayMode = (flags & kOptionChangeDisplay) != 0;
  o->altEnterFullscreen = (flags & kOptionAltEnter) != 0;
  o->freezeWhenInactive = (flags & kOptionFreeze) != 0;
  o->errorsAbort = (flags & kOptionErrorsAbort) != 0;
  o->collisionTree = (flags & kOptionCollisionTree) != 0;
  o->boundingBoxOption = (flags & kOptionBoundingBox) != 0;
  // The mask drops the bits that have fields of their own. With bits 0, 1 and 23 set, format 5
  // keeps bits 1 and 23, while format 4 keeps bit 1 alone.
  o->keptFlags = flags & (kKeptFlagMask | (format > 4 ? kOptionBit23 : 0));
  view.I32(at + 16, &o->scale);
  view.U32(at + 20, &o->windowColour);
  view.I32(at + 24, &o->colourDepthCode);
  view.I32(at + 28, &o->resolutionCode);
  view.I32(at + 32, &o->frequencyCode);
  view.I32(at + 36, &o->kept36);
  view.I32(at + 40, &o->kept40);
  view.U32(at + 52, &o->keptOffset52);
  int32_t flag56 = 0;
  view.I32(at + 56, &flag56);
  o->keptFlag56 = flag56 != 0 ? 1 : 0;
}

// This layout has no words for collisionTree, boundingBoxOption or keptFlags, so those keep their
// defaults. Options_Parse has checked that the 144-byte head is there, which covers each offset
// read here.
void ParseOldLayout(const ChunkImage& view, uint64_t at, uint8_t format, GameOptions* o) {
  auto word = [&](uint64_t offset) {
    int32_t v = 0;
    view.I32(at + offset, &v);
    return v;
  };
  o->fullscreen = word(0) != 0;
  o->newAudioSystem = word(8) != 0;
  o->showCursor = word(16) != 0;
  o->scale = word(20);
  o->windowColour = static_cast<uint32_t>(word(32));
  o->changeDisplayMode = word(36) != 0;
  o->colourDepthCode = word(40);
  o->resolutionCode = word(44);
  o->frequencyCode = word(48);
  o->altEnterFullscreen = word(60) != 0;
  o->freezeWhenInactive = word(88) != 0;
  o->errorsAbort = word(128) != 0;
  for (int i = 0; i < 20; ++i) {
    // For these formats the last slot, keptLegacy[19], stays 0 from Defaults.
    if (kOldKeptOffsets[i] == 136 && format <= 4) continue;
    o->keptLegacy[i] = word(kOldKeptOffsets[i]);
  }
}

}  // namespace

// Base 0 lets the prefix choose the number system: "0x10" gives 16, "010" gives 8 and "10" gives
// 10.
uint32_t Options_ParseUnsigned(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<uint32_t>(std::strtoull(text, nullptr, 0));
}

// Only the constant array is released, as its texts belong to the image. The other options keep
// their values.
void Options_FreeParsed(GameOptions* options) {
  Memory_Free(options->constants);
  options->constants = nullptr;
  options->constantCount = 0;
}

// False has two meanings that `damaged` tells apart: a newer layout of another version leaves it
// false, a malformed chunk sets it. In both cases `out` holds the defaults and owns nothing.
bool Options_Parse(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize, uint8_t headerFormat,
                   GameOptions* out, bool* damaged) {
  *out = Defaults();
  *damaged = false;
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size) || size < 4) {
    *damaged = true;
    return Archive_Damaged("the options lie outside the archive");
  }
  const uint64_t end = at + size;
  int32_t marker = 0;
  view.I32(at, &marker);
  int32_t version = 0;
  // A negative marker with fewer than 8 bytes has no version word. It passes this test and is then
  // refused by the head size check as damaged.
  if (marker < 0 && size >= 8) view.I32(at + 4, &version);
  // Another layout version is not read at all.
  if (marker < 0 && size >= 8 && version != 2) return false;
  const uint32_t head = marker < 0 ? kNewLayoutHead : kOldLayoutHead;
  if (size < head) {
    *damaged = true;
    return Archive_Damaged("the options chunk (%zu bytes) is shorter than its %u option words", size, head);
  }
  GameOptions parsed = Defaults();
  if (marker < 0) {
    ParseNewLayout(view, at, headerFormat, &parsed);
  } else {
    ParseOldLayout(view, at, headerFormat, &parsed);
  }
  if (!ReadConstants(view, at + head - 4, end, &parsed)) {
    *damaged = true;
    return false;
  }
  *out = parsed;
  return true;
}

void Options_SetDefaults() {
  // The old constant array must be freed before the assignment below overwrites the pointer to it.
  Options_Free();
  g_Options = Defaults();
  Error_SetEveryErrorAborts(false);
  Constant_SetGameConstants(nullptr, 0);
}

bool Options_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  GameOptions parsed;
  bool damaged = false;
  // Any failure returns before g_Options is touched. The header must have been read by now, since
  // its format decides which kept words are taken.
  if (!Options_Parse(data, size, image, imageSize, g_ArchiveHeader.format, &parsed, &damaged)) return false;
  if (g_ArchiveSettings.inAWindow) parsed.fullscreen = false;
  Options_Free();
  g_Options = parsed;
  // From here on the values come from g_Options, which now owns the constant array. `parsed` must
  // not be freed as well.
  Error_SetEveryErrorAborts(g_Options.errorsAbort);
  g_ArchiveHooks.windowSetColour(g_Options.windowColour);
  Constant_SetGameConstants(g_Options.constants, g_Options.constantCount);
  return true;
}

bool Options_NewAudioSystem() { return g_Options.newAudioSystem; }

void Options_Free() {
  Options_FreeParsed(&g_Options);
  Constant_SetGameConstants(nullptr, 0);
}

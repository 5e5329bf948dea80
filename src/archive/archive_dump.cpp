/*
 * Describes an archive as text without loading it. One walk over the chunks prints a line for each
 * and remembers where the header, the options and the languages lie; these are parsed and printed
 * only after the walk, in that order, wherever they stand in the image. The header has to come
 * first because its format number is handed to the options parser. A part that does not parse ends
 * the dump with 1, and whatever was printed before it stays in the output.
 */
#include "archive/archive_dump.h"

#include <cinttypes>

#include "archive/archive.h"
#include "archive/archive_header.h"
#include "archive/languages.h"
#include "archive/options.h"
#include "runtime/constants.h"

namespace {

constexpr uint32_t kTagHeader = Archive_MakeTag('G', 'E', 'N', '8');
constexpr uint32_t kTagHeader7 = Archive_MakeTag('G', 'E', 'N', '7');
constexpr uint32_t kTagHeaderL = Archive_MakeTag('G', 'E', 'N', 'L');
constexpr uint32_t kTagOptions = Archive_MakeTag('O', 'P', 'T', 'N');
constexpr uint32_t kTagLanguages = Archive_MakeTag('L', 'A', 'N', 'G');

struct Found {
  const uint8_t* data;
  uint32_t size;
};

// Filled by Visit during the walk and read by Archive_Dump after it. A null data pointer means
// that no chunk of that kind with any content was met.
struct DumpWalk {
  std::FILE* out;
  Found header;
  Found options;
  Found languages;
};

// Answers true on every path, so the dump never stops the walk itself. When a tag occurs twice the
// later chunk with data wins, and the three header tags share one slot in the same way.
bool Visit(void* context, uint32_t tag, const uint8_t* data, uint32_t size) {
  auto* walk = static_cast<DumpWalk*>(context);
  char text[5];
  Archive_TagText(tag, text);
  std::fprintf(walk->out, "Process Chunk: %s   %d\n", text, static_cast<int32_t>(size));
  // An empty chunk is listed but not remembered, so it cannot displace an earlier one that has
  // data.
  if (size == 0) return true;
  if (tag == kTagHeader || tag == kTagHeader7 || tag == kTagHeaderL) walk->header = Found{data, size};
  if (tag == kTagOptions) walk->options = Found{data, size};
  if (tag == kTagLanguages) walk->languages = Found{data, size};
  return true;
}

// A text quoted, or none.
void Quote(std::FILE* out, const char* text) {
  // The bare word keeps a missing text apart from an empty one, which prints as two quotes.
  if (text == nullptr) {
    std::fputs("none", out);
    return;
  }
  std::fputc('"', out);
  for (const char* p = text; *p != '\0'; ++p) {
    // The cast matters where char is signed: byte 0xC3 would be negative there and fall into the
    // control range below, while as 195 it is written unchanged. Control characters become
    // escapes, a newline \x0a for example, so a text cannot break its output line.
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      std::fprintf(out, "\\%c", c);
    } else if (c < 0x20 || c == 0x7F) {
      std::fprintf(out, "\\x%02x", c);
    } else {
      std::fputc(c, out);
    }
  }
  std::fputc('"', out);
}

void Text(std::FILE* out, const char* key, const char* text) {
  std::fprintf(out, "  %s ", key);
  Quote(out, text);
  std::fputc('\n', out);
}

// The format tests mirror those of ArchiveHeader_Parse, so a field the format does not have is
// left out instead of being shown as 0. A new field needs the same test in both places.
void DumpHeader(std::FILE* out, const ArchiveHeaderFields& h) {
  std::fprintf(out, "header\n");
  std::fprintf(out, "  debugging_disabled %u\n", h.debuggingDisabled);
  std::fprintf(out, "  format %u\n", h.format);
  Text(out, "display_name", h.displayName);
  Text(out, "config_name", h.configName);
  std::fprintf(out, "  last_instance_id %u\n", h.lastInstanceId);
  std::fprintf(out, "  last_tile_id %u\n", h.lastTileId);
  std::fprintf(out, "  game_id %u\n", h.gameId);
  std::fprintf(out, "  identifier ");
  for (uint8_t b : h.identifier) std::fprintf(out, "%02x", b);
  std::fprintf(out, "\n");
  Text(out, "internal_name", h.internalName);
  std::fprintf(out, "  version %u %u %u %u\n", h.majorVersion, h.minorVersion, h.release, h.build);
  if (h.format >= 8) {
    std::fprintf(out, "  window %u %u\n", h.windowWidth, h.windowHeight);
    std::fprintf(out, "  flags 0x%08x\n", h.flags);
  }
  if (h.format >= 10) Text(out, "caption", h.caption);
  if (h.format >= 11) std::fprintf(out, "  field_104 0x%016" PRIx64 "\n", static_cast<uint64_t>(h.field104));
  // Printed for every format: below 12 the parser stores -1, which shows as sixteen f digits.
  std::fprintf(out, "  option_flags 0x%016" PRIx64 "\n", static_cast<uint64_t>(h.optionFlags));
  if (h.format >= 13) std::fprintf(out, "  steam_app_id %d\n", h.steamAppId);
  if (h.format >= 14) std::fprintf(out, "  field_124 %u\n", h.field124);
  std::fprintf(out, "  room_order");
  for (uint32_t i = 0; i < h.roomCount; ++i) {
    // The list points into the image and need not be aligned, so each number is built from its
    // bytes, lowest first: 05 01 00 00 prints 261. The parser has already checked that all
    // roomCount entries lie inside the header.
    const uint8_t* p = h.roomList + 4 * static_cast<size_t>(i);
    std::fprintf(out, " %u", uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
  }
  std::fprintf(out, "\n");
  if (h.hasGameSpeed) std::fprintf(out, "  game_speed %g\n", static_cast<double>(h.gameSpeed));
}

void DumpOptions(std::FILE* out, const GameOptions& o) {
  std::fprintf(out, "options\n");
  std::fprintf(out, "  fullscreen %d\n", o.fullscreen);
  std::fprintf(out, "  new_audio %d\n", o.newAudioSystem);
  std::fprintf(out, "  show_cursor %d\n", o.showCursor);
  std::fprintf(out, "  change_display %d\n", o.changeDisplayMode);
  std::fprintf(out, "  alt_enter %d\n", o.altEnterFullscreen);
  std::fprintf(out, "  freeze %d\n", o.freezeWhenInactive);
  std::fprintf(out, "  errors_abort %d\n", o.errorsAbort);
  std::fprintf(out, "  collision_tree %d\n", o.collisionTree);
  std::fprintf(out, "  bounding_box %d\n", o.boundingBoxOption);
  std::fprintf(out, "  kept_flags 0x%08x\n", o.keptFlags);
  std::fprintf(out, "  scale %d\n", o.scale);
  std::fprintf(out, "  window_colour 0x%06x\n", o.windowColour);
  std::fprintf(out, "  display %d %d %d\n", o.colourDepthCode, o.resolutionCode, o.frequencyCode);
  // A negative margin counts as not given and gets no line.
  if (o.sleepMargin >= 0) std::fprintf(out, "  sleep_margin %d\n", o.sleepMargin);
  if (o.hasDrawColour) std::fprintf(out, "  draw_colour 0x%08x\n", o.drawColour);
  for (int32_t i = 0; i < o.constantCount; ++i) {
    std::fprintf(out, "  constant ");
    Quote(out, o.constants[i].name);
    std::fputc(' ', out);
    Quote(out, o.constants[i].value);
    std::fputc('\n', out);
  }
}

}  // namespace

int Archive_Dump(const uint8_t* image, size_t size, std::FILE* out, std::FILE* err) {
  DumpWalk walk{out, {}, {}, {}};
  char error[256];
  const ArchiveWalkResult result = Archive_Walk(image, size, &Visit, &walk, error, sizeof error);
  if (result == kArchiveWalkNotAnArchive) {
    std::fprintf(err, "not an archive: %s\n", error);
    return 1;
  }
  // Visit never asks to stop, so this result can only mean a chunk that runs past the end, and the
  // walk has written the reason.
  if (result == kArchiveWalkDamaged) {
    std::fprintf(err, "damaged archive: %s\n", error);
    return 1;
  }
  // Stays 0 when the archive has no header with data; the options are then still parsed, with
  // format 0.
  uint8_t format = 0;
  if (walk.header.data != nullptr) {
    ArchiveHeaderFields h;
    if (!ArchiveHeader_Parse(walk.header.data, walk.header.size, image, size, &h)) {
      std::fprintf(err, "damaged archive: the header does not fit\n");
      return 1;
    }
    DumpHeader(out, h);
    format = h.format;
  }
  if (walk.options.data != nullptr) {
    GameOptions o;
    bool damaged = false;
    // There are three outcomes: parsed, where the result must be freed after printing; damaged,
    // which ends the dump; and neither, an ignored layout, after which the dump goes on to the
    // languages.
    if (Options_Parse(walk.options.data, walk.options.size, image, size, format, &o, &damaged)) {
      DumpOptions(out, o);
      Options_FreeParsed(&o);
    } else if (damaged) {
      std::fprintf(err, "damaged archive: the options do not fit\n");
      return 1;
    } else {
      std::fprintf(out, "options ignored (layout version is not 2)\n");
    }
  }
  if (walk.languages.data != nullptr) {
    LanguageTable t;
    if (!Language_Parse(walk.languages.data, walk.languages.size, image, size, &t)) {
      std::fprintf(err, "damaged archive: the language table does not fit\n");
      return 1;
    }
    std::fprintf(out, "languages %d entries %d\n", t.languageCount, t.entryCount);
    if (t.entryCount > 0) {
      std::fprintf(out, "  entries");
      for (int32_t e = 0; e < t.entryCount; ++e) {
        std::fputc(' ', out);
        Quote(out, t.entryNames[e]);
      }
      std::fputc('\n', out);
    }
    // Each row prints name, region and then one text per entry, in the order of the entries line
    // above, so the third text on a row belongs to the third entry name.
    for (int32_t l = 0; l < t.languageCount; ++l) {
      const LanguageEntry& row = t.languages[l];
      std::fprintf(out, "  language ");
      Quote(out, row.name);
      std::fputc(' ', out);
      Quote(out, row.region);
      for (int32_t e = 0; e < t.entryCount; ++e) {
        std::fputc(' ', out);
        Quote(out, row.texts[e]);
      }
      std::fputc('\n', out);
    }
    Language_FreeTable(&t);
  }
  return 0;
}

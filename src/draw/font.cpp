/*
 * Keeps the table of fonts, whose index is the font id, and fills it from the archive's font
 * chunk, from font files or from sprites; the built-in debug font stands outside it. Every source
 * ends in a CFontRZ with glyphs in ascending character order, which FindGlyph relies on. Archive
 * glyphs and regions stay in the archive image and are only pointed to, while other fonts own
 * their glyph records, as ownsGlyphs tells Reset. Deleting a font empties its slot but keeps it,
 * so the other ids stay valid.
 */
#include "draw/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "archive/texture_chunks.h"
#include "data/file_layer.h"
#include "gfx/dds_decode.h"
#include "gfx/device_texture.h"
#include "gfx/image_pack.h"
#include "gfx/texture_table.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/utf8.h"

// Read when a font file is added: true gives the font antialias level 3, false 0. Fonts already
// added keep theirs.
bool g_FontAddAntialias = true;
int32_t g_FontCacheTextureSize = 1024;

namespace {

// Looked up in place of a character the font lacks.
constexpr uint16_t kMissingGlyph = 0x25AF;
// 256 codes of two bytes each.
constexpr size_t kCodeTableBytes = 512;
// Eleven fields of four bytes; the offsets of the glyph records follow directly.
constexpr size_t kEntrySize = 44;
constexpr int32_t kDebugImage = 15;

// A slot owns its font. A null font marks a deleted entry or one the archive left empty.
struct FontSlot {
  CFontRZ* font = nullptr;
  std::string name;
  bool named = false;
};
std::vector<FontSlot> g_fonts;
const uint8_t* g_codeTable = nullptr;  // 512 bytes at the end of the archive's FONT chunk
CFontRZ* g_defaultFont = nullptr;

// Null stays null. The copy belongs to the caller; a font's name is released by Reset.
char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MEMORY_ALLOC(n, false));
  std::memcpy(copy, text, n);
  return copy;
}

// A glyph record of our own: the header and room for kerning pairs.
FontGlyph* NewGlyph(uint16_t kerningCount) {
  const size_t bytes = sizeof(FontGlyph) + size_t{kerningCount} * 4;
  auto* g = static_cast<FontGlyph*>(MEMORY_ALLOC(bytes, true));
  g->kerningCount = kerningCount;
  return g;
}

// Must run after glyphs are filled in, as FindGlyph searches by halves. The sort is stable: glyphs
// with the same character keep their order.
void SortGlyphs(CFontRZ* f) {
  std::stable_sort(f->glyphs, f->glyphs + f->glyphCount,
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
}

// The rectangles of the debug font: seven rows of 16 cells over the 256 x 128 image; letters that
// reach below the line are two pixels taller, so the line height is 15.
struct DebugGlyphTable {
  // Left, top, width and height of each cell.
  uint8_t rects[kDebugFontLast - kDebugFontFirst + 1][4];
  constexpr DebugGlyphTable() : rects{} {
    for (int32_t c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
      const int32_t k = c - kDebugFontFirst;
      const bool descends = c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y' || c == ',' || c == ';';
      // Cells are 16 wide and 18 high. For k 17, column 1 of row 1, this gives left 17 and top 20.
      rects[k][0] = static_cast<uint8_t>((k % 16) * 16 + 1);
      rects[k][1] = static_cast<uint8_t>(2 + (k / 16) * 18);
      rects[k][2] = static_cast<uint8_t>(c == ' ' ? 7 : 9);
      rects[k][3] = static_cast<uint8_t>(descends ? 15 : 13);
    }
  }
};
constexpr DebugGlyphTable kDebugGlyphs;

// The texture id of the debug font's image, made once from image 15 of the runner's pack.
int32_t DebugFontTexture() {
  int32_t size = 0;
  const uint8_t* data = EmbeddedImage_Data(kDebugImage, &size);
  if (data == nullptr) return -1;
  int32_t w = 0, h = 0;
  uint32_t* pixels = Dds_Decode(data, static_cast<size_t>(size), &w, &h);
  if (pixels == nullptr) return -1;
  TextureInfo info;
  DeviceTexture* t = Graphics_Texture_CreateFromPixels(pixels, w, h, &info);
  // The pixels are needed only until the texture is made, and are released whether or not that
  // worked.
  Memory_Free(pixels);
  if (t == nullptr) return -1;
  const int32_t id = Texture_AddDeviceTexture(t, t->width, t->height);
  if (TextureEntry* e = Texture_Entry(id)) {
    // The entry was added with the device texture's size; it gets the image's own size here, the
    // one the glyph rectangles are measured in.
    e->width = static_cast<int16_t>(w);
    e->height = static_cast<int16_t>(h);
  }
  return id;
}

// The ink box of frame j of a sprite for a proportional glyph: {left, right}.
void FrameInk(int32_t sprite, const FontSpriteInfo& info, int32_t frame, int32_t* left, int32_t* right) {
  // A frame with a texture region takes its ink from there: targetX 3 and sourceWidth 10 give left
  // 3 and right 13. Otherwise the frame's box is asked for, and failing that the full width is
  // used.
  if (info.regions != nullptr && info.regions[frame] != nullptr) {
    *left = info.regions[frame]->targetX;
    *right = *left + info.regions[frame]->sourceWidth;
    return;
  }
  int32_t box[4] = {0, 0, info.width, info.height};
  if (FontSprite_FrameBox(sprite, frame, box)) {
    *left = box[0];
    *right = box[2];
    return;
  }
  *left = 0;
  *right = info.width;
}

bool LookupSprite(int32_t sprite, FontSpriteInfo* info) {
  return FontSprite_Lookup(sprite, info);
}

// The characters first + i (through the code table when codeTable) of each frame. Kept as 16-bit
// codes: a code of 0 in a UTF-8 text would end the map there.
std::vector<uint16_t> SpriteChars(int32_t sprite, int32_t first, bool codeTable) {
  FontSpriteInfo info;
  if (!LookupSprite(sprite, &info)) return {};
  std::vector<uint16_t> chars;
  for (int32_t i = 0; i < info.frameCount; ++i) {
    const int32_t code = first + i;
    // Codes past the table map to themselves.
    const int32_t c = codeTable && code >= 0 && code < 256 ? Font_CodeTable(code) : code;
    // Frame i belongs to entry i, so the order must be kept until the glyphs are built.
    chars.push_back(static_cast<uint16_t>(c & 0xFFFF));
  }
  return chars;
}

// One entry for each UTF-8 character, cut to 16 bits. A null map gives no characters.
std::vector<uint16_t> DecodeMap(const char* map) {
  std::vector<uint16_t> chars;
  if (map == nullptr) return chars;
  const char* cursor = map;
  while (*cursor != 0) chars.push_back(static_cast<uint16_t>(Utf8_Decode(&cursor)));
  return chars;
}

// Declared early because CFontRZ_CreateFromSprite calls it ahead of its body. chars[j] is the
// character that frame j shows.
void CreateFromChars(CFontRZ* font, int32_t sprite, std::vector<uint16_t> chars, bool proportional,
                     int32_t separation);

// Takes over the font and puts it at the end; emptied slots are not filled again, so an old id
// never comes to mean a new font this way. The eighth slot, id 7, is named "__newfont7".
int32_t Append(CFontRZ* font) {
  if (g_fonts.size() == g_fonts.capacity()) g_fonts.reserve(g_fonts.size() + 5);
  const auto id = static_cast<int32_t>(g_fonts.size());
  FontSlot slot;
  slot.font = font;
  slot.name = "__newfont" + std::to_string(id);
  slot.named = true;
  g_fonts.push_back(std::move(slot));
  return id;
}

// Builds a font from an archive entry; false when a record of it lies outside the image.
bool LoadEntry(CFontRZ* f, const ChunkImage& view, uint32_t entry, const char** name) {
  // All checks come before the first change to f, so a damaged entry leaves the font as it was.
  if (!view.Fits(entry, kEntrySize)) return Archive_Damaged("font entry at offset %u lies outside the archive", entry);
  uint32_t nameOffset = 0, faceOffset = 0, bold = 0, italic = 0, range = 0, regionOffset = 0, count = 0;
  int32_t size = 0, last = 0;
  float xs = 1, ys = 1;
  view.U32(entry, &nameOffset);
  view.U32(entry + 4, &faceOffset);
  view.I32(entry + 8, &size);
  view.U32(entry + 12, &bold);
  view.U32(entry + 16, &italic);
  view.U32(entry + 20, &range);
  view.I32(entry + 24, &last);
  view.U32(entry + 28, &regionOffset);
  view.F32(entry + 32, &xs);
  view.F32(entry + 36, &ys);
  view.U32(entry + 40, &count);
  const char* face = nullptr;
  if (!view.Text(nameOffset, name) || !view.Text(faceOffset, &face)) {
    return Archive_Damaged("a text of the font entry at offset %u lies outside the archive", entry);
  }
  if (regionOffset != 0 && !view.Fits(regionOffset, kTextureRegionSize)) {
    return Archive_Damaged("the texture region of font entry %u lies outside the archive", entry);
  }
  // The sum is done in 64 bits: in 32 bits a huge count times 4 could wrap round and seem to fit.
  if (!view.Fits(uint64_t{entry} + kEntrySize, uint64_t{count} * 4) || count > 0xFFFF) {
    return Archive_Damaged("%u glyphs of the font entry at offset %u do not fit the archive", count, entry);
  }
  std::vector<FontGlyph*> glyphs(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    view.U32(uint64_t{entry} + kEntrySize + uint64_t{i} * 4, &at);
    if (!view.Fits(at, sizeof(FontGlyph))) return Archive_Damaged("glyph %u of font entry %u lies outside", i, entry);
    auto* g = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(view.image) + at);
    // kerningCount may be read only now that the fixed part of the record is known to fit.
    if (!view.Fits(uint64_t{at} + sizeof(FontGlyph), uint64_t{g->kerningCount} * 4)) {
      return Archive_Damaged("the kerning pairs of glyph %u of font entry %u lie outside", i, entry);
    }
    glyphs[i] = g;
  }

  // Also sets ownsGlyphs to false, which must stay so here: the records lie inside the archive
  // image and must not be released one by one.
  f->Reset();
  f->region = regionOffset != 0 ? reinterpret_cast<TextureRegion*>(const_cast<uint8_t*>(view.image) + regionOffset)
                                : nullptr;
  f->size = size;
  f->bold = bold != 0;
  f->italic = italic != 0;
  // One word packs three values: 0x04010020 gives first character 32, charset 1 and a stored
  // antialias of 4.
  f->first = static_cast<int32_t>(range & 0xFFFF);
  f->charset = static_cast<int32_t>((range >> 16) & 0xFF);
  const int32_t aa = static_cast<int32_t>(range >> 24);
  // The stored level is one higher than the real one, so 4 means 3; 0 and 1 both mean none.
  f->antialias = aa != 0 ? aa - 1 : 0;
  f->last = last;
  f->xScale = xs;
  f->yScale = ys;
  if (f->region != nullptr) {
    f->regionWidth = f->region->sourceWidth;
    f->regionHeight = f->region->sourceHeight;
  }
  // The font's own name is the face; the entry's other name goes back to the caller for the slot.
  f->name = CopyText(face);
  f->glyphCount = static_cast<int32_t>(count);
  if (count > 0) {
    f->glyphs = static_cast<FontGlyph**>(MEMORY_ALLOC(sizeof(FontGlyph*) * count, true));
    std::copy(glyphs.begin(), glyphs.end(), f->glyphs);
    // Lookup is a binary search: a table out of order is put in order rather than trusted.
    SortGlyphs(f);
  }
  // The line is as high as the tallest glyph; Reset has put it at 0.
  for (FontGlyph* g : glyphs) f->lineHeight = std::max<int32_t>(f->lineHeight, g->height);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFontRZ

CFontRZ::CFontRZ() = default;
CFontRZ::~CFontRZ() { Reset(); }

// Releases what the font owns and returns each field set here to its default. Pointers are cleared
// once released, so the loaders can call it first and the destructor again later.
void CFontRZ::Reset() {
  Memory_Free(name);
  name = nullptr;
  // The face goes before the file bytes it was built from.
  FontFace_Free(this);
  Memory_Free(fileData);
  fileData = nullptr;
  fileSize = 0;
  // The records must go before their pointer array, and while glyphCount still holds.
  if (glyphs != nullptr && ownsGlyphs) {
    for (int32_t i = 0; i < glyphCount; ++i) Memory_Free(glyphs[i]);
  }
  Memory_Free(glyphs);
  glyphs = nullptr;
  glyphCount = 0;
  ownsGlyphs = false;
  Memory_Free(cells);
  cells = nullptr;
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
  Memory_Free(coverage);
  coverage = nullptr;
  // Only forgotten, since the font does not own it: it lies in the archive image or is released by
  // Font_DeleteDefault.
  region = nullptr;
  regionWidth = regionHeight = 0;
  size = 12;
  bold = italic = false;
  charset = 0;
  antialias = 0;
  first = 32;
  last = 128;
  sprite = -1;
  xScale = yScale = 1.0f;
  texelInset = 0.0f;
  lineHeight = 0;
}

// Runs at most twice: once for the character and, if that is missing, once for the missing-glyph
// sign. Null means the font has neither. For a font with a glyph cache a lookup also changes the
// cache.
const FontGlyph* CFontRZ::FindGlyph(uint16_t character) {
  for (;;) {
    int32_t lo = 0, hi = glyphCount - 1, found = -1;
    // Most tables run without gaps from their first character: try the direct place first.
    if (glyphCount > 0) {
      // In a table starting at 32, character 65 should be at index 33.
      const int32_t guess = static_cast<int32_t>(character) - glyphs[0]->character;
      if (guess >= 0 && guess < glyphCount && glyphs[guess]->character == character) {
        found = guess;
        // Leaves nothing to search, so the loop below is skipped.
        lo = hi + 1;
      }
    }
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const uint16_t c = glyphs[mid]->character;
      if (c == character) {
        found = mid;
        break;
      }
      if (c < character) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    if (found < 0) {
      if (character == kMissingGlyph) return nullptr;
      character = kMissingGlyph;
      continue;
    }
    FontGlyph* g = glyphs[found];
    // cells runs parallel to glyphs, so the same index serves both. A glyph at -1, -1 has no place
    // in the cache yet and is fetched before it is returned; its cell is then stamped on each
    // lookup.
    if (cache != nullptr && cells != nullptr) {
      if (g->x == -1 && g->y == -1) cells[found] = GlyphCache_Fetch(this, found);
      GlyphCache_Stamp(cells[found]);
    }
    return g;
  }
}

int32_t CFontRZ::GlyphAdvance(uint16_t character) {
  const FontGlyph* g = FindGlyph(character);
  return g != nullptr ? g->advance : 0;
}

// Adds up the advances to the closing 0, without kerning. Missing characters count with the width
// of the missing-glyph sign, or 0 if there is none.
int32_t CFontRZ::TextWidth(const uint16_t* text) {
  int32_t width = 0;
  if (text == nullptr) return 0;
  for (; *text != 0; ++text) width += GlyphAdvance(*text);
  return width;
}

void CFontRZ::InitTexture() {
  // A face font's texture is its glyph cache, which lives as long as the face.
  if (cache != nullptr) return;
  // The old texture goes first, so calling this again builds a new one without leaking the last.
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
  // Only a font with a name and a coverage map gets a texture here. Sprite fonts draw from their
  // sprite and stay at -1.
  if (sprite < 0 && name != nullptr && name[0] != 0 && coverage != nullptr) {
    texture = Texture_CreateFromAlphaMap(regionWidth, regionHeight, coverage);
  }
}

// ---------------------------------------------------------------------------------------------
// Sprite fonts

void CFontRZ_CreateFromSprite(CFontRZ* font, int32_t sprite, const char* map, bool proportional, int32_t separation) {
  CreateFromChars(font, sprite, DecodeMap(map), proportional, separation);
}

namespace {
void CreateFromChars(CFontRZ* font, int32_t sprite, std::vector<uint16_t> chars, bool proportional,
                     int32_t separation) {
  // With an unknown sprite the font stays empty after this, yet the callers still give it a slot.
  font->Reset();
  FontSpriteInfo info;
  if (!LookupSprite(sprite, &info)) return;
  font->sprite = sprite;
  bool hasSpace = false;
  // The whole map is searched, including characters beyond the last frame that are cut off next.
  for (uint16_t c : chars) hasSpace = hasSpace || c == ' ';
  // Characters without a frame are dropped; frames beyond the map get no glyph.
  if (chars.size() > static_cast<size_t>(std::max(info.frameCount, 0))) chars.resize(static_cast<size_t>(info.frameCount));
  const bool addSpace = !hasSpace;
  const size_t count = chars.size() + (addSpace ? 1 : 0);

  font->ownsGlyphs = true;
  font->glyphCount = static_cast<int32_t>(count);
  font->glyphs = count > 0 ? static_cast<FontGlyph**>(MEMORY_ALLOC(sizeof(FontGlyph*) * count, true)) : nullptr;
  int32_t widest = -999;
  for (size_t j = 0; j < chars.size(); ++j) {
    const auto frame = static_cast<int32_t>(j);
    int32_t left = 0, right = info.width;
    if (proportional && frame < info.frameCount) FrameInk(sprite, info, frame, &left, &right);
    FontGlyph* g = NewGlyph(0);
    g->character = chars[j];
    // In a sprite font width holds the frame number, not a width in pixels. That is why sorting
    // the glyphs later does not lose their frames.
    g->width = static_cast<int16_t>(frame);
    g->height = static_cast<int16_t>(info.height);
    // With separation 2, left 3 and right 13 the advance is 12, and offset -3 pulls the ink back
    // to the pen. A glyph that is not proportional uses the full frame width and offset 0.
    g->advance = static_cast<int16_t>(separation + right - left);
    g->offset = static_cast<int16_t>(-left);
    font->glyphs[j] = g;
    if (g->character != ' ') widest = std::max<int32_t>(widest, g->advance);
  }
  if (addSpace) {
    FontGlyph* g = NewGlyph(0);
    g->character = ' ';
    g->width = -1;  // no frame: a space the font added draws nothing
    g->height = static_cast<int16_t>(info.height);
    // The added space is as wide as the widest glyph.
    g->advance = static_cast<int16_t>(widest);
    font->glyphs[count - 1] = g;
  }
  font->lineHeight = info.height;
  SortGlyphs(font);
  if (count > 0) {
    // last is counted from first, not read from the table: "AB" with its added space gives first
    // 32 and last 35.
    font->first = font->glyphs[0]->character;
    font->last = font->first + static_cast<int32_t>(count);
  }
}
}  // namespace


// ---------------------------------------------------------------------------------------------
// The table

void Font_ResetTable() {
  // If the library can't start, the table is left as it is.
  if (!FontFace_StartLibrary()) return;
  for (FontSlot& s : g_fonts) delete s.font;
  g_fonts.clear();
  g_codeTable = nullptr;
}

// Reads the count, the entry offsets and the code table at the chunk's end. New fonts are built on
// the side, and the old table gives way only when all have loaded, so a damaged chunk leaves the
// current fonts in use.
bool Font_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  // The minimum size is checked here because the subtraction for the entry count would otherwise
  // wrap below zero.
  if (at == UINT64_MAX || !view.Fits(at, size) || size < 4 + kCodeTableBytes) {
    return Archive_Damaged("the font chunk is too short for its count and code table");
  }
  uint32_t count = 0;
  view.U32(at, &count);
  if (uint64_t{count} * 4 > size - 4 - kCodeTableBytes) {
    return Archive_Damaged("%u font entries do not fit their chunk", count);
  }
  std::vector<CFontRZ*> fonts(count, nullptr);
  std::vector<const char*> names(count, nullptr);
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    uint32_t entry = 0;
    view.U32(at + 4 + uint64_t{i} * 4, &entry);
    // An empty entry keeps its slot, so the fonts after it keep their ids.
    if (entry == 0) continue;
    fonts[i] = new CFontRZ();
    ok = LoadEntry(fonts[i], view, entry, &names[i]);
  }
  if (!ok) {
    // Entries not reached are still null, which delete ignores.
    for (CFontRZ* f : fonts) delete f;
    return false;
  }
  for (FontSlot& s : g_fonts) delete s.font;
  g_fonts.assign(count, FontSlot{});
  for (uint32_t i = 0; i < count; ++i) {
    g_fonts[i].font = fonts[i];
    if (fonts[i] != nullptr && names[i] != nullptr) {
      g_fonts[i].name = names[i];
      g_fonts[i].named = true;
    }
  }
  // Points into the chunk, as the glyphs and regions do; the image must stay in memory as long as
  // these fonts are used.
  g_codeTable = data + size - kCodeTableBytes;
  return true;
}

// Low byte first: the bytes AC 20 give 0x20AC. Without a table, codes below 128 map to themselves
// and the rest to 63, the question mark; outside 0 to 255 the result is 0.
uint16_t Font_CodeTable(int32_t code) {
  if (code < 0 || code > 255) return 0;
  if (g_codeTable == nullptr) return static_cast<uint16_t>(code < 128 ? code : 63);
  return static_cast<uint16_t>(g_codeTable[code * 2] | g_codeTable[code * 2 + 1] << 8);
}

int32_t Font_GetCount() { return static_cast<int32_t>(g_fonts.size()); }
bool Font_Exists(int32_t id) { return Font_Get(id) != nullptr; }
CFontRZ* Font_Get(int32_t id) {
  return id >= 0 && id < Font_GetCount() ? g_fonts[static_cast<size_t>(id)].font : nullptr;
}
// The text belongs to the slot, so adding or deleting fonts can make the pointer invalid.
const char* Font_GetName(int32_t id) {
  if (!Font_Exists(id) || !g_fonts[static_cast<size_t>(id)].named) return "<undefined>";
  return g_fonts[static_cast<size_t>(id)].name.c_str();
}
// Matches case exactly; of several fonts with the same name the lowest id is found.
int32_t Font_Find(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_fonts.size(); ++i) {
    if (g_fonts[i].font != nullptr && g_fonts[i].named && g_fonts[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Always adds a font, even when the file can't be read: the caller then gets the id of a font
// without glyphs.
int32_t Font_AddFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  auto* f = new CFontRZ();
  f->name = CopyText(fileName != nullptr ? fileName : "");
  f->size = size;
  f->bold = bold;
  f->italic = italic;
  f->first = std::max(first, 0);
  f->last = std::min(last, 255);
  f->charset = 0;
  f->antialias = g_FontAddAntialias ? 3 : 0;
  // The file layer maps the name: the save area first, then the program folder; names that would
  // leave both are refused there.
  int64_t bytes = 0;
  uint8_t* data = fileName != nullptr && fileName[0] != 0 ? LoadSave_ReadFile(fileName, &bytes) : nullptr;
  // The font keeps its file size in 32 bits, so larger files are refused and their bytes released.
  if (data == nullptr || bytes > INT32_MAX) {
    Memory_Free(data);
    DebugConsole.Output("FreeType :: unable to find font file %s\n", fileName != nullptr ? fileName : "");
  } else {
    // The bytes now belong to the font and are released by Reset.
    f->fileData = data;
    f->fileSize = static_cast<int32_t>(bytes);
    FontFace_Build(f);
  }
  if (f->texture < 0) f->InitTexture();
  return Append(f);
}

// Codes go through the code table here, unlike in Font_ReplaceSprite, which takes them as they
// are.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  auto* f = new CFontRZ();
  CreateFromChars(f, sprite, SpriteChars(sprite, first, true), proportional, separation);
  return Append(f);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  auto* f = new CFontRZ();
  CFontRZ_CreateFromSprite(f, sprite, map, proportional, separation);
  return Append(f);
}

namespace {
// Takes over f in every case and deletes it when the id is out of range. The slot keeps its name,
// and an emptied slot can be filled again this way.
bool ReplaceWith(int32_t id, CFontRZ* f) {
  if (id < 0 || id >= Font_GetCount()) {
    delete f;
    return false;
  }
  FontSlot& slot = g_fonts[static_cast<size_t>(id)];
  delete slot.font;
  slot.font = f;
  return true;
}
}  // namespace

bool Font_ReplaceSprite(int32_t id, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  auto* f = new CFontRZ();
  // Built in full before the old font goes. An unknown sprite still replaces it, with an empty
  // font.
  CreateFromChars(f, sprite, SpriteChars(sprite, first, false), proportional, separation);
  return ReplaceWith(id, f);
}

bool Font_ReplaceSpriteExt(int32_t id, int32_t sprite, const char* map, bool proportional, int32_t separation) {
  auto* f = new CFontRZ();
  CFontRZ_CreateFromSprite(f, sprite, map, proportional, separation);
  return ReplaceWith(id, f);
}

bool Font_Delete(int32_t id) {
  if (!Font_Exists(id)) return false;
  FontSlot& slot = g_fonts[static_cast<size_t>(id)];
  delete slot.font;
  // Emptied rather than erased, because erasing would shift every later id.
  slot = FontSlot{};
  return true;
}

void Font_InitTextures() {
  for (FontSlot& s : g_fonts) {
    if (s.font != nullptr) s.font->InitTexture();
  }
}

void Font_FreeTextures() {
  for (FontSlot& s : g_fonts) {
    // A cache texture stays, as InitTexture would not make it again; the others come back from
    // their coverage maps through Font_InitTextures.
    if (s.font != nullptr && s.font->cache == nullptr && s.font->texture >= 0) {
      Texture_Free(s.font->texture);
      s.font->texture = -1;
    }
  }
}

void Font_Shutdown() {
  Font_FreeTextures();
  // Fonts go before the library stops, since their destructors still free faces. The default font
  // is not in the table and has its own Font_DeleteDefault.
  for (FontSlot& s : g_fonts) delete s.font;
  g_fonts.clear();
  g_fonts.shrink_to_fit();
  g_codeTable = nullptr;
  FontFace_StopLibrary();
}

// ---------------------------------------------------------------------------------------------
// The built-in font

const uint8_t* Font_DebugGlyphRect(int32_t character) {
  if (character < kDebugFontFirst || character > kDebugFontLast) return nullptr;
  return kDebugGlyphs.rects[character - kDebugFontFirst];
}

CFontRZ* Font_Default() { return g_defaultFont; }

// Made once; later calls return the same font. It gets no id, as it is never appended to the
// table.
CFontRZ* Font_CreateDefault() {
  if (g_defaultFont != nullptr) return g_defaultFont;
  auto* f = new CFontRZ();
  f->name = CopyText("debug");
  f->size = 10;
  f->antialias = 3;
  f->first = kDebugFontFirst;
  f->last = kDebugFontLast;
  f->texelInset = 0.5f;
  f->ownsGlyphs = true;
  f->glyphCount = kDebugFontLast - kDebugFontFirst + 1;
  f->glyphs = static_cast<FontGlyph**>(MEMORY_ALLOC(sizeof(FontGlyph*) * f->glyphCount, true));
  for (int32_t c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
    const uint8_t* r = Font_DebugGlyphRect(c);
    FontGlyph* g = NewGlyph(0);
    g->character = static_cast<uint16_t>(c);
    g->x = r[0];
    g->y = r[1];
    g->width = r[2];
    g->height = r[3];
    // The advance equals the cell width, so the glyph rectangle already includes the gap to the
    // next letter.
    g->advance = r[2];
    f->glyphs[c - kDebugFontFirst] = g;
    f->lineHeight = std::max<int32_t>(f->lineHeight, r[3]);
  }
  // The region spans the whole image; its page is the texture made from it.
  f->texture = DebugFontTexture();
  // Allocated here rather than found in the archive, so it needs its own release in
  // Font_DeleteDefault.
  auto* region = static_cast<TextureRegion*>(MEMORY_ALLOC(sizeof(TextureRegion), true));
  region->sourceWidth = region->targetWidth = region->frameWidth = 256;
  region->sourceHeight = region->targetHeight = region->frameHeight = 128;
  region->page = static_cast<int16_t>(f->texture);
  f->region = region;
  f->regionWidth = 256;
  f->regionHeight = 128;
  g_defaultFont = f;
  return f;
}

void Font_DeleteDefault() {
  if (g_defaultFont == nullptr) return;
  // Kept aside first, as the font's destructor drops the pointer without releasing it.
  TextureRegion* region = g_defaultFont->region;
  delete g_defaultFont;
  Memory_Free(region);
  g_defaultFont = nullptr;
}

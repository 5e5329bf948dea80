// Faces rasterised at run time: the glyph table of a face's character map and the glyph cache, a
// fixed texture of cells refilled oldest first.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

// One fixed slot of the cache texture. Its x and y are set once in InitCache; its glyph and list
// place change with each refill. While a cell holds a glyph, that glyph's x and y equal the
// cell's, and GlyphCache_Fetch sets them back to -1 when the cell is given to another. The glyph
// pointer is borrowed from the font's table.
struct GlyphCacheCell {
  GlyphCacheCell* next = nullptr;
  GlyphCacheCell* previous = nullptr;
  FontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;
  // Written by GlyphCache_Stamp and compared with the frame number in GlyphCache_Fetch. The start
  // value keeps an unstamped cell from looking used in an early frame.
  uint32_t lastUse = 0xFFFFFFFFu;
};

// The state of one face font, reached through font->cache and deleted by FontFace_Free. The list
// orders cells by when they were filled, not by when they were last drawn.
struct GlyphCache {
  GlyphCacheCell* head = nullptr;  // filled most recently
  GlyphCacheCell* tail = nullptr;  // filled longest ago
  DeviceTexture* device = nullptr;
  int32_t texture = -1;
  int32_t cellCount = 0;
  FT_Face face = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t gapX = 2, gapY = 2;
  int32_t ascender = 0;  // whole pixels
  // The list's links, head and tail point into this vector, so it must not be resized once the
  // cells are linked.
  std::vector<GlyphCacheCell> cells;  // in the order made
};

namespace {

// Null means the library is not running; FontFace_Build tests this pointer instead of the result
// of FontFace_StartLibrary.
FT_Library g_library = nullptr;

// Works at either end of the list and for a sole cell, which leaves head and tail null. The cell's
// own links are cleared last because the lines before read them.
void Unlink(GlyphCache* c, GlyphCacheCell* cell) {
  if (cell->previous != nullptr) cell->previous->next = cell->next;
  if (cell->next != nullptr) cell->next->previous = cell->previous;
  if (c->head == cell) c->head = cell->next;
  if (c->tail == cell) c->tail = cell->previous;
  cell->next = cell->previous = nullptr;
}

// Expects a cell that is in no list. In an empty list the cell becomes the tail too.
void PushHead(GlyphCache* c, GlyphCacheCell* cell) {
  cell->next = c->head;
  cell->previous = nullptr;
  if (c->head != nullptr) c->head->previous = cell;
  c->head = cell;
  if (c->tail == nullptr) c->tail = cell;
}

// Fills the cell with transparent white, the colour glyph pixels also have, so blending between a
// glyph's edge and its background changes only the alpha. The fill is clipped to the texture's
// bottom and right edges.
void ClearCell(GlyphCache* c, const GlyphCacheCell* cell) {
  const int32_t stride = c->device->width;
  for (int32_t row = 0; row < c->cellHeight; ++row) {
    const int32_t y = cell->y + row;
    if (y >= c->device->height) break;
    uint32_t* p = c->device->pixels + static_cast<size_t>(y) * stride + cell->x;
    const int32_t n = std::min(c->cellWidth, c->device->width - cell->x);
    std::fill(p, p + std::max(n, 0), 0x00FFFFFFu);
  }
}

// Returns false so that a caller can report and leave in one statement. The format receives the
// error twice, for hex and decimal, then the file; formats without a name leave the last one
// unused.
bool Fail(FT_Error error, const char* format, const char* file) {
  DebugConsole.Output(format, static_cast<unsigned>(error), static_cast<int>(error), file);
  return false;
}

// The cache and its texture for a face whose size is set.
bool InitCache(CFontRZ* font, GlyphCache* c) {
  // FreeType's metrics are in 1/64 pixel: a max_advance of 833 gives (833 + 63) >> 6 = 14 pixels.
  // Using the face's largest advance and line height lets all cells share one size.
  const FT_Size_Metrics& m = c->face->size->metrics;
  c->cellWidth = Font_RoundUp26_6(m.max_advance);
  c->cellHeight = Font_RoundUp26_6(m.height);
  c->ascender = Font_RoundUp26_6(m.ascender);
  const int32_t side = std::max(g_FontCacheTextureSize, 1);
  c->textureWidth = c->textureHeight = side;
  DeviceTexture* t = Graphics_Texture_Create(side, side, 0, kTextureFormatARGB);
  if (t == nullptr || t->pixels == nullptr) {
    if (t != nullptr) Graphics_Texture_Free(t);
    return false;
  }
  std::fill(t->pixels, t->pixels + static_cast<size_t>(t->width) * t->height, 0x00FFFFFFu);
  // Made now, so that every cell filled later reaches the device as a rectangle update.
  Graphics_Texture_EnsureCreated(t);
  c->device = t;
  c->texture = Texture_AddDeviceTexture(t, t->width, t->height);
  if (TextureEntry* e = Texture_Entry(c->texture)) {
    e->width = static_cast<int16_t>(std::min(side, 32767));
    e->height = static_cast<int16_t>(std::min(side, 32767));
  }
  // The walk below wraps when the next cell would cross the right edge. It fits at least as many
  // cells in a row as GlyphCache_CellCount reckons, so the counted cells stay inside the texture.
  c->cellCount = GlyphCache_CellCount(side, side, c->cellWidth, c->cellHeight);
  c->cells.resize(static_cast<size_t>(c->cellCount));
  int32_t x = 2, y = 2;
  for (GlyphCacheCell& cell : c->cells) {
    cell.x = x;
    cell.y = y;
    x += c->cellWidth + c->gapX;
    if (x > side - c->cellWidth) {
      x = 2;
      y += c->cellHeight + c->gapY;
    }
  }
  // The list runs from the first cell made (head) to the last (tail).
  for (auto it = c->cells.rbegin(); it != c->cells.rend(); ++it) PushHead(c, &*it);
  font->texture = c->texture;
  return true;
}

// A face's kerning pairs looked up once each: the candidates are the glyph pairs the face's own
// pair table lists, each asked of FreeType once, so the work follows the pairs the face holds
// instead of every two characters.
class FaceKerning {
 public:
  // Pairs kept for one face at most: characters sharing a glyph multiply the table's pairs, and a
  // small file must not make an unbounded glyph table.
  static constexpr size_t kMaxPairs = size_t{1} << 20;

  // Keeps references to both vectors, which must outlive this object unchanged; entry k of each
  // describes the same character. Only the candidate pairs are gathered here; their amounts are
  // asked for in PairsOf.
  FaceKerning(FT_Face face, const std::vector<FT_ULong>& chars, const std::vector<FT_UInt>& indices)
      : face_(face), chars_(chars), indices_(indices) {
    if (!FT_HAS_KERNING(face)) return;
    on_ = true;
    // Several characters may share a glyph, so each glyph keeps all its character positions, in
    // ascending order after the sort.
    for (size_t k = 0; k < indices.size(); ++k) byGlyph_.push_back({indices[k], static_cast<uint32_t>(k)});
    std::sort(byGlyph_.begin(), byGlyph_.end());
    if (FT_IS_SFNT(face)) {
      ReadKernTable();
    } else if (chars.size() <= kPairwiseLimit) {
      // Faces of other formats keep their pairs out of reach: every two glyphs are asked.
      const std::vector<FT_UInt> glyphs = DistinctGlyphs();
      for (const FT_UInt right : glyphs) {
        for (const FT_UInt left : glyphs) candidates_.push_back({right, left, kUnknown});
      }
    }
    std::sort(candidates_.begin(), candidates_.end());
    // Equality ignores the amount, so a pair listed by two subtables is left once and asked once.
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  }

  // The pairs of character i: {earlier character, amount} for each character enumerated before it
  // whose kerning with it (earlier first) is not zero, in enumeration order.
  void PairsOf(size_t i, std::vector<int16_t>* out) {
    out->clear();
    // When the face's total is used up, later characters get an empty list, and the message is
    // printed once.
    if (!on_ || kept_ >= kMaxPairs) {
      if (on_ && !reported_) {
        DebugConsole.Output("FreeType :: kerning pairs past %zu dropped\n", kMaxPairs);
        reported_ = true;
      }
      return;
    }
    const FT_UInt right = indices_[i];
    // Left glyph 0 sorts before the others, so this finds the first candidate with this right
    // glyph.
    auto it = std::lower_bound(candidates_.begin(), candidates_.end(), Candidate{right, 0, kUnknown});
    scratch_.clear();
    for (; it != candidates_.end() && it->right == right; ++it) {
      // The answer is stored in the candidate, so another character with the same right glyph
      // reuses it.
      if (it->amount == kUnknown) {
        FT_Vector delta{0, 0};
        // An error counts as no kerning. An amount of -128 in 1/64 pixels becomes (-128 + 63) >> 6
        // = -2 pixels.
        it->amount = FT_Get_Kerning(face_, it->left, right, FT_KERNING_DEFAULT, &delta) == 0 && delta.x != 0
                         ? Font_RoundUp26_6(delta.x)
                         : kNone;
      }
      if (it->amount == kNone) continue;
      // Only the first 65535 pairs of a glyph are kept: no more than that many of each left glyph.
      auto at = std::lower_bound(byGlyph_.begin(), byGlyph_.end(), std::pair<FT_UInt, uint32_t>{it->left, 0});
      // Positions ascend within a glyph, so the loop can stop at the first one that is not before
      // i.
      for (size_t n = 0; at != byGlyph_.end() && at->first == it->left && at->second < i && n < 0xFFFF; ++at, ++n) {
        scratch_.push_back({at->second, static_cast<int16_t>(it->amount)});
      }
    }
    // The pairs were found in order of left glyph; sorting by position restores the enumeration
    // order.
    std::sort(scratch_.begin(), scratch_.end());
    // The count must fit the 16-bit kerningCount and what remains of the face's total.
    const size_t n = std::min({scratch_.size(), size_t{0xFFFF}, kMaxPairs - kept_});
    for (size_t k = 0; k < n; ++k) {
      // The character keeps its 16 bits but reads as signed: U+F001 is stored as -4095.
      out->push_back(static_cast<int16_t>(chars_[scratch_[k].first]));
      out->push_back(scratch_[k].second);
    }
    kept_ += n;
  }

 private:
  static constexpr int32_t kUnknown = INT32_MIN, kNone = INT32_MIN + 1;
  static constexpr size_t kPairwiseLimit = 1024;

  // Order and equality look only at the two glyphs, so an amount can be filled in later without
  // disturbing the sorted vector.
  struct Candidate {
    FT_UInt right, left;
    int32_t amount;  // pixels; kUnknown until asked, kNone when the face has no kerning for it
    bool operator<(const Candidate& o) const { return right != o.right ? right < o.right : left < o.left; }
    bool operator==(const Candidate& o) const { return right == o.right && left == o.left; }
  };

  // Relies on byGlyph_ being sorted: equal glyphs are neighbours, so comparing with the last one
  // kept is enough.
  std::vector<FT_UInt> DistinctGlyphs() const {
    std::vector<FT_UInt> glyphs;
    for (const auto& g : byGlyph_) {
      if (glyphs.empty() || glyphs.back() != g.first) glyphs.push_back(g.first);
    }
    return glyphs;
  }

  // The horizontal subtables of the face's "kern" table (the form FreeType reads pairs from): a
  // list of {left glyph, right glyph, value}, read within the table's bytes.
  void ReadKernTable() {
    FT_ULong length = 0;
    // With a null buffer this call only reports the table's length. A table under 4 bytes cannot
    // hold the version and subtable count.
    if (FT_Load_Sfnt_Table(face_, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face_, TTAG_kern, 0, table.data(), &length) != 0) return;
    // Font tables are big-endian: bytes 0x01, 0x2C read as 300. The caller must make sure that
    // both bytes lie inside the table.
    auto u16 = [&table](size_t at) { return static_cast<uint32_t>(table[at] << 8 | table[at + 1]); };
    const uint32_t subtables = u16(2);
    size_t at = 4;
    for (uint32_t t = 0; t < subtables && at + 6 <= table.size(); ++t) {
      const uint32_t size = u16(at + 2), coverage = u16(at + 4);
      // The subtable header takes 6 bytes and the pair list's header 8, so 14 or less leaves no
      // room for a pair, and the walk ends.
      if (size <= 14) break;
      const size_t end = std::min(table.size(), at + size);
      // The high byte of the coverage is the format; format 0 is the plain pair list.
      if ((coverage >> 8) == 0 && at + 14 <= end) {
        // The stated count is cut to what fits: a 38-byte subtable holds at most (38 - 14) / 6 = 4
        // pairs, even if it claims 10.
        const size_t pairs = std::min<size_t>(u16(at + 6), (end - at - 14) / 6);
        for (size_t k = 0; k < pairs; ++k) {
          const size_t p = at + 14 + k * 6;
          // The file stores left before right, while candidates are keyed by right. The value is
          // not read, since FT_Get_Kerning supplies the amount.
          candidates_.push_back({u16(p + 2), u16(p), kUnknown});
        }
      }
      at = end;
    }
  }

  FT_Face face_;
  const std::vector<FT_ULong>& chars_;
  const std::vector<FT_UInt>& indices_;
  bool on_ = false, reported_ = false;
  // Pairs handed out so far over all characters, held against kMaxPairs.
  size_t kept_ = 0;
  std::vector<std::pair<FT_UInt, uint32_t>> byGlyph_;  // {glyph, character position}, sorted
  std::vector<Candidate> candidates_;                  // sorted by right glyph, then left
  std::vector<std::pair<uint32_t, int16_t>> scratch_;
};

}  // namespace

// A 1024 x 1024 texture with 18 x 22 cells gives 1020 / 20 = 51 columns and 1020 / 24 = 42 rows,
// so 2142 cells. The guard keeps both divisors positive; a result of 0 leaves a cache from which
// GlyphCache_Fetch returns null.
int32_t GlyphCache_CellCount(int32_t textureWidth, int32_t textureHeight, int32_t cellWidth, int32_t cellHeight) {
  if (cellWidth < 1 || cellHeight < 1 || textureWidth < 4 || textureHeight < 4) return 0;
  return ((textureWidth - 4) / (cellWidth + 2)) * ((textureHeight - 4) / (cellHeight + 2));
}

bool FontFace_StartLibrary() {
  if (g_library != nullptr) return true;
  const FT_Error error = FT_Init_FreeType(&g_library);
  if (error != 0) {
    DebugConsole.Output("Error while initialising FreeType %d\n", static_cast<int>(error));
    g_library = nullptr;
  }
  // The table is emptied either way; faces simply cannot be opened without the library.
  return true;
}

// FT_Done_FreeType also destroys the faces still open, which is why FontFace_Free skips
// FT_Done_Face once the library is gone.
void FontFace_StopLibrary() {
  if (g_library == nullptr) return;
  FT_Done_FreeType(g_library);
  g_library = nullptr;
}

// Reads the font's name, size and file data, then fills its glyph table, line height, cell table
// and cache. No glyph is drawn here; that waits for GlyphCache_Fetch.
bool FontFace_Build(CFontRZ* font) {
  const char* file = font->name != nullptr ? font->name : "";
  if (g_library == nullptr) FontFace_StartLibrary();
  if (g_library == nullptr) return false;
  FT_Face face = nullptr;
  // FreeType reads from this memory without copying it, so fileData must stay in place as long as
  // the face is open.
  FT_Error error = FT_New_Memory_Face(g_library, font->fileData, font->fileSize, 0, &face);
  if (error != 0) return Fail(error, "FreeType :: error = %08x(%d) :: Unable to open font file %s\n", file);
  auto* cache = new GlyphCache();
  cache->face = face;
  // Attached before the next step that can fail, so after a false return FontFace_Free can still
  // close the face.
  font->cache = cache;
  // The size is in points at 96 dpi: size 12 gives 12 * 96 / 72 = 16 pixels per em.
  error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(font->size) * 64, 96, 96);
  if (error != 0) return Fail(error, "FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", nullptr);
  error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (error != 0) {
    return Fail(error, "FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", nullptr);
  }

  std::vector<FT_ULong> chars;
  std::vector<FT_UInt> indices;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    // Text is 16-bit: characters beyond it can never be asked for.
    if (c > 0xFFFF) continue;
    chars.push_back(c);
    indices.push_back(index);
  }
  FaceKerning kerning(face, chars, indices);
  // One more than the characters, for the added space in entry 0.
  const size_t count = chars.size() + 1;
  font->ownsGlyphs = true;
  font->glyphs = static_cast<FontGlyph**>(MEMORY_ALLOC(sizeof(FontGlyph*) * count, true));
  font->glyphCount = static_cast<int32_t>(count);

  // Entry 0: a space.
  FontGlyph* space = static_cast<FontGlyph*>(MEMORY_ALLOC(sizeof(FontGlyph), true));
  space->character = ' ';
  const FT_UInt spaceIndex = FT_Get_Char_Index(face, ' ');
  if (FT_Load_Glyph(face, spaceIndex, FT_LOAD_DEFAULT) == 0) {
    space->advance = static_cast<int16_t>(Font_RoundUp26_6(face->glyph->advance.x));
  }
  font->glyphs[0] = space;

  std::vector<int16_t> pairs;
  for (size_t i = 0; i < chars.size(); ++i) {
    kerning.PairsOf(i, &pairs);
    const size_t nPairs = std::min<size_t>(pairs.size() / 2, 0xFFFF);
    // The pairs lie directly behind the record, 4 bytes each: three pairs make 16 + 12 = 28 bytes.
    auto* g = static_cast<FontGlyph*>(MEMORY_ALLOC(sizeof(FontGlyph) + nPairs * 4, true));
    g->character = static_cast<uint16_t>(chars[i]);
    g->x = g->y = -1;
    g->kerningCount = static_cast<uint16_t>(nPairs);
    if (nPairs > 0) std::memcpy(reinterpret_cast<uint8_t*>(g) + sizeof(FontGlyph), pairs.data(), nPairs * 4);
    if (FT_Load_Glyph(face, indices[i], FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g->width = static_cast<int16_t>(Font_RoundUp26_6(m.width));
      // Measured from the ascender line down to the glyph's lowest edge, so the glyph's vertical
      // place is part of its height. With ascender 960, height 896 and bearing 704 the sum is
      // 1152, or 18 pixels. GlyphCache_Fetch places the bitmap to match.
      g->height = static_cast<int16_t>(Font_RoundUp26_6(face->size->metrics.ascender + m.height - m.horiBearingY));
      g->advance = static_cast<int16_t>(Font_RoundUp26_6(m.horiAdvance));
      g->offset = static_cast<int16_t>(Font_RoundUp26_6(m.horiBearingX));
    }
    font->glyphs[i + 1] = g;
  }
  // Lookup needs the table in character order. The sort is stable, so the added space stays ahead
  // of the face's own. Kerning pairs name characters, not table entries, so moving records does
  // not upset them.
  std::stable_sort(font->glyphs, font->glyphs + font->glyphCount,
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  font->lineHeight = Font_RoundUp26_6(face->size->metrics.height);
  font->cells = static_cast<GlyphCacheCell**>(MEMORY_ALLOC(sizeof(GlyphCacheCell*) * count, true));
  font->texelInset = 0.0f;
  return InitCache(font, cache);
}

// Refills the oldest cell with a glyph and returns it. It neither checks the index nor whether the
// glyph already sits in a cell, so call it with a valid index of a glyph whose x and y are -1.
// Null means that there is no usable cache or no cell.
GlyphCacheCell* GlyphCache_Fetch(CFontRZ* font, int32_t glyphIndex) {
  GlyphCache* c = font->cache;
  if (c == nullptr || c->tail == nullptr || c->face == nullptr || c->device == nullptr) return nullptr;
  FontGlyph* glyph = font->glyphs[glyphIndex];
  // The tail was filled longest ago. A new cache hands out its last-made cell first.
  GlyphCacheCell* cell = c->tail;
  Unlink(c, cell);
  PushHead(c, cell);
  if (cell->glyph != nullptr) {
    // Vertices already queued this frame still read the old pixels.
    if (cell->lastUse == g_Frame.frameNumber) GraphicsFlush();
    // Marks the evicted glyph as uncached, since its old position is about to show another one.
    cell->glyph->x = cell->glyph->y = -1;
  }
  cell->glyph = glyph;
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);
  ClearCell(c, cell);

  // The table keeps characters, not glyph indices, so the index is looked up again.
  const FT_UInt index = FT_Get_Char_Index(c->face, glyph->character);
  if (FT_Load_Glyph(c->face, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(c->face->glyph, font->antialias != 0 ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
    const FT_Bitmap& b = c->face->glyph->bitmap;
    // The row of the cell where the bitmap starts: an ascender of 15 and a bearing of 11 pixels
    // give row 4.
    const int32_t top = c->ascender - Font_RoundUp26_6(c->face->glyph->metrics.horiBearingY);
    const int32_t stride = c->device->width;
    for (int32_t row = 0; row < static_cast<int32_t>(b.rows); ++row) {
      const int32_t cy = top + row;
      // Rows outside the cell are skipped, or a tall glyph would draw into its neighbours.
      if (cy < 0 || cy >= c->cellHeight || cell->y + cy >= c->device->height) continue;
      // The pitch is in bytes and can be negative, so the offset is computed as a signed value.
      const uint8_t* src = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
      uint32_t* dst = c->device->pixels + static_cast<size_t>(cell->y + cy) * stride + cell->x;
      // The bitmap starts at the cell's left edge; its horizontal bearing is kept in the glyph's
      // offset instead.
      const int32_t columns = std::min({static_cast<int32_t>(b.width), c->cellWidth, c->device->width - cell->x});
      for (int32_t col = 0; col < columns; ++col) {
        uint32_t alpha = 0;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
          // One bit per pixel, highest first: column 10 is bit 0x20 of byte 1.
          alpha = (src[col >> 3] & (0x80 >> (col & 7))) != 0 ? 255 : 0;
        } else {
          alpha = src[col];
        }
        // Coverage goes to the alpha byte over white: 128 becomes 0x80FFFFFF.
        dst[col] = alpha << 24 | 0xFFFFFFu;
      }
    }
  }
  // Sent even if loading or rendering failed: the cell is then blank, and the glyph still counts
  // as cached.
  Graphics_Texture_UpdateRect(c->device, cell->x, cell->y, c->cellWidth, c->cellHeight);
  return cell;
}

// To be called when a cell's pixels are used in the current frame; without the stamp,
// GlyphCache_Fetch would overwrite the cell without flushing the vertices that read it. It does
// not move the cell in the list.
void GlyphCache_Stamp(GlyphCacheCell* cell) {
  if (cell != nullptr) cell->lastUse = g_Frame.frameNumber;
}

// Releases the face, the texture entry and the cache, and does nothing on a second call. The glyph
// table, the cell table and the file data are left to the caller; cell pointers taken earlier are
// invalid afterwards.
void FontFace_Free(CFontRZ* font) {
  GlyphCache* c = font->cache;
  if (c == nullptr) return;
  if (c->face != nullptr && g_library != nullptr) FT_Done_Face(c->face);
  if (c->texture >= 0) {
    if (font->texture == c->texture) font->texture = -1;
    Texture_Free(c->texture);
  }
  delete c;
  font->cache = nullptr;
}

bool GlyphCache_GetLayout(const CFontRZ* font, GlyphCacheLayout* out) {
  const GlyphCache* c = font != nullptr ? font->cache : nullptr;
  if (c == nullptr) return false;
  *out = GlyphCacheLayout{c->cellWidth, c->cellHeight, c->cellCount, c->textureWidth, c->textureHeight};
  return true;
}

// Cells never move within the vector, so n names the same place, row by row from the top left,
// whatever has been refilled since.
bool GlyphCache_CellPosition(const CFontRZ* font, int32_t n, int32_t* x, int32_t* y) {
  const GlyphCache* c = font != nullptr ? font->cache : nullptr;
  if (c == nullptr || n < 0 || n >= c->cellCount) return false;
  *x = c->cells[static_cast<size_t>(n)].x;
  *y = c->cells[static_cast<size_t>(n)].y;
  return true;
}

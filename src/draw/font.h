// Fonts: the glyph sources of every text. Four kinds share one record: archive fonts (glyphs on a
// texture page), faces rasterised at run time into a glyph cache, sprite fonts (one glyph per
// sprite frame) and the built-in "debug" font over the runner's image pack.
#pragma once
#include <cstddef>
#include <cstdint>

struct TextureRegion;
struct GlyphCache;
struct GlyphCacheCell;

// One glyph, the same 16-byte record in the FONT chunk and in memory, kerning pairs following it.
// In a sprite font width holds the glyph's frame and height the sprite's height.
#pragma pack(push, 1)
struct FontGlyph {
  uint16_t character;
  int16_t x, y;  // -1, -1: a face glyph not in the cache
  int16_t width, height;
  int16_t advance;
  int16_t offset;
  uint16_t kerningCount;
  // kerningCount pairs {int16 other character, int16 amount} follow.
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16);

class CFontRZ {
 public:
  CFontRZ();
  virtual ~CFontRZ();
  CFontRZ(const CFontRZ&) = delete;
  CFontRZ& operator=(const CFontRZ&) = delete;

  // Frees everything the font made and restores the defaults (size 12, first 32, last 128).
  void Reset();
  // The glyph of a character, falling back to U+25AF; a face glyph is brought into the cache.
  const FontGlyph* FindGlyph(uint16_t character);
  int32_t GlyphAdvance(uint16_t character);
  // Sum of the advances of a zero-terminated 16-bit text (unscaled).
  int32_t TextWidth(const uint16_t* text);
  int32_t LineHeight() const { return lineHeight; }
  // The font's own texture from its coverage map (fonts that carry one).
  void InitTexture();

  char* name = nullptr;
  int32_t size = 12;
  bool bold = false;
  bool italic = false;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32;
  int32_t last = 128;
  int32_t sprite = -1;
  int32_t regionWidth = 0, regionHeight = 0;
  int32_t lineHeight = 0;
  uint8_t* coverage = nullptr;  // regionWidth x regionHeight, when something supplies it
  int32_t texture = -1;
  TextureRegion* region = nullptr;
  int32_t glyphCount = 0;
  FontGlyph** glyphs = nullptr;  // sorted by character
  bool ownsGlyphs = false;       // archive glyphs belong to the archive
  float xScale = 1.0f, yScale = 1.0f;
  float texelInset = 0.0f;
  uint8_t* fileData = nullptr;
  int32_t fileSize = 0;
  GlyphCache* cache = nullptr;
  GlyphCacheCell** cells = nullptr;  // per glyph-table entry: the cell that last held it
};

// ---------------------------------------------------------------------------------------------
// The font table

// Starts the rasteriser and deletes every font.
void Font_ResetTable();
// The FONT chunk reader: {u32 count, count u32 entry offsets, ..., 256 x u16 code table}. Every
// offset, text and glyph record is checked against the image.
bool Font_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
int32_t Font_GetCount();
bool Font_Exists(int32_t id);
CFontRZ* Font_Get(int32_t id);
const char* Font_GetName(int32_t id);  // "<undefined>" for a bad or empty slot
int32_t Font_Find(const char* name);
// The character of code 0..255 (the archive's table, else codes map to themselves below 128 and to
// '?' above).
uint16_t Font_CodeTable(int32_t code);

int32_t Font_AddFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t id, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t id, int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_Delete(int32_t id);
void Font_InitTextures();
void Font_FreeTextures();
void Font_Shutdown();

// The built-in default font, made once on demand, kept apart from the table.
CFontRZ* Font_CreateDefault();
CFontRZ* Font_Default();  // null before it is made
void Font_DeleteDefault();
// The debug font's glyph rectangles over image 15 of the runner's pack: {x, y, width, height}.
constexpr int32_t kDebugFontFirst = 32;
constexpr int32_t kDebugFontLast = 136;
const uint8_t* Font_DebugGlyphRect(int32_t character);

// Settings of font_add: antialiasing (on at start) and the glyph-cache texture size (1024).
extern bool g_FontAddAntialias;
extern int32_t g_FontCacheTextureSize;

// ---------------------------------------------------------------------------------------------

struct FontSpriteInfo {
  int32_t frameCount = 0;
  int32_t width = 0, height = 0;
  int32_t xOrigin = 0, yOrigin = 0;
  TextureRegion* const* regions = nullptr;  // per frame; null for sprites without page frames
};
// Sprite fonts read the sprite table through these. They sit in a file of their own
// (draw/font_sprites.cpp), so a test program can link sprites of its own in place of them.
// False when the index names no sprite.
bool FontSprite_Lookup(int32_t sprite, FontSpriteInfo* out);
// Ink box {left, top, right, bottom} of a frame of a sprite without regions; false: the full frame.
bool FontSprite_FrameBox(int32_t sprite, int32_t frame, int32_t box[4]);
// Draws a frame (angle in degrees), with one colour or four corner colours.
void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                          uint32_t colour, float alpha);
void FontSprite_DrawFrameColour(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale,
                                float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

// A sprite font from a sprite and a UTF-8 map of characters, one per frame; null map text: none.
void CFontRZ_CreateFromSprite(CFontRZ* font, int32_t sprite, const char* map, bool proportional, int32_t separation);

// The face font's side (font_face.cpp): builds the glyph table and cache from the file data, and
// brings one glyph into the cache.
bool FontFace_Build(CFontRZ* font);
GlyphCacheCell* GlyphCache_Fetch(CFontRZ* font, int32_t glyphIndex);
void GlyphCache_Stamp(GlyphCacheCell* cell);
void FontFace_Free(CFontRZ* font);
bool FontFace_StartLibrary();
void FontFace_StopLibrary();
// The glyph cache's layout, for tests: cell size, count and the position of cell n (list order).
struct GlyphCacheLayout {
  int32_t cellWidth, cellHeight, cellCount, textureWidth, textureHeight;
};
bool GlyphCache_GetLayout(const CFontRZ* font, GlyphCacheLayout* out);
bool GlyphCache_CellPosition(const CFontRZ* font, int32_t n, int32_t* x, int32_t* y);
// The cache cell layout for a texture and cell size (cells from (2, 2), gap 2).
int32_t GlyphCache_CellCount(int32_t textureWidth, int32_t textureHeight, int32_t cellWidth, int32_t cellHeight);
// 26.6 to whole pixels, rounding up.
constexpr int32_t Font_RoundUp26_6(int64_t v) { return static_cast<int32_t>((v + 63) >> 6); }

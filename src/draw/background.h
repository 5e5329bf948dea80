// Backgrounds: single-image assets drawn from a texture-page region (archive backgrounds) or from a
// texture of their own image (run-time backgrounds), the BGND reader and the background table. In
// layer games the same record is a tile set.
#pragma once
#include <cstddef>
#include <cstdint>

class CBitmap32;
class IBitmap;
struct TextureRegion;

class Background {
 public:
  Background();
  virtual ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void Clear();
  // The entry at that image offset; false when it, its region or its tile-frame table lies outside.
  bool LoadFromChunk(const uint8_t* image, size_t imageSize, size_t chunkEnd, uint32_t entry, bool layerGame);
  void CopyFrom(const Background* source);
  // Reads an archive background's pixels back from its page into an image of its own.
  bool MakeOwnImage();
  // Takes width x height 0xAARRGGBB pixels; an image over the device's largest side becomes opaque red
  // of the capped size.
  void CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool transparent, bool smooth,
                        bool preload, bool keepAlpha);
  void CreateFromImage(IBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
  void CreateColour(int32_t width, int32_t height, int32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
  void SetAlphaFromBackground(const Background* source);
  // A full path the caller mapped; false when the file does not read or decode.
  bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha);
  // Decodes by the first bytes (JPEG, GIF, PNG); false when nothing decodes.
  bool LoadFromData(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload, bool keepAlpha);
  void CreateTexture();
  void BuildOwnedRegion();
  void FreeTexture();

  void Draw(float x, float y);
  void DrawExt(float x, float y, float xScale, float yScale, float angle, int32_t colour, float alpha);
  void DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha);
  void DrawPart(float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                int32_t colour, float alpha);
  void DrawGeneral(float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                   float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
  void DrawTiled(float x, float y, float xScale, float yScale, bool htiled, bool vtiled, float left, float top,
                 float width, float height, int32_t colour, float alpha);

  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_transparent = false;
  bool m_smooth = false;
  bool m_preload = false;
  int32_t m_texture = -1;
  CBitmap32* m_image = nullptr;
  TextureRegion* m_region = nullptr;
  bool m_ownsRegion = false;
  int32_t m_tileWidth = 0, m_tileHeight = 0, m_xBorder = 0, m_yBorder = 0, m_columns = 0, m_framesPerTile = 0;
  int32_t m_tileCount = 0;
  int32_t m_further[2] = {0, 0};
  const int32_t* m_tileFrames = nullptr;  // in the archive image

 private:
  void FreeRegion();
};

void Background_ResetTable();
void Background_FreeAll();
// BGND: u32 count, count u32 entry offsets (0 = empty slot). False when anything lies outside.
bool Background_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
void Background_InitTextures();

int32_t Background_GetCount();
bool Background_Exists(int32_t index);
Background* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);  // "<undefined>" for no background
int32_t Background_Find(const char* name);      // exact, first match; -1 when none

int32_t Background_CreateEmpty();
// The name goes through the file layer's read rule; URLs through the networking seam. -1 (and no
// slot) when the file is missing or does not decode.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceFromFile(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t index, int32_t source);

// draw_background_ext and draw_background_tiled_ext (tiled both ways over the room): in layer games
// the index names a sprite, of which frame 0 is drawn; a missing asset gives "Trying to draw
// non-existing background.".
void Background_DrawExtAt(int32_t index, float x, float y, float xScale, float yScale, float angle, int32_t colour,
                          float alpha);
void Background_DrawTiledExtAt(int32_t index, float x, float y, float xScale, float yScale, int32_t colour,
                               float alpha);

// draw_background and its forms.
void RegisterBackgroundFunctions();
// The drawing table's background slots (draw's record fills them).
void Background_FillTables();

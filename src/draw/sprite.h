// The sprite record: frames drawn from texture-page regions (archive sprites) or from textures made
// of the sprite's own frame bitmaps (run-time sprites), with an origin, a bounding box and radius,
// collision masks and the drawing forms the room, the builtins, fonts and particles use.
#pragma once
#include <cstddef>
#include <cstdint>

class CBitmap32;
class IBitmap;
class SkeletonSprite;
struct TextureRegion;
struct VectorData;
struct VectorBudget;

enum SpriteKind : int32_t { kSpriteBitmap = 0, kSpriteVector = 1, kSpriteSkeleton = 2 };
constexpr int32_t kSkeletonFrameCount = 0x7FFFFFFF;

struct SpriteBox {
  int32_t left, top, right, bottom;
};

// One byte per pixel, row by row; 1 is solid.
struct SpriteMask {
  int32_t size;
  uint8_t* cells;
};

// What the SPRT reader needs beyond the entry: the image the offsets point into and the end of the
// chunk the entry must stay inside.
struct SpriteChunkView {
  const uint8_t* image;
  size_t imageSize;
  size_t chunkEnd;  // offset one past the chunk's last byte
  bool layerGame;
  VectorBudget* vectorBudget;  // shared by the chunk's vector sprites
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  // Fills the sprite from the entry at that image offset. False when the entry, its region list or
  // its packed masks do not fit the chunk, or a region does not fit the image.
  bool LoadFromChunk(const SpriteChunkView& view, uint32_t entry);
  // A horizontal strip of frameCount frames (remainder columns dropped).
  bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frameCount, bool precise,
                      bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // Decodes JPEG, GIF or PNG by their first bytes; false when nothing decodes.
  bool LoadFromData(const uint8_t* data, size_t size, int32_t frameCount, bool precise, bool transparent, bool smooth,
                    int32_t xOrigin, int32_t yOrigin, bool keepAlpha, bool pngOnlyByMagic);
  // A full path the caller mapped through the file layer.
  bool LoadFromFile(const char* path, int32_t frameCount, bool precise, bool transparent, bool smooth,
                    int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // Vector data from a block or a ".kws" file; false, with no vector data kept, for a damaged block.
  bool LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin);
  bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);
  void FreeVectorData();
  void CopyFrom(const CSprite* source);
  // Frames of a run-time sprite: appended from another (resized to this size), or re-alphaed by the
  // intensity of another's frames. Both refuse sprites without frame bitmaps (reported).
  void Merge(const CSprite* source);
  void SetAlphaFromSprite(const CSprite* source);
  // One frame from a grabbed image (its name and index stay); false without an image.
  bool CreateFromImage(IBitmap* image, bool separateMasks, bool transparent, bool smooth, bool preload,
                       int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // A further frame, resized to the sprite's size; refused for sprites drawing from archive pages.
  bool AddFrameFromImage(IBitmap* image, bool transparent, bool smooth, bool keepAlpha);
  // Textures, owned regions, bounds and alpha masks after the frame bitmaps changed.
  void Finish();

  // Bounds and masks.
  void ComputeRadius();
  void ComputeBounds();
  void SetBBox(const SpriteBox& box);
  void SetBBoxMode(int32_t mode);
  void UnpackMasks();
  void FreeMasks();
  void BuildMasks();
  void LoadRunLengthMasks(const uint8_t* const* runs, const int32_t* runCounts, int32_t count);
  void MakeShapeMask(const SpriteMask* source, SpriteMask* destination, const CBitmap32* frame, int32_t kind,
                     uint32_t tolerance) const;
  void GenerateMasks(bool separate, int32_t bboxMode, const SpriteBox& rectangle, int32_t kind, uint32_t tolerance);
  bool HasMasks() const { return m_masksBuilt && m_maskCount > 0; }

  bool CollisionPoint(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale, float yScale,
                      float angle, int32_t px, int32_t py);
  bool CollisionRectangle(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale, float yScale,
                          float angle, const SpriteBox& rectangle);
  bool CollisionEllipse(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale, float yScale,
                        float angle, const SpriteBox& rectangle);
  bool CollisionLine(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale, float yScale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool PreciseCollision(int32_t frameA, const SpriteBox& boxA, int32_t xA, int32_t yA, float xScaleA, float yScaleA,
                        float angleA, CSprite* other, int32_t frameB, const SpriteBox& boxB, int32_t xB, int32_t yB,
                        float xScaleB, float yScaleB, float angleB);

  // Frame resources.
  void CreateTextures();
  void FreeTextures();
  void CreateFrameRegions();
  // A region handle (archive regions), a texture id (run-time frames) or -1.
  int64_t GetFrameTexture(int32_t frame) const;
  SpriteBox GetFrameBounds(int32_t frame) const;
  bool CreateBitmapsFromRegions();
  const TextureRegion* FrameRegion(int32_t frame) const;  // frame already wrapped; null when none
  bool DrawsFromForeignRegions() const { return m_regions != nullptr && !m_ownsRegions; }

  // Drawing. Every form wraps the frame into the frame count (-1 is the last frame).
  void Draw(int32_t frame, float x, float y, float xScale, float yScale, float angle, int32_t colour, float alpha);
  void DrawSimple(int32_t frame, float x, float y);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xScale, float yScale, bool htiled, bool vtiled, float left,
                 float top, float width, float height, int32_t colour, float alpha);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xScale,
                float yScale, int32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xScale,
                   float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               float alpha);
  int32_t WrapFrame(int32_t frame) const;

  int32_t m_bboxMode = 0;
  SpriteBox m_bbox = {0, 0, 0, 0};
  int32_t m_frameCount = 0;
  int32_t m_width = 1;
  int32_t m_height = 1;
  int32_t m_xOrigin = 0;
  int32_t m_yOrigin = 0;
  int32_t m_radius = 0;
  bool m_separateMasks = true;
  bool m_masksBuilt = false;
  bool m_transparent = true;
  bool m_smooth = false;
  bool m_preload = true;
  bool m_precise = false;
  bool m_oneMaskPerFrame = true;
  bool m_ownsRegions = false;
  int32_t m_ownedRegionCount = 0;
  int32_t m_maskCount = 0;
  SpriteMask* m_masks = nullptr;
  int32_t m_bitmapCount = 0;
  CBitmap32** m_bitmaps = nullptr;
  int32_t m_textureCount = 0;
  int32_t* m_textures = nullptr;
  TextureRegion** m_regions = nullptr;  // m_frameCount entries, or null
  const char* m_name = nullptr;         // the table's text
  int32_t m_index = -1;
  int32_t m_packedMaskCount = 0;
  const uint8_t* m_packedMasks = nullptr;
  float m_playbackSpeed = 30.0f;
  int32_t m_speedType = 0;
  SpriteKind m_kind = kSpriteBitmap;
  VectorData* m_vector = nullptr;
  SkeletonSprite* m_skeleton = nullptr;

 private:
  void FreeRegions();
  void FreeBitmaps();
  void ReportDrawFailure() const;
  void DrawVectorTiled(int32_t frame, float x, float y, float xScale, float yScale, bool htiled, bool vtiled,
                       float left, float top, float width, float height, int32_t colour, float alpha);
  // count masks of size cells each, cleared (none for a count of 0); false, reported and with
  // nothing kept, when memory runs out.
  bool TakeMasks(int32_t count, int32_t size);
};

// The general and plain draws of a sprite (the room, fonts, particles and the builtins call these).
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                int32_t colour, float alpha);
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);

// Sprite culling is bypassed while set (the cursor draw sets it).
extern bool g_SpriteNoCulling;

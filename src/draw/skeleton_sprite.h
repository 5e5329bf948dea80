// Skeletal sprites: the wrapper over the skeletal runtime kit (skeleton_kit.h). A SkeletonSprite
// holds a sprite's skeleton data; a SkeletonInstance one instance's posed skeleton, its animation
// tracks and bounding polygons. Animation time advances only by posing: the frame difference since
// the last pose becomes animation time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "draw/skeleton_kit.h"

class CInstance;
class CSprite;
struct SpriteBox;

class SkeletonSprite {
 public:
  ~SkeletonSprite();
  bool IsValid() const { return data != nullptr; }
  // Seconds, or 0 with a warning on the debug console for an unknown name; frames at the frame rate.
  float AnimationDuration(const char* name) const;
  int32_t AnimationFrames(const char* name) const;

  SkeletonKitData* data = nullptr;
};

// Frames per second for animation time: the game's speed in layer games, else the running room's
// (30 without a room).
double Skeleton_FrameRate();

// The key stream that restores the archive's scrambled skeleton and atlas texts in place.
void SkeletonText_Unscramble(uint8_t* text, size_t length);

// The skeleton of an archive entry: the scrambled skeleton and atlas texts and the atlas page's PNG.
// Null when the kit cannot make skeleton data of them (the platform kit never can).
SkeletonSprite* SkeletonSprite_LoadFromArchive(const uint8_t* data, size_t size, int32_t jsonLength,
                                               int32_t atlasLength, int32_t imageSize, int32_t imageWidth,
                                               int32_t imageHeight);
void SkeletonSprite_Delete(SkeletonSprite* s);
// The skeleton of a ".json" file path: "<folder><name>.atlas" and "<folder><name>.json" beside it.
// Null when either cannot be read or the kit makes no skeleton data of them.
SkeletonSprite* SkeletonSprite_LoadFromPath(const char* path);

class SkeletonInstance {
 public:
  explicit SkeletonInstance(SkeletonSprite* sprite);
  ~SkeletonInstance();
  SkeletonInstance(const SkeletonInstance&) = delete;
  SkeletonInstance& operator=(const SkeletonInstance&) = delete;
  bool IsValid() const { return state != nullptr; }

  // Takes the other's animation, skin, slot attachments, collision drawing and pose.
  void CopyFrom(const SkeletonInstance& other);
  void Pose(int32_t frame, float x, float y, float xScale, float yScale, float angle, CInstance* instance);
  bool GetBounds(SpriteBox* out, int32_t frame, float x, float y, float xScale, float yScale, float angle);
  bool GetMinMax(float out[4]);
  int32_t GetBoundsCount();
  bool GetBoundsPolygon(int32_t index, const char** name, int32_t* pointCount, const float** points);

  void SetAnimation(const char* name, int32_t track);
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float seconds);
  int32_t GetFrameCount(int32_t track) const;
  float GetFrame(int32_t track) const;
  void SetFrame(int32_t track, float frame);
  void SetSkin(const char* name);
  void SetAttachment(const char* slot, const char* attachment);
  bool HasAttachment(const char* slot, const char* name) const {
    return state != nullptr && SkeletonKit_Get()->HasAttachment(state, slot, name);
  }
  // An attachment of the instance's own from a sprite frame; a sprite without texture regions is
  // reported on the output console and makes nothing.
  void AttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float x, float y, float xScale,
                            float yScale, float rotation);
  std::string GetSkinName() const;
  std::string GetAnimationName(int32_t track) const;
  std::string GetAttachmentName(const char* slot) const;

  bool CollidePoint(int32_t frame, float x, float y, float xScale, float yScale, float angle, float px, float py);
  bool CollideLine(int32_t frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1,
                   float x2, float y2);
  bool CollideRectangle(int32_t frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1,
                        float x2, float y2);
  bool CollideSkeleton(int32_t frame, float x, float y, float xScale, float yScale, float angle,
                       SkeletonInstance* other, int32_t otherFrame, float ox, float oy, float oxScale, float oyScale,
                       float oangle);

  void DrawSlots(int32_t colour, float alpha);
  void DrawBounds();

  SkeletonSprite* sprite;
  SkeletonKitState* state = nullptr;
  int32_t currentFrame = 0;
  bool drawCollision = false;
  bool dirty = false;
  float rootScaleX = 1.0f, rootScaleY = 1.0f;

 private:
  // The placement a pose compares against, and the advance by the frame step.
  void Advance(int32_t frame);
};

// The instance being drawn or tested (animation events go to it).
extern CInstance* SkeletonDrawInstance;

// The whole-sprite draws of skeletal sprites.
void SkeletonSprite_Draw(CSprite* sprite, const char* animation, const char* skin, int32_t frame, float x, float y,
                         float xScale, float yScale, float angle, int32_t colour, float alpha, CInstance* instance);
void SkeletonSprite_DrawTime(CSprite* sprite, const char* animation, const char* skin, float seconds, float x, float y,
                             float xScale, float yScale, float angle, int32_t colour, float alpha);
void SkeletonSprite_DrawCollision(CSprite* sprite, const char* animation, int32_t frame, float x, float y,
                                  float xScale, float yScale, float angle);
// Another instance's skeleton drawn through a copy of its state, which stays as it was.
void SkeletonSprite_DrawInstance(SkeletonInstance* other, const char* animation, const char* skin, int32_t frame,
                                 float x, float y, float xScale, float yScale, float angle, int32_t colour,
                                 float alpha);
void SkeletonSprite_DrawForInstance(CSprite* sprite, CInstance* instance, int32_t frame, float x, float y,
                                    float xScale, float yScale, float angle, int32_t colour, float alpha);

// skeleton_* and draw_skeleton*.
void Skeleton_RegisterFunctions();

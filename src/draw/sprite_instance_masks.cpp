/*
 * Connects the instances' collision hooks to the sprite table and to skeletons. The mask functions
 * look the placed sprite up by index and pass the placement on to the matching CSprite test. The
 * skeleton functions pose the instance's own SkeletonInstance and ask it, or test pixel by pixel
 * where no single call covers the shape. Nothing here is reached until Sprite_InstallInstanceMasks
 * has stored the functions in g_InstanceHooks.
 */
#include "draw/sprite_instance_masks.h"

#include <algorithm>
#include <cmath>

#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "world/instance.h"

namespace {

SpriteBox BoxOf(const MaskPlacement& m) { return SpriteBox{m.left, m.top, m.right, m.bottom}; }

// A sprite that went away between the box test and this one leaves the decision to the box.
bool Point(const MaskPlacement& m, int32_t x, int32_t y) {
  CSprite* s = Sprite_Get(m.sprite);
  if (s == nullptr) return true;
  return s->CollisionPoint(m.frame, BoxOf(m), m.x, m.y, m.xScale, m.yScale, m.angle, x, y);
}

bool Rectangle(const MaskPlacement& m, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CSprite* s = Sprite_Get(m.sprite);
  if (s == nullptr) return true;
  return s->CollisionRectangle(m.frame, BoxOf(m), m.x, m.y, m.xScale, m.yScale, m.angle,
                               SpriteBox{left, top, right, bottom});
}

bool Ellipse(const MaskPlacement& m, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CSprite* s = Sprite_Get(m.sprite);
  if (s == nullptr) return true;
  return s->CollisionEllipse(m.frame, BoxOf(m), m.x, m.y, m.xScale, m.yScale, m.angle,
                             SpriteBox{left, top, right, bottom});
}

bool Line(const MaskPlacement& m, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  CSprite* s = Sprite_Get(m.sprite);
  if (s == nullptr) return true;
  return s->CollisionLine(m.frame, BoxOf(m), m.x, m.y, m.xScale, m.yScale, m.angle, x1, y1, x2, y2);
}

bool Pair(const MaskPlacement& a, const MaskPlacement& b) {
  CSprite* sa = Sprite_Get(a.sprite);
  CSprite* sb = Sprite_Get(b.sprite);
  // One missing sprite is enough to leave the pair to the box test, so the answer is a hit.
  if (sa == nullptr || sb == nullptr) return true;
  return sa->PreciseCollision(a.frame, BoxOf(a), a.x, a.y, a.xScale, a.yScale, a.angle, sb, b.frame, BoxOf(b), b.x,
                              b.y, b.xScale, b.yScale, b.angle);
}

// Skeletons: posed for the instance's frame, position, scales and angle; the instance is the
// target of animation events while its skeleton is posed.
SkeletonInstance* CreateSkeleton(CInstance* i) {
  CSprite* s = Sprite_Get(i->m_spriteIndex);
  // Null means the instance has no usable skeleton: the sprite is gone, is of another kind, or its
  // skeleton data is absent or not valid.
  if (s == nullptr || s->m_kind != kSpriteSkeleton || s->m_skeleton == nullptr || !s->m_skeleton->IsValid()) {
    return nullptr;
  }
  // The caller owns the new object and gives it back through FreeSkeleton, which pairs this new
  // with its delete.
  return new SkeletonInstance(s->m_skeleton);
}

void FreeSkeleton(SkeletonInstance* s) { delete s; }

// Scope guard around SkeletonDrawInstance. It puts back the previous value instead of null, so a
// test made while another instance is posed leaves that one in place, and early returns restore it
// too.
struct Posing {
  explicit Posing(CInstance* i) : previous(SkeletonDrawInstance) { SkeletonDrawInstance = i; }
  ~Posing() { SkeletonDrawInstance = previous; }
  CInstance* previous;
};

// Floor and not a plain cast: an image index of -0.5 becomes frame -1, where truncation would give
// 0.
int32_t FrameOf(const CInstance* i) { return static_cast<int32_t>(std::floor(i->m_imageIndex)); }

// The instance must already have a skeleton, as GetSkeletonInstance is used unchecked here and in
// the tests below. The box is written only on success, so on false the caller's values stay as
// they were.
bool SkeletonBox(CInstance* i, int32_t box[4]) {
  const Posing posing(i);
  SpriteBox b{};
  if (!i->GetSkeletonInstance()->GetBounds(&b, FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
                                           i->m_imageAngle)) {
    return false;
  }
  box[0] = b.left;
  box[1] = b.top;
  box[2] = b.right;
  box[3] = b.bottom;
  return true;
}

bool SkeletonPoint(CInstance* i, float x, float y) {
  const Posing posing(i);
  return i->GetSkeletonInstance()->CollidePoint(FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
                                                i->m_imageAngle, x, y);
}

bool SkeletonRectangle(CInstance* i, float x1, float y1, float x2, float y2) {
  const Posing posing(i);
  return i->GetSkeletonInstance()->CollideRectangle(FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
                                                    i->m_imageAngle, x1, y1, x2, y2);
}

bool SkeletonLine(CInstance* i, float x1, float y1, float x2, float y2) {
  const Posing posing(i);
  return i->GetSkeletonInstance()->CollideLine(FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale,
                                               i->m_imageAngle, x1, y1, x2, y2);
}

// Pixels of the ellipse inside the rectangle that the polygons' box reaches, each tested as a point.
bool SkeletonEllipse(CInstance* i, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const Posing posing(i);
  SkeletonInstance* si = i->GetSkeletonInstance();
  // The pose has to come before GetMinMax and ContainsPoint: neither is given a position, so both
  // depend on what this call leaves in the skeleton instance.
  si->Pose(FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale, i->m_imageAngle, nullptr);
  float b[4];
  if (!si->GetMinMax(b)) return false;
  // Widened to 64 bits so that adding or subtracting extreme edges can't overflow. Edges 10 and 21
  // give centre 15 and half width 5, so column 21 has u = 1.2 and is skipped.
  const int64_t cx = (int64_t{left} + right) / 2, cy = (int64_t{top} + bottom) / 2;
  const int64_t ax = (int64_t{right} - left) / 2, ay = (int64_t{bottom} - top) / 2;
  // The scan covers only the overlap of the polygons' box and the rectangle. The casts drop the
  // fraction, so a box edge of 3.7 starts the scan at column 3.
  const int32_t i0 = static_cast<int32_t>(std::max(b[0], static_cast<float>(left)));
  const int32_t i1 = static_cast<int32_t>(std::min(static_cast<float>(right), b[2]));
  const int32_t j0 = static_cast<int32_t>(std::max(b[1], static_cast<float>(top)));
  const int32_t j1 = static_cast<int32_t>(std::min(static_cast<float>(bottom), b[3]));
  for (int32_t px = i0; px <= i1; ++px) {
    for (int32_t py = j0; py <= j1; ++py) {
      // A rectangle less than two pixels across has a half axis of 0. Its term is then 0, which
      // avoids the division and leaves the loop bounds to limit that direction.
      const double u = ax != 0 ? static_cast<double>(px - cx) / static_cast<double>(ax) : 0.0;
      const double v = ay != 0 ? static_cast<double>(py - cy) / static_cast<double>(ay) : 0.0;
      if (u * u + v * v > 1.0) continue;
      if (SkeletonKit_Get()->ContainsPoint(si->state, static_cast<float>(px), static_cast<float>(py))) return true;
    }
  }
  return false;
}

// Against another skeleton, or the other's mask sprite cell by cell over the polygons' box.
bool SkeletonPair(CInstance* i, CInstance* other) {
  const Posing posing(i);
  SkeletonInstance* si = i->GetSkeletonInstance();
  // Two skeletons are compared directly, each with its own frame and placement; the mask sprite is
  // not consulted.
  if (SkeletonInstance* os = other->GetSkeletonInstance()) {
    return si->CollideSkeleton(FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale, i->m_imageAngle, os,
                               FrameOf(other), other->m_x, other->m_y, other->m_imageXScale, other->m_imageYScale,
                               other->m_imageAngle);
  }
  // An explicit mask sprite wins over the drawn one; a negative mask index means none is set.
  const int32_t maskIndex = other->m_maskIndex >= 0 ? other->m_maskIndex : other->m_spriteIndex;
  CSprite* sprite = Sprite_Get(maskIndex);
  if (sprite == nullptr || sprite->m_frameCount < 1) return false;
  si->Pose(FrameOf(i), i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale, i->m_imageAngle, nullptr);
  float b[4];
  if (!si->GetMinMax(b)) return false;
  const SpriteBox box{other->m_bboxLeft, other->m_bboxTop, other->m_bboxRight, other->m_bboxBottom};
  const int32_t i0 = static_cast<int32_t>(std::max(b[0], static_cast<float>(box.left)));
  const int32_t i1 = static_cast<int32_t>(std::min(b[2], static_cast<float>(box.right)));
  const int32_t j0 = static_cast<int32_t>(std::max(b[1], static_cast<float>(box.top)));
  const int32_t j1 = static_cast<int32_t>(std::min(b[3], static_cast<float>(box.bottom)));
  // CollisionPoint takes whole positions, so the other's place is rounded to nearest: 10.5 becomes
  // 11. The skeleton keeps its fractional position.
  const int32_t ox = static_cast<int32_t>(std::lround(other->m_x)), oy = static_cast<int32_t>(std::lround(other->m_y));
  for (int32_t px = i0; px <= i1; ++px) {
    for (int32_t py = j0; py <= j1; ++py) {
      // A pixel counts only when both sides cover it. For a sprite without masks CollisionPoint
      // answers true everywhere, so the other's bounding box, which already limits the scan,
      // stands in for its shape.
      if (!sprite->CollisionPoint(FrameOf(other), box, ox, oy, other->m_imageXScale, other->m_imageYScale,
                                  other->m_imageAngle, px, py)) {
        continue;
      }
      if (SkeletonKit_Get()->ContainsPoint(si->state, static_cast<float>(px), static_cast<float>(py))) return true;
    }
  }
  return false;
}

}  // namespace

void Sprite_InstallInstanceMasks() {
  // Create and free belong together: a skeleton made by one is deleted by the other, so replace
  // both slots or neither.
  g_InstanceHooks.skeletonCreate = &CreateSkeleton;
  g_InstanceHooks.skeletonFree = &FreeSkeleton;
  g_InstanceHooks.skeletonBox = &SkeletonBox;
  g_InstanceHooks.skeletonPoint = &SkeletonPoint;
  g_InstanceHooks.skeletonRectangle = &SkeletonRectangle;
  g_InstanceHooks.skeletonEllipse = &SkeletonEllipse;
  g_InstanceHooks.skeletonLine = &SkeletonLine;
  g_InstanceHooks.skeletonPair = &SkeletonPair;
  g_InstanceHooks.maskPoint = &Point;
  g_InstanceHooks.maskRectangle = &Rectangle;
  g_InstanceHooks.maskEllipse = &Ellipse;
  g_InstanceHooks.maskLine = &Line;
  g_InstanceHooks.maskPair = &Pair;
}

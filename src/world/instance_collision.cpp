// The instance collision tests every query and the collision pass end in: a bounding-box test
// first and, only for a precise test of a precise mask, the mask sprite's frame through the sprite
// hooks. Boxes are inclusive: a box reaches to right + 1 and bottom + 1.
#include <algorithm>
#include <cmath>

#include "archive/options.h"
#include "runtime/devtools_interface.h"
#include "world/instance.h"

namespace {

// To nearest, halves to even; outside int32 gives INT32_MIN as the processor's conversion does.
int32_t Round(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t Truncate(double v) {
  const double r = std::trunc(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t MaskSprite(const CInstance* i) { return i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex; }

// A usable sprite: the mask sprite exists and has a frame.
bool UsableSprite(const CInstance* i, SpriteGeometry* geometry) {
  const int32_t sprite = MaskSprite(i);
  if (!g_InstanceHooks.spriteExists(sprite) || g_InstanceHooks.spriteFrameCount(sprite) < 1) return false;
  if (geometry != nullptr && !g_InstanceHooks.spriteGeometry(sprite, geometry)) return false;
  return true;
}

MaskPlacement Placement(const CInstance* i, bool truncatePosition) {
  const int32_t x = truncatePosition ? Truncate(i->m_x) : Round(i->m_x);
  const int32_t y = truncatePosition ? Truncate(i->m_y) : Round(i->m_y);
  return MaskPlacement{MaskSprite(i), Truncate(i->m_imageIndex), i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight,
                       i->m_bboxBottom, x, y, i->m_imageXScale, i->m_imageYScale, i->m_imageAngle};
}

// The shape tests' common start: a skeleton's posed bounds replace the box (and make the instance's
// mask precise); otherwise a dirty box is recomputed.
void Prepare(CInstance* i) {
  if (i->GetSkeletonInstance() != nullptr) {
    int32_t box[4];
    if (g_InstanceHooks.skeletonBox(i, box)) {
      i->m_bboxLeft = box[0];
      i->m_bboxTop = box[1];
      i->m_bboxRight = box[2];
      i->m_bboxBottom = box[3];
      i->m_bboxDirty = false;
      i->m_preciseMask = true;
    }
  }
  i->RefreshBoundingBox();
}

// Whether the rectangle's extent can touch the box at all.
bool RectangleReaches(const CInstance* i, float x1, float y1, float x2, float y2) {
  const double right1 = static_cast<double>(i->m_bboxRight) + 1.0, bottom1 = static_cast<double>(i->m_bboxBottom) + 1.0;
  if (right1 <= std::min(x1, x2) || static_cast<double>(i->m_bboxLeft) > std::max(x1, x2)) return false;
  if (bottom1 <= std::min(y1, y2) || static_cast<double>(i->m_bboxTop) > std::max(y1, y2)) return false;
  return !i->m_destroyed;
}

struct IntRect {
  int32_t left, top, right, bottom;
};

IntRect Rounded(float x1, float y1, float x2, float y2) {
  return IntRect{Round(std::min(x1, x2)), Round(std::min(y1, y2)), Round(std::max(x1, x2)), Round(std::max(y1, y2))};
}

// Whether (x, y) lies in the ellipse inscribed in the rectangle; the centre and half sizes are
// integer divisions truncating toward zero.
bool EllipseHolds(const IntRect& r, int32_t x, int32_t y) {
  const int64_t cx = (int64_t{r.left} + r.right) / 2, cy = (int64_t{r.top} + r.bottom) / 2;
  const int64_t hx = (int64_t{r.right} - r.left) / 2, hy = (int64_t{r.bottom} - r.top) / 2;
  const double a = static_cast<double>(x - cx) / static_cast<double>(hx);
  const double b = static_cast<double>(y - cy) / static_cast<double>(hy);
  return a * a + b * b <= 1.0;
}

bool BoxesOverlap(const CInstance* a, const CInstance* b) {
  return b->m_bboxLeft < int64_t{a->m_bboxRight} + 1 && a->m_bboxLeft < int64_t{b->m_bboxRight} + 1 &&
         b->m_bboxTop < int64_t{a->m_bboxBottom} + 1 && a->m_bboxTop < int64_t{b->m_bboxBottom} + 1;
}

// An instance with a skeleton against another (with a skeleton or a mask sprite).
bool CollisionWithSkeleton(CInstance* instance, CInstance* other, bool precise) {
  Prepare(instance);
  Prepare(other);
  SpriteGeometry own{}, theirs{};
  if (!BoxesOverlap(instance, other) || !UsableSprite(other, &theirs)) return false;
  const bool ownPrecise = g_InstanceHooks.spriteGeometry(instance->m_spriteIndex, &own) && own.precise;
  if (!precise || (!ownPrecise && !theirs.precise)) return true;
  return g_InstanceHooks.skeletonPair(instance, other);
}

}  // namespace

bool CInstance::CollisionPoint(float x, float y, bool precise) {
  Prepare(this);
  if (x >= static_cast<double>(m_bboxRight) + 1.0 || x < m_bboxLeft) return false;
  if (y >= static_cast<double>(m_bboxBottom) + 1.0 || y < m_bboxTop) return false;
  if (m_destroyed) return false;
  SpriteGeometry g{};
  if (!UsableSprite(this, &g)) return false;
  if (!precise || !g.precise) return true;
  if (m_skeleton != nullptr) return g_InstanceHooks.skeletonPoint(this, x, y);
  return g_InstanceHooks.maskPoint(Placement(this, false), Round(x), Round(y));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  Prepare(this);
  if (!RectangleReaches(this, x1, y1, x2, y2)) return false;
  if (!precise || !m_preciseMask) return true;
  if (!UsableSprite(this, nullptr)) return false;
  if (m_skeleton != nullptr) return g_InstanceHooks.skeletonRectangle(this, x1, y1, x2, y2);
  const IntRect r = Rounded(x1, y1, x2, y2);
  return g_InstanceHooks.maskRectangle(Placement(this, false), r.left, r.top, r.right, r.bottom);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  Prepare(this);
  if (!RectangleReaches(this, x1, y1, x2, y2)) return false;
  if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
  const IntRect e = Rounded(x1, y1, x2, y2);
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const bool centreAcross = (cx >= m_bboxLeft && cx <= m_bboxRight) || (cy >= m_bboxTop && cy <= m_bboxBottom);
  if (!centreAcross && !EllipseHolds(e, m_bboxLeft, m_bboxTop) && !EllipseHolds(e, m_bboxLeft, m_bboxBottom) &&
      !EllipseHolds(e, m_bboxRight, m_bboxTop) && !EllipseHolds(e, m_bboxRight, m_bboxBottom)) {
    return false;
  }
  if (!precise || !m_preciseMask) return true;
  if (m_skeleton != nullptr) return g_InstanceHooks.skeletonEllipse(this, e.left, e.top, e.right, e.bottom);
  if (!UsableSprite(this, nullptr)) return false;
  return g_InstanceHooks.maskEllipse(Placement(this, false), e.left, e.top, e.right, e.bottom);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  Prepare(this);
  if (!RectangleReaches(this, x1, y1, x2, y2)) return false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Clipped to the box's columns; the reach test above keeps x2 - x1 from being 0 here.
  const float left = static_cast<float>(m_bboxLeft), right1 = static_cast<float>(m_bboxRight) + 1.0f;
  if (x1 < left) {
    y1 = (left - x1) * (y2 - y1) / (x2 - x1) + y1;
    x1 = left;
  }
  if (x2 > right1) {
    y2 = (right1 - x2) * (y2 - y1) / (x2 - x1) + y2;
    x2 = right1;
  }
  const float top = static_cast<float>(m_bboxTop), bottom1 = static_cast<float>(m_bboxBottom) + 1.0f;
  if ((y1 < top && y2 < top) || (y1 >= bottom1 && y2 >= bottom1)) return false;
  if (!precise || !m_preciseMask) return true;
  if (!UsableSprite(this, nullptr)) return false;
  if (m_skeleton != nullptr) return g_InstanceHooks.skeletonLine(this, x1, y1, x2, y2);
  return g_InstanceHooks.maskLine(Placement(this, false), Round(x1), Round(y1), Round(x2), Round(y2));
}

bool Collision_Instance(CInstance* instance, CInstance* other, bool precise) {
  const ProfilerSection section(kSectionCollisionInstance);
  if (instance == nullptr || other == nullptr || other == instance) return false;
  if (instance->m_destroyed || other->m_destroyed) return false;
  if (instance->GetSkeletonInstance() != nullptr) return CollisionWithSkeleton(instance, other, precise);
  if (other->GetSkeletonInstance() != nullptr) return CollisionWithSkeleton(other, instance, precise);
  other->RefreshBoundingBox();
  instance->RefreshBoundingBox();
  if (!(other->m_bboxLeft < int64_t{instance->m_bboxRight} + 1 && instance->m_bboxLeft < int64_t{other->m_bboxRight} + 1 &&
        other->m_bboxTop < int64_t{instance->m_bboxBottom} + 1 && instance->m_bboxTop < int64_t{other->m_bboxBottom} + 1)) {
    return false;
  }
  SpriteGeometry a{}, b{};
  if (!UsableSprite(instance, &a) || !UsableSprite(other, &b)) return false;
  if (!precise || (!a.precise && !b.precise)) return true;
  const bool truncate = g_Options.collisionTree;
  const ProfilerSection preciseSection(kSectionPreciseCollision);
  return g_InstanceHooks.maskPair(Placement(instance, truncate), Placement(other, truncate));
}

#include "draw/sprite_instance_masks.h"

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
  if (sa == nullptr || sb == nullptr) return true;
  return sa->PreciseCollision(a.frame, BoxOf(a), a.x, a.y, a.xScale, a.yScale, a.angle, sb, b.frame, BoxOf(b), b.x,
                              b.y, b.xScale, b.yScale, b.angle);
}

}  // namespace

void Sprite_InstallInstanceMasks() {
  g_InstanceHooks.maskPoint = &Point;
  g_InstanceHooks.maskRectangle = &Rectangle;
  g_InstanceHooks.maskEllipse = &Ellipse;
  g_InstanceHooks.maskLine = &Line;
  g_InstanceHooks.maskPair = &Pair;
}

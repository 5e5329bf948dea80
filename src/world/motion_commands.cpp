/*
 * Moves, turns or measures one instance, reading its position, speed and box and changing its
 * motion only through its setters. The contact, outside and bounce moves test places through Free,
 * and angles become steps with a negated sine because y grows downward in the room. Room sizes
 * come from g_WorldRoom and count as 0 while no room is set. Code that reads the box edges
 * refreshes a dirty box first, since the edges may lag behind the last move.
 */
#include "world/motion_commands.h"

#include <algorithm>
#include <cmath>

#include "runtime/random.h"
#include "world/collision_queries.h"
#include "world/instance.h"
#include "world/with.h"
#include "world/world_room.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFar = 1000000.0f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

bool Free(CInstance* self, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

int32_t StepLimit(float maxdist) {
  // The negated test also sends NaN to the default. Other values round to the nearest whole
  // number, halves to even, so 2.5 allows 2 steps and 0.4 allows none.
  if (!(maxdist > 0.0f)) return 1000;
  const double n = std::nearbyint(static_cast<double>(maxdist));
  return n >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t RoundToInt(float v) {
  const double r = std::nearbyint(static_cast<double>(v));
  // Written negated so that NaN fails too; casting it or an out-of-range value to int32 would be
  // undefined, so both give 0.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

// low + a draw below the range's width; a range without width (or reversed) gives low.
float Pick(int32_t low, int32_t high) {
  // Two int32 bounds can lie further apart than an int32 can hold, so the width is taken in 64
  // bits and then capped for Random_Mod.
  const int64_t width = int64_t{high} - low;
  if (width <= 0) return static_cast<float>(low);
  const auto n = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  return static_cast<float>(int64_t{low} + Random_Mod(n));
}

float RoomWidth() { return g_WorldRoom != nullptr ? static_cast<float>(g_WorldRoom->m_width) : 0.0f; }
float RoomHeight() { return g_WorldRoom != nullptr ? static_cast<float>(g_WorldRoom->m_height) : 0.0f; }

}  // namespace

void Command_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap) {
  if (self == nullptr) return;
  int32_t xmin = 0, ymin = 0;
  int32_t xmax = RoundToInt(RoomWidth()), ymax = RoundToInt(RoomHeight());
  if (Instance_SpriteExists(self->m_spriteIndex) || Instance_SpriteExists(self->m_maskIndex)) {
    if (self->m_bboxDirty) self->RefreshBoundingBox();
    // These bounds keep the whole box in the room, not just the position. With m_x 100, box edges
    // 90 and 110 and a room 640 wide, xmin is 10 and xmax is 630.
    xmin = RoundToInt(self->m_x - static_cast<float>(self->m_bboxLeft));
    xmax = RoundToInt(RoomWidth() + self->m_x - static_cast<float>(self->m_bboxRight));
    ymin = RoundToInt(self->m_y - static_cast<float>(self->m_bboxTop));
    ymax = RoundToInt(RoomHeight() + self->m_y - static_cast<float>(self->m_bboxBottom));
  }
  // When no try finds a free place, the instance stays where it was.
  for (int32_t tries = 0; tries < 100; ++tries) {
    float gx = Pick(xmin, xmax);
    if (hsnap > 0) gx = static_cast<float>(hsnap) * std::floor(gx / static_cast<float>(hsnap));
    float gy = Pick(ymin, ymax);
    if (vsnap > 0) gy = static_cast<float>(vsnap) * std::floor(gy / static_cast<float>(vsnap));
    if (Command_PlaceFree(self, gx, gy)) {
      self->SetPosition(gx, gy);
      return;
    }
  }
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap) {
  if (self == nullptr) return;
  float x = self->m_x, y = self->m_y;
  // Goes to the nearest multiple, halves to even: with hsnap 16, both 24 and 40 become 32. A snap
  // of 0 or less leaves the axis alone, which also avoids dividing by 0.
  if (hsnap > 0.0f) x = hsnap * std::nearbyint(x / hsnap);
  if (vsnap > 0.0f) y = vsnap * std::nearbyint(y / vsnap);
  self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
  if (self == nullptr) return;
  // The offset to the point is stored as a speed vector to give the heading. SetSpeed has to come
  // last, or the distance to the point would remain as the speed.
  self->SetHSpeed(x - self->m_x);
  self->SetVSpeed(y - self->m_y);
  self->SetSpeed(speed);
}

void Command_MoveContact(CInstance* self, float dir, float maxdist, bool all) {
  if (self == nullptr) return;
  const int32_t n = StepLimit(maxdist);
  // An instance that already overlaps something does not move at all; Command_MoveOutside handles
  // that case.
  if (!Free(self, self->m_x, self->m_y, all)) return;
  const float a = Radians(dir);
  const float dx = std::cos(a), dy = -std::sin(a);
  for (int32_t i = 0; i < n; ++i) {
    // Tests the next place before moving there, so the instance stops at the last free place. For
    // dir 90 the step is about (0, -1), one pixel up.
    const float x = self->m_x + dx, y = self->m_y + dy;
    if (!Free(self, x, y, all)) return;
    self->SetPosition(x, y);
  }
}

bool Command_MoveOutside(CInstance* self, float dir, float maxdist, bool all) {
  if (self == nullptr) return false;
  const int32_t n = StepLimit(maxdist);
  const float a = Radians(dir);
  const float dx = std::cos(a), dy = -std::sin(a);
  bool free = Free(self, self->m_x, self->m_y, all);
  // An instance that starts free is not moved. One that is still blocked after n steps keeps its
  // new place, and the answer is false.
  for (int32_t i = 0; !free && i < n; ++i) {
    self->SetPosition(self->m_x + dx, self->m_y + dy);
    free = Free(self, self->m_x, self->m_y, all);
  }
  return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  if (self == nullptr) return;
  bool collided = false;
  if (!Free(self, self->m_x, self->m_y, all)) {
    // Going back to the previous place first means the bounce tests below start from there and not
    // from inside the obstacle.
    self->SetPosition(self->m_xPrevious, self->m_yPrevious);
    collided = true;
  }
  if (advanced) {
    // Starting from the direction rounded to tens, two sweeps of 10 degree steps look for the
    // first free heading on either side, g downward and h upward, each a full speed's distance
    // away.
    const float base = 10.0f * std::nearbyint(self->m_direction / 10.0f);
    const float x0 = self->m_x, y0 = self->m_y, s = self->m_speed;
    auto freeAt = [&](float d) {
      const float a = Radians(d);
      return Free(self, x0 + s * std::cos(a), y0 - s * std::sin(a), all);
    };
    float g = base;
    for (int32_t k = 1; k <= 35; ++k) {
      g = base - 10.0f * static_cast<float>(k);
      if (freeAt(g)) break;
      collided = true;
    }
    float h = base;
    for (int32_t k = 1; k <= 35; ++k) {
      h = base + 10.0f * static_cast<float>(k);
      if (freeAt(h)) {
        // Both neighbouring headings are free and the instance did not start blocked, so there is
        // nothing to bounce off.
        if (k == 1 && !collided) return;
        break;
      }
      collided = true;
    }
    // The free headings g and h lie along the surface, and this mirrors the motion about it.
    // Heading 40 into a wall on the right gives g = -90 and h = 90, so the result is -90 + 90 +
    // 180 - 40 = 140.
    self->SetDirection(g + h + 180.0f - base);
    return;
  }
  const float x = self->m_x, y = self->m_y, hs = self->m_hspeed, vs = self->m_vspeed;
  // Testing the axes apart shows which speed part to reverse. If both are free but the combined
  // move is blocked, a corner was hit and both parts reverse.
  const bool hFree = Free(self, x + hs, y, all);
  const bool vFree = Free(self, x, y + vs, all);
  if (!hFree) {
    self->SetHSpeed(-hs);
    if (!vFree) self->SetVSpeed(-vs);
  } else if (!vFree) {
    self->SetVSpeed(-vs);
  } else if (!Free(self, x + hs, y + vs, all)) {
    self->SetHSpeed(-hs);
    self->SetVSpeed(-vs);
  }
}

void Command_MoveWrap(CInstance* self, bool hor, bool vert, float margin) {
  if (self == nullptr) return;
  const float w = RoomWidth(), h = RoomHeight(), m = margin;
  if (hor) {
    // With a room 640 wide and margin 16, x = -20 becomes 652. That is still below 656, so the
    // next test does not send it back.
    if (self->m_x < -m) self->SetPosition(w + self->m_x + 2.0f * m, self->m_y);
    if (self->m_x > w + m) self->SetPosition(self->m_x - w - 2.0f * m, self->m_y);
  }
  if (vert) {
    if (self->m_y < -m) self->SetPosition(self->m_x, h + self->m_y + 2.0f * m);
    if (self->m_y > h + m) self->SetPosition(self->m_x, self->m_y - h - 2.0f * m);
  }
}

void Command_WrapWithSprite(CInstance* self, bool hor, bool vert) {
  if (self == nullptr) return;
  float sw = 0, sh = 0;
  SpriteGeometry g{};
  // Without a sprite, or when its geometry cannot be read, the extra size stays 0 and the wrap is
  // by the room size alone.
  if (Instance_SpriteExists(self->m_spriteIndex) && g_InstanceHooks.spriteGeometry(self->m_spriteIndex, &g)) {
    sw = static_cast<float>(g.width) * self->m_imageXScale;
    sh = static_cast<float>(g.height) * self->m_imageYScale;
  }
  const float w = RoomWidth(), h = RoomHeight();
  if (hor) {
    // The speed sign keeps a wrapped instance from bouncing between edges. In a room 640 wide with
    // sw 32, x = -2 moving left becomes 670, which is past the right edge but is not wrapped back
    // while it moves left.
    if (self->m_hspeed < 0.0f && self->m_x < 0.0f) {
      self->SetPosition(w + self->m_x + sw, self->m_y);
    } else if (self->m_hspeed > 0.0f && self->m_x >= w) {
      self->SetPosition(self->m_x - w - sw, self->m_y);
    }
  }
  if (vert) {
    if (self->m_vspeed < 0.0f && self->m_y < 0.0f) {
      self->SetPosition(self->m_x, h + self->m_y + sh);
    } else if (self->m_vspeed > 0.0f && self->m_y >= h) {
      self->SetPosition(self->m_x, self->m_y - h - sh);
    }
  }
}

float Instance_BBoxDistance(CInstance* a, CInstance* b) {
  if (a == nullptr || a == b || a->m_destroyed || a->m_deactivated || b == nullptr) return kFar;
  if (a->m_bboxDirty) a->RefreshBoundingBox();
  if (b->m_bboxDirty) b->RefreshBoundingBox();
  // 64-bit: boxes tens of thousands of pixels apart would overflow a 32-bit sum of squares.
  int64_t dx = 0, dy = 0;
  // Each axis holds the gap between the boxes, or 0 where they overlap; its sign vanishes when
  // squared. Gaps of 3 and 4 give a distance of 5.
  if (a->m_bboxRight < b->m_bboxLeft) {
    dx = int64_t{a->m_bboxRight} - b->m_bboxLeft;
  } else if (b->m_bboxRight < a->m_bboxLeft) {
    dx = int64_t{a->m_bboxLeft} - b->m_bboxRight;
  }
  if (a->m_bboxBottom < b->m_bboxTop) {
    dy = int64_t{a->m_bboxBottom} - b->m_bboxTop;
  } else if (b->m_bboxBottom < a->m_bboxTop) {
    dy = int64_t{a->m_bboxTop} - b->m_bboxBottom;
  }
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

double Command_DistanceToPoint(CInstance* self, double x, double y) {
  if (self == nullptr) return kFar;
  if (self->m_bboxDirty) self->RefreshBoundingBox();
  // An axis on which the point lies within the box adds nothing, so a point inside the box has
  // distance 0.
  double dx = 0, dy = 0;
  if (x < self->m_bboxLeft) {
    dx = x - self->m_bboxLeft;
  } else if (x > self->m_bboxRight) {
    dx = x - self->m_bboxRight;
  }
  if (y < self->m_bboxTop) {
    dy = y - self->m_bboxTop;
  } else if (y > self->m_bboxBottom) {
    dy = y - self->m_bboxBottom;
  }
  return std::sqrt(dx * dx + dy * dy);
}

double Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target) {
  float best = kFar;
  WithIterator it;
  for (WithIterator_Init(&it, target, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    if (i->m_destroyed || i->m_deactivated) continue;
    // The caller itself may be among the targets; the distance from an instance to itself comes
    // back as kFar, so it cannot win.
    best = std::min(best, Instance_BBoxDistance(i, self));
  }
  return best;
}

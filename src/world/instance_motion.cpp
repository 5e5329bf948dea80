// Instance geometry and motion: the bounding box, the coupling of direction, speed, hspeed and
// vspeed, friction and gravity, alarms and path stepping. Script arithmetic here is 32-bit float,
// with pi rounded to single precision, so that positions match to the bit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "archive/options.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/physics_interface.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/world_interface.h"
#include "world/path.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSnap = 0.0001f;

// Multiplies before it divides: folding kPi / 180 into one constant could change the last bit of
// the result.
inline float Radians(float degrees) { return degrees * kPi / 180.0f; }

// A value within 0.0001 of an integer becomes that integer: motion derived through sin and cos
// would otherwise drift off whole pixels.
inline float Snap(float v) {
  // At direction 90, speed 4 gives a horizontal part of about -0.0000002, which becomes zero here.
  // NaN and infinity fail the comparison and come back unchanged.
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < kSnap ? r : v;
}

// The box's rounding: to nearest (ties to even), or toward zero with the collision tree on and the
// bounding-box option off. A result outside int32 gives INT32_MIN, as the processor does.
int32_t RoundBox(float v) {
  // With the same input 10.7, nearest gives 11 and truncation gives 10, so these two options can
  // shift box edges by a pixel.
  const bool truncate = g_Options.collisionTree && !g_Options.boundingBoxOption;
  const double r = truncate ? std::trunc(static_cast<double>(v)) : std::nearbyint(static_cast<double>(v));
  // The negated range test also catches NaN, which fails both comparisons; casting it to an
  // integer would be undefined.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// The inclusive edge before an exclusive one, wrapping at INT32_MIN as the processor does instead
// of overflowing.
int32_t EdgeBefore(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) - 1u); }

// Drops the fraction toward zero whatever the box options say: 3.7 gives 3 and -3.7 gives -3.
int32_t TruncateToInt(float v) {
  const double r = std::trunc(static_cast<double>(v));
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// The defaults are what remains when Path_PointOf writes nothing. Speed is a percentage:
// UpdatePath divides it by 100, so 100 leaves the path speed as it is.
struct PathPoint {
  double x = 0;
  double y = 0;
  double speed = 100;
};

PathPoint PointAt(int32_t path, double t) {
  PathPoint p;
  Path_PointOf(path, t, &p.x, &p.y, &p.speed);
  return p;
}

}  // namespace

// The old box values stay in the fields until the next recomputation, so read them only after
// RefreshBoundingBox. Callers change their field first and then call this.
void CInstance::MarkMoved() {
  m_bboxDirty = true;
  CollisionTree_MarkMoved(this);
}

void CInstance::Compute_BoundingBox(bool updateTree) {
  const ProfilerSection section(kSectionComputeBoundingBox);
  // The old edges are saved before any branch overwrites them, because the tree update at the end
  // needs both boxes.
  const int32_t oldLeft = m_bboxLeft, oldTop = m_bboxTop, oldRight = m_bboxRight, oldBottom = m_bboxBottom;
  const int32_t maskSprite = m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex;
  SpriteGeometry g{};
  const bool hasSprite = g_InstanceHooks.spriteGeometry(maskSprite, &g);
  if (!hasSprite) {
    // Without a sprite the box is the single pixel at the truncated position; the edges are
    // inclusive, so equal edges still cover one pixel.
    m_bboxLeft = m_bboxRight = TruncateToInt(m_x);
    m_bboxTop = m_bboxBottom = TruncateToInt(m_y);
    m_preciseMask = false;
  } else if (m_imageAngle == 0.0f) {
    // The right edge is built from the already rounded left one, so a whole scaled width stays
    // constant at fractional positions. Box 0 to 15, origin 8, scale 1, x 100: left is 92, the
    // exclusive right 108, and 107 is stored.
    int32_t left = RoundBox(static_cast<float>(g.boxLeft - g.originX) * m_imageXScale + m_x);
    int32_t right = RoundBox(static_cast<float>(g.boxRight - g.boxLeft + 1) * m_imageXScale + static_cast<float>(left));
    // A negative scale yields the edges in reverse. With scale -1 in the same example left comes
    // out as 108 and right as 92, and the swap restores 92 to 108.
    if (right < left) std::swap(left, right);
    int32_t top = RoundBox(static_cast<float>(g.boxTop - g.originY) * m_imageYScale + m_y);
    int32_t bottom = RoundBox(static_cast<float>(g.boxBottom - g.boxTop + 1) * m_imageYScale + static_cast<float>(top));
    if (bottom < top) std::swap(top, bottom);
    m_bboxLeft = left;
    m_bboxTop = top;
    // The swap has to come before this step, since it compares exclusive edges. A zero scale
    // leaves both equal, so the stored right ends one below left and the box is empty.
    m_bboxRight = EdgeBefore(right);
    m_bboxBottom = EdgeBefore(bottom);
    m_preciseMask = g.precise;
  } else {
    // Corners are taken relative to the origin, which is the pivot of the rotation; the + 1 makes
    // the far edges exclusive.
    const int32_t lo = std::min(g.boxLeft, g.boxRight), hi = std::max(g.boxLeft, g.boxRight);
    const int32_t loY = std::min(g.boxTop, g.boxBottom), hiY = std::max(g.boxTop, g.boxBottom);
    const float x1 = static_cast<float>(lo - g.originX) * m_imageXScale;
    const float x2 = static_cast<float>(hi - g.originX + 1) * m_imageXScale;
    const float y1 = static_cast<float>(loY - g.originY) * m_imageYScale;
    const float y2 = static_cast<float>(hiY - g.originY + 1) * m_imageYScale;
    const float a = Radians(m_imageAngle);
    const float c = std::cos(a), s = std::sin(a);
    // A corner turns to (c*x + s*y, c*y - s*x) because y points down. The x and y terms vary
    // independently, so adding their separate extremes gives the extreme over all four corners.
    // Corners -8 to 8 by -4 to 4, turned 90 degrees at (100, 50), give left 96, right 103, top 42,
    // bottom 57.
    m_bboxLeft = RoundBox(m_x + std::min(c * x1, c * x2) + std::min(s * y1, s * y2));
    m_bboxRight = EdgeBefore(RoundBox(m_x + std::max(c * x1, c * x2) + std::max(s * y1, s * y2)));
    m_bboxTop = RoundBox(m_y + std::min(c * y1, c * y2) - std::max(s * x1, s * x2));
    m_bboxBottom = EdgeBefore(RoundBox(m_y + std::max(c * y1, c * y2) - std::min(s * x1, s * x2)));
    m_preciseMask = g.precise;
  }
  m_bboxDirty = false;
  if (updateTree) {
    // Called after the new box is stored and the dirty flag cleared: the fields hold the new edges
    // and the arguments the old ones.
    CollisionTree_UpdateInstance(this, oldLeft, oldTop, oldRight, oldBottom);
  }
}

void CInstance::SetPosition(float x, float y) {
  if (x == m_x && y == m_y) return;
  m_x = x;
  m_y = y;
  MarkMoved();
}

void CInstance::SetImageXScale(float v) {
  if (v == m_imageXScale) return;
  m_imageXScale = v;
  MarkMoved();
}

void CInstance::SetImageYScale(float v) {
  if (v == m_imageYScale) return;
  m_imageYScale = v;
  MarkMoved();
}

void CInstance::SetImageAngle(float v) {
  if (v == m_imageAngle) return;
  m_imageAngle = v;
  MarkMoved();
}

void CInstance::SetMaskIndex(int32_t mask) {
  if (mask == m_maskIndex) return;
  m_maskIndex = mask;
  MarkMoved();
}

// Normalised with one fmod instead of adding or subtracting 360 until in range: that loop never ends
// once 360 is below the float's spacing (about 8.6e9) and never ends for infinity or NaN, which
// give 0 here.
void CInstance::SetDirection(float d) {
  // fmod keeps the sign of its input, hence the correction below: -90 becomes 270, while 725
  // becomes 5 directly.
  double r = std::isfinite(d) ? std::fmod(static_cast<double>(d), 360.0) : 0.0;
  if (r < 0) r += 360.0;
  float stored = static_cast<float>(r);
  if (stored >= 360.0f || stored == 0.0f) stored = 0.0f;  // -0 and a sum rounding up to 360
  m_direction = stored;
  SetComponentsFromDirection();
}

// A negative speed is kept and moves the instance against m_direction: direction 0 with speed -3
// gives hspeed -3. A later recomputation from the components turns that into direction 180, speed
// 3.
void CInstance::SetSpeed(float v) {
  if (v == m_speed) return;
  m_speed = v;
  SetComponentsFromDirection();
}

void CInstance::SetHSpeed(float v) {
  if (v == m_hspeed) return;
  m_hspeed = v;
  SetDirectionFromComponents();
}

void CInstance::SetVSpeed(float v) {
  if (v == m_vspeed) return;
  m_vspeed = v;
  SetDirectionFromComponents();
}

void CInstance::AddMotion(float direction, float speed) {
  const float a = Radians(direction);
  m_hspeed += std::cos(a) * speed;
  // Subtracted because y points down: direction 90 with speed 2 lowers vspeed by 2, which is
  // upward.
  m_vspeed -= std::sin(a) * speed;
  SetDirectionFromComponents();
}

// Writes the components directly: going through SetHSpeed or SetVSpeed would recompute direction
// and speed from a half-updated pair.
void CInstance::SetComponentsFromDirection() {
  const float a = Radians(m_direction);
  m_hspeed = Snap(m_speed * std::cos(a));
  m_vspeed = Snap(-m_speed * std::sin(a));
  MarkMoved();
}

void CInstance::SetDirectionFromComponents() {
  float b;
  if (m_hspeed != 0.0f) {
    // atan2 measures with y down, so the sign is flipped into the 0 to 360 range: (3, -3) gives
    // -45 and then 45, while (3, 3) gives 45 and then 315.
    b = std::atan2(m_vspeed, m_hspeed) * 180.0f / kPi;
    b = b <= 0.0f ? -b : 360.0f - b;
  } else {
    // Vertical motion gets exact angles, and no motion at all resets the direction to 0.
    // SetSpeed(0), by contrast, keeps the direction.
    b = m_vspeed > 0.0f ? 270.0f : (m_vspeed < 0.0f ? 90.0f : 0.0f);
  }
  // Snapping can lift 359.99995 to 360, which fmod turns back into 0.
  m_direction = std::fmod(Snap(b), 360.0f);
  m_speed = Snap(std::sqrt(m_vspeed * m_vspeed + m_hspeed * m_hspeed));
  MarkMoved();
}

void CInstance::ApplyFrictionGravity() {
  if (m_friction != 0.0f) {
    // Friction pulls the speed toward zero from either side: 3 with friction 0.5 becomes 2.5, and
    // -3 becomes -2.5.
    const float n = m_speed > 0.0f ? m_speed - m_friction : m_speed + m_friction;
    // A step that would cross zero stops there: 0.3 with friction 0.5 would reach -0.2 and becomes
    // 0. Resting instances match neither branch, so friction never sets them moving.
    if ((m_speed > 0.0f && n < 0.0f) || (m_speed < 0.0f && n > 0.0f)) {
      m_speed = 0.0f;
      SetComponentsFromDirection();
    } else if (m_speed != 0.0f && n != m_speed) {
      m_speed = n;
      SetComponentsFromDirection();
    }
  }
  // Gravity comes last and adds to the components friction has just reduced; AddMotion then
  // derives direction and speed anew.
  if (m_gravity != 0.0f) AddMotion(m_gravityDirection, m_gravity);
}

// An index outside the array reads as -1, and SetAlarm ignores a write to one.
int32_t CInstance::GetAlarm(int32_t i) const { return (i >= 0 && i < kAlarmCount) ? m_alarm[i] : -1; }

void CInstance::SetAlarm(int32_t i, int32_t v) {
  if (i >= 0 && i < kAlarmCount) m_alarm[i] = v;
}

void CInstance::SetPathPosition(float v) { m_pathPosition = std::clamp(v, 0.0f, 1.0f); }

void CInstance::SetPathPositionPrevious(float v) { m_pathPositionPrevious = std::clamp(v, 0.0f, 1.0f); }

void CInstance::SetPathSpeed(float v) { m_pathSpeed = v; }

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  m_pathIndex = path;
  // A negative path ends the current one and leaves the other path fields as they were.
  if (path < 0) return;
  // UpdatePath divides by the length, so an empty path is refused; the negated test refuses NaN
  // too.
  if (!(Path_LengthOf(path) > 0.0)) {
    m_pathIndex = -1;
    return;
  }
  m_pathSpeed = speed;
  // A negative speed travels backwards and therefore starts from the path's end.
  m_pathPosition = m_pathPositionPrevious = speed >= 0.0f ? 0.0f : 1.0f;
  m_pathScale = scale;
  if (scale < 0.0f) {
    m_pathIndex = -1;
    return;
  }
  m_pathOrientation = orientation;
  m_pathEndAction = endAction;
  if (relative) {
    // The origin is where the path's first point lies in the room. A relative start puts it at the
    // instance, which does not move yet.
    m_pathOriginX = m_x;
    m_pathOriginY = m_y;
  } else {
    const PathPoint start = PointAt(path, speed >= 0.0f ? 0.0 : 1.0);
    SetPosition(static_cast<float>(start.x), static_cast<float>(start.y));
    // The origin is point 0 even when travel starts at the end, because UpdatePath measures its
    // offsets from point 0.
    const PathPoint origin = PointAt(path, 0.0);
    m_pathOriginX = static_cast<float>(origin.x);
    m_pathOriginY = static_cast<float>(origin.y);
  }
}

bool CInstance::UpdatePath() {
  // Kept in a local because an end action may set m_pathIndex to -1 while the final position below
  // still needs the path.
  const int32_t path = m_pathIndex;
  if (path < 0) return false;
  const double length = Path_LengthOf(path);
  if (!(length > 0.0)) return false;
  const float a = Radians(m_pathOrientation);
  const float c = std::cos(a), s = std::sin(a);
  const PathPoint p0 = PointAt(path, 0.0);
  // The path's vector from its first point, turned by the orientation and scaled.
  auto place = [&](const PathPoint& p, float* outX, float* outY) {
    const float u = static_cast<float>(p.x - p0.x), v = static_cast<float>(p.y - p0.y);
    *outX = (c * u + s * v) * m_pathScale;
    *outY = (c * v - s * u) * m_pathScale;
  };

  float t = m_pathPosition;
  const PathPoint here = PointAt(path, t);
  // Speed 4 at 100 percent, scale 1 and length 200 advances t by 0.02. Scale 2 halves that to
  // 0.01, since the placed path is twice as long, so the pixels per step stay the same.
  t += static_cast<float>(m_pathSpeed * (here.speed / (m_pathScale * 100.0)) / length);
  bool ended = false;
  if (t >= 1.0f || t <= 0.0f) {
    ended = m_pathSpeed != 0.0f;
    switch (m_pathEndAction) {
      case 1:  // restart
        // The overshoot is carried over: 1.02 becomes 0.02 and -0.02 becomes 0.98.
        t = t < 0.0f ? t + 1.0f : t - 1.0f;
        break;
      case 2: {  // continue from the end point
        float dx, dy;
        // Shifts the origin by the turned and scaled vector from start to end, so the next lap
        // begins where this one finished, or the reverse when running backwards.
        place(PointAt(path, 1.0), &dx, &dy);
        if (t < 0.0f) {
          m_pathOriginX -= dx;
          m_pathOriginY -= dy;
          t += 1.0f;
        } else {
          m_pathOriginX += dx;
          m_pathOriginY += dy;
          t -= 1.0f;
        }
        break;
      }
      case 3:  // reverse
        if (t < 0.0f) {
          t = -t;
          m_pathSpeed = std::fabs(m_pathSpeed);
        } else {
          // Reflects the overshoot, 1.02 becoming 0.98. The speed's sign is set outright, not
          // toggled, so it points away from the end just reached.
          t = 2.0f - t;
          m_pathSpeed = -std::fabs(m_pathSpeed);
        }
        break;
      case 0:
        // Pins t to the end reached so the instance lands exactly on it. With zero path speed
        // neither branch applies and the path stays active.
        if (m_pathSpeed < 0.0f) {
          t = 0.0f;
          m_pathIndex = -1;
        } else if (m_pathSpeed > 0.0f) {
          t = 1.0f;
          m_pathIndex = -1;
        }
        break;
      default:
        t = 1.0f;
        m_pathIndex = -1;
        break;
    }
  }
  m_pathPosition = t;

  float ox, oy;
  place(PointAt(path, t), &ox, &oy);
  const float nx = ox + m_pathOriginX;
  const float ny = oy + m_pathOriginY;
  // The step is stored as velocity just to derive the direction: going from (100, 50) to (103, 47)
  // gives (3, -3) and direction 45.
  if (nx - m_x != m_hspeed) {
    m_hspeed = nx - m_x;
    SetDirectionFromComponents();
  }
  if (ny - m_y != m_vspeed) {
    m_vspeed = ny - m_y;
    SetDirectionFromComponents();
  }
  // Clears the velocity but keeps the direction just derived; the position is assigned below, and
  // leftover speed could move the instance again.
  if (m_speed != 0.0f) {
    m_speed = 0.0f;
    SetComponentsFromDirection();
  }
  if (nx != m_x || ny != m_y) {
    m_x = nx;
    m_y = ny;
    MarkMoved();
  }
  return ended;
}

void CInstance::RefreshPhysicsBody(void* physicsWorld, float pixelsToMetres) {
  // The old body goes first. When CreatePhysicsFixture then returns early, as for a null world, no
  // new one is bound.
  g_Physics.destroyBody(this);
  CreatePhysicsFixture(physicsWorld, pixelsToMetres);
}

void CInstance::CreatePhysicsFixture(void* physicsWorld, float pixelsToMetres) {
  ObjectType* object = m_object;
  if (object == nullptr || !object->m_usesPhysics || !Instance_SpriteExists(m_spriteIndex) || physicsWorld == nullptr) {
    return;
  }
  const char* name = object->m_name != nullptr ? object->m_name : "";
  char message[512];
  const float w = pixelsToMetres;
  PhysicsFixtureDesc desc{};
  desc.shape = object->m_collisionShape;
  // Declared outside the branch because desc.points refers to its storage, which must live until
  // bindFixture has run.
  std::vector<float> points;
  if (object->m_collisionShape == 0) {
    // A circle: the first point is the centre, the second one's x the radius. Missing points are
    // reported and read as 0, and the fixture is made all the same.
    if (object->m_shapePointCount < 2) {
      std::snprintf(message, sizeof message, "Corrupt shape data for %s\n", name);
      Error_Display(message, false);
    }
    const ObjectShapePoint none{0.0f, 0.0f};
    const ObjectShapePoint centre = object->m_shapePointCount > 0 ? object->m_shapePoints[0] : none;
    const ObjectShapePoint edge = object->m_shapePointCount > 1 ? object->m_shapePoints[1] : none;
    float k = m_imageXScale;
    // A circle takes a single scale. Mirroring one axis also counts as a difference: 1 against -1
    // is reported and the scale falls back to 1.
    if (std::fabs(m_imageXScale - m_imageYScale) >= 0.0001f) {
      std::snprintf(message, sizeof message,
                    "Image scale for physics object using circle collision should not vary across axes: %s\n", name);
      Error_Display(message, false);
      k = 1.0f;
    }
    // The offsets stay in pixels and only the radius is converted: centre 16, edge 16, scale 2 and
    // 0.1 metres per pixel give offset -32 and radius 3.2.
    desc.offsetX = -centre.x * k;
    desc.offsetY = -centre.y * k;
    desc.radius = edge.x * w * k;
  } else {
    // A mirrored shape is listed backwards so that it keeps its winding.
    const bool mirrored = m_imageXScale * m_imageYScale < 0.0f;
    const int32_t n = object->m_shapePointCount > 0 ? object->m_shapePointCount : 0;
    points.reserve(static_cast<size_t>(n) * 2);
    for (int32_t j = 0; j < n; ++j) {
      // Mirroring one axis reverses the winding, so four points are read 3, 2, 1, 0. Mirroring
      // both is a half turn, the product is positive and the order stays.
      const ObjectShapePoint& p = object->m_shapePoints[mirrored ? n - 1 - j : j];
      points.push_back(p.x * w * m_imageXScale);
      points.push_back(p.y * w * m_imageYScale);
    }
    desc.points = points.data();
    desc.pointCount = n;
  }
  desc.linearDamping = object->m_linearDamping;
  desc.angularDamping = object->m_angularDamping;
  desc.sensor = object->m_physicsSensor;
  desc.group = object->m_physicsGroup;
  desc.density = object->m_density;
  desc.restitution = object->m_restitution;
  desc.friction = object->m_friction;
  desc.awake = object->m_awake;
  desc.kinematic = object->m_kinematic;
  g_Physics.bindFixture(physicsWorld, this, &desc);
}

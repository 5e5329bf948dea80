/*
 * Overwrites one live instance with the state of another, field by field, in an order that keeps
 * the object's instance lists consistent. The target first leaves the lists of the object it was
 * bound to, then takes the plain fields, and only after that takes the new object binding and, on
 * request, joins that object's lists. Script variables come next and are handled apart from the
 * plain fields, because the values own references that must be released and gained. The source is
 * only read.
 */
#include "room/instance_copy.h"

#include <algorithm>

#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/value.h"

void Instance_CopyFrom(CInstance* instance, const CInstance* source, bool joinLists) {
  // Copying an instance onto itself must stop here: the object pointer cleared below would be the
  // same one read back later, so the instance would lose its binding.
  if (instance == nullptr || source == nullptr || instance == source) return;
  // This has to run while m_object still names the old object, since the pointer is overwritten
  // further down and the old lists could then no longer be reached.
  if (instance->m_object != nullptr) instance->m_object->RemoveInstance(instance);
  instance->m_object = nullptr;
  instance->m_carriedOver = false;

  instance->m_id = source->m_id;
  instance->m_spriteIndex = source->m_spriteIndex;
  instance->m_imageIndex = source->m_imageIndex;
  instance->m_imageSpeed = source->m_imageSpeed;
  instance->m_imageXScale = source->m_imageXScale;
  instance->m_imageYScale = source->m_imageYScale;
  instance->m_imageAngle = source->m_imageAngle;
  instance->m_imageAlpha = source->m_imageAlpha;
  instance->m_imageBlend = source->m_imageBlend;
  instance->m_maskIndex = source->m_maskIndex;
  instance->m_depth = source->m_depth;
  instance->m_preciseMask = source->m_preciseMask;
  instance->m_x = source->m_x;
  instance->m_y = source->m_y;
  instance->m_xStart = source->m_xStart;
  instance->m_yStart = source->m_yStart;
  instance->m_xPrevious = source->m_xPrevious;
  instance->m_yPrevious = source->m_yPrevious;
  instance->m_direction = source->m_direction;
  instance->m_speed = source->m_speed;
  instance->m_friction = source->m_friction;
  instance->m_gravityDirection = source->m_gravityDirection;
  instance->m_gravity = source->m_gravity;
  instance->m_hspeed = source->m_hspeed;
  instance->m_vspeed = source->m_vspeed;

  // The dirty flag travels with the box, so a stale box stays marked as stale in the copy.
  instance->m_bboxDirty = source->m_bboxDirty;
  instance->m_bboxLeft = source->m_bboxLeft;
  instance->m_bboxTop = source->m_bboxTop;
  instance->m_bboxRight = source->m_bboxRight;
  instance->m_bboxBottom = source->m_bboxBottom;
  // A copied clean box may differ from the one its tree entry was made with: refreshed either way.
  CollisionTree_MarkMoved(instance);
  instance->m_visible = source->m_visible;
  instance->m_solid = source->m_solid;
  instance->m_persistent = source->m_persistent;

  // Index and pointer are set as a pair. With joinLists false the instance is still bound to the
  // object, but this function adds it to none of its lists.
  instance->m_objectIndex = source->m_objectIndex;
  instance->m_object = source->m_object;
  if (joinLists && instance->m_object != nullptr) instance->m_object->AddInstance(instance);

  std::copy(source->m_alarm, source->m_alarm + kAlarmCount, instance->m_alarm);

  // Variables: values are copied (strings and arrays gain a reference).
  auto* from = const_cast<CInstance*>(source);
  // A source without a property map leaves the target's own map as it was.
  if (from->m_properties != nullptr) instance->CopyProperties(from);
  if (from->m_slots != nullptr && instance->m_slots != nullptr) {
    // The target keeps its own slot count, so only the shared range is copied: with 5 source slots
    // and 3 here, slots 0 to 2 are replaced; with 2 and 3, slot 2 keeps its old value.
    const int32_t n = std::min(from->m_slotCount, instance->m_slotCount);
    for (int32_t s = 0; s < n; ++s) {
      // The old value is released before the slot is overwritten, otherwise a string or array it
      // held would keep a reference nobody owns.
      Value_Free(&instance->m_slots[s]);
      Value_Copy(&instance->m_slots[s], &from->m_slots[s]);
    }
  }

  instance->m_destroyed = source->m_destroyed;
  instance->m_deactivated = source->m_deactivated;
  instance->m_pathIndex = source->m_pathIndex;
  instance->m_pathPosition = source->m_pathPosition;
  instance->m_pathPositionPrevious = source->m_pathPositionPrevious;
  instance->m_pathSpeed = source->m_pathSpeed;
  instance->m_pathScale = source->m_pathScale;
  instance->m_pathOrientation = source->m_pathOrientation;
  instance->m_pathEndAction = source->m_pathEndAction;
  instance->m_timelineIndex = source->m_timelineIndex;
  instance->m_timelinePrevious = source->m_timelinePrevious;
  instance->m_timelinePosition = source->m_timelinePosition;
  instance->m_timelineSpeed = source->m_timelineSpeed;
  instance->m_timelineRunning = source->m_timelineRunning;
  instance->m_timelineLoop = source->m_timelineLoop;
  instance->m_creationCode = source->m_creationCode;
  instance->m_preCreateCode = source->m_preCreateCode;
  instance->m_outsideRoomReported = source->m_outsideRoomReported;
  instance->m_layer = source->m_layer;
}

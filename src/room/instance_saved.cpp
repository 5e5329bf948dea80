// An instance's record inside a saved game.
#include <algorithm>
#include <cmath>

#include "data/buffer.h"
#include "data/value_serialise.h"
#include "room/instance_copy.h"
#include "room/saved_fields.h"
#include "runtime/console.h"
#include "runtime/value.h"
#include "world/instance.h"

namespace {

void PutInt(IBuffer* b, int32_t v) { SavedField_Put(b, kBufferS32, v); }
// Flags take a full 32-bit item, like the numbers, so the fixed part of the record is made of
// equal four-byte items.
void PutBool(IBuffer* b, bool v) { SavedField_Put(b, kBufferS32, v ? 1 : 0); }
void PutFloat(IBuffer* b, float v) { SavedField_Put(b, kBufferF32, v); }
void PutU32(IBuffer* b, uint32_t v) { SavedField_Put(b, kBufferU32, v); }

// The game's instance variables: every instance has its count of slots (held in its slot array or
// its property map).
bool HasSlots(const CInstance* i) { return i->m_slotCount > 0; }

}  // namespace

// The order of the writes is the format: no names or tags are stored, so Instance_Deserialise must
// read the same items in the same order, and a field added here must be added there at the same
// place.
void Instance_Serialise(CInstance* i, IBuffer* b) {
  // The dirty flag itself is not written, so the box is brought up to date first and the saved
  // edges match the saved position.
  if (i->m_bboxDirty) i->Compute_BoundingBox(true);
  PutInt(b, i->m_id);
  PutBool(b, i->m_deactivated);
  PutInt(b, i->m_objectIndex);
  PutInt(b, i->m_spriteIndex);
  for (float v : {i->m_imageIndex, i->m_imageSpeed, i->m_imageXScale, i->m_imageYScale, i->m_imageAngle,
                  i->m_imageAlpha}) {
    PutFloat(b, v);
  }
  PutU32(b, i->m_imageBlend);
  PutInt(b, i->m_maskIndex);
  PutFloat(b, i->m_depth);
  PutBool(b, i->m_preciseMask);
  for (float v : {i->m_x, i->m_y, i->m_xStart, i->m_yStart, i->m_xPrevious, i->m_yPrevious, i->m_direction,
                  i->m_speed, i->m_friction, i->m_gravityDirection, i->m_gravity, i->m_hspeed, i->m_vspeed}) {
    PutFloat(b, v);
  }
  // The edges go out as left, right, top, bottom; the reader lists them in the same order.
  for (int32_t v : {i->m_bboxLeft, i->m_bboxRight, i->m_bboxTop, i->m_bboxBottom}) PutInt(b, v);
  PutBool(b, i->m_visible);
  PutBool(b, i->m_solid);
  PutBool(b, i->m_persistent);
  for (int32_t a : i->m_alarm) PutInt(b, a);
  PutBool(b, i->m_destroyed);
  PutInt(b, i->m_pathIndex);
  for (float v : {i->m_pathPosition, i->m_pathPositionPrevious, i->m_pathSpeed, i->m_pathScale,
                  i->m_pathOrientation}) {
    PutFloat(b, v);
  }
  PutInt(b, i->m_pathEndAction);
  PutFloat(b, i->m_pathOriginX);
  PutFloat(b, i->m_pathOriginY);
  PutInt(b, i->m_timelineIndex);
  for (float v : {i->m_timelinePrevious, i->m_timelinePosition, i->m_timelineSpeed}) PutFloat(b, v);
  PutBool(b, i->m_timelineRunning);
  PutBool(b, i->m_timelineLoop);
  PutBool(b, i->m_outsideRoomReported);
  PutInt(b, i->m_layer);
  // Without slots the record ends here and no zero count is written. The reader makes the same
  // test on its own instance, so both sides must agree on whether there are slots.
  if (!HasSlots(i)) return;
  PutInt(b, i->m_slotCount);
  for (int32_t s = 0; s < i->m_slotCount; ++s) RValue_Serialise(i->GetSlot(s), b);
}

bool Instance_Deserialise(CInstance* i, IBuffer* b, bool joinLists) {
  SavedFieldReader in{b};
  // The first three items are read before anything is bound, because SetObject needs both the
  // object index and the deactivated flag. A record that ends within them leaves the binding
  // untouched.
  i->m_id = in.Int();
  i->m_deactivated = in.Bool();
  const int32_t object = in.Int();
  if (!in.ok) return false;
  // A deactivated instance joins no object list.
  i->SetObject(object, joinLists && !i->m_deactivated);
  i->m_spriteIndex = in.Int();
  for (float* f : {&i->m_imageIndex, &i->m_imageSpeed, &i->m_imageXScale, &i->m_imageYScale, &i->m_imageAngle,
                   &i->m_imageAlpha}) {
    *f = in.Float();
  }
  i->m_imageBlend = in.U32();
  i->m_maskIndex = in.Int();
  i->m_depth = in.Float();
  i->m_preciseMask = in.Bool();
  for (float* f : {&i->m_x, &i->m_y, &i->m_xStart, &i->m_yStart, &i->m_xPrevious, &i->m_yPrevious,
                   &i->m_direction, &i->m_speed, &i->m_friction, &i->m_gravityDirection, &i->m_gravity,
                   &i->m_hspeed, &i->m_vspeed}) {
    *f = in.Float();
  }
  for (int32_t* v : {&i->m_bboxLeft, &i->m_bboxRight, &i->m_bboxTop, &i->m_bboxBottom}) *v = in.Int();
  i->m_visible = in.Bool();
  i->m_solid = in.Bool();
  i->m_persistent = in.Bool();
  for (int32_t& a : i->m_alarm) a = in.Int();
  i->m_destroyed = in.Bool();
  i->m_pathIndex = in.Int();
  for (float* f : {&i->m_pathPosition, &i->m_pathPositionPrevious, &i->m_pathSpeed, &i->m_pathScale,
                   &i->m_pathOrientation}) {
    *f = in.Float();
  }
  i->m_pathEndAction = in.Int();
  i->m_pathOriginX = in.Float();
  i->m_pathOriginY = in.Float();
  i->m_timelineIndex = in.Int();
  for (float* f : {&i->m_timelinePrevious, &i->m_timelinePosition, &i->m_timelineSpeed}) *f = in.Float();
  i->m_timelineRunning = in.Bool();
  i->m_timelineLoop = in.Bool();
  i->m_outsideRoomReported = in.Bool();
  i->m_layer = in.Int();
  // One check covers all the fixed fields since the binding: the reader's ok flag is tested here
  // and not after each read, so on failure the fields have already been assigned and the object is
  // already bound.
  if (!in.ok) return false;
  if (!HasSlots(i)) return true;
  const int32_t n = in.Int();
  // A negative count would skip the loop and pass for success, so it is refused as a bad record.
  if (!in.ok || n < 0) return false;
  // A mismatch is only a warning. With 5 saved values and 3 slots, values 0 to 2 are stored and 3
  // and 4 are read and dropped; with 2 saved values, slot 2 keeps what it held.
  if (n != i->m_slotCount) DebugConsole.Output("WARNING! game_load variable mismatch - unpredictable results!\n");
  // Every saved value is read to stay in step with the records after it; those beyond the
  // instance's slots are dropped. Each value takes at least four bytes, so a forged count ends at
  // the end of the data.
  for (int32_t s = 0; s < n; ++s) {
    if (s < i->m_slotCount) {
      if (!RValue_Deserialise(i->GetSlot(s), b)) return false;
    } else {
      RValue extra;
      // The temporary gets a defined empty state before it is filled, and it is freed before the
      // result is tested, so a failed read releases it too.
      Value_Clear(&extra);
      const bool read = RValue_Deserialise(&extra, b);
      Value_Free(&extra);
      if (!read) return false;
    }
  }
  return true;
}

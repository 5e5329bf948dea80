/*
 * Writes live instances and the state of the running bytecode as binary replies for the debugger.
 * The records carry no field names, so the order and width of the writes are the format; a missing
 * body or sprite is filled with zeros, and a missing instance is marked by a flag, to keep what
 * follows in place. The same instance record serves both the requests by id and the self of the
 * running code.
 */
#include "devtools/debug_instance_record.h"

#include "devtools/debug_dumps.h"
#include "devtools/debug_values.h"
#include "devtools/debug_wire.h"
#include "runtime/gc.h"
#include "vm/vm.h"
#include "runtime/console.h"
#include "runtime/instance_ids.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/world_room.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"

namespace {

enum Width : uint8_t { kU32, kF32 };

struct PhysicsField {
  const char* variable;
  Width width;
};

// The order of the record; each value is read through its builtin variable, so the debugger sees
// what the game's code would read.
constexpr PhysicsField kPhysicsFields[] = {
    {"phy_active", kU32},           {"phy_fixed_rotation", kU32},    {"phy_angular_velocity", kF32},
    {"phy_linear_velocity_x", kF32}, {"phy_linear_velocity_y", kF32}, {"phy_speed_x", kF32},
    {"phy_speed_y", kF32},          {"phy_position_x", kF32},        {"phy_position_y", kF32},
    {"phy_rotation", kF32},         {"phy_bullet", kU32},            {"phy_com_x", kF32},
    {"phy_com_y", kF32},            {"phy_dynamic", kU32},           {"phy_kinematic", kU32},
    {"phy_inertia", kF32},          {"phy_mass", kF32},              {"phy_sleeping", kU32},
};
// One value more or less would shift every field that follows the physics values in the record.
static_assert(sizeof kPhysicsFields / sizeof kPhysicsFields[0] == 18);

// A boolean keeps its value in real, so it shares that branch. Kinds without a number, such as a
// string or undefined, count as 0.
double NumberOf(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v.real;
    case VALUE_INT32:
      return v.v32;
    case VALUE_INT64:
      return static_cast<double>(v.v64);
    default:
      return 0;
  }
}

void WriteField(DebugWriter& w, Width width, double value) {
  if (width == kF32) {
    w.F32(static_cast<float>(value));
  } else {
    // Goes through a signed 64-bit integer because converting a negative double straight to
    // unsigned is undefined; this way -1 is sent as 0xFFFFFFFF.
    w.U32(static_cast<uint32_t>(static_cast<int64_t>(value)));
  }
}

}  // namespace

void Debug_WritePhysicsValues(DebugWriter& w, CInstance* instance) {
  const bool body = instance != nullptr && instance->m_physicsBody != nullptr;
  for (const PhysicsField& f : kPhysicsFields) {
    double value = 0;
    const int32_t id = body ? BuiltinVariable_Find(f.variable) : -1;
    if (id >= 0) {
      RValue v;
      v.v64 = 0;
      v.flags = 0;
      v.kind = VALUE_REAL;
      // A failed read leaves the 0 set above, and the field is still written below.
      if (Variable_GetById(instance, id, kArrayIndexNone, &v)) value = NumberOf(v);
      Value_Free(&v);
    }
    WriteField(w, f.width, value);
  }
}

void Debug_WriteInstanceVariables(DebugWriter& w, CInstance* instance, bool withEntries, int32_t base) {
  Debug_WriteObjectVariables(w, instance, withEntries, base);
}

void Debug_WriteInstance(DebugWriter& w, CInstance* i) {
  // The box fields are written further down, so the box must be brought up to date first.
  i->RefreshBoundingBox();
  w.U32(static_cast<uint32_t>(i->m_id));
  w.U32(static_cast<uint32_t>(i->m_objectIndex));
  // The order of this list is the order on the wire.
  for (float f : {i->m_x, i->m_y, i->m_direction, i->m_friction, i->m_gravity, i->m_gravityDirection, i->m_hspeed,
                  i->m_vspeed, i->m_speed, i->m_xPrevious, i->m_yPrevious}) {
    w.F32(f);
  }
  w.U32(static_cast<uint32_t>(i->m_spriteIndex));
  w.F32(i->m_imageAlpha);
  w.F32(i->m_imageAngle);
  w.U32(i->m_imageBlend);
  w.F32(i->m_imageIndex);
  w.U32(static_cast<uint32_t>(i->GetImageCount()));
  w.F32(i->m_imageSpeed);
  w.F32(i->m_imageXScale);
  w.F32(i->m_imageYScale);
  for (int32_t a = 0; a < kAlarmCount; ++a) w.U32(static_cast<uint32_t>(i->GetAlarm(a)));
  w.U32(static_cast<uint32_t>(i->m_pathIndex));
  w.F32(i->m_pathPosition);
  w.F32(i->m_pathPositionPrevious);
  w.U32(static_cast<uint32_t>(i->m_pathEndAction));
  w.F32(i->m_pathScale);
  w.F32(i->m_pathSpeed);
  w.F32(i->m_pathOrientation);
  w.F32(i->m_xStart);
  w.F32(i->m_yStart);
  w.U32(i->m_persistent ? 1u : 0u);
  w.F32(i->m_depth);
  w.U32(i->m_visible ? 1u : 0u);
  w.S32(i->m_maskIndex);
  w.U32(i->m_solid ? 1u : 0u);
  w.S32(i->m_bboxTop);
  w.S32(i->m_bboxBottom);
  w.S32(i->m_bboxLeft);
  w.S32(i->m_bboxRight);
  // Size and origin are sent scaled: a width of 32 at scale -2 gives -64. Without a sprite, four
  // zeros hold their places.
  if (const CSprite* s = Sprite_Get(i->m_spriteIndex)) {
    w.F32(static_cast<float>(s->m_width) * i->m_imageXScale);
    w.F32(static_cast<float>(s->m_height) * i->m_imageYScale);
    w.F32(static_cast<float>(s->m_xOrigin) * i->m_imageXScale);
    w.F32(static_cast<float>(s->m_yOrigin) * i->m_imageYScale);
  } else {
    for (int32_t k = 0; k < 4; ++k) w.F32(0.0f);
  }
  Debug_WritePhysicsValues(w, i);
  w.U32(static_cast<uint32_t>(i->m_timelineIndex));
  w.U32(i->m_timelineRunning ? 1u : 0u);
  w.F32(i->m_timelineSpeed);
  w.F32(i->m_timelinePosition);
  w.U32(i->m_timelineLoop ? 1u : 0u);
  if (Version2Mode) w.F32(static_cast<float>(i->m_layer));
  Debug_WriteInstanceVariables(w, i, true, 100000);
}

void Debug_SendInstancesById(DebugReader& in, DebugWriter& out) {
  const uint32_t n = Debug_CountHeld(in.U32(), in, 4);
  out.U32(n);
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t id = in.S32();
    out.U32(static_cast<uint32_t>(id));
    CInstance* i = Instance_FindById(id);
    if (i == nullptr) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    Debug_WriteInstance(out, i);
  }
}

void Debug_WriteInstanceList(DebugWriter& w, bool withEntries) {
  // The count is known only after the walk, so its place is reserved here and filled in by Patch
  // at the end.
  const size_t at = w.Placeholder();
  if (!withEntries || g_WorldRoom == nullptr) return;
  uint32_t count = 0;
  for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
    w.U32(static_cast<uint32_t>(i->m_id));
    w.U32(static_cast<uint32_t>(i->m_objectIndex));
    ++count;
  }
  w.Patch(at, count);
}

// The three sections are called in this order whatever the flags are; a clear bit is passed on to
// the section's own writer.
void Debug_WriteCallStackRunning(DebugWriter& w, int32_t flags) {
  Debug_WriteGlobals(w, (flags & 8) != 0);
  Debug_WriteDsCounts(w);
  Debug_WriteInstanceList(w, (flags & 1) != 0);
}

void Debug_WriteCallStackContext(DebugWriter& w, int32_t flags) {
  VMExec* ctx = g_VMCurrent;
  if (ctx == nullptr) {
    w.U64(~uint64_t{0});
    return;
  }
  w.U64(Debug_CodeHandle(ctx->unit, 0));
  w.U32(static_cast<uint32_t>(ctx->pc));
  // The form of self and other depends on this setting: whole values with it, where a null object
  // goes out as undefined, and 32-bit ids without it. The value only borrows the object's pointer
  // and is not freed here.
  if (g_GCEnabled) {
    for (KWObjectBase* o : {ctx->self, ctx->other}) {
      RValue v;
      v.obj = o;
      v.flags = 0;
      v.kind = o != nullptr ? VALUE_OBJECT : VALUE_UNDEFINED;
      Debug_WriteValue(w, &v);
    }
  } else {
    w.U32(Debug_InstanceIdOf(ctx->self));
    w.U32(Debug_InstanceIdOf(ctx->other));
  }
  Debug_WriteLocals(w, ctx->locals, (flags & 16) != 0);
  // self can be an object that is not an instance, so its kind must be checked before the cast.
  // The word 1 or 0 tells the receiver whether a record follows.
  if ((flags & 32) != 0 && ctx->self != nullptr && ctx->self->m_objectKind == OBJECT_KIND_INSTANCE) {
    w.U32(1);
    Debug_WriteInstance(w, static_cast<CInstance*>(ctx->self));
  } else {
    w.U32(0);
  }
  Debug_WriteCallFrames(w, ctx, (flags & 64) != 0);
}

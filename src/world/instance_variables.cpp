// The instance part of the builtin variables: position, motion, identity, flags, alarms, depth,
// layer, bounding box, sprite and image, path and timeline. Setters that change derived state go
// through the instance's own methods.
#include "world/instance_variables.h"

#include "runtime/builtin_variables.h"
#include "runtime/containers.h"
#include "runtime/convert.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "world/world_interface.h"

namespace {

// Room creation code may run with the global object as self: only real instances have these fields.
inline bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

// Script numbers arrive as doubles while the fields this feeds are single precision, so a value
// can read back changed: 16777217 is stored as 16777216.
inline float ReadFloat(RValue* v) { return static_cast<float>(BVar_ReadNumber(v)); }

// Plain fields.
template <float CInstance::*F>
bool GetFloat(CInstance* i, int32_t, RValue* r) {
  // The field is a template argument, so each use in kRows becomes its own plain function with the
  // shared accessor signature. Without a real instance the read still succeeds and gives 0,
  // whereas the setters return false and store nothing.
  BVar_SetReal(r, IsInstance(i) ? static_cast<double>(i->*F) : 0.0);
  return true;
}
template <float CInstance::*F>
bool SetFloat(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->*F = ReadFloat(v);
  return true;
}
template <int32_t CInstance::*F>
bool GetInt(CInstance* i, int32_t, RValue* r) {
  // A double holds each int32_t exactly, so ids and indices reach the script unrounded.
  BVar_SetReal(r, IsInstance(i) ? static_cast<double>(i->*F) : 0.0);
  return true;
}
// Rounded via single precision.
template <int32_t CInstance::*F>
bool SetIntViaFloat(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->*F = BVar_RoundViaFloat(BVar_ReadNumber(v));
  return true;
}
template <bool CInstance::*F>
bool GetFlag(CInstance* i, int32_t, RValue* r) {
  BVar_SetReal(r, IsInstance(i) && i->*F ? 1.0 : 0.0);
  return true;
}
// Differs from SetFlagRuleB only in how the number becomes a bool. The timeline flags use this
// one, while solid, visible and persistent use the other, so a new flag row has to pick the rule
// its variable follows.
template <bool CInstance::*F>
bool SetFlagRuleA(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->*F = BVar_RuleA(BVar_ReadNumber(v));
  return true;
}
template <bool CInstance::*F>
bool SetFlagRuleB(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->*F = BVar_RuleB(BVar_ReadNumber(v));
  return true;
}
// Fields whose setter is an instance method taking a float.
template <void (CInstance::*M)(float)>
bool SetThrough(CInstance* i, int32_t, RValue* v) {
  // Rejecting here keeps a null or global self away from the member call below.
  if (!IsInstance(i)) return false;
  (i->*M)(ReadFloat(v));
  return true;
}

// ---- Position and motion ----

bool SetX(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  // SetPosition takes both coordinates, so y goes back in as it stands. Writing m_x directly, as
  // xprevious does with its own field, would bypass the method and any derived state it keeps.
  i->SetPosition(ReadFloat(v), i->m_y);
  return true;
}
bool SetY(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->SetPosition(i->m_x, ReadFloat(v));
  return true;
}

// An index outside 0 to kAlarmCount - 1 falls back to slot 0, so index -1 reads and writes the
// first alarm. The alarm_get and alarm_set functions differ: they answer -1 or do nothing for such
// an index.
int32_t AlarmSlot(int32_t arrayIndex) { return (arrayIndex < 0 || arrayIndex >= kAlarmCount) ? 0 : arrayIndex; }
bool GetAlarmVar(CInstance* i, int32_t index, RValue* r) {
  BVar_SetReal(r, IsInstance(i) ? i->GetAlarm(AlarmSlot(index)) : 0.0);
  return true;
}
bool SetAlarmVar(CInstance* i, int32_t index, RValue* v) {
  if (!IsInstance(i)) return false;
  i->SetAlarm(AlarmSlot(index), BVar_RoundViaFloat(BVar_ReadNumber(v)));
  return true;
}

bool SetDepth(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  const float depth = ReadFloat(v);
  // Compared after narrowing, so a double that rounds to the depth already held counts as
  // unchanged and skips the layer and list work below. It still returns true because the
  // assignment was handled.
  if (depth == i->m_depth) return true;
  i->m_depth = depth;
  // The call is handed only the instance, so the new depth has to be in m_depth before it runs.
  g_World.layerChangeInstanceDepth(i);
  // Unique insertion keeps one entry per instance, however often its depth changes while the list
  // still holds it.
  PointerList_AddUnique(&g_DepthChangedInstances, i);
  return true;
}

template <int32_t CInstance::*F>
bool GetBoxSide(CInstance* i, int32_t, RValue* r) {
  if (!IsInstance(i)) {
    BVar_SetReal(r, 0.0);
    return true;
  }
  // The box is worked out lazily: a read refreshes it only when m_bboxDirty is set, and the
  // refresh has to come before the field is read or the script would get an outdated side.
  if (i->m_bboxDirty) i->RefreshBoundingBox();
  BVar_SetReal(r, i->*F);
  return true;
}

// Gives -1 unless there is a real instance, m_onLayer is set and layerFind answers 1 for the
// stored number. SetLayer can leave a number in m_layer that names no layer, so the field alone is
// not enough.
bool GetLayer(CInstance* i, int32_t, RValue* r) {
  double layer = -1.0;
  if (IsInstance(i) && i->m_onLayer && g_World.layerFind(i->m_layer) == 1) layer = i->m_layer;
  BVar_SetReal(r, layer);
  return true;
}
bool SetLayer(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  // Removal is told only the instance, so it has to run while m_layer still holds the old layer's
  // number.
  g_World.layerRemoveInstance(i);
  i->m_layer = BVar_Truncate(BVar_ReadNumber(v));
  // When layerFind answers 0 the instance is added to no layer, yet m_layer keeps the requested
  // number.
  if (g_World.layerFind(i->m_layer) != 0) g_World.layerAddInstance(i, i->m_layer);
  return true;
}

// ---- Sprite and image ----

bool SetSpriteIndexVar(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->SetSpriteIndex(Value_GetInt32(v));
  return true;
}

// One number stands for both speed and frame: -1 while the image animates, otherwise the current
// index. With a speed of 0.5 the result is -1; with speed 0 and index 3 it is 3.
bool GetImageSingle(CInstance* i, int32_t, RValue* r) {
  double value = 0.0;
  // A NaN speed counts as animating.
  if (IsInstance(i)) value = i->m_imageSpeed != 0.0f || i->m_imageSpeed != i->m_imageSpeed ? -1.0 : i->m_imageIndex;
  BVar_SetReal(r, value);
  return true;
}
bool SetImageSingle(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  const double n = BVar_ReadNumber(v);
  // Writing 4 freezes the image at index 4 with speed 0; a later -1 sets the speed to 1 and leaves
  // the index at 4. The speed held before the freeze is not kept, so 0.25 comes back as 1. NaN
  // fails this test and takes the freezing branch.
  if (n < 0) {
    i->m_imageSpeed = 1.0f;
  } else {
    i->m_imageIndex = static_cast<float>(n);
    i->m_imageSpeed = 0.0f;
  }
  return true;
}

bool GetImageNumber(CInstance* i, int32_t, RValue* r) {
  BVar_SetReal(r, IsInstance(i) ? i->GetImageCount() : 0.0);
  return true;
}

// Used as a template argument, so four table rows share one body and differ only in the case they
// select.
enum class SpriteMeasure { Width, Height, XOffset, YOffset };
template <SpriteMeasure M>
bool GetSpriteMeasure(CInstance* i, int32_t, RValue* r) {
  SpriteGeometry g{};
  double value = 0.0;
  // Existence is tested first, so the hook is asked only about a sprite that exists. If either
  // test fails the result stays 0.
  if (IsInstance(i) && Instance_SpriteExists(i->m_spriteIndex) &&
      g_InstanceHooks.spriteGeometry(i->m_spriteIndex, &g)) {
    // Results follow the sign of the scale: a width of 32 with an x scale of -1.5 gives -48. Width
    // and x offset use the x scale, height and y offset the y scale.
    const double xs = i->m_imageXScale, ys = i->m_imageYScale;
    switch (M) {
      case SpriteMeasure::Width: value = static_cast<float>(g.width) * xs; break;
      case SpriteMeasure::Height: value = static_cast<float>(g.height) * ys; break;
      case SpriteMeasure::XOffset: value = static_cast<float>(g.originX) * xs; break;
      case SpriteMeasure::YOffset: value = static_cast<float>(g.originY) * ys; break;
    }
  }
  BVar_SetReal(r, value);
  return true;
}

bool GetImageBlend(CInstance* i, int32_t, RValue* r) {
  BVar_SetReal(r, IsInstance(i) ? static_cast<double>(i->m_imageBlend) : 0.0);
  return true;
}
bool SetImageBlend(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  // The cast makes a negative number wrap, so -1 turns into 4294967295.
  i->m_imageBlend = static_cast<uint32_t>(BVar_RoundViaFloat(BVar_ReadNumber(v)));
  return true;
}

bool SetMaskIndexVar(CInstance* i, int32_t, RValue* v) {
  if (!IsInstance(i)) return false;
  i->SetMaskIndex(BVar_RoundViaFloat(BVar_ReadNumber(v)));
  return true;
}

// ---- The table ----

constexpr BuiltinVariableAccessors kRows[] = {
    {"x", &GetFloat<&CInstance::m_x>, &SetX},
    {"y", &GetFloat<&CInstance::m_y>, &SetY},
    {"xprevious", &GetFloat<&CInstance::m_xPrevious>, &SetFloat<&CInstance::m_xPrevious>},
    {"yprevious", &GetFloat<&CInstance::m_yPrevious>, &SetFloat<&CInstance::m_yPrevious>},
    {"xstart", &GetFloat<&CInstance::m_xStart>, &SetFloat<&CInstance::m_xStart>},
    {"ystart", &GetFloat<&CInstance::m_yStart>, &SetFloat<&CInstance::m_yStart>},
    {"hspeed", &GetFloat<&CInstance::m_hspeed>, &SetThrough<&CInstance::SetHSpeed>},
    {"vspeed", &GetFloat<&CInstance::m_vspeed>, &SetThrough<&CInstance::SetVSpeed>},
    {"direction", &GetFloat<&CInstance::m_direction>, &SetThrough<&CInstance::SetDirection>},
    {"speed", &GetFloat<&CInstance::m_speed>, &SetThrough<&CInstance::SetSpeed>},
    {"friction", &GetFloat<&CInstance::m_friction>, &SetFloat<&CInstance::m_friction>},
    {"gravity", &GetFloat<&CInstance::m_gravity>, &SetFloat<&CInstance::m_gravity>},
    {"gravity_direction", &GetFloat<&CInstance::m_gravityDirection>, &SetFloat<&CInstance::m_gravityDirection>},
    {"object_index", &GetInt<&CInstance::m_objectIndex>, nullptr},
    {"id", &GetInt<&CInstance::m_id>, nullptr},
    {"alarm", &GetAlarmVar, &SetAlarmVar},
    {"solid", &GetFlag<&CInstance::m_solid>, &SetFlagRuleB<&CInstance::m_solid>},
    {"visible", &GetFlag<&CInstance::m_visible>, &SetFlagRuleB<&CInstance::m_visible>},
    {"persistent", &GetFlag<&CInstance::m_persistent>, &SetFlagRuleB<&CInstance::m_persistent>},
    {"depth", &GetFloat<&CInstance::m_depth>, &SetDepth},
    {"bbox_left", &GetBoxSide<&CInstance::m_bboxLeft>, nullptr},
    {"bbox_right", &GetBoxSide<&CInstance::m_bboxRight>, nullptr},
    {"bbox_top", &GetBoxSide<&CInstance::m_bboxTop>, nullptr},
    {"bbox_bottom", &GetBoxSide<&CInstance::m_bboxBottom>, nullptr},
    {"sprite_index", &GetInt<&CInstance::m_spriteIndex>, &SetSpriteIndexVar},
    {"image_index", &GetFloat<&CInstance::m_imageIndex>, &SetFloat<&CInstance::m_imageIndex>},
    {"image_single", &GetImageSingle, &SetImageSingle},
    {"image_number", &GetImageNumber, nullptr},
    {"sprite_width", &GetSpriteMeasure<SpriteMeasure::Width>, nullptr},
    {"sprite_height", &GetSpriteMeasure<SpriteMeasure::Height>, nullptr},
    {"sprite_xoffset", &GetSpriteMeasure<SpriteMeasure::XOffset>, nullptr},
    {"sprite_yoffset", &GetSpriteMeasure<SpriteMeasure::YOffset>, nullptr},
    {"image_xscale", &GetFloat<&CInstance::m_imageXScale>, &SetThrough<&CInstance::SetImageXScale>},
    {"image_yscale", &GetFloat<&CInstance::m_imageYScale>, &SetThrough<&CInstance::SetImageYScale>},
    {"image_angle", &GetFloat<&CInstance::m_imageAngle>, &SetThrough<&CInstance::SetImageAngle>},
    {"image_alpha", &GetFloat<&CInstance::m_imageAlpha>, &SetFloat<&CInstance::m_imageAlpha>},
    {"image_blend", &GetImageBlend, &SetImageBlend},
    {"image_speed", &GetFloat<&CInstance::m_imageSpeed>, &SetFloat<&CInstance::m_imageSpeed>},
    {"mask_index", &GetInt<&CInstance::m_maskIndex>, &SetMaskIndexVar},
    {"path_index", &GetInt<&CInstance::m_pathIndex>, nullptr},
    {"path_position", &GetFloat<&CInstance::m_pathPosition>, &SetThrough<&CInstance::SetPathPosition>},
    {"path_positionprevious", &GetFloat<&CInstance::m_pathPositionPrevious>,
     &SetThrough<&CInstance::SetPathPositionPrevious>},
    {"path_speed", &GetFloat<&CInstance::m_pathSpeed>, &SetThrough<&CInstance::SetPathSpeed>},
    {"path_scale", &GetFloat<&CInstance::m_pathScale>, &SetFloat<&CInstance::m_pathScale>},
    {"path_orientation", &GetFloat<&CInstance::m_pathOrientation>, &SetFloat<&CInstance::m_pathOrientation>},
    {"path_endaction", &GetInt<&CInstance::m_pathEndAction>, &SetIntViaFloat<&CInstance::m_pathEndAction>},
    {"timeline_index", &GetInt<&CInstance::m_timelineIndex>, &SetIntViaFloat<&CInstance::m_timelineIndex>},
    {"timeline_position", &GetFloat<&CInstance::m_timelinePosition>, &SetFloat<&CInstance::m_timelinePosition>},
    {"timeline_speed", &GetFloat<&CInstance::m_timelineSpeed>, &SetFloat<&CInstance::m_timelineSpeed>},
    {"timeline_running", &GetFlag<&CInstance::m_timelineRunning>, &SetFlagRuleA<&CInstance::m_timelineRunning>},
    {"timeline_loop", &GetFlag<&CInstance::m_timelineLoop>, &SetFlagRuleA<&CInstance::m_timelineLoop>},
    {"layer", &GetLayer, &SetLayer},
};

}  // namespace

// kRows has static storage, so the span stays valid for the whole run and the caller owns nothing.
// A null setter means the variable has no write accessor, as with id, object_index and the bbox
// sides, so code that stores through a row has to test for it.
std::span<const BuiltinVariableAccessors> World_VariableRows() { return kRows; }


// The skeleton_* and draw_skeleton* builtins: the calling instance's skeleton (animation, skin,
// attachments, bones, bounds), a skeletal sprite's lists, and direct skeleton draws.
#include <string>

#include "data/ds_builders.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/instance_ids.h"
#include "runtime/value.h"
#include "world/instance.h"

namespace {

// Looks only at the value's kind and converts nothing, so a number is never taken for a name. Name
// and F_SkeletonAttachmentSet choose their path by it.
bool IsText(const RValue& v) { return v.Kind() == VALUE_STRING; }

// Answers null in three cases: no calling instance, an instance without a skeleton, and a skeleton
// that is not valid. Callers therefore need a single null test before touching the skeleton, and a
// non-null answer also proves that self is not null.
SkeletonInstance* Own(CInstance* self) {
  SkeletonInstance* s = self != nullptr ? self->GetSkeletonInstance() : nullptr;
  return s != nullptr && s->IsValid() ? s : nullptr;
}

// A name argument: a string's text; anything else stands for no name.
const char* Name(RValue* args, int32_t i) { return IsText(args[i]) ? Arg_GetString(args, i) : nullptr; }

// The failure result is written first, so the early return needs no further work. Failure is 0
// here, while the _ext form reports -1; scripts can see the difference, so keep the two apart.
RZL_BUILTIN(F_SkeletonAnimationSet) {
  Result_Real(result, 0);
  SkeletonInstance* s = Own(self);
  if (s == nullptr) return;
  s->SetAnimation(Arg_GetString(args, 0), 0);
  self->m_imageIndex = 0;
  Result_Real(result, 1);
}

// A result of 1 tells that a usable skeleton was there; what SetAnimation makes of the name is not
// looked at.
RZL_BUILTIN(F_SkeletonAnimationSetExt) {
  Result_Real(result, -1);
  SkeletonInstance* s = Own(self);
  if (s == nullptr) return;
  const int32_t track = Arg_GetInt32(args, 1);
  s->SetAnimation(Arg_GetString(args, 0), track);
  // The image index goes back to 0 for track 0 only. Setting an animation on track 1, for example,
  // leaves m_imageIndex where it was.
  if (track == 0) self->m_imageIndex = 0;
  Result_Real(result, 1);
}

// Serves two rows of the table: called with no argument it reads track 0, with one argument that
// argument is the track. argc has to be tested before args[0] is read. The c_str() pointer is used
// within the same statement, so the string is still alive when Result_String reads it.
RZL_BUILTIN(F_SkeletonAnimationGet) {
  SkeletonInstance* s = Own(self);
  Result_String(result, s != nullptr ? s->GetAnimationName(argc == 1 ? Arg_GetInt32(args, 0) : 0).c_str() : "");
}

// Asks the sprite behind the skeleton, not the playing state, so the answer does not depend on
// which animation is set. Without a skeleton the name argument is not read and the result is 0.
RZL_BUILTIN(F_SkeletonAnimationGetDuration) {
  SkeletonInstance* s = Own(self);
  Result_Real(result, s != nullptr ? s->sprite->AnimationDuration(Arg_GetString(args, 0)) : 0.0);
}

RZL_BUILTIN(F_SkeletonAnimationGetFrames) {
  SkeletonInstance* s = Own(self);
  Result_Real(result, s != nullptr ? s->sprite->AnimationFrames(Arg_GetString(args, 0)) : 0);
}

// The result is 0 whether or not a track was cleared, so a script can't tell a missing skeleton
// from success.
RZL_BUILTIN(F_SkeletonAnimationClear) {
  Result_Real(result, 0);
  if (SkeletonInstance* s = Own(self)) s->ClearTrack(Arg_GetInt32(args, 0));
}

RZL_BUILTIN(F_SkeletonAnimationGetFrame) {
  SkeletonInstance* s = Own(self);
  Result_Real(result, s != nullptr ? s->GetFrame(Arg_GetInt32(args, 0)) : 0.0);
}

// The track is read as a whole number but the frame as a float, so a position between two frames
// reaches SetFrame unrounded.
RZL_BUILTIN(F_SkeletonAnimationSetFrame) {
  Result_Real(result, 0);
  if (SkeletonInstance* s = Own(self)) s->SetFrame(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}

// Takes two animation names and one number for the pair, handed to SetMix in script order. A
// missing skeleton leaves -1.
RZL_BUILTIN(F_SkeletonAnimationMix) {
  Result_Real(result, -1);
  SkeletonInstance* s = Own(self);
  if (s == nullptr) return;
  s->SetMix(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetFloat(args, 2));
  Result_Real(result, 1);
}

RZL_BUILTIN(F_SkeletonSkinSet) {
  Result_Real(result, -1);
  SkeletonInstance* s = Own(self);
  if (s == nullptr) return;
  s->SetSkin(Arg_GetString(args, 0));
  Result_Real(result, 1);
}

RZL_BUILTIN(F_SkeletonSkinGet) {
  SkeletonInstance* s = Own(self);
  Result_String(result, s != nullptr ? s->GetSkinName().c_str() : "");
}

// The second argument may be a string, used directly as the attachment name, or a number, looked
// up as a sprite. Either way the slot ends up set through SetAttachment.
RZL_BUILTIN(F_SkeletonAttachmentSet) {
  Result_Real(result, -1);
  SkeletonInstance* s = Own(self);
  if (s == nullptr) return;
  const char* slot = Arg_GetString(args, 0);
  if (IsText(args[1])) {
    s->SetAttachment(slot, Arg_GetString(args, 1));
  } else {
    // A sprite index names the attachment by the sprite's name; any other number empties the slot.
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 1));
    // The attachment is built from the sprite only the first time: once the slot knows one by that
    // name, later calls go straight to SetAttachment. A sprite without a name can't be looked up
    // this way, so it builds nothing and ends up passing null below.
    if (sprite != nullptr && sprite->m_name != nullptr && !s->HasAttachment(slot, sprite->m_name)) {
      // Uses frame 0 and the sprite's own origin, with 1, 1 and 0 for the values that
      // skeleton_attachment_create takes from its last three arguments.
      s->AttachmentFromSprite(sprite->m_name, sprite, 0, static_cast<float>(sprite->m_xOrigin),
                              static_cast<float>(sprite->m_yOrigin), 1, 1, 0);
    }
    s->SetAttachment(slot, sprite != nullptr ? sprite->m_name : nullptr);
  }
  Result_Real(result, 1);
}

// Makes the attachment under the given name but puts it in no slot; that takes a separate
// skeleton_attachment_set with the same name.
RZL_BUILTIN(F_SkeletonAttachmentCreate) {
  Result_Real(result, -1);
  SkeletonInstance* s = Own(self);
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 1));
  const int32_t frame = Arg_GetInt32(args, 2);
  // A missing skeleton, an unknown sprite or a negative frame makes nothing and leaves the result
  // at -1.
  if (s == nullptr || sprite == nullptr || frame < 0) return;
  s->AttachmentFromSprite(Arg_GetString(args, 0), sprite, frame, Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                          Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
  Result_Real(result, 1);
}

RZL_BUILTIN(F_SkeletonAttachmentGet) {
  SkeletonInstance* s = Own(self);
  Result_String(result, s != nullptr ? s->GetAttachmentName(Arg_GetString(args, 0)).c_str() : "");
}

// Only stores the switch on the calling instance's skeleton; nothing is drawn by this call.
RZL_BUILTIN(F_SkeletonCollisionDrawSet) {
  Result_Real(result, -1);
  SkeletonInstance* s = Own(self);
  if (s == nullptr) return;
  s->drawCollision = Arg_GetBool(args, 0);
  Result_Real(result, 1);
}

// Shared by the data and state getters. setup picks the set of keys: the data form has "length"
// and no world values, the state form has the world values and no "length". On failure the map is
// left untouched and the result is 0.
void BoneToMap(RValue& result, CInstance* self, RValue* args, bool setup) {
  Result_Real(result, 0);
  SkeletonInstance* s = Own(self);
  const int32_t map = Arg_GetInt32(args, 1);
  SkeletonBone b{};
  // The order matters: s is tested before s->state is read, and the map is checked before the bone
  // is asked for.
  if (s == nullptr || DsMap_GetByIndex(map) == nullptr ||
      !SkeletonKit_Get()->GetBone(s->state, Arg_GetString(args, 0), &b)) {
    return;
  }
  struct Field {
    const char* key;
    float value;
  };
  const Field setupFields[] = {{"length", b.length}, {"x", b.x}, {"y", b.y}, {"angle", b.angle},
                               {"xscale", b.xScale}, {"yscale", b.yScale}};
  const Field stateFields[] = {{"x", b.x},
                               {"y", b.y},
                               {"angle", b.angle},
                               {"xscale", b.xScale},
                               {"yscale", b.yScale},
                               {"worldX", b.worldX},
                               {"worldY", b.worldY},
                               {"worldAngleX", b.worldAngleX},
                               {"worldAngleY", b.worldAngleY},
                               {"worldScaleX", b.worldScaleX},
                               {"worldScaleY", b.worldScaleY},
                               {"appliedAngle", b.appliedAngle},
                               {"worldSignX", b.worldSignX},
                               {"worldSignY", b.worldSignY}};
  if (setup) {
    for (const Field& f : setupFields) DsMapAddReal(map, f.key, f.value);
  } else {
    for (const Field& f : stateFields) DsMapAddReal(map, f.key, f.value);
  }
  // A bone without a parent adds no "parent" key, so a script has to test for the key before
  // reading it.
  if (b.parent != nullptr) DsMapAddString(map, "parent", b.parent);
  Result_Real(result, 1);
}

// The reverse of BoneToMap. The bone is read first, so b starts from its present values and the
// map replaces only the keys it holds. A map with none of the keys still reaches SetBone, with
// present at 0, and the result is 1.
void BoneFromMap(RValue& result, CInstance* self, RValue* args, bool setup) {
  Result_Real(result, 0);
  SkeletonInstance* s = Own(self);
  DsMap* map = DsMap_GetByIndex(Arg_GetInt32(args, 1));
  SkeletonBone b{};
  const char* bone = Arg_GetString(args, 0);
  if (s == nullptr || map == nullptr || !SkeletonKit_Get()->GetBone(s->state, bone, &b)) return;
  // fields and keys run in parallel, and the index is also the bit number in present. Adding or
  // moving an entry means changing both arrays, the loop bound of 6 and the bits SetBone receives.
  float* fields[] = {&b.length, &b.x, &b.y, &b.angle, &b.xScale, &b.yScale};
  const char* keys[] = {"length", "x", "y", "angle", "xscale", "yscale"};
  uint32_t present = 0;
  // The state form starts at 1 and so skips "length": bit 0 can be set only by the data form.
  for (uint32_t i = setup ? 0 : 1; i < 6; ++i) {
    RValue key;
    Value_Clear(&key);
    Value_SetString(&key, keys[i]);
    DsMapEntry* e = map->Find(&key);
    // The key is freed before the null test, so the continue for a missing key leaks nothing.
    Value_Free(&key);
    if (e == nullptr) continue;
    *fields[i] = static_cast<float>(Value_GetReal(&e->value));
    // A map holding just "x" and "angle" sets bits 1 and 3, so present becomes 2 + 8 = 10.
    present |= 1u << i;
  }
  SkeletonKit_Get()->SetBone(s->state, bone, setup, b, present);
  Result_Real(result, 1);
}

RZL_BUILTIN(F_SkeletonBoneDataGet) { BoneToMap(result, self, args, true); }
RZL_BUILTIN(F_SkeletonBoneDataSet) { BoneFromMap(result, self, args, true); }
RZL_BUILTIN(F_SkeletonBoneStateGet) { BoneToMap(result, self, args, false); }
RZL_BUILTIN(F_SkeletonBoneStateSet) { BoneFromMap(result, self, args, false); }

// The result has four numbers in every case: the box starts as zeros and is overwritten only when
// GetMinMax succeeds, since b holds nothing usable before that.
RZL_BUILTIN(F_SkeletonGetMinMax) {
  double box[4] = {0, 0, 0, 0};
  float b[4];
  if (SkeletonInstance* s = Own(self); s != nullptr && s->GetMinMax(b)) {
    for (int32_t i = 0; i < 4; ++i) box[i] = b[i];
  }
  Result_RealArray(result, box, 4);
}

RZL_BUILTIN(F_SkeletonGetNumBounds) {
  SkeletonInstance* s = Own(self);
  Result_Real(result, s != nullptr ? s->GetBoundsCount() : 0);
}

// Builds a flat array: the point count, the name, then two numbers per point. With 4 points the
// coordinates fill elements 2 to 9, ten elements in all. A failed lookup still gives an array,
// with count 0 and no coordinates.
RZL_BUILTIN(F_SkeletonGetBounds) {
  Result_NewArray(result);
  SkeletonInstance* s = Own(self);
  const char* name = "";
  int32_t n = 0;
  const float* points = nullptr;
  // n is put back to 0 on failure, so the loop below never reads points, which may still be null.
  if (s == nullptr || !s->GetBoundsPolygon(Arg_GetInt32(args, 0), &name, &n, &points)) n = 0;
  RValue v;
  Value_Clear(&v);
  Value_SetReal(&v, n);
  Array_SetElement(&result, &v, 0);
  Value_SetString(&v, name != nullptr ? name : "");
  Array_SetElement(&result, &v, 1);
  for (int32_t i = 0; i < 2 * n; ++i) {
    Value_SetReal(&v, points[i]);
    Array_SetElement(&result, &v, 2 + i);
  }
  Value_Free(&v);
}

// The sprite's skeleton for the list builtins; reports and answers null for anything else.
SkeletonSprite* ListedSkeleton(RValue* args, const char* builtin) {
  CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
  // Each test guards the next: the sprite before its kind, the skeleton pointer before IsValid.
  if (sprite == nullptr || sprite->m_kind != kSpriteSkeleton || sprite->m_skeleton == nullptr ||
      !sprite->m_skeleton->IsValid()) {
    Error_Report((std::string(builtin) + ": Sprite is not a Skeleton").c_str(), false);
    return nullptr;
  }
  return sprite->m_skeleton;
}

// A null text is added as an empty string rather than skipped, so the list gains one entry per
// name and the order of the kit's indexes is kept.
void AddText(CDS_List* list, const char* text) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, text != nullptr ? text : "");
  list->Add(&v);
  Value_Free(&v);
}

// The names come back through the list; the result is -1 even when it was filled. A sprite that is
// not a skeleton is reported, while an unknown list ends the call silently. The list is not
// emptied first, so earlier entries stay.
RZL_BUILTIN(F_SkeletonAnimationList) {
  Result_Real(result, -1);
  SkeletonSprite* s = ListedSkeleton(args, "skeleton_animation_list");
  CDS_List* list = s != nullptr ? DsList_Find(Arg_GetInt32(args, 1)) : nullptr;
  if (list == nullptr) return;
  SkeletonKit& kit = *SkeletonKit_Get();
  for (int32_t i = 0; i < kit.AnimationCount(s->data); ++i) AddText(list, kit.AnimationName(s->data, i));
}

RZL_BUILTIN(F_SkeletonSkinList) {
  Result_Real(result, -1);
  SkeletonSprite* s = ListedSkeleton(args, "skeleton_skin_list");
  CDS_List* list = s != nullptr ? DsList_Find(Arg_GetInt32(args, 1)) : nullptr;
  if (list == nullptr) return;
  SkeletonKit& kit = *SkeletonKit_Get();
  for (int32_t i = 0; i < kit.SkinCount(s->data); ++i) AddText(list, kit.SkinName(s->data, i));
}

// Adds one map per slot to the list, with the keys "name", "bone" and "attachment". The list is
// kept by id, not by pointer, because DsListAddMap takes the id.
RZL_BUILTIN(F_SkeletonSlotData) {
  Result_Real(result, -1);
  SkeletonSprite* s = ListedSkeleton(args, "skeleton_slot_map");
  const int32_t listId = Arg_GetInt32(args, 1);
  if (s == nullptr || DsList_Find(listId) == nullptr) return;
  SkeletonKit& kit = *SkeletonKit_Get();
  for (int32_t i = 0; i < kit.SlotCount(s->data); ++i) {
    SkeletonSlotInfo slot{};
    // A slot that can't be read is skipped before its map is created, so no stray map is left
    // behind. List positions may then differ from slot indexes.
    if (!kit.SlotSetup(s->data, i, &slot)) continue;
    const int32_t map = DsMapCreate();
    DsMapAddString(map, "name", slot.name != nullptr ? slot.name : "");
    DsMapAddString(map, "bone", slot.bone != nullptr ? slot.bone : "");
    DsMapAddString(map, "attachment", slot.attachment != nullptr ? slot.attachment : "(none)");
    DsListAddMap(listId, map);
  }
}

// Arguments 1 and 2 pass through Name, so a script can give any number to mean no name. Argument 3
// is read as a whole number here, while the time form reads it as a float; the calling instance is
// handed on as well.
RZL_BUILTIN(F_DrawSkeleton) {
  Result_Real(result, -1);
  CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
  SkeletonSprite_Draw(sprite, Name(args, 1), Name(args, 2), Arg_GetInt32(args, 3), Arg_GetFloat(args, 4),
                      Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                      Arg_GetInt32(args, 9), Arg_GetFloat(args, 10), self);
}

RZL_BUILTIN(F_DrawSkeletonTime) {
  Result_Real(result, -1);
  SkeletonSprite_DrawTime(Sprite_Get(Arg_GetInt32(args, 0)), Name(args, 1), Name(args, 2), Arg_GetFloat(args, 3),
                          Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                          Arg_GetFloat(args, 8), Arg_GetInt32(args, 9), Arg_GetFloat(args, 10));
}

// Takes one name instead of two, so every argument after it sits one place lower than in
// draw_skeleton.
RZL_BUILTIN(F_DrawSkeletonCollision) {
  Result_Real(result, -1);
  SkeletonSprite_DrawCollision(Sprite_Get(Arg_GetInt32(args, 0)), Name(args, 1), Arg_GetInt32(args, 2),
                               Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                               Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
}

// Draws the skeleton of the instance named by id, not the caller's. A missing instance and an
// instance without a skeleton each leave a console line.
RZL_BUILTIN(F_DrawSkeletonInstance) {
  Result_Real(result, -1);
  const int32_t id = Arg_GetInt32(args, 0);
  CInstance* target = Instance_FindById(id);
  if (target == nullptr) {
    DebugConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  if (target->GetSkeletonInstance() == nullptr) {
    DebugConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  const CSprite* sprite = Sprite_Get(target->m_spriteIndex);
  // Covers a target that holds a skeleton while its current sprite is not a skeletal one; it is
  // passed over without a message.
  if (sprite == nullptr || sprite->m_kind != kSpriteSkeleton) return;
  SkeletonSprite_DrawInstance(target->GetSkeletonInstance(), Name(args, 1), Name(args, 2), Arg_GetInt32(args, 3),
                              Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                              Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetInt32(args, 9),
                              Arg_GetFloat(args, 10));
}

// Each function reads args only below the third number of its row: draw_skeleton reads indexes 0
// to 10 and has 11. Reading a further argument means raising that number too.
constexpr BuiltinRow kRows[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0, 1},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2, 1},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2, 1},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2, 1},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8, 1},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2, 1},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2, 1},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2, 1},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinMax, 0, 1},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0, 1},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1, 1},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2, 1},
    {"skeleton_skin_list", F_SkeletonSkinList, 2, 1},
    {"skeleton_slot_data", F_SkeletonSlotData, 2, 1},
    {"draw_skeleton", F_DrawSkeleton, 11, 1},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11, 1},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9, 1},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 11, 1},
};

}  // namespace

// The handlers and the table are local to this file, so scripts can reach these builtins only
// after this call has added the rows.
void Skeleton_RegisterFunctions() { Builtin_AddRows(kRows); }

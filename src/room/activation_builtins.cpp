// The instance activation builtins: everything, by object, and by region.
#include "room/activation.h"

#include <vector>

#include "room/instance_commands.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/with.h"
#include "runtime/builtin_kit.h"
#include "runtime/instance_ids.h"
#include "runtime/value.h"

namespace {

// The rectangle of the last region builtin, right and bottom summed in single precision.
struct Region {
  float left;
  float top;
  float right;
  float bottom;
  bool inside;
};
// The visitors receive only an instance, so the rectangle reaches them through this global, which
// each region builtin sets before its walk.
Region g_region{0, 0, 0, 0, false};

// The match lists of the special region builtin while it runs.
const RValue* g_keepList = nullptr;
const RValue* g_deactivateList = nullptr;

// Arguments 2 and 3 are a width and a height: 10, 20, 30, 40 gives right 40 and bottom 60. A
// negative width puts right below left, and then every point tests as outside.
void SetRegion(const RValue* args, bool inside) {
  g_region.left = Arg_GetFloat(args, 0);
  g_region.top = Arg_GetFloat(args, 1);
  g_region.right = g_region.left + Arg_GetFloat(args, 2);
  g_region.bottom = g_region.top + Arg_GetFloat(args, 3);
  g_region.inside = inside;
}

bool HasSpriteOrMask(const CInstance* i) {
  return Instance_SpriteExists(i->m_spriteIndex) || Instance_SpriteExists(i->m_maskIndex);
}

// Outside the region, a box touching it by an edge counting as inside.
bool OutsideByBox(CInstance* i) {
  i->RefreshBoundingBox();
  const Region& r = g_region;
  // One separated side is enough. The strict comparisons keep edges in: with right at 100, a box
  // starting at 100 is inside and one starting at 101 is outside.
  return r.left > static_cast<float>(i->m_bboxRight) || static_cast<float>(i->m_bboxLeft) > r.right ||
         r.top > static_cast<float>(i->m_bboxBottom) || static_cast<float>(i->m_bboxTop) > r.bottom;
}

bool OutsideByPoint(const CInstance* i) {
  const Region& r = g_region;
  return r.left > i->m_x || i->m_x > r.right || r.top > i->m_y || i->m_y > r.bottom;
}

// An instance without sprite or mask has its position as its box.
bool Outside(CInstance* i) { return HasSpriteOrMask(i) ? OutsideByBox(i) : OutsideByPoint(i); }

// With inside set this picks the instances that are not outside, otherwise those that are.
bool Selected(CInstance* i) { return Outside(i) != g_region.inside; }

// The caller comes back when notme asks for it.
void KeepCaller(CInstance* self, bool notme, bool onlyWhenDeactivated) {
  // Runs after the deactivating pass, so a caller caught by it is queued a second time and ends
  // with its flag clear. With onlyWhenDeactivated, a caller the pass left active is not queued
  // again.
  if (self == nullptr || !notme || self->m_destroyed) return;
  if (onlyWhenDeactivated && !self->m_deactivated) return;
  Activation_Activate(self);
}

void DeactivateIfSelected(CInstance* i) {
  if (!i->m_destroyed && !i->m_deactivated && Selected(i)) Activation_Deactivate(i);
}

void ActivateIfSelected(CInstance* i) {
  if (!i->m_destroyed && i->m_deactivated && Selected(i)) Activation_Activate(i);
}

// The order settles conflicts: the deactivate list beats the keep list, and both beat the region.
// An instance on both lists is deactivated wherever it stands.
void DeactivateSpecial(CInstance* i) {
  if (i->m_destroyed || i->m_deactivated) return;
  if (g_deactivateList != nullptr && Activation_ListMatches(g_deactivateList, i)) {
    Activation_Deactivate(i);
    return;
  }
  if (g_keepList != nullptr && Activation_ListMatches(g_keepList, i)) return;
  if (Selected(i)) Activation_Deactivate(i);
}

bool DescendsFrom(const CInstance* i, int32_t object) {
  return i->m_objectIndex == object || (i->m_object != nullptr && i->m_object->IsDescendant(object));
}

RZL_BUILTIN(F_InstanceDeactivateAll) {
  const ActivationList all = Activation_CollectActive(nullptr);
  // Deactivation only queues: the collected entries stay valid.
  for (int32_t k = 0; k < all.count; ++k) {
    if (!all.items[k]->m_destroyed && !all.items[k]->m_deactivated) Activation_Deactivate(all.items[k]);
  }
  KeepCaller(self, Arg_GetBool(args, 0), false);
}

RZL_BUILTIN(F_InstanceDeactivateObject) {
  std::vector<CInstance*> found;
  found.reserve(32);
  WithIterator it;
  for (WithIterator_Init(&it, Arg_GetInt32(args, 0), self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    if (i->m_destroyed || i->m_deactivated) continue;
    // Setting the flag during the walk makes an instance met twice fail the test above, so it is
    // queued once. The loop below then does the queueing and counting that Activation_Deactivate
    // would do.
    i->SetDeactivated(true);
    found.push_back(i);
  }
  for (CInstance* i : found) {
    InstanceQueues_QueueActivation(i);
    ++g_PendingActivationChanges;
  }
}

RZL_BUILTIN(F_InstanceDeactivateRegion) {
  SetRegion(args, Arg_GetBool(args, 4));
  Activation_CollectActive(&DeactivateIfSelected);
  KeepCaller(self, Arg_GetBool(args, 5), true);
}

RZL_BUILTIN(F_InstanceDeactivateRegionSpecial) {
  SetRegion(args, Arg_GetBool(args, 4));
  // An argument that is absent or not an array leaves its list null, and DeactivateSpecial skips
  // that test.
  g_keepList = argc > 6 && args[6].Kind() == VALUE_ARRAY ? &args[6] : nullptr;
  g_deactivateList = argc > 7 && args[7].Kind() == VALUE_ARRAY ? &args[7] : nullptr;
  Activation_CollectActive(&DeactivateSpecial);
  // The lists point into this call's arguments, so they are dropped before it returns.
  g_keepList = nullptr;
  g_deactivateList = nullptr;
  KeepCaller(self, Arg_GetBool(args, 5), true);
}

RZL_BUILTIN(F_InstanceActivateAll) {
  const ActivationList all = Activation_CollectDeactivated(nullptr);
  for (int32_t k = 0; k < all.count; ++k) {
    if (all.items[k]->m_deactivated && !all.items[k]->m_destroyed) Activation_Activate(all.items[k]);
  }
}

// The number picks the route: -1 is the caller, -2 the other instance, -3 every deactivated
// instance, kObjectIndexLimit and up an instance id, and the rest an object with its descendants.
RZL_BUILTIN(F_InstanceActivateObject) {
  const int32_t target = Arg_GetInt32(args, 0);
  if (target == -1 || target == -2) {
    CInstance* i = target == -1 ? self : other;
    // Unlike the branches below, this one does not test the deactivated flag, so an active
    // instance is queued and counted as well.
    if (i != nullptr && !i->m_destroyed) Activation_Activate(i);
    return;
  }
  if (target >= kObjectIndexLimit) {
    CInstance* i = Instance_FindById(target);
    if (i != nullptr && !i->m_destroyed && i->m_deactivated) Activation_Activate(i);
    return;
  }
  const ActivationList all = Activation_CollectDeactivated(nullptr);
  for (int32_t k = 0; k < all.count; ++k) {
    CInstance* i = all.items[k];
    if (!i->m_deactivated || i->m_destroyed) continue;
    if (target == -3 || DescendsFrom(i, target)) Activation_Activate(i);
  }
}

RZL_BUILTIN(F_InstanceActivateRegion) {
  SetRegion(args, Arg_GetBool(args, 4));
  // The callback has already switched the selected instances during the walk, so the returned list
  // is ignored.
  Activation_CollectDeactivated(&ActivateIfSelected);
}

}  // namespace

void Activation_RegisterFunctions() {
  // The first number in a row is one more than the highest argument index its builtin reads:
  // instance_deactivate_region reads 0 to 5 and has 6.
  static const BuiltinRow kRows[] = {
      {"instance_deactivate_all", F_InstanceDeactivateAll, 1, 0},
      {"instance_deactivate_object", F_InstanceDeactivateObject, 1, 0},
      {"instance_deactivate_region", F_InstanceDeactivateRegion, 6, 0},
      {"instance_deactivate_region_special", F_InstanceDeactivateRegionSpecial, 8, 0},
      {"instance_activate_all", F_InstanceActivateAll, 0, 0},
      {"instance_activate_object", F_InstanceActivateObject, 1, 0},
      {"instance_activate_region", F_InstanceActivateRegion, 5, 0},
  };
  Builtin_AddRows(kRows);
}

// The instance builtins of the Game group over the instance commands.
#include "room/instance_commands.h"

#include <vector>

#include "room/activation.h"
#include "room/collision_commands.h"
#include "room/motion_builtins.h"
#include "room/instance_copy.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/value.h"

namespace {

// A destroyed instance can still be linked in the room or object lists until it is purged, so
// being found in a list is not enough.
bool Live(const CInstance* i) { return i != nullptr && !i->m_destroyed && !i->m_deactivated; }

// With the collector on the creating builtins answer the instance itself.
void ResultInstance(RValue& result, CInstance* instance, double none) {
  // The value for "none" counts only with the collector off: -1 for instance_create and
  // instance_create_depth, kNoone for the others. With it on, a missing instance is null whatever
  // the caller passed.
  if (!g_GCEnabled) {
    Result_Real(result, instance != nullptr ? instance->m_id : none);
    return;
  }
  if (instance == nullptr) {
    Result_Null(result);
    return;
  }
  Result_Object(result, instance);
}

// Scripts pass x, y, object; the command takes the object first, hence the index order.
RZL_BUILTIN(F_InstanceCreate) {
  CInstance* made = Command_InstanceCreate(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
  ResultInstance(result, made, -1);
}

RZL_BUILTIN(F_InstanceCreateDepth) {
  CInstance* made = Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                                Arg_GetInt32(args, 2));
  ResultInstance(result, made, -1);
}

RZL_BUILTIN(F_InstanceCreateLayer) {
  const int32_t object = Arg_GetInt32(args, 3);
  const float x = Arg_GetFloat(args, 0);
  const float y = Arg_GetFloat(args, 1);
  // The kind of the argument picks the lookup: a string is a layer name, anything else is read as
  // a number. The two fail differently, since a missing name raises a script error and a missing
  // number only prints to the console.
  CInstance* made = args[2].Kind() == VALUE_STRING
                        ? Command_InstanceCreateLayerByName(object, x, y, Arg_GetString(args, 2))
                        : Command_InstanceCreateLayer(object, x, y, Arg_GetInt32(args, 2));
  ResultInstance(result, made, kNoone);
}

// The raw arguments and argc go through unread, because Instance_Destroy fills in the omitted ones
// itself.
RZL_BUILTIN(F_InstanceDestroy) { Instance_Destroy(self, other, argc, args); }

RZL_BUILTIN(F_InstanceChange) { Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }

RZL_BUILTIN(F_InstanceSprite) { Command_SetSprite(self, Arg_GetInt32(args, 0)); }

// n counts from 0 along the room's active list and is checked against its count before the walk.
// Destroyed instances still linked there are not skipped, unlike in instance_find. The answer is
// an id even with the collector on.
RZL_BUILTIN(F_InstanceIdGet) {
  const int32_t n = Arg_GetInt32(args, 0);
  CInstance* found = nullptr;
  if (g_RunRoom != nullptr && n >= 0 && n < g_RunRoom->m_active.count) {
    found = g_RunRoom->m_active.head;
    for (int32_t k = 0; k < n && found != nullptr; ++k) found = found->m_roomNext;
  }
  Result_Real(result, found != nullptr ? found->m_id : kNoone);
}

RZL_BUILTIN(F_InstanceFind) {
  int32_t n = Arg_GetInt32(args, 1);
  CInstance* found = nullptr;
  for (CInstance* i : Command_SelectInstances(self, other, Arg_GetInt32(args, 0))) {
    // n goes down only for live instances, as && stops before the decrement. For a destroyed, a
    // live and another live instance with n = 1, the first is passed over, the second lowers n to
    // 0 and the third is found. A negative n finds nothing.
    if (Live(i) && n-- == 0) {
      found = i;
      break;
    }
  }
  ResultInstance(result, found, kNoone);
}

RZL_BUILTIN(F_InstanceExists) { Result_Bool(result, Instance_Exists(self, other, Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_InstanceNumber) {
  const int32_t target = Arg_GetInt32(args, 0);
  // self and other are settled here because Command_InstanceNumber is given no calling instance to
  // resolve them with.
  if (target == -1 || target == -2) {
    Result_Real(result, Live(target == -1 ? self : other) ? 1 : 0);
    return;
  }
  Result_Real(result, Command_InstanceNumber(target));
}

RZL_BUILTIN(F_InstanceCopy) {
  CInstance* copy = Instance_Copy(self, Arg_GetBool(args, 0));
  Result_Real(result, copy != nullptr ? copy->m_id : kNoone);
}

}  // namespace

// A count of -1 marks instance_destroy as taking a varying number of arguments. The activation,
// collision and motion builtins are registered from here as well, so this one call brings in all
// four sets.
void Instance_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"instance_create", F_InstanceCreate, 3, 0},
      {"instance_create_depth", F_InstanceCreateDepth, 4, 0},
      {"instance_create_layer", F_InstanceCreateLayer, 4, 0},
      {"instance_destroy", F_InstanceDestroy, -1, 0},
      {"instance_change", F_InstanceChange, 2, 0},
      {"instance_sprite", F_InstanceSprite, 1, 0},
      {"instance_id_get", F_InstanceIdGet, 1, 0},
      {"instance_find", F_InstanceFind, 2, 0},
      {"instance_exists", F_InstanceExists, 1, 0},
      {"instance_number", F_InstanceNumber, 1, 0},
      {"instance_copy", F_InstanceCopy, 1, 0},
  };
  Builtin_AddRows(kRows);
  Activation_RegisterFunctions();
  Collision_RegisterFunctions();
  Motion_RegisterFunctions();
}

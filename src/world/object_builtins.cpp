// The object builtins: existence and names, adding and deleting objects, the defaults instances
// take from an object, the parent relation and the two event builtins. They change object types,
// never existing instances.
#include "world/object_builtins.h"

#include "world/object_type.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// Turns argument 0 into its object type, or null when no object has that index; each caller
// settles the null case itself.
ObjectType* ArgObject(const RValue* args) { return ObjectType_Find(Arg_GetInt32(args, 0)); }

// Ignores a null object, so the setters can hand over ArgObject's answer unchecked.
void SetFlag(ObjectType* o, int32_t bit, bool on) {
  if (o == nullptr) return;
  o->m_flags = on ? o->m_flags | bit : o->m_flags & ~bit;
}

RZL_BUILTIN(F_ObjectExists) {
  Result_Real(result, Object_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

RZL_BUILTIN(F_ObjectName) {
  Result_String(result, ObjectType_NameOf(Arg_GetInt32(args, 0)));
}

RZL_BUILTIN(F_ObjectAdd) { Result_Real(result, Object_Add()); }

RZL_BUILTIN(F_ObjectDelete) {
  if (Object_Delete(Arg_GetInt32(args, 0))) {
    Result_Real(result, 1);
    return;
  }
  Error_Report("Trying to delete non-existing object.", false);
  Result_Real(result, 0);
}

RZL_BUILTIN(F_ObjectEventAdd) {
  DebugConsole.Output("object_event_add :: deprecated function\n");
}

// -1 stands for a missing object and is also what a reset object type holds, so the two look alike
// to a script that does not ask object_exists. The mask and parent getters share this.
RZL_BUILTIN(F_ObjectGetSprite) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr ? o->m_sprite : -1);
}

RZL_BUILTIN(F_ObjectGetSolid) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr && (o->m_flags & kObjectFlagSolid) != 0 ? 1 : 0);
}

RZL_BUILTIN(F_ObjectGetVisible) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr && (o->m_flags & kObjectFlagVisible) != 0 ? 1 : 0);
}

RZL_BUILTIN(F_ObjectGetDepth) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr ? o->m_depth : -1);
}

RZL_BUILTIN(F_ObjectGetPersistent) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr && (o->m_flags & kObjectFlagPersistent) != 0 ? 1 : 0);
}

RZL_BUILTIN(F_ObjectGetMask) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr ? o->m_mask : -1);
}

// Reads the parent index, not the parent object pointer, so after a negative parent was set it
// answers -1 although the family lists still follow the old parent.
RZL_BUILTIN(F_ObjectGetParent) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr ? o->m_parent : -1);
}

RZL_BUILTIN(F_ObjectGetPhysics) {
  const ObjectType* o = ArgObject(args);
  Result_Real(result, o != nullptr && o->m_usesPhysics ? 1 : 0);
}

RZL_BUILTIN(F_ObjectIsAncestor) {
  Result_Real(result, Object_IsAncestor(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)) ? 1 : 0);
}

RZL_BUILTIN(F_ObjectSetSprite) {
  if (ObjectType* o = ArgObject(args)) o->m_sprite = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_ObjectSetSolid) {
  SetFlag(ArgObject(args), kObjectFlagSolid, Arg_GetBool(args, 1));
}

RZL_BUILTIN(F_ObjectSetVisible) {
  SetFlag(ArgObject(args), kObjectFlagVisible, Arg_GetBool(args, 1));
}

RZL_BUILTIN(F_ObjectSetDepth) {
  if (ObjectType* o = ArgObject(args)) o->m_depth = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_ObjectSetPersistent) {
  SetFlag(ArgObject(args), kObjectFlagPersistent, Arg_GetBool(args, 1));
}

RZL_BUILTIN(F_ObjectSetMask) {
  if (ObjectType* o = ArgObject(args)) o->m_mask = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_ObjectSetCollisions) {
  SetFlag(ArgObject(args), kObjectFlagCollisions, Arg_GetBool(args, 1));
}

RZL_BUILTIN(F_ObjectSetParent) {
  Object_SetParentChecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

// GetOwnEvent looks at this object alone, so an event inherited from a parent is left as it is. A
// bad type or sub-number is reported there and comes back as null.
RZL_BUILTIN(F_ObjectEventClear) {
  ObjectType* o = ArgObject(args);
  if (o == nullptr) return;
  CEvent* e = o->GetOwnEvent(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  if (e == nullptr) return;
  e->ClearHook();
  // The lists record which objects find a present event, so a change to one event can also concern
  // the objects below this one.
  Object_Lists_Build();
}

}  // namespace

// Climbs by parent index. With 3 under 2 and 2 under 1, asking for 3 and 1 fails on 2, moves up
// and matches on the second turn. The climb ends because loading and Object_SetParentChecked
// refuse chains that loop.
bool Object_IsAncestor(int32_t object, int32_t parent) {
  for (const ObjectType* o = ObjectType_Find(object); o != nullptr; o = ObjectType_Find(o->m_parent)) {
    if (o->m_parent == parent) return true;
    if (o->m_parent < 0) break;
  }
  return false;
}

// An object named as its own parent and a missing object are ignored without a report. The
// negative case comes before the lookup, which would otherwise report it as non-existing.
void Object_SetParentChecked(int32_t object, int32_t parent) {
  ObjectType* o = ObjectType_Find(object);
  if (object == parent || o == nullptr) return;
  if (parent < 0) {
    // The parent object the family lists follow stays as it was.
    o->m_parent = -1;
    return;
  }
  ObjectType* p = ObjectType_Find(parent);
  if (p == nullptr) {
    Error_Report("Setting a non-existing parent.", false);
    return;
  }
  // The family lists follow parent objects, which an earlier negative parent leaves in place: a
  // cycle through them is refused too.
  bool cycle = p->IsDescendant(object);
  // If 2 lies under 1, making 2 the parent of 1 is refused, because the climb from 2 reaches 1.
  // Without this, walks up the parent pointers such as the one in RelinkParentObject would not
  // end.
  for (const ObjectType* a = p; a != nullptr && !cycle; a = a->m_parentObject) cycle = a == o;
  if (cycle) {
    Error_Report("Creating a cycle in the parent relation.", false);
    return;
  }
  // SetParent does no cycle test of its own, so it must come after the one above. The rebuild
  // follows because inherited events and collision pairs are found through the parent index.
  o->SetParent(parent);
  Object_Lists_Build();
}

void Object_AddResourceRows(bool layers) {
  // The first number of a row covers the highest argument its function reads: object_event_clear
  // reads arguments 0 to 2 and has 3.
  static const BuiltinRow kQueryRows[] = {
      {"object_name", F_ObjectName, 1, 0},
      {"object_exists", F_ObjectExists, 1, 0},
      {"object_get_name", F_ObjectName, 1, 0},
      {"object_get_sprite", F_ObjectGetSprite, 1, 0},
      {"object_get_solid", F_ObjectGetSolid, 1, 0},
      {"object_get_visible", F_ObjectGetVisible, 1, 0},
  };
  // Layer games order drawing by layers, not by an object's depth.
  static const BuiltinRow kDepthRows[] = {
      {"object_get_depth", F_ObjectGetDepth, 1, 0},
      {"object_set_depth", F_ObjectSetDepth, 2, 1},
  };
  static const BuiltinRow kRows[] = {
      {"object_get_persistent", F_ObjectGetPersistent, 1, 0},
      {"object_get_mask", F_ObjectGetMask, 1, 0},
      {"object_get_parent", F_ObjectGetParent, 1, 0},
      {"object_get_physics", F_ObjectGetPhysics, 1, 0},
      {"object_is_ancestor", F_ObjectIsAncestor, 2, 0},
      {"object_set_sprite", F_ObjectSetSprite, 2, 1},
      {"object_set_solid", F_ObjectSetSolid, 2, 1},
      {"object_set_visible", F_ObjectSetVisible, 2, 1},
      {"object_set_persistent", F_ObjectSetPersistent, 2, 1},
      {"object_set_mask", F_ObjectSetMask, 2, 1},
      {"object_set_parent", F_ObjectSetParent, 2, 1},
      {"object_set_collisions", F_ObjectSetCollisions, 2, 1},
      {"object_add", F_ObjectAdd, 0, 1},
      {"object_delete", F_ObjectDelete, 1, 1},
      {"object_event_clear", F_ObjectEventClear, 3, 1},
      {"object_event_add", F_ObjectEventAdd, 4, 1},
  };
  Builtin_AddRows(kQueryRows);
  if (!layers) Builtin_AddRows(kDepthRows);
  Builtin_AddRows(kRows);
}

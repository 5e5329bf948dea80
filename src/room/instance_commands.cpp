/*
 * Creates, changes, destroys and counts instances of the running room and runs the events that go
 * with each. Creation checks the object and the room, links the new instance and only then runs
 * its events through one shared routine. Destruction first gathers its targets into a list, since
 * events can alter the lists being walked, and tests each again when its turn comes. Two flags
 * carry the state of a destroy: one says its events have started, the other that the instance is
 * gone.
 */
#include "room/instance_commands.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "room/activation.h"
#include "room/instance_copy.h"
#include "room/running_room.h"
#include "room/layers.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/with.h"
#include "world/world_interface.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/physics_interface.h"
#include "runtime/value.h"

namespace {

// Static, so the pointer handed out stays valid after the call. Longer text is cut to 127
// characters and the terminator.
char g_message[128];

bool Live(const CInstance* i) { return i != nullptr && !i->m_destroyed && !i->m_deactivated; }

bool CheckObject(int32_t object) {
  if (Object_Exists(object)) return true;
  Error_Report(Command_FormatMessage("Creating instance for non-existing object: ", object), false);
  return false;
}

}  // namespace

// Keeps the order in which the iterator first meets each instance: A, B, A becomes A, B. The list
// is a snapshot and includes instances that are destroyed or deactivated, so callers that run
// events must test each one when they reach it.
std::vector<CInstance*> Command_SelectInstances(CInstance* self, CInstance* other, int32_t target) {
  std::vector<CInstance*> found;
  std::unordered_set<const CInstance*> seen;
  WithIterator it;
  for (WithIterator_Init(&it, target, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    if (seen.insert(i).second) found.push_back(i);
  }
  return found;
}

// Needs a non-null instance already linked into the room. m_creationDone is still unset while both
// events run. The same pointer comes back even if the Create event destroyed the instance.
CInstance* Instance_PerformCreation(CInstance* instance) {
  Perform_Event_Object(instance, instance, EVENT_PRECREATE, 0);
  Perform_Event_Object(instance, instance, EVENT_CREATE, 0);
  instance->m_creationDone = true;
  return instance;
}

const char* Command_FormatMessage(const char* text, int32_t number) {
  std::snprintf(g_message, sizeof g_message, "%s%d", text != nullptr ? text : "", number);
  return g_message;
}

CInstance* Command_InstanceCreate(int32_t object, float x, float y) {
  // The object is checked first, so a missing one is reported even while no room runs.
  if (!CheckObject(object) || g_RunRoom == nullptr) return nullptr;
  return Instance_PerformCreation(g_RunRoom->AddInstance(x, y, object));
}

CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, int32_t depth) {
  if (!CheckObject(object) || g_RunRoom == nullptr) return nullptr;
  return Instance_PerformCreation(g_RunRoom->AddInstanceAtDepth(x, y, static_cast<float>(depth), object));
}

CInstance* Command_InstanceCreateLayer(int32_t object, float x, float y, int32_t layer) {
  if (!CheckObject(object) || g_RunRoom == nullptr) return nullptr;
  // The layer is looked up before anything is made, so a missing layer leaves no instance behind
  // in the room.
  const int32_t found = Layer_FindRunning(layer);
  if (found < 0) {
    DebugConsole.Output("Specified layer does not exist\n");
    return nullptr;
  }
  CInstance* instance = g_RunRoom->AddInstance(x, y, object);
  // Placed on the layer before the creation events, so their code already finds the instance
  // there.
  Layer_AddToRunning(instance, found);
  return Instance_PerformCreation(instance);
}

CInstance* Command_InstanceCreateLayerByName(int32_t object, float x, float y, const char* layer) {
  if (!CheckObject(object) || g_RunRoom == nullptr) return nullptr;
  const int32_t found = Layer_FindRunningByName(layer != nullptr ? layer : "");
  if (found < 0) {
    Error_Raise("instance_create_layer :: specified layer \"%s\" does not exist", layer != nullptr ? layer : "");
    return nullptr;
  }
  // Same order as in the numbered form: layer found, instance made, placed, and only then its
  // events.
  CInstance* instance = g_RunRoom->AddInstance(x, y, object);
  Layer_AddToRunning(instance, found);
  return Instance_PerformCreation(instance);
}

void Command_InstanceChange(CInstance* instance, int32_t object, bool performEvents) {
  if (instance == nullptr) return;
  if (!Object_Exists(object)) {
    Error_Report(Command_FormatMessage("Asking to change into non-existing object: ", object), false);
    return;
  }
  // Left before any event or physics work, so changing into the same object does not restart the
  // instance.
  if (object == instance->m_objectIndex) return;
  // These run while the instance still has its old object. The flag keeps a change made from
  // inside the Destroy event from starting that event again. It is only read here, not set, so a
  // later destroy can still run the new object's events.
  if (performEvents && !instance->m_destroyEventsDone) {
    Perform_Event_Object(instance, instance, EVENT_DESTROY, 0);
    Perform_Event_Object(instance, instance, EVENT_CLEANUP, 0);
  }
  // The body belongs to the old object's settings: it goes, and the new object's is made.
  g_Physics.destroyBody(instance);
  // Must come before the fixture is made, which is to follow the new object's settings. A room
  // without a physics world gets no new body.
  instance->ChangeObject(object);
  if (g_RunRoom != nullptr && g_RunRoom->m_physics != nullptr) {
    instance->CreatePhysicsFixture(g_RunRoom->m_physics, g_RunRoom->m_pixelsToMetres);
  }
  if (performEvents) {
    Perform_Event_Object(instance, instance, EVENT_PRECREATE, 0);
    Perform_Event_Object(instance, instance, EVENT_CREATE, 0);
  }
}

void Command_SetSprite(CInstance* instance, int32_t sprite) {
  if (instance == nullptr) return;
  if (!Instance_SpriteExists(sprite)) {
    Error_Report(Command_FormatMessage("Setting instance to non-existing sprite: ", sprite), false);
    return;
  }
  instance->SetSpriteIndex(sprite);
}

void DestroyInstancesOf(CInstance* self, CInstance* other, int32_t target, bool performEvents) {
  for (CInstance* i : Command_SelectInstances(self, other, target)) {
    // Tested at its turn and not while gathering: the events of an earlier instance may have
    // destroyed or deactivated this one.
    if (!Live(i)) continue;
    if (performEvents) {
      Instance_Destroy(i);
      continue;
    }
    // A destroy of this instance has already started, perhaps further up the call stack, and will
    // finish it.
    if (i->m_destroyEventsDone) continue;
    // Marked before the event, as with events: a destroy from inside Clean Up, or any later one,
    // must not run its events again.
    i->m_destroyEventsDone = true;
    Perform_Event_Object(i, i, EVENT_CLEANUP, 0);
    // Set only after Clean Up, so the instance still counts as live while that event runs; the
    // flag above is what stops a second destroy until then.
    i->m_destroyed = true;
    ++g_RoomDeletedCount;
  }
}

// Walks the iterator directly, without the gathered list: no event runs here, and an instance met
// twice cannot change the answer. It stops at the first live one.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
  WithIterator it;
  for (WithIterator_Init(&it, target, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    if (Live(i)) return true;
  }
  return false;
}

int32_t Command_InstanceNumber(int32_t target) {
  if (target == -3) {
    int32_t n = 0;
    if (g_RunRoom != nullptr) {
      for (const CInstance* i = g_RunRoom->m_active.head; i != nullptr; i = i->m_roomNext) n += Live(i) ? 1 : 0;
    }
    return n;
  }
  // Object indices lie below kObjectIndexLimit, so anything from there up is taken as an instance
  // id and counts 1 or 0.
  if (target >= kObjectIndexLimit) return Live(Instance_FindById(target)) ? 1 : 0;
  ObjectType* object = ObjectType_Find(target);
  if (object == nullptr) return 0;
  int32_t n = 0;
  for (const InstanceListNode* node = object->m_familyInstances.head; node != nullptr; node = node->next) {
    n += Live(node->value) ? 1 : 0;
  }
  // Adds the instances queued as changed, matched on the exact object; a change into a descendant
  // is not added by this loop. Three family instances with one destroyed, plus one live queued
  // instance of the target, give 2 + 1 = 3.
  for (int32_t k = 0; k < g_ChangedInstances.m_count; ++k) {
    const auto* i = static_cast<const CInstance*>(g_ChangedInstances.m_items[k]);
    n += Live(i) && i->m_objectIndex == target ? 1 : 0;
  }
  return n;
}

// Failure is -1 here, not kNoone, so callers must test for that value.
int32_t Instance_Create(float x, float y, int32_t object) {
  CInstance* made = Command_InstanceCreate(object, x, y);
  return made != nullptr ? made->m_id : -1;
}

// With no arguments the caller destroys itself with events; a second argument of false leaves only
// Clean Up. The loop in DestroyInstancesOf calls the one-argument overload, not this one.
void Instance_Destroy(CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  const int32_t target = argc > 0 ? Arg_GetInt32(args, 0) : -1;
  const bool performEvents = argc > 1 ? Arg_GetBool(args, 1) : true;
  DestroyInstancesOf(self, other, target, performEvents);
}

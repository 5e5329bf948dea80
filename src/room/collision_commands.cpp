#include "room/collision_commands.h"

#include <vector>

#include "room/instance_commands.h"
#include "room/running_room.h"
#include "runtime/error.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

// The instances the point lies on, gathered before any event runs: events may create instances
// the walk must not reach.
std::vector<CInstance*> InstancesAt(float x, float y) {
  std::vector<CInstance*> found;
  if (g_RunRoom == nullptr) return found;
  for (CInstance* i = g_RunRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
    if (i->CollisionPoint(x, y, true)) found.push_back(i);
  }
  return found;
}

}  // namespace

void Command_PositionDestroy(float x, float y) {
  for (CInstance* i : InstancesAt(x, y)) Instance_Destroy(i);
}

void Command_PositionChange(float x, float y, int32_t object, bool performEvents) {
  if (!Object_Exists(object)) {
    Error_Report(Command_FormatMessage("Asking to change into non-existing object: ", object), false);
    return;
  }
  for (CInstance* i : InstancesAt(x, y)) Command_InstanceChange(i, object, performEvents);
}

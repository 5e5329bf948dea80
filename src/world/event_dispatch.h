// Event dispatch: the chain from a dispatcher through the room-change filter to the handler found
// along the parent chain, and the step's dispatchers of step, alarm, timeline, other and
// asynchronous events.
#pragma once
#include <cstdint>

class CEvent;
class CInstance;
class ObjectType;

constexpr int32_t kEventRecursionLimit = 32;
extern int32_t g_EventRecursionDepth;

// The pending room-change code (-1 none), read through g_Services.pendingRoomChange.
int32_t Event_PendingRoomChange();

void Perform_Event_Object(CInstance* self, CInstance* other, int32_t type, int32_t number);
void Perform_Event_Checked(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number);
void PerformEvent(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number);
CEvent* Event_Find(int32_t object, int32_t type, int32_t number, int32_t* owner);
void Perform_Event_All(int32_t type, int32_t number);
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// The core of event_inherited: the parent of the running handler's object handles the current
// event on self.
void Event_PerformInherited(CInstance* self, CInstance* other);

void HandleStep(int32_t kind);
void HandleAlarm();
void HandleTimeLines();
void HandleOther();
void Async_FireEvent(int32_t number);

// Which instances of the objects listed for an event a walk reaches: a dispatch pass passes over
// deactivated instances and those made after it began (the asynchronous events); the networking
// events pass over none but the destroyed.
enum class EventReach : uint8_t { kDispatchPass, kEveryLiveInstance };
// Performs (type, number) on the listed objects' instances in the list's order, each as self and
// other; with roomChangeFilter through Perform_Event_Object, otherwise straight to PerformEvent.
void Event_PerformListed(int32_t type, int32_t number, EventReach reach, bool roomChangeFilter);

// Deactivating and reactivating instances of the running room. The flag takes effect at once; the
// move between the room's active and deactivated lists waits for the list update after the step
// phase (Room::ApplyActivationChanges), which the pending activation list asks for.
#pragma once
#include <cstdint>

class CInstance;
struct RValue;

// Queue the instance for the list update, then set or clear its flag.
void Activation_Deactivate(CInstance* instance);
void Activation_Activate(CInstance* instance);

// The shared collection list, emptied by each collection. Active: the instances of the room's two
// lists that are neither destroyed nor deactivated; deactivated: those not destroyed and
// deactivated. With a callback it is called for each instead (the deactivated walk collects too).
using ActivationVisit = void (*)(CInstance* instance);
struct ActivationList {
  CInstance** items;
  int32_t count;
};
ActivationList Activation_CollectActive(ActivationVisit visit);
ActivationList Activation_CollectDeactivated(ActivationVisit visit);

// Whether the value is an array whose first row holds the instance's object, its id, or an existing
// object the instance's object descends from.
bool Activation_ListMatches(const RValue* list, CInstance* instance);

// A copy of the instance in the current room at its position with a new id; with perform, its
// Pre-create and Create events. Null without a room or an instance.
CInstance* Instance_Copy(CInstance* instance, bool perform);

// The activation builtins, registered with the instance builtins.
void Activation_RegisterFunctions();

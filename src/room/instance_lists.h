// The list and map plumbing the room code shares: the deactivated list and the instance-id map
// entries of single instances.
#pragma once

#include "room/room.h"

class CInstance;

void DeactivatedList_Append(DeactivatedList* list, CInstance* instance);
void DeactivatedList_Unlink(DeactivatedList* list, CInstance* instance);

// Enters the instance under its id (the map is made on first use).
void InstanceIdMap_Insert(CInstance* instance);
// Removes the map's entry for this very instance (not another instance with the same id).
void InstanceIdMap_Remove(CInstance* instance);

// Unlinks the instance from the room list that holds it and deletes it (the id map is the caller's).
void Room_DeleteLinkedInstance(Room* room, CInstance* instance);

// The map from instance id to instance that Instance_FindById reads. Rooms enter each instance they
// create and remove it when it is deleted.
#pragma once
#include <cstdint>

#include "runtime/hash.h"

class CInstance;

// Values are CInstance*s; a CInstance begins with its KWObjectBase part, so a value is also that
// part's address (the exit routine deletes through it).
extern ChainHash InstanceIdTable;
constexpr int32_t kInstanceIdTableBuckets = 512;

// Makes the 512 cleared buckets; nothing when they exist.
void InstanceIdTable_Init();
// Deletes every instance still in the map, then releases the buckets.
void InstanceIdTable_Free();
// Deletes every instance in the map and empties it; the buckets stay.
void InstanceIdTable_DeleteAll();
// Enters an instance under its id (making the buckets first when needed); takes out the entry of
// that id holding that instance.
void InstanceIdTable_Insert(int32_t id, CInstance* instance);
void InstanceIdTable_Remove(int32_t id, const CInstance* instance);
// The first instance of a walk over the map (null when empty); ChainHashIter_Next gives the rest.
CInstance* InstanceIdTable_Begin(ChainHashIter* it);

// The instance with that id, null when absent; a negative id gives null at once.
CInstance* Instance_FindById(int32_t id);

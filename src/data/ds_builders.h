// How runner code hands results to scripts as maps (asynchronous events, queries) without building
// script argument lists, and the release of every structure when the game ends.
#pragma once
#include <cstdint>

class DsMap;

// A new 256-bucket map with n pairs given as triples {const char* key, double real, const char*
// value}: the value is the string of the value text, or the real when that text is null. A key
// given twice keeps its first value. Taking the slot and storing the map is one step under DsMutex.
int32_t CreateDsMap(int32_t n, ...);
// Adds (key, real) to a live map (an existing key keeps its value); false for a null key, an id
// outside the table's capacity or an empty slot.
bool DsMapAddRealV(int32_t id, const char* key, double real);
// The map in a slot, null for an id outside the table's capacity or an empty slot.
DsMap* DsMap_GetByIndex(int32_t id);
// ds_map_destroy with its checks and message.
void DsMap_DestroyById(int32_t id);

// These call the map builtins, with their checks and messages; results are discarded.
void DsMapClear(int32_t id);
int32_t DsMapCreate();
void DsMapAddInt(int32_t id, const char* key, int32_t value);
void DsMapAddReal(int32_t id, const char* key, double value);
void DsMapAddInt64(int32_t id, const char* key, int64_t value);
void DsMapAddString(int32_t id, const char* key, const char* value);
// The list becomes owned by the map (it must exist: "Invalid list index for value").
void DsMapAddList(int32_t id, const char* key, int32_t listId);

// Add to the map in a slot the caller knows is live; whether the pair was added.
bool DsMapAddRealByIndex(int32_t slot, const char* key, double real);
bool DsMapAddStringByIndex(int32_t slot, const char* key, const char* value);

// Destroys every structure of every table (maps first, with what they own), under DsMutex.
// The tables keep their counts; every slot is left empty.
void FreeAllDataStructures();

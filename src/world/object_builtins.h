// The object builtins' registration and the two cores other runner code shares.
#pragma once
#include <cstdint>

// The object_* builtins (the asset registrar calls it).
void Object_RegisterFunctions();

// Whether `parent` lies on the parent chain of `object` (an object is not its own ancestor).
bool Object_IsAncestor(int32_t object, int32_t parent);
// object_set_parent: refuses unknown parents and cycles with a report; a negative parent only
// clears the index.
void Object_SetParentChecked(int32_t object, int32_t parent);

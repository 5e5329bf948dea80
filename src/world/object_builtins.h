// The object builtins' registration and the two cores other runner code shares.
#pragma once
#include <cstdint>

// The object rows of the resource group; object_get_depth and object_set_depth only without the
// layer system.
void Object_AddResourceRows(bool layers);

// Whether `parent` lies on the parent chain of `object` (an object is not its own ancestor).
bool Object_IsAncestor(int32_t object, int32_t parent);
// object_set_parent: refuses unknown parents and cycles with a report; a negative parent only
// clears the index.
void Object_SetParentChecked(int32_t object, int32_t parent);

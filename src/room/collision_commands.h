// The position commands of the running room over the collision tests, and the collision and
// position builtins (collision_*, instance_position/nearest/furthest/place, place_*, position_*).
#pragma once
#include <cstdint>

// Destroys every instance of the active list the point lies on (precise), each at most once:
// Destroy, then Clean Up, then marked for the purge.
void Command_PositionDestroy(float x, float y);
// Changes every instance of the active list the point lies on (precise) into the object; a missing
// object is reported and changes nothing.
void Command_PositionChange(float x, float y, int32_t object, bool performEvents);

// Registers the builtins (with the instance builtins).
void Collision_RegisterFunctions();

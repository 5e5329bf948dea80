// The cores of the motion builtins: moving the calling instance to a random free place, onto a
// grid, towards a point, to contact with or out of other instances, bouncing, wrapping around the
// room, and box distances. "all" tests against every instance (empty), otherwise against solid
// ones (free).
#pragma once
#include <cstdint>

class CInstance;

// Up to 100 tries at free places inside the room (snapped when a snap is above 0). A range with no
// room to move in takes its low end without a draw.
void Command_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// maxdist of 0 or below allows 1000 one-pixel steps.
void Command_MoveContact(CInstance* self, float dir, float maxdist, bool all);
// True when the caller ended in a free place.
bool Command_MoveOutside(CInstance* self, float dir, float maxdist, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveWrap(CInstance* self, bool hor, bool vert, float margin);
// The wrap of the wrap action: by the sprite's scaled size, in the direction of motion.
void Command_WrapWithSprite(CInstance* self, bool hor, bool vert);
// Between two boxes; 1000000 when a is missing, is b, or is destroyed or deactivated.
float Instance_BBoxDistance(CInstance* a, CInstance* b);
double Command_DistanceToPoint(CInstance* self, double x, double y);
// The smallest box distance to an instance of the with-target; 1000000 when none.
double Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target);

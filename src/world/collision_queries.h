// The collision and position queries of the current room: which instance touches a point, a
// rectangle, an ellipse or a segment, where the calling instance would touch one, whether a place is
// free, and the nearest and furthest instance. Each either scans instance lists or, with the
// collision-tree option, searches the tree.
//
// The target: -3 every instance of the room; 100000 and above one instance id; any other value an
// object with its descendants (a value naming no object, -1, -2 and -4 included, finds nothing).
// Candidates are instances neither destroyed nor deactivated. Main thread only; not reentrant.
#pragma once
#include <cstdint>

class CInstance;
class ObjectType;

constexpr int32_t kTargetAll = -3;

enum : int32_t { kSearchNone = -1, kSearchTree = 1, kSearchScan = 2 };
// Scan or tree for a target; kSearchNone when the target object does not exist. Hands back the
// object it looked up (null for -3 and ids).
int32_t Collision_ChooseSearch(int32_t target, ObjectType** object);

// The first instance the shape touches, null when none; with notMe the caller is passed over.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe);
// Always precise, scanning.
CInstance* Command_InstancePosition(float x, float y, int32_t target);
bool Command_PositionMeeting(float x, float y, int32_t target);
// position_meeting: the tree with the point truncated to whole pixels, else the scan.
bool Collision_PositionMeetingQuery(double x, double y, int32_t target);
// An id target finds nothing; the first of equally distant instances wins.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);

// The caller's own shape placed at (x, y) for the test and put back afterwards (its box is left
// dirty). Without a caller they find nothing and move nothing.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// No solid instance, or no instance at all, meets the caller's shape at (x, y).
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y);

// Whether the instance matches a target as the tree searches filter: -3 any, an id that id, an
// object index the object or one descending from it.
bool Collision_TargetMatches(const CInstance* instance, int32_t target);

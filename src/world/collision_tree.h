// The collision tree: the running room's instances in an R-tree by bounding box, kept only while
// the archive's collision-tree option is on, with two intrusive lists of instances: the moved list
// (boxes to refresh before the next query or pass) and the check list (instances the next
// collision pass searches from). Setters only link an instance into the lists; the flush before
// each query or pass recomputes every moved box once.
//
// The tree holds the current room's instances only: an instance belongs to it from its entry into
// the running room (CollisionTree_AddInstance) until it is deleted or its persistent room is left.
#pragma once
#include <cstdint>

class CInstance;
class RTree;
struct RTreeBox;
struct WorldRoom;

// The options chunk's collision-tree flag.
bool CollisionTree_On();
// The tree, null until the first instance entered it.
RTree* CollisionTree_Get();

// Each does nothing while the option is off.
// A new instance of the running room joins the tree (made on first use) and the check list.
void CollisionTree_AddInstance(CInstance* instance);
// Into the moved list and the check list.
void CollisionTree_MarkMoved(CInstance* instance);
// Into the check list only.
void CollisionTree_MarkCheck(CInstance* instance);
// Recomputes the box of every moved instance that is neither destroyed nor deactivated (which
// updates its entry); the moved list ends empty.
void CollisionTree_Flush();
// Compute_BoundingBox's call with the box it had before: the entry follows the new box. Nothing for
// a destroyed or deactivated instance (its entry stays), one whose object has collisions off, or
// one that does not belong to the tree.
void CollisionTree_UpdateInstance(CInstance* instance, int32_t oldLeft, int32_t oldTop, int32_t oldRight,
                                  int32_t oldBottom);
// The instance's destructor: out of the tree and both lists (also with the option off).
void CollisionTree_RemoveInstance(CInstance* instance);
// A new tree of every instance of the current room, active or deactivated, that is not destroyed
// and whose object has collisions on.
void CollisionTree_Rebuild();
// Drops the tree (a large purge rebuilds it afterwards); the instances keep their membership.
void CollisionTree_Delete();
// Drops the tree and empties both lists (end of the run, tests).
void CollisionTree_Free();
// A persistent room is left: its instances leave the tree and both lists. Entered again: they come
// back (their boxes refreshed at the next flush).
void CollisionTree_LeaveRoom(WorldRoom* room);
void CollisionTree_EnterRoom(WorldRoom* room);

// The instance's box as the tree keeps it (left/right and top/bottom ordered).
RTreeBox CollisionTree_BoxOf(const CInstance* instance);

// The check list from its head, for the collision pass: the first link and the list's end.
struct InstanceLink;
InstanceLink* CollisionTree_CheckFirst();
const InstanceLink* CollisionTree_CheckEnd();
void CollisionTree_Unlink(InstanceLink* link);
// The moved list's length (tests).
int32_t CollisionTree_MovedCount();
int32_t CollisionTree_CheckCount();

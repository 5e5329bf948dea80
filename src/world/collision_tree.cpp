/*
 * Keeps an R-tree of instance boxes in step with the instances, doing the costly part late. A move
 * merely links the instance into the moved and check lists; CollisionTree_Flush later recomputes
 * each box, which leads back into CollisionTree_UpdateInstance and replaces the tree entry. Each
 * instance carries its own share of the state: m_treeMember says it belongs to the tree,
 * m_treeEntry that an entry exists, and m_treeBox the box that entry was stored under. The tree
 * and the lists hold plain pointers, so an instance has to be removed before its memory goes.
 */
#include "world/collision_tree.h"

#include <algorithm>

#include "archive/options.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/rtree.h"
#include "world/world_room.h"

namespace {

RTree* g_tree = nullptr;
// Both lists are circular with the head as sentinel: an empty head points at itself, so linking
// and unlinking need no null checks.
InstanceLink g_movedHead{&g_movedHead, &g_movedHead, nullptr, nullptr};
InstanceLink g_checkHead{&g_checkHead, &g_checkHead, nullptr, nullptr};

void Unlink(InstanceLink* link) {
  // A null owner means the link is in no list, which makes unlinking twice harmless.
  if (link->owner == nullptr) return;
  link->previous->next = link->next;
  link->next->previous = link->previous;
  link->next = link->previous = link;
  link->owner = nullptr;
}

// Right after the head, once.
void LinkInto(InstanceLink* head, InstanceLink* link) {
  // Unlinking first moves a link that is already listed to the front: with A, B in the list,
  // linking B gives B, A. It must come before head->next is read, which it may change.
  Unlink(link);
  link->owner = head;
  link->previous = head;
  link->next = head->next;
  head->next->previous = link;
  head->next = link;
}

void EmptyList(InstanceLink* head) {
  while (head->next != head) Unlink(head->next);
}

int32_t CountList(const InstanceLink* head) {
  int32_t n = 0;
  for (const InstanceLink* l = head->next; l != head; l = l->next) ++n;
  return n;
}

RTree* Tree() {
  if (g_tree == nullptr) g_tree = new RTree(1024);
  return g_tree;
}

bool CollisionsOn(const CInstance* instance) {
  return instance->m_object == nullptr || (instance->m_object->m_flags & kObjectFlagCollisions) != 0;
}

// Removal uses the box saved by PutEntry, because the instance's current box may have changed
// since and would lead to the wrong part of the tree.
void DropEntry(CInstance* instance) {
  if (!instance->m_treeEntry) return;
  instance->m_treeEntry = false;
  if (g_tree == nullptr) return;
  const RTreeBox box{instance->m_treeBox[0], instance->m_treeBox[1], instance->m_treeBox[2], instance->m_treeBox[3]};
  g_tree->Remove(box, instance, true);
}

// Any earlier entry must be dropped first; otherwise the instance would be in the tree twice and
// m_treeBox would describe just the newer one.
void PutEntry(CInstance* instance) {
  const RTreeBox box = CollisionTree_BoxOf(instance);
  Tree()->Insert(box, instance);
  instance->m_treeEntry = true;
  instance->m_treeBox[0] = box.minX;
  instance->m_treeBox[1] = box.minY;
  instance->m_treeBox[2] = box.maxX;
  instance->m_treeBox[3] = box.maxY;
}

// The rebuild's insertion: a clean box as it is, a dirty one recomputed first (without the
// update, which would pass over a deactivated instance).
void RebuildEntry(CInstance* instance) {
  if (instance->m_destroyed) return;
  // Membership is set even when the object's collisions are off, so a later box update can add the
  // entry once they are on.
  instance->m_treeMember = true;
  if (!CollisionsOn(instance)) return;
  if (instance->m_bboxDirty) instance->Compute_BoundingBox(false);
  DropEntry(instance);
  PutEntry(instance);
}

}  // namespace

bool CollisionTree_On() { return g_Options.collisionTree; }

RTree* CollisionTree_Get() { return g_tree; }

RTreeBox CollisionTree_BoxOf(const CInstance* i) {
  // Left may exceed right, or top bottom, and the tree needs them ordered: left 20 and right 4
  // give minX 4 and maxX 20.
  return RTreeBox{std::min(i->m_bboxLeft, i->m_bboxRight), std::min(i->m_bboxTop, i->m_bboxBottom),
                  std::max(i->m_bboxLeft, i->m_bboxRight), std::max(i->m_bboxTop, i->m_bboxBottom)};
}

void CollisionTree_AddInstance(CInstance* instance) {
  if (!CollisionTree_On() || instance == nullptr) return;
  Tree();
  // Set before the box is computed, since CollisionTree_UpdateInstance ignores instances that are
  // not members and no entry would be made.
  instance->m_treeMember = true;
  instance->Compute_BoundingBox(true);
  CollisionTree_MarkCheck(instance);
}

void CollisionTree_MarkMoved(CInstance* instance) {
  if (!CollisionTree_On()) return;
  LinkInto(&g_movedHead, &instance->m_movedLink);
  LinkInto(&g_checkHead, &instance->m_collisionLink);
}

void CollisionTree_MarkCheck(CInstance* instance) {
  if (!CollisionTree_On()) return;
  LinkInto(&g_checkHead, &instance->m_collisionLink);
}

void CollisionTree_Flush() {
  if (!CollisionTree_On()) return;
  while (g_movedHead.next != &g_movedHead) {
    InstanceLink* link = g_movedHead.next;
    // Unlinked before the state check, so skipped instances leave the list too and the loop can
    // end.
    Unlink(link);
    CInstance* instance = link->instance;
    if (!instance->m_destroyed && !instance->m_deactivated) instance->Compute_BoundingBox(true);
  }
}

void CollisionTree_UpdateInstance(CInstance* instance, int32_t, int32_t, int32_t, int32_t) {
  // The entry's own box is kept with the instance, so the old box is never searched for.
  if (!CollisionTree_On() || !instance->m_treeMember) return;
  if (instance->m_destroyed || instance->m_deactivated || !CollisionsOn(instance)) return;
  DropEntry(instance);
  PutEntry(instance);
}

void CollisionTree_RemoveInstance(CInstance* instance) {
  DropEntry(instance);
  instance->m_treeMember = false;
  Unlink(&instance->m_movedLink);
  Unlink(&instance->m_collisionLink);
}

void CollisionTree_Rebuild() {
  if (!CollisionTree_On()) return;
  CollisionTree_Delete();
  Tree();
  WorldRoom* room = g_WorldRoom;
  if (room == nullptr) return;
  for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) RebuildEntry(i);
  for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) RebuildEntry(i);
}

void CollisionTree_Delete() {
  // The entries go with the tree; membership stays with the instances.
  if (g_tree == nullptr) return;
  WorldRoom* room = g_WorldRoom;
  if (room != nullptr) {
    // A flag left set would make a later DropEntry try to remove an entry that the next tree never
    // held.
    for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) i->m_treeEntry = false;
    for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) i->m_treeEntry = false;
  }
  delete g_tree;
  g_tree = nullptr;
}

void CollisionTree_Free() {
  CollisionTree_Delete();
  EmptyList(&g_movedHead);
  EmptyList(&g_checkHead);
}

// Takes the room as a parameter instead of using g_WorldRoom, and works with the option off as
// well, since removal depends on each instance's own flags.
void CollisionTree_LeaveRoom(WorldRoom* room) {
  if (room == nullptr) return;
  for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) CollisionTree_RemoveInstance(i);
  for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) CollisionTree_RemoveInstance(i);
}

void CollisionTree_EnterRoom(WorldRoom* room) {
  if (!CollisionTree_On() || room == nullptr) return;
  // Deactivated instances get their entry back too, as they kept it while the room ran.
  for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) {
    RebuildEntry(i);
    // Active instances are searched from in the next pass; deactivated ones get an entry but no
    // mark, as the pass would skip them.
    if (!i->m_destroyed) CollisionTree_MarkCheck(i);
  }
  for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) RebuildEntry(i);
}

InstanceLink* CollisionTree_CheckFirst() { return g_checkHead.next; }
const InstanceLink* CollisionTree_CheckEnd() { return &g_checkHead; }
void CollisionTree_Unlink(InstanceLink* link) { Unlink(link); }
int32_t CollisionTree_MovedCount() { return CountList(&g_movedHead); }
int32_t CollisionTree_CheckCount() { return CountList(&g_checkHead); }

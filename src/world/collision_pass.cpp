/*
 * Finds overlapping instances and runs their collision events by one of two routes, both ending in
 * HandlePair. The tree route gathers candidate pairs into g_pairs first and runs events once the
 * searches are over, so no event can alter the tree or the check list while they are walked. The
 * table route runs events during its walk and relies on saved next nodes and creation serials
 * instead. HandlePair tests the overlap itself, because an earlier event of the same pass may have
 * moved or destroyed either instance.
 */
#include "world/collision_pass.h"

#include <vector>

#include "runtime/devtools_interface.h"
#include "world/collision_tree.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/rtree.h"

namespace {

struct Pair {
  CInstance* first;
  CInstance* second;
};

// The pass's pairs, emptied at the start of each pass (the capacity is kept).
std::vector<Pair> g_pairs;
int32_t g_passStamp = 0;

void GoBack(CInstance* i) {
  i->SetPosition(i->m_xPrevious, i->m_yPrevious);
  i->m_pathPosition = i->m_pathPositionPrevious;
}

void HandlePair(CInstance* first, CInstance* second, bool markSecond) {
  if (!Collision_Instance(first, second, true) || first->m_deactivated || second->m_deactivated) return;
  if (markSecond) CollisionTree_MarkCheck(second);
  if (first->m_solid || second->m_solid) {
    GoBack(first);
    GoBack(second);
  }
  Perform_Event_Object(first, second, EVENT_COLLISION, second->m_objectIndex);
  Perform_Event_Object(second, first, EVENT_COLLISION, first->m_objectIndex);
  // The solid flags are read afresh, since the events may have changed them. Each instance then
  // retries its move from the restored place: put back from 14 to 10 with m_hspeed 4 it tries 14
  // again, but stays at 10 if the event zeroed the speed. A retry that still overlaps is undone.
  if (first->m_solid || second->m_solid) {
    first->UpdatePath();
    second->UpdatePath();
    first->SetPosition(first->m_x + first->m_hspeed, first->m_y + first->m_vspeed);
    second->SetPosition(second->m_x + second->m_hspeed, second->m_y + second->m_vspeed);
    if (Collision_Instance(first, second, true)) {
      GoBack(first);
      GoBack(second);
    }
  }
}

bool HasCollisionEvent(CInstance* a, CInstance* b) {
  return a->m_object != nullptr && ObjectType_FindEvent(a->m_object, EVENT_COLLISION, b->m_objectIndex) != nullptr;
}

struct Mover {
  CInstance* instance;
};

bool CollectPair(CInstance* hit, void* context) {
  CInstance* mover = static_cast<Mover*>(context)->instance;
  // A stamp equal to g_passStamp marks an instance that has already searched as mover in this
  // pass, so its pair with this one was considered then. This keeps A-B from being queued again as
  // B-A.
  if (hit == mover || hit->m_collisionStamp == g_passStamp) return true;
  if (HasCollisionEvent(mover, hit) || HasCollisionEvent(hit, mover)) g_pairs.push_back(Pair{mover, hit});
  return true;
}

int32_t MaskFrames(const CInstance* i) {
  const int32_t sprite = i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex;
  return g_InstanceHooks.spriteExists(sprite) ? g_InstanceHooks.spriteFrameCount(sprite) : 0;
}

void TreePass() {
  g_pairs.clear();
  RTree* tree = CollisionTree_Get();
  if (tree != nullptr) {
    CollisionTree_Flush();
    std::vector<CInstance*> keep;
    const InstanceLink* end = CollisionTree_CheckEnd();
    for (InstanceLink* link = CollisionTree_CheckFirst(); link != end;) {
      // Unlinking points the link at itself, so its successor must be read beforehand.
      InstanceLink* next = link->next;
      CInstance* mover = link->instance;
      if (!mover->m_destroyed && !mover->m_deactivated) {
        Mover context{mover};
        tree->Search(CollisionTree_BoxOf(mover), &CollectPair, &context);
        // Animated precise masks are examined again next pass even when they stay still.
        if (mover->m_preciseMask && MaskFrames(mover) > 1) keep.push_back(mover);
        mover->m_collisionStamp = g_passStamp;
      }
      CollisionTree_Unlink(link);
      link = next;
    }
    ++g_passStamp;
    // Marked after the walk, because the Unlink at the end of each turn would take a mover marked
    // there straight off the list again.
    for (CInstance* i : keep) CollisionTree_MarkCheck(i);
  }
  // The pairs hold instances only marked destroyed by the events (the purge comes later).
  for (size_t k = 0; k < g_pairs.size(); ++k) HandlePair(g_pairs[k].first, g_pairs[k].second, true);
}

bool Examined(const CInstance* i, int64_t serial) {
  return !i->m_destroyed && !i->m_deactivated && i->m_creationSerial <= serial;
}

void PairTablePass() {
  for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
    // A copy, and a count read anew each turn, so events that change the table leave this entry's
    // values intact.
    const CollisionPair pair = g_CollisionPairs.items[k];
    if (!pair.active || pair.a == nullptr || pair.b == nullptr || pair.a->m_instances.head == nullptr) continue;
    // Instances with a later creation serial, such as those created by this entry's events, are
    // passed over by Examined.
    const int64_t serial = CreationSerial_BeginPass();
    for (InstanceListNode* na = pair.a->m_instances.head; na != nullptr;) {
      InstanceListNode* nextA = na->next;
      CInstance* a = na->value;
      if (Examined(a, serial)) {
        for (InstanceListNode* nb = pair.b->m_instances.head; nb != nullptr;) {
          InstanceListNode* nextB = nb->next;
          CInstance* b = nb->value;
          if (Examined(b, serial)) HandlePair(a, b, false);
          nb = nextB;
        }
      }
      na = nextA;
    }
  }
}

}  // namespace

void HandleCollision() {
  const ProfilerSection section(kSectionHandleCollision);
  if (CollisionTree_On()) {
    TreePass();
  } else {
    PairTablePass();
  }
}

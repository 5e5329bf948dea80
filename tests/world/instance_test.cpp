/*
 * Follows an instance from construction and binding to an object, through sprite, object and
 * parent changes, to destruction and garbage collection. The state to keep consistent is spread
 * out: an object's own and family lists, the room's active list, the queues of changed instances
 * and the script object table. Two operations work in stages, and the tests check the state
 * between them: ChangeObject updates the instance at once but leaves the lists to
 * CommitObjectChange, and Instance_Destroy marks an instance that PurgeDeletedInstances later
 * removes.
 */
#include "world/instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects_fixture.h"
#include "room/running_room.h"
#include "world/event_dispatch.h"
#include "world/object_builtins.h"
#include "world/object_type.h"
#include "world/with.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/variables.h"

using namespace objfix;

namespace {

// Follows the forward links from the head, so the result shows order and duplicates. The stored
// count is a separate value, which the tests compare on its own.
std::vector<CInstance*> Members(const InstanceList& list) {
  std::vector<CInstance*> out;
  for (const InstanceListNode* n = list.head; n != nullptr; n = n->next) out.push_back(n->value);
  return out;
}

// Instances already marked as destroyed are still listed here until the purge.
std::vector<CInstance*> RoomOrder() {
  std::vector<CInstance*> out;
  for (CInstance* i = g_RunRoom->m_active.head; i != nullptr; i = i->m_roomNext) out.push_back(i);
  return out;
}

// A link that is in no list points to itself in both directions and has no owner; null neighbours
// would not pass.
bool Unlinked(const InstanceLink& l) { return l.next == &l && l.previous == &l && l.owner == nullptr; }

// 0 obj_def (defaults below), 1 obj_grand, 2 obj_parent (parent 1), 3 obj_child (parent 2),
// 4 obj_other (depth 25), 5 obj_events (Destroy 0, Clean Up 1)
std::vector<ObjectSpec> Objects() {
  std::vector<ObjectSpec> s = {
      Object("obj_def"),       Object("obj_grand"),
      Object("obj_parent", 1), Object("obj_child", 2),
      Object("obj_other"),     Object("obj_events", -100, {{EVENT_DESTROY, 0, 0}, {EVENT_CLEANUP, 0, 1}})};
  // Sprite, mask, depth and solid differ from the 0, 0, 0 and false of an unbound instance, so
  // finding them on an instance proves that they came from the object.
  s[0].sprite = 3;
  s[0].mask = 8;
  s[0].depth = -20;
  s[0].solid = true;
  s[0].persistent = true;
  s[0].visible = false;
  s[4].depth = 25;
  return s;
}

}  // namespace

TEST(Instances, ConstructionDefaultsAndObjectBinding) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  // A recognisable value: the new instance must carry the serial current at its construction.
  g_CreationSerial = 41;
  auto* i = new CInstance(12.5f, -3.0f, 100123, 0, true);
  EXPECT_EQ(i->m_x, 12.5f);
  EXPECT_EQ(i->m_xStart, 12.5f);
  EXPECT_EQ(i->m_xPrevious, 12.5f);
  EXPECT_EQ(i->m_y, -3.0f);
  EXPECT_EQ(i->m_yStart, -3.0f);
  EXPECT_EQ(i->m_yPrevious, -3.0f);
  EXPECT_EQ(i->m_id, 100123);
  EXPECT_EQ(i->m_creationSerial, 41);
  EXPECT_EQ(i->m_imageSpeed, 1.0f);
  EXPECT_EQ(i->m_imageXScale, 1.0f);
  EXPECT_EQ(i->m_imageYScale, 1.0f);
  EXPECT_EQ(i->m_imageAlpha, 1.0f);
  EXPECT_EQ(i->m_imageBlend, 0xFFFFFFu);
  EXPECT_EQ(i->m_gravityDirection, 270.0f);
  for (int32_t a : i->m_alarm) EXPECT_EQ(a, -1);
  EXPECT_EQ(i->m_pathIndex, -1);
  EXPECT_EQ(i->m_pathScale, 1.0f);
  EXPECT_EQ(i->m_timelineIndex, -1);
  EXPECT_EQ(i->m_timelineSpeed, 1.0f);
  EXPECT_EQ(i->m_layer, -1);
  EXPECT_EQ(i->m_collisionStamp, -1);
  EXPECT_EQ(i->m_mouseOverState, 2);
  EXPECT_EQ(i->m_speed, 0.0f);
  EXPECT_FALSE(i->m_destroyed);
  EXPECT_TRUE(Unlinked(i->m_collisionLink));
  EXPECT_TRUE(Unlinked(i->m_movedLink));
  // From the object.
  EXPECT_EQ(i->m_objectIndex, 0);
  EXPECT_EQ(i->m_object, ObjectType_Find(0));
  EXPECT_EQ(i->m_spriteIndex, 3);
  EXPECT_EQ(i->m_maskIndex, 8);
  EXPECT_EQ(i->m_depth, -20.0f);
  EXPECT_TRUE(i->m_solid);
  EXPECT_FALSE(i->m_visible);
  EXPECT_TRUE(i->m_persistent);
  EXPECT_TRUE(i->m_bboxDirty);
  // A script object of kind instance with the game's instance variables.
  EXPECT_EQ(i->m_objectKind, OBJECT_KIND_INSTANCE);
  ASSERT_GE(i->m_tableIndex, 0);
  EXPECT_EQ(ObjectTable.items[i->m_tableIndex], i);
  RValue v;
  v.real = 7;
  v.flags = 0;
  v.kind = VALUE_REAL;
  EXPECT_TRUE(Variable_SetById(i, kVariableSlotBase + 1, kArrayIndexNone, &v));
  RValue read;
  // Cleared first, so that the 7 can only come from the getter.
  Value_Clear(&read);
  EXPECT_TRUE(Variable_GetById(i, kVariableSlotBase + 1, kArrayIndexNone, &read));
  EXPECT_EQ(read.real, 7);
  // An object's family list includes its own instances, not just those of its descendants.
  EXPECT_EQ(Members(ObjectType_Find(0)->m_instances), std::vector<CInstance*>{i});
  EXPECT_EQ(Members(ObjectType_Find(0)->m_familyInstances), std::vector<CInstance*>{i});

  // Saved now because the instance cannot be read after the delete. Its destructor alone must
  // empty the slot and leave both object lists, without a purge.
  const int32_t slot = i->m_tableIndex;
  delete i;
  EXPECT_EQ(ObjectTable.items[slot], nullptr);
  EXPECT_EQ(ObjectType_Find(0)->m_instances.count, 0);
  EXPECT_EQ(ObjectType_Find(0)->m_familyInstances.count, 0);
}

TEST(Instances, WithoutAnObjectTheyKeepTheirConstructionValues) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  struct Case {
    int32_t given;
    int32_t objectIndex;
  };
  // A given index of -1 is stored as 0 but binds nothing, even though object 0 exists, and the
  // unknown 50 is kept as it is. An index of 0 therefore does not prove a binding; m_object does.
  for (const Case c : {Case{-1, 0}, Case{50, 50}}) {
    SCOPED_TRACE(c.given);
    CInstance i(1, 2, 100001, c.given, true);
    EXPECT_EQ(i.m_objectIndex, c.objectIndex);
    EXPECT_EQ(i.m_object, nullptr);
    EXPECT_EQ(i.m_spriteIndex, 0);
    EXPECT_EQ(i.m_maskIndex, 0);
    EXPECT_EQ(i.m_depth, 0.0f);
    EXPECT_FALSE(i.m_visible);
    EXPECT_FALSE(i.m_solid);
    EXPECT_EQ(ObjectType_Find(0)->m_instances.count, 0);
  }
}

TEST(Instances, SpriteChangesKeepImageIndexWithinTheFrames) {
  GameScope game;
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  g_InstanceHooks.spriteFrameCount = [](int32_t) { return 4; };
  struct Case {
    int32_t sprite;
    float before, after;
  };
  // With 4 frames, 4.5 is past the end and restarts at 0 rather than wrapping to 0.5, while 3.9
  // stays. Sprite 2 does not exist and counts 0 frames, so 0.5 is reset too. Negative values are
  // left alone in both cases.
  const Case cases[] = {{1, 4.5f, 0.0f}, {1, 3.9f, 3.9f},   {1, -2.0f, -2.0f}, {2, 0.5f, 0.0f},
                        {2, 0.0f, 0.0f}, {2, -0.5f, -0.5f}, {2, -1.5f, -1.5f}};
  CInstance i(0, 0, 100001, 7, false);
  for (const Case& c : cases) {
    i.m_imageIndex = c.before;
    i.m_bboxDirty = false;
    i.SetSpriteIndex(c.sprite);
    EXPECT_EQ(i.m_imageIndex, c.after) << c.sprite << " " << c.before;
    EXPECT_EQ(i.GetImageCount(), c.sprite == 1 ? 4 : 0);
    EXPECT_TRUE(i.m_bboxDirty);
  }
}

TEST(Instances, ObjectChangeWaitsForTheCommit) {
  for (const bool layers : {false, true}) {
    SCOPED_TRACE(layers);
    GameScope game;
    ArchiveImage image;
    ASSERT_TRUE(LoadObjects(image, Objects()));
    game.StartRoom();
    Version2Mode = layers;
    CInstance* first = g_RunRoom->AddInstance(0, 0, 1);  // depth 0
    CInstance* moved = g_RunRoom->AddInstance(0, 0, 1);  // depth 0
    CInstance* deep = g_RunRoom->AddInstance(0, 0, 4);   // depth 25
    ASSERT_EQ(RoomOrder(), (std::vector<CInstance*>{first, moved, deep}));

    // The instance goes from object 1 through 3 and 0 to 4. m_previousObject must stay at object 1
    // throughout, because that object's lists still hold the instance and the commit has to take
    // it out there.
    moved->ChangeObject(3);
    moved->ChangeObject(0);
    moved->ChangeObject(4);
    EXPECT_EQ(moved->m_objectIndex, 4);
    EXPECT_EQ(moved->m_object, ObjectType_Find(4));
    EXPECT_EQ(moved->m_previousObject, ObjectType_Find(1));
    EXPECT_EQ(moved->m_depth, layers ? 0.0f : 25.0f);
    // Each change adds an entry, even for the same instance. The depth queue holds it once,
    // although the depth went to -20 and then to 25; with layers the depth stays 0 and nothing is
    // queued.
    EXPECT_EQ(g_ChangedInstances.m_count, 3);
    EXPECT_EQ(g_DepthChangedInstances.m_count, layers ? 0 : 1);
    // Still in the old object's lists until the commit.
    EXPECT_EQ(Members(ObjectType_Find(1)->m_instances), (std::vector<CInstance*>{first, moved}));
    EXPECT_EQ(ObjectType_Find(4)->m_instances.count, 1);

    // The step may commit each queued entry.
    for (int32_t k = 0; k < g_ChangedInstances.m_count; ++k)
      static_cast<CInstance*>(g_ChangedInstances.m_items[k])->CommitObjectChange();
    // The loop committed the same instance three times. The first commit moves it and clears
    // m_previousObject; the other two must not enter it in the new lists again.
    EXPECT_EQ(Members(ObjectType_Find(1)->m_instances), std::vector<CInstance*>{first});
    EXPECT_EQ(Members(ObjectType_Find(4)->m_instances), (std::vector<CInstance*>{deep, moved}));
    EXPECT_EQ(moved->m_previousObject, nullptr);
    // Without layers the room is ordered by rising depth, and the moved instance, now at 25, lands
    // behind the one already there. With layers it keeps its place.
    EXPECT_EQ(RoomOrder(),
              layers ? (std::vector<CInstance*>{first, moved, deep}) : (std::vector<CInstance*>{first, deep, moved}));
    EXPECT_EQ(g_RunRoom->m_active.count, 3);
  }
}

TEST(Instances, ParentChangesAndDeletedObjectsLeaveNoStaleListEntries) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* child = g_RunRoom->AddInstance(0, 0, 3);
  CInstance* parent = g_RunRoom->AddInstance(0, 0, 2);
  EXPECT_EQ(Members(ObjectType_Find(1)->m_familyInstances), (std::vector<CInstance*>{child, parent}));

  // obj_child moves under obj_other: its instance leaves the old ancestors' family lists.
  Object_SetParentChecked(3, 4);
  // Reparenting has to update the whole chain: obj_grand is two levels up and must drop the
  // instance just as obj_parent does.
  EXPECT_EQ(Members(ObjectType_Find(1)->m_familyInstances), std::vector<CInstance*>{parent});
  EXPECT_EQ(Members(ObjectType_Find(2)->m_familyInstances), std::vector<CInstance*>{parent});
  EXPECT_EQ(Members(ObjectType_Find(4)->m_familyInstances), std::vector<CInstance*>{child});

  // obj_parent is deleted while an instance of it lives: the instance loses its binding and
  // obj_grand's family list forgets it.
  Object_SetParentChecked(3, 2);
  ASSERT_TRUE(Object_Delete(2));
  // The stored index stays 2 while the pointer is cleared, so the index can name an object that is
  // gone.
  EXPECT_EQ(parent->m_object, nullptr);
  EXPECT_EQ(parent->m_objectIndex, 2);
  EXPECT_EQ(ObjectType_Find(3)->m_parentObject, nullptr);
  // Both instances are missing: one lost its object, and obj_child lost the parent that connected
  // it to obj_grand. With_Begin on obj_grand therefore finds nothing to visit.
  EXPECT_EQ(ObjectType_Find(1)->m_familyInstances.count, 0);
  WithState with;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  EXPECT_EQ(With_Begin(&with, &self, &other, 1), 0);

  // An instance deleted before its object change was committed leaves every list and queue.
  child->ChangeObject(0);
  // The instance is still in the lists of object 3 while its index already says 0, and its change
  // is queued. A queue entry that survived the purge would point to a deleted instance.
  Instance_Destroy(child);
  g_RunRoom->PurgeDeletedInstances();
  EXPECT_EQ(ObjectType_Find(3)->m_instances.count, 0);
  EXPECT_EQ(ObjectType_Find(0)->m_instances.count, 0);
  EXPECT_EQ(g_ChangedInstances.m_count, 0);
  EXPECT_EQ(g_DepthChangedInstances.m_count, 0);
  EXPECT_EQ(RoomOrder(), std::vector<CInstance*>{parent});
}

TEST(Instances, DestructionHasTwoStages) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 5);
  CInstance* b = g_RunRoom->AddInstance(0, 0, 5);
  const int32_t idA = a->m_id;
  // Runs inside the Destroy event: the events are already flagged as done, but the instance is not
  // yet marked as destroyed.
  Behaviour(0) = [](CInstance* self, CInstance*) { EXPECT_TRUE(self->m_destroyEventsDone && !self->m_destroyed); };

  Instance_Destroy(a);
  // The repeated call must do nothing: there is one Destroy and one Clean Up, and the deleted
  // count stays at 1.
  Instance_Destroy(a);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Hits()[0].context.eventType, EVENT_DESTROY);
  EXPECT_EQ(Hits()[1].context.eventType, EVENT_CLEANUP);
  EXPECT_TRUE(a->m_destroyed);
  EXPECT_EQ(g_RoomDeletedCount, 1);
  // Marked, not gone: the id still finds it until the purge.
  EXPECT_EQ(Instance_FindById(idA), a);
  EXPECT_EQ(RoomOrder(), (std::vector<CInstance*>{a, b}));

  // A script error left pending by the Destroy event skips Clean Up.
  Hits().clear();
  Behaviour(0) = [](CInstance*, CInstance*) { g_ErrorState.pendingError = 1; };
  Instance_Destroy(b);
  // Reset by hand, so that the error does not carry over into the purge and the later tests.
  g_ErrorState.pendingError = 0;
  EXPECT_EQ(HitCodes(), std::vector<int32_t>{0});

  g_RunRoom->PurgeDeletedInstances();
  EXPECT_EQ(Instance_FindById(idA), nullptr);
  // The instance whose Clean Up was skipped is gone as well, so the pending error did not stop its
  // destruction.
  EXPECT_EQ(g_RunRoom->m_active.count, 0);
  EXPECT_EQ(ObjectType_Find(5)->m_instances.count, 0);
}

TEST(Instances, RoomInstancesAreCollectorRoots) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* active = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* asleep = g_RunRoom->AddInstance(0, 0, 0);
  SetActive(asleep, false);
  EXPECT_TRUE(asleep->m_deactivated);
  const bool saved = g_GCEnabled;
  // Collection is switched on just for this call and the former setting is put back.
  g_GCEnabled = true;
  GC_Collect(nullptr);
  g_GCEnabled = saved;
  // A slot that still holds its pointer shows that the instance was not collected. The test
  // registers no root itself, so membership in the room has to keep both alive, the deactivated
  // one included.
  EXPECT_EQ(ObjectTable.items[active->m_tableIndex], active);
  EXPECT_EQ(ObjectTable.items[asleep->m_tableIndex], asleep);
  SetActive(asleep, true);
  EXPECT_FALSE(asleep->m_deactivated);
  EXPECT_EQ(g_RunRoom->m_active.count, 2);
}

// The running room: the depth list, running copies made from assets, the purge, activation
// changes, persistent rooms, carried-over persistent instances and the room's creation code.
#include "room/running_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "room/instance_copy.h"
#include "room/instance_lists.h"
#include "room/room_table.h"
#include "room_fixture.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variables.h"

using objfix::Behaviour;
using objfix::HitCodes;
using objfix::Hits;
using roomfix::Active;
using roomfix::Deactivated;
using roomfix::Enter;
using roomfix::Leave;
using roomfix::ObjectMembers;
using roomfix::Record;
using roomfix::RoomGame;

namespace {

lumarc::RoomSpec NamedRoom(const char* name, std::vector<lumarc::RoomInstanceSpec> instances = {}) {
  lumarc::RoomSpec r;
  r.name = name;
  r.instances = std::move(instances);
  return r;
}

std::vector<int32_t> Ids(const std::vector<CInstance*>& list) {
  std::vector<int32_t> ids;
  for (const CInstance* i : list) ids.push_back(i->m_id);
  return ids;
}

}  // namespace

TEST(DepthList, AscendingDepthWithEqualDepthsInInsertionOrder) {
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm")}));
  ASSERT_TRUE(Enter(0));
  Room* room = g_RunRoom;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    float depth;
    int32_t position;  // where the new instance lands
  };
  // Walking from the tail makes a new instance the last of its depth; NaN compares with nothing.
  const Step steps[] = {{0, 0}, {0, 1}, {0, 2}, {-10, 0}, {5, 4}, {0, 4}, {nan, 0}, {-10, 2}, {100, 8}};
  std::vector<CInstance*> expected;
  for (const Step& s : steps) {
    CInstance* i = room->AddInstanceAtDepth(0, 0, s.depth, roomfix::kPlain);
    expected.insert(expected.begin() + s.position, i);
    ASSERT_EQ(Active(), expected) << "depth " << s.depth;
  }
  EXPECT_EQ(room->m_active.count, 9);
  EXPECT_EQ(room->m_active.tail, expected.back());

  // A depth change re-sorts by removing and inserting: the instance goes after its new equals.
  CInstance* moved = expected[1];  // the first -10, moved to depth 0: after the three 0s and F
  moved->m_depth = 0;
  DepthList_Remove(&room->m_active, moved);
  DepthList_Insert(&room->m_active, moved);
  EXPECT_EQ(Active()[6], moved);
  EXPECT_EQ(moved->m_sortedDepth, 0.0f);
  EXPECT_EQ(room->m_active.count, 9);
  EXPECT_EQ(Instance_FindById(moved->m_id), moved);
}

// The run index must place every instance where the walk from the tail would: after the last
// instance whose sorted depth is at or below its own (NaN depths compare with nothing). Random
// inserts, removals and depth changes are held against that walk on a plain vector.
TEST(DepthList, IndexedInsertMatchesTheWalkFromTheTail) {
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm")}));
  ASSERT_TRUE(Enter(0));
  Room* room = g_RunRoom;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float depths[] = {0, 1, -1, 5, 0.5f, -0.0f, nan, 1e30f, -1e30f};
  std::vector<CInstance*> model;
  auto walkInsert = [&model](CInstance* i) {
    size_t at = model.size();
    while (at > 0 && !(model[at - 1]->m_sortedDepth <= i->m_depth)) --at;
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), i);
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    const uint32_t action = next(10);
    if (action < 6 || model.empty()) {
      const float depth = depths[next(9)];
      CInstance* i = room->AddInstanceAtDepth(0, 0, depth, roomfix::kPlain);
      walkInsert(i);
    } else {
      CInstance* i = model[next(static_cast<uint32_t>(model.size()))];
      model.erase(std::remove(model.begin(), model.end(), i), model.end());
      if (action < 8) {
        DepthList_Remove(&room->m_active, i);
        i->m_depth = depths[next(9)];
        walkInsert(i);
        DepthList_Insert(&room->m_active, i);
      } else {
        InstanceIdMap_Remove(i);
        DepthList_Unlink(&room->m_active, i, 1);
      }
    }
    ASSERT_EQ(Active(), model) << "step " << step;
  }
  EXPECT_EQ(room->m_active.count, static_cast<int32_t>(model.size()));
}

TEST(RunningCopy, IsMadeFromTheAssetWithTheRecordsIdsAndTheirCreationEvents) {
  RoomGame game;
  lumarc::RoomInstanceSpec first = Record(roomfix::kPlain, 100010, 16, 24);
  first.creationCode = roomfix::kInstanceCode;
  first.preCreationCode = roomfix::kPreCreationCode;
  first.xscale = 2;
  first.yscale = -1;
  first.colour = 0x3300FF00;
  first.rotation = 45;
  lumarc::RoomSpec room = NamedRoom("rm", {first, Record(-5, 100011), Record(roomfix::kDeep, 100012),
                                           Record(roomfix::kPlain, 100013), Record(roomfix::kFront, 100014)});
  lumarc::RoomTileSpec tile;
  tile.x = 8;
  tile.depth = 50;
  tile.colour = 0x80ABCDEF;
  room.tiles = {tile};
  ASSERT_TRUE(game.Load({room}));
  const int32_t lastId = g_LastInstanceId;

  ASSERT_TRUE(RunningRoom_Enter(0));
  Room* copy = g_RunRoom;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, Room_Data(0));
  EXPECT_EQ(RunningRooms_Get(0), copy);
  EXPECT_EQ(g_RunRoomIndex, 0);
  EXPECT_EQ(Room_Data(0)->m_active.count, 0);  // the asset holds no instances
  EXPECT_EQ(g_LastInstanceId, lastId);         // the records' own ids
  EXPECT_EQ(Ids(Active()), (std::vector<int32_t>{100014, 100010, 100013, 100012}));
  std::vector<int32_t> pending(copy->m_pendingCreationIds, copy->m_pendingCreationIds + copy->m_pendingCreationCount);
  EXPECT_EQ(pending, (std::vector<int32_t>{100010, 100012, 100013, 100014}));

  CInstance* a = Instance_FindById(100010);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_x, 16.0f);
  EXPECT_EQ(a->m_imageXScale, 2.0f);
  EXPECT_EQ(a->m_imageYScale, -1.0f);
  EXPECT_EQ(a->m_imageBlend, 0x00FF00u);
  EXPECT_FLOAT_EQ(a->m_imageAlpha, 0x33 / 255.0f);
  EXPECT_EQ(a->m_imageAngle, 45.0f);
  EXPECT_EQ(ObjectMembers(roomfix::kPlain), (std::vector<CInstance*>{a, Instance_FindById(100013)}));
  ASSERT_EQ(copy->m_tileCount, 1);
  EXPECT_EQ(copy->m_tiles[0].x, 8.0f);
  EXPECT_EQ(copy->m_tiles[0].depth, 50.0f);
  EXPECT_EQ(copy->m_tiles[0].blend, 0xABCDEF);
  EXPECT_TRUE(copy->m_tiles[0].visible);

  // Creation in record order; an instance destroyed by an earlier one's Create is skipped.
  Behaviour(2) = [](CInstance* self, CInstance*) {
    if (self->m_id == 100010) Instance_Destroy(Instance_FindById(100013));
  };
  RunningRoom_PerformCreation();
  std::vector<std::pair<int32_t, int32_t>> calls;
  for (const objfix::Hit& h : Hits()) calls.push_back({h.code, h.self->m_id});
  // The Create event destroys 100013 (its Destroy and Clean Up run inside it); 100013 gets nothing more.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 100010},
                                                             {roomfix::kPreCreationCode, 100010},
                                                             {2, 100010},
                                                             {3, 100013},
                                                             {4, 100013},
                                                             {roomfix::kInstanceCode, 100010}}));
  EXPECT_EQ(copy->m_pendingCreationIds, nullptr);
  EXPECT_EQ(copy->m_pendingCreationCount, 0);
  Hits().clear();
  RunningRoom_PerformCreation();  // nothing left
  EXPECT_TRUE(Hits().empty());
}

TEST(RunningRoom, PurgeDeletesTheMarkedActiveInstancesOnly) {
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm")}));
  Enter(0);
  Room* room = g_RunRoom;
  CInstance* a = room->AddInstance(0, 0, roomfix::kDeep);
  CInstance* b = room->AddInstance(0, 0, roomfix::kDeep);
  CInstance* c = room->AddInstance(0, 0, roomfix::kDeep);
  CInstance* asleep = room->AddInstance(0, 0, roomfix::kDeep);
  EXPECT_EQ(Ids(Active()), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
  asleep->SetDeactivated(true);
  room->ApplyActivationChanges();
  const int32_t idA = a->m_id, idC = c->m_id;

  Instance_Destroy(a);
  Instance_Destroy(c);
  Instance_Destroy(asleep);
  EXPECT_EQ(g_RoomDeletedCount, 3);
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, b, c}));  // marked, still listed
  room->PurgeDeletedInstances();
  EXPECT_EQ(g_RoomDeletedCount, 0);
  EXPECT_EQ(Active(), std::vector<CInstance*>{b});
  EXPECT_EQ(room->m_active.count, 1);
  EXPECT_EQ(Instance_FindById(idA), nullptr);
  EXPECT_EQ(Instance_FindById(idC), nullptr);
  EXPECT_EQ(ObjectMembers(roomfix::kDeep), std::vector<CInstance*>{b});
  // The deactivated list is not walked.
  EXPECT_EQ(Deactivated(), std::vector<CInstance*>{asleep});

  // Removing an instance takes it off whichever list holds it.
  room->RemoveInstance(asleep);
  EXPECT_TRUE(Deactivated().empty());
  EXPECT_EQ(room->m_deactivated.count, 0);
  room->RemoveInstance(b);
  EXPECT_TRUE(Active().empty());
  EXPECT_EQ(room->m_active.count, 0);
}

TEST(RunningRoom, ActivationChangesMoveInstancesBetweenTheListsAndTheObjectLists) {
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm")}));
  Enter(0);
  Room* room = g_RunRoom;
  CInstance* a = room->AddInstance(0, 0, roomfix::kPlain);
  CInstance* b = room->AddInstance(0, 0, roomfix::kPlain);
  CInstance* deep = room->AddInstance(0, 0, roomfix::kDeep);

  a->SetDeactivated(true);
  deep->SetDeactivated(true);
  room->ApplyActivationChanges();
  EXPECT_EQ(Active(), std::vector<CInstance*>{b});
  EXPECT_EQ(Deactivated(), (std::vector<CInstance*>{a, deep}));
  EXPECT_EQ(ObjectMembers(roomfix::kPlain), std::vector<CInstance*>{b});
  EXPECT_TRUE(ObjectMembers(roomfix::kDeep).empty());
  EXPECT_TRUE(room->HoldsDeactivated(a));
  EXPECT_FALSE(room->HoldsActive(a));
  EXPECT_TRUE(room->HoldsActive(b));
  EXPECT_EQ(Instance_FindById(a->m_id), a);  // still found by id

  // Reactivated: back in depth order, after its equals, and in its object's lists once.
  a->SetDeactivated(false);
  room->ApplyActivationChanges();
  room->ApplyActivationChanges();
  EXPECT_EQ(Active(), (std::vector<CInstance*>{b, a}));
  EXPECT_EQ(Deactivated(), std::vector<CInstance*>{deep});
  EXPECT_EQ(ObjectMembers(roomfix::kPlain), (std::vector<CInstance*>{b, a}));
  EXPECT_EQ(room->m_active.count, 2);
  EXPECT_EQ(room->m_deactivated.count, 1);

  // Deleting an instance outside the room code still leaves no list pointing at it.
  delete deep;
  EXPECT_TRUE(Deactivated().empty());
  EXPECT_EQ(room->m_deactivated.count, 0);
  delete b;
  EXPECT_EQ(Active(), std::vector<CInstance*>{a});
}

TEST(RoomFlow, APersistentRoomIsKeptAndRevisitedWithoutCreation) {
  RoomGame game;
  lumarc::RoomSpec kept = NamedRoom("rm_kept", {Record(roomfix::kPlain, 100020), Record(roomfix::kDeep, 100021)});
  kept.persistent = true;
  kept.creationCode = roomfix::kRoomCode;
  ASSERT_TRUE(game.Load({kept, NamedRoom("rm_other", {Record(roomfix::kPlain, 100030)})}));

  ASSERT_TRUE(Enter(0));
  Room* copy = g_RunRoom;
  CInstance* plain = Instance_FindById(100020);
  CInstance* deep = Instance_FindById(100021);
  CInstance* made = copy->AddInstance(7, 8, roomfix::kDeep);
  CInstance* asleep = copy->AddInstance(0, 0, roomfix::kFront);
  asleep->SetDeactivated(true);
  copy->ApplyActivationChanges();
  plain->m_x = 99;
  const int32_t madeId = made->m_id;
  const int32_t asleepId = asleep->m_id;

  Leave();
  EXPECT_EQ(g_RunRoom, nullptr);
  EXPECT_EQ(RunningRooms_Get(0), copy);
  EXPECT_EQ(Ids(std::vector<CInstance*>{copy->m_active.head, copy->m_active.tail}),
            (std::vector<int32_t>{100020, madeId}));
  // Out of reach while another room runs: no object list, no id.
  EXPECT_TRUE(ObjectMembers(roomfix::kPlain).empty());
  EXPECT_EQ(Instance_FindById(100020), nullptr);
  EXPECT_EQ(Instance_FindById(asleepId), nullptr);

  // The instances survive a collection while their room is not current.
  const bool savedGC = g_GCEnabled;
  g_GCEnabled = true;
  GC_Collect(nullptr);
  g_GCEnabled = savedGC;
  EXPECT_EQ(ObjectTable.items[plain->m_tableIndex], plain);
  EXPECT_EQ(ObjectTable.items[asleep->m_tableIndex], asleep);

  ASSERT_TRUE(Enter(1));
  Room* other = g_RunRoom;
  EXPECT_EQ(RunningRooms_Get(1), other);
  Leave();
  EXPECT_EQ(RunningRooms_Get(1), nullptr);  // not persistent: deleted

  Hits().clear();
  EXPECT_FALSE(Enter(0));
  EXPECT_EQ(g_RunRoom, copy);
  EXPECT_EQ(Active(), (std::vector<CInstance*>{plain, deep, made}));
  EXPECT_EQ(plain->m_x, 99.0f);
  EXPECT_EQ(Instance_FindById(100020), plain);
  EXPECT_EQ(Instance_FindById(madeId), made);
  EXPECT_EQ(Instance_FindById(asleepId), asleep);
  EXPECT_EQ(ObjectMembers(roomfix::kPlain), std::vector<CInstance*>{plain});
  EXPECT_EQ(ObjectMembers(roomfix::kDeep), (std::vector<CInstance*>{deep, made}));
  EXPECT_EQ(Deactivated(), std::vector<CInstance*>{asleep});
}

TEST(RoomFlow, PersistentInstancesAreCarriedIntoTheNextRooms) {
  RoomGame game;
  lumarc::RoomSpec start =
      NamedRoom("rm_start", {Record(roomfix::kKeeper, 100040, 1, 2), Record(roomfix::kPlain, 100041)});
  // The next room places an instance with the keeper's id: the carried state takes it over.
  lumarc::RoomSpec next =
      NamedRoom("rm_next", {Record(roomfix::kPlain, 100050), Record(roomfix::kKeeper, 100040, 300, 300)});
  lumarc::RoomSpec last = NamedRoom("rm_last", {Record(roomfix::kDeep, 100060)});
  ASSERT_TRUE(game.Load({start, next, last}));

  ASSERT_TRUE(Enter(0));
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{5, 1, 2}));  // keeper Create; plain Pre-create, Create
  CInstance* keeper = Instance_FindById(100040);
  ASSERT_NE(keeper, nullptr);
  keeper->m_x = 77;
  keeper->m_alarm[3] = 12;
  RValue* slot = keeper->GetSlot(1);
  Value_SetReal(slot, 3.5);
  Leave();
  ASSERT_EQ(CarriedInstances_Count(), 1);
  CInstance* carried = CarriedInstances_Get(0);
  EXPECT_EQ(carried->m_id, 100040);
  EXPECT_EQ(carried->m_x, 77.0f);
  EXPECT_TRUE(ObjectMembers(roomfix::kKeeper).empty());  // the copy is in no object list
  EXPECT_EQ(Instance_FindById(100040), nullptr);

  Hits().clear();
  ASSERT_TRUE(RunningRoom_Enter(1));
  RunningRoom_CarryIn();
  EXPECT_EQ(CarriedInstances_Count(), 0);
  CInstance* taken = Instance_FindById(100040);
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(taken->m_carriedOver);
  EXPECT_EQ(taken->m_x, 77.0f);
  EXPECT_EQ(taken->m_alarm[3], 12);
  EXPECT_EQ(taken->GetSlot(1)->real, 3.5);
  EXPECT_EQ(ObjectMembers(roomfix::kKeeper), std::vector<CInstance*>{taken});
  EXPECT_EQ(g_RunRoom->m_active.count, 2);  // took over the record's instance, no second one
  RunningRoom_PerformCreation();
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{1, 2}));  // only the plain record's instance
  EXPECT_FALSE(taken->m_carriedOver);
  Leave();

  // A room without that id gets a new instance with the carried state, in depth order.
  Hits().clear();
  ASSERT_TRUE(Enter(2));
  CInstance* brought = Instance_FindById(100040);
  ASSERT_NE(brought, nullptr);
  EXPECT_EQ(brought->m_x, 77.0f);
  EXPECT_EQ(brought->m_depth, 5.0f);
  EXPECT_EQ(brought->m_layer, -1);
  EXPECT_TRUE(brought->m_carriedOver);
  EXPECT_EQ(Ids(Active()), (std::vector<int32_t>{100040, 100060}));
  EXPECT_EQ(ObjectMembers(roomfix::kKeeper), std::vector<CInstance*>{brought});
  EXPECT_TRUE(Hits().empty());  // obj_deep has no events; the keeper gets none

  // Game end: Clean Up reaches the persistent instances only.
  g_RunRoom->CleanUpPersistentInstances();
  EXPECT_EQ(HitCodes(), std::vector<int32_t>{6});
}

TEST(RoomFlow, TheRoomsCreationCodeRunsOnATemporaryInstanceOrTheGlobalObject) {
  RoomGame game;
  lumarc::RoomSpec coded = NamedRoom("rm_coded");
  coded.creationCode = roomfix::kRoomCode;
  ASSERT_TRUE(game.Load({coded, NamedRoom("rm_plain")}));

  Enter(1);
  EXPECT_FALSE(RunningRoom_RunCreationCode());
  Leave();
  Enter(0);
  ASSERT_TRUE(RunningRoom_RunCreationCode());
  ASSERT_EQ(HitCodes(), std::vector<int32_t>{roomfix::kRoomCode});
  const objfix::Hit temporary = Hits()[0];
  EXPECT_EQ(temporary.self, temporary.other);
  EXPECT_TRUE(ObjectMembers(0).empty());  // the temporary instance joined no list and is gone

  const bool savedGC = g_GCEnabled;
  KWObjectBase* savedGlobal = g_GlobalObject;
  g_GCEnabled = true;
  g_GlobalObject = Variable_CreateGlobalObject(2, 2);
  Hits().clear();
  ASSERT_TRUE(RunningRoom_RunCreationCode());
  ASSERT_EQ(Hits().size(), 1u);
  EXPECT_EQ(Hits()[0].self, reinterpret_cast<CInstance*>(g_GlobalObject));
  KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = savedGlobal;
  g_GCEnabled = savedGC;
}

TEST(InstanceCopy, CopiesTheStateAndTheVariablesAndJoinsTheObjectOnRequest) {
  RoomGame game;
  ASSERT_TRUE(game.Load({NamedRoom("rm")}));
  Enter(0);
  CInstance* source = g_RunRoom->AddInstance(3, 4, roomfix::kDeep);
  source->m_hspeed = 2.5f;
  source->m_alarm[0] = 9;
  source->m_timelineIndex = 4;
  source->m_persistent = true;
  source->m_carriedOver = true;
  Value_SetString(source->GetSlot(0), "kept");

  for (const bool join : {false, true}) {
    SCOPED_TRACE(join);
    auto* copy = new CInstance(0, 0, 0, roomfix::kPlain, true);
    Instance_CopyFrom(copy, source, join);
    EXPECT_EQ(copy->m_id, source->m_id);
    EXPECT_EQ(copy->m_x, 3.0f);
    EXPECT_EQ(copy->m_hspeed, 2.5f);
    EXPECT_EQ(copy->m_alarm[0], 9);
    EXPECT_EQ(copy->m_timelineIndex, 4);
    EXPECT_TRUE(copy->m_persistent);
    EXPECT_FALSE(copy->m_carriedOver);
    EXPECT_EQ(copy->m_object, ObjectType_Find(roomfix::kDeep));
    EXPECT_STREQ(Value_GetText(copy->GetSlot(0)), "kept");
    EXPECT_TRUE(ObjectMembers(roomfix::kPlain).empty());
    EXPECT_EQ(ObjectMembers(roomfix::kDeep).size(), join ? 2u : 1u);
    delete copy;
  }
  // The source's value outlives its copies.
  EXPECT_STREQ(Value_GetText(source->GetSlot(0)), "kept");
}

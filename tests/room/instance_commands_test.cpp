// Instance commands with their events, activation, room changes and game control, the geometry
// tests and the miscellaneous builtins, driven through the builtins as scripts call them.
#include "room/instance_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "room/activation.h"
#include "room/geometry_builtins.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/saved_game.h"
#include "room/layers.h"
#include "room_fixture.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/misc_builtins.h"
#include "world/object_type.h"
#include "world/world_interface.h"
#include "runtime/builtin.h"
#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/instance_ids.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "data/buffer_table.h"
#include "data/buffer.h"

using objfix::Behaviour;
using objfix::HitCodes;
using objfix::Hits;
using objfix::Object;
using vm::Bool;
using vm::Call;
using vm::MakeRow;
using vm::Num;
using vm::Str;

namespace {

// Objects: 0 obj_base, 1 obj_child (of base), 2 obj_grand (of child), 3 obj_other, 4 obj_lone.
enum : int32_t { kBase = 0, kChild = 1, kGrand = 2, kOther = 3, kLone = 4 };
// Event codes the handlers record.
enum : int32_t {
  // Each code names one object's handler for one event, so a recorded hit tells which object
  // supplied the handler and not just which event ran. Destroying an obj_grand, for example,
  // records kBaseCleanUp, because neither it nor obj_child defines a Clean Up of its own.
  kBasePreCreate = 1,
  kBaseCreate = 2,
  kBaseDestroy = 3,
  kBaseCleanUp = 4,
  kBaseUser3 = 5,
  kChildCreate = 6,
  kChildUser0 = 7,
  kOtherCreate = 8,
  kOtherDestroy = 9,
  kOtherCleanUp = 10,
};

// Kept at namespace scope because ReadPending and WritePending are free functions with no object
// to hold the value. The tests put it back to -1 before a command, so a change left by an earlier
// one cannot satisfy the check.
int32_t g_pending = -1;
int32_t ReadPending() { return g_pending; }
void WritePending(int32_t code) { g_pending = code; }
// 99 is a marker that no checked command is expected to set. If it is still there after a
// room_goto, the transition service was not reached.
int32_t g_transition = 99;

// Shared by both fixtures and by the id test, which has no InstanceWorld. Call looks builtins up
// by name, so this has to run before the first Call.
void RegisterAll() {
  RoomCommands_RegisterFunctions();
  Instance_RegisterFunctions();
  GeometryTests_RegisterFunctions();
  Misc_RegisterFunctions();
}

// A running room of the objects above with every builtin of these groups registered and the
// pending room change kept here.
class InstanceWorld {
 public:
  // The order matters: the objects are loaded, their lists are built, and only then does the room
  // start and take instances of them. The counters are process-wide, so they are zeroed here as
  // well as in the destructor, in case an earlier test left them set.
  InstanceWorld() {
    // An object's index is its position in this list, so the list must stay in step with the kBase
    // to kLone enum; inserting an entry would also redirect the parent links written as kBase and
    // kChild. A failure is only recorded, since gtest's ASSERT macros cannot be used in a
    // constructor.
    EXPECT_TRUE(objfix::LoadObjects(
        image_, {Object("obj_base", -100,
                        {{EVENT_PRECREATE, 0, kBasePreCreate},
                         {EVENT_CREATE, 0, kBaseCreate},
                         {EVENT_DESTROY, 0, kBaseDestroy},
                         {EVENT_CLEANUP, 0, kBaseCleanUp},
                         {EVENT_OTHER, 13, kBaseUser3}}),
                 Object("obj_child", kBase, {{EVENT_CREATE, 0, kChildCreate}, {EVENT_OTHER, 10, kChildUser0}}),
                 Object("obj_grand", kChild),
                 Object("obj_other", -100,
                        {{EVENT_CREATE, 0, kOtherCreate},
                         {EVENT_DESTROY, 0, kOtherDestroy},
                         {EVENT_CLEANUP, 0, kOtherCleanUp}}),
                 Object("obj_lone")}));
    Object_Lists_Build();
    game_.StartRoom();
    RegisterAll();
    g_pending = -1;
    g_Services.pendingRoomChange = &ReadPending;
    g_Services.setPendingRoomChange = &WritePending;
    // Saved before it is overwritten, so the destructor can put it back. Starting at 100000 keeps
    // new ids far away from the object indexes 0 to 4, which the same builtin arguments also
    // accept.
    savedLastId_ = g_LastInstanceId;
    g_LastInstanceId = 100000;
    g_RoomDeletedCount = 0;
    g_PendingActivationChanges = 0;
  }
  // The body runs before the members are destroyed, so the queues are emptied while the room
  // behind their instance pointers still exists. Setting only the count drops the entries without
  // touching the instances.
  ~InstanceWorld() {
    g_LastInstanceId = savedLastId_;
    g_RoomDeletedCount = 0;
    g_PendingActivationChanges = 0;
    ActivatedInstanceList.m_count = 0;
    g_ChangedInstances.m_count = 0;
    g_DepthChangedInstances.m_count = 0;
  }

  // Adds the instance directly through the room and not through a builtin. Tests that check events
  // clear Hits() afterwards, so nothing from this step is counted. The pointer is good until a
  // purge deletes the destroyed instance.
  CInstance* Make(int32_t object, float x = 0, float y = 0) { return g_RunRoom->AddInstance(x, y, object); }
  std::string TakeError() { return game_.TakeError(); }

 private:
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  int32_t savedLastId_ = 0;
};

// Gives null when no instance has the id, so callers check it with ASSERT_NE before using it. A
// destroyed instance is still found until the purge.
CInstance* Found(const vm::Result& r) { return Instance_FindById(r.Id()); }

// Compares pointers only and never reads through them. It answers on the first match, so an
// instance queued twice looks the same as one queued once.
bool Queued(const PointerList& list, const CInstance* instance) {
  for (int32_t i = 0; i < list.m_count; ++i) {
    if (list.m_items[i] == instance) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TEST(instance_Commands, CreationRunsPreCreateThenCreateWithTheInstanceAlreadyInTheRoom) {
  InstanceWorld world;
  CInstance* seenInCreate = nullptr;
  // Starts as the opposite of what is expected, as seenInCreate does with null. If the handler
  // never ran, both checks below would fail instead of passing by accident.
  bool markedDuringCreate = true;
  // Captures the locals by reference, so the handler may only run while this test's frame is
  // alive.
  Behaviour(kBaseCreate) = [&](CInstance* self, CInstance*) {
    // The new instance is found by id and counted while its own Create runs.
    seenInCreate = Instance_FindById(self->m_id);
    markedDuringCreate = self->m_creationDone;
  };
  vm::Result r = Call("instance_create", {Num(5), Num(7), Num(kBase)});
  CInstance* made = Found(r);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kBasePreCreate, kBaseCreate}));
  // The call had no calling instance, and the new instance is expected as its own other in both
  // events.
  for (const objfix::Hit& h : Hits()) EXPECT_EQ(h.other, made);
  EXPECT_EQ(seenInCreate, made);
  EXPECT_FALSE(markedDuringCreate);
  EXPECT_TRUE(made->m_creationDone);
  EXPECT_EQ(made->m_x, 5.0f);
  EXPECT_EQ(made->m_y, 7.0f);

  // The depth comes third, before the object. Although made second, this instance is expected at
  // the head of the active list because of its depth of -33. obj_lone has no handlers, so it adds
  // no hits.
  vm::Result deep = Call("instance_create_depth", {Num(0), Num(0), Num(-33), Num(kLone)});
  ASSERT_NE(Found(deep), nullptr);
  EXPECT_EQ(Found(deep)->m_depth, -33.0f);
  EXPECT_EQ(g_RunRoom->m_active.head, Found(deep));
}

TEST(instance_Commands, CreatingAMissingObjectOrOnAMissingLayerMakesNothing) {
  InstanceWorld world;
  // One row per call. The expected value is a double because results are compared through Real(),
  // for ids and for the "nothing made" answers alike.
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    double expected;
    const char* error;  // the start of the report's message, "" for none
  };
  std::vector<Case> cases;
  // The loaded objects end at index 4, so 7, -5, 55 and 9 name none. The answers differ by
  // builtin: instance_create and instance_create_depth give -1, while instance_create_layer gives
  // kNoone. A change that unified them would fail here.
  cases.push_back({"instance_create", {Num(0), Num(0), Num(7)}, -1, "Creating instance for non-existing object: 7"});
  cases.push_back({"instance_create", {Num(0), Num(0), Num(-5)}, -1, "Creating instance for non-existing object: -5"});
  cases.push_back(
      {"instance_create_depth", {Num(0), Num(0), Num(0), Num(55)}, -1, "Creating instance for non-existing object: 55"});
  cases.push_back(
      {"instance_create_layer", {Num(0), Num(0), Num(3), Num(9)}, kNoone, "Creating instance for non-existing object: 9"});
  // No layer exists until the layer system installs its lookups: noone, no report.
  cases.push_back({"instance_create_layer", {Num(0), Num(0), Num(3), Num(kLone)}, kNoone, ""});
  for (Case& c : cases) {
    // Cleared for each row so that the empty check at the end of the loop speaks for this call
    // alone.
    Hits().clear();
    vm::Result r = Call(c.fn, c.args);
    c.args.clear();
    EXPECT_EQ(r.Real(), c.expected) << c.fn;
    const std::string error = world.TakeError();
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.fn;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.fn << ": " << error;
    }
    EXPECT_TRUE(Hits().empty()) << c.fn;
  }
  // Checked once after all rows: a failed creation must not leave a half-made instance in the
  // room, even when its answer and report were right.
  EXPECT_EQ(g_RunRoom->m_active.count, 0);
}

TEST(instance_Commands, CreateLayerByNameFindsTheLayerOrFailsFatally) {
  InstanceWorld world;
  // Lets the fatal error of the missing layer be collected as text, so the test continues after
  // that call and can check the result too.
  ScriptErrorCatcher catcher;
  g_Services.pendingRoomChange = &ReadPending;
  // The pools have to exist before a layer is created, and InstanceWorld does not set them up. The
  // two calls at the end undo this, the room's layers first and the pools after them.
  Layer_InitPools();
  const int32_t layer = Layer_Create(g_RunRoom, 0, "Instances")->id;
  // Here the layer argument is a string and is resolved by name, where the test above passed a
  // number. The id given back by Layer_Create proves that the name led to the right layer.
  vm::Result found = Call("instance_create_layer", {Num(1), Num(2), Str("Instances"), Num(kLone)});
  ASSERT_NE(Found(found), nullptr);
  EXPECT_EQ(Found(found)->m_layer, layer);
  EXPECT_TRUE(Found(found)->m_onLayer);
  vm::Result missing = Call("instance_create_layer", {Num(1), Num(2), Str("Nowhere"), Num(kLone)});
  EXPECT_EQ(missing.Real(), kNoone);
  // The message quotes the requested name, and TakeOne is compared as a whole, so any change of
  // wording shows up here.
  EXPECT_EQ(catcher.TakeOne(), "instance_create_layer :: specified layer \"Nowhere\" does not exist");
  Layer_FreeRoomLayers(g_RunRoom);
  Layer_FreePools();
}

TEST(instance_Commands, IdsOnlyGrowAndAreNeverReusedWithinARun) {
  // Uses a game with loaded rooms instead of InstanceWorld, because the ids under test come from
  // instance records stored in a room. The builtins must therefore be registered separately.
  roomfix::RoomGame game;
  RegisterAll();
  // The header's last id lags behind the records: new ids still start above every record's.
  g_LastInstanceId = 100002;
  ASSERT_TRUE(game.Load({[] {
    lumarc::RoomSpec r;
    r.name = "rm";
    // The higher id comes first on purpose. Code that took the last record's id would continue
    // from 100003 and hand out 100004, and code that trusted the last id would start at 100003.
    // Only the maximum over all the records passes the check against 100005.
    r.instances = {roomfix::Record(roomfix::kDeep, 100005), roomfix::Record(roomfix::kDeep, 100003)};
    return r;
  }()}));
  // The temporary vector lives until the end of this statement, so the pointer is good only for
  // the call itself.
  Room_SetOrder(std::vector<int32_t>{0}.data(), 1);
  std::vector<int32_t> handedOut;
  // Two visits with three creations each give the six ids checked below. The second visit shows
  // that entering the room again continues the numbering instead of restarting it from the
  // records.
  for (int32_t visit = 0; visit < 2; ++visit) {
    ASSERT_TRUE(roomfix::Enter(0));
    for (int32_t k = 0; k < 3; ++k) {
      vm::Result r = Call("instance_create", {Num(0), Num(0), Num(roomfix::kDeep)});
      handedOut.push_back(r.Id());
      // Destroyed and purged at once: its id must not come back.
      Call("instance_destroy", {Num(r.Id())});
      g_RunRoom->PurgeDeletedInstances();
    }
    roomfix::Leave();
  }
  ASSERT_EQ(handedOut.size(), 6u);
  EXPECT_GT(handedOut[0], 100005);
  // Strictly greater for each neighbouring pair, which rules out repeats within a visit as well as
  // across the two visits.
  for (size_t k = 1; k < handedOut.size(); ++k) EXPECT_GT(handedOut[k], handedOut[k - 1]);
}

// ---------------------------------------------------------------------------------------------
// Destruction

TEST(instance_Commands, DestroyRunsDestroyThenCleanUpOnceAndKeepsTheInstanceUntilThePurge) {
  InstanceWorld world;
  CInstance* a = world.Make(kBase);
  Hits().clear();
  // Without arguments the caller destroys itself, which is why a is passed as self.
  Call("instance_destroy", {}, a, a);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kBaseDestroy, kBaseCleanUp}));
  EXPECT_TRUE(a->m_destroyed);
  EXPECT_EQ(g_RoomDeletedCount, 1);
  // The raw lookup by id still finds the destroyed instance, while instance_exists below answers 0
  // for it. Code that uses Instance_FindById directly has to check m_destroyed itself.
  EXPECT_EQ(Instance_FindById(a->m_id), a);
  Hits().clear();
  // The second destroy is tried through the builtin and through the direct call. Neither may run
  // events or raise g_RoomDeletedCount again, which stays at 1 for the one instance waiting for
  // the purge.
  Call("instance_destroy", {Num(a->m_id)}, a, a);
  Instance_Destroy(a);
  EXPECT_TRUE(Hits().empty());
  EXPECT_EQ(g_RoomDeletedCount, 1);
  EXPECT_EQ(Call("instance_exists", {Num(a->m_id)}).Real(), 0);
  g_RunRoom->PurgeDeletedInstances();
  EXPECT_EQ(g_RunRoom->m_active.count, 0);
}

TEST(instance_Commands, DestroyWithoutEventsRunsOnlyCleanUpOnTheObjectAndItsDescendants) {
  InstanceWorld world;
  CInstance* base = world.Make(kBase);
  CInstance* child = world.Make(kChild);
  CInstance* grand = world.Make(kGrand);
  CInstance* other = world.Make(kOther);
  CInstance* asleep = world.Make(kGrand);
  // An obj_grand would match a destroy of obj_child, but a deactivated one is passed over. It is
  // the control for the m_destroyed check below.
  objfix::SetActive(asleep, false);
  Hits().clear();
  // The second argument turns the Destroy event off, but Clean Up still runs. The caller is an
  // unrelated obj_other, which shows that the object argument and not self chooses the targets.
  Call("instance_destroy", {Num(kChild), Bool(0)}, other, other);
  // Child and grandchild inherit the base's Clean Up; the base itself and others are untouched.
  ASSERT_EQ(HitCodes(), (std::vector<int32_t>{kBaseCleanUp, kBaseCleanUp}));
  EXPECT_EQ(Hits()[0].self, child);
  EXPECT_EQ(Hits()[1].self, grand);
  EXPECT_TRUE(child->m_destroyed && grand->m_destroyed);
  EXPECT_FALSE(base->m_destroyed || other->m_destroyed || asleep->m_destroyed);
  EXPECT_EQ(g_RoomDeletedCount, 2);

  // The destroy counts as started: no later destroy runs Destroy or a second Clean Up.
  Hits().clear();
  // The three later attempts take different routes: the direct call, the builtin by id and the
  // builtin on the caller. All of them have to respect the mark that the first destroy left.
  Instance_Destroy(child);
  Call("instance_destroy", {Num(grand->m_id)});
  Call("instance_destroy", {}, grand, grand);
  EXPECT_TRUE(Hits().empty());
  EXPECT_EQ(g_RoomDeletedCount, 2);
}

TEST(instance_Commands, ChangedAndDestroyedInItsCreateEventLeavesNoQueueHoldingIt) {
  InstanceWorld world;
  // Three commands run while the instance is still being created. The change is made without
  // events, so no obj_base Destroy and no obj_other Create is recorded. The destroy then runs
  // obj_other's handlers, since that is the object by now.
  Behaviour(kBaseCreate) = [](CInstance* self, CInstance*) {
    Call("instance_change", {Num(kOther), Bool(0)}, self, self);
    Call("instance_activate_object", {Num(-1)}, self, self);
    Call("instance_destroy", {}, self, self);
  };
  vm::Result r = Call("instance_create", {Num(0), Num(0), Num(kBase)});
  // Cleared once the creation is over, so the chain of commands cannot run again for a later
  // obj_base Create.
  Behaviour(kBaseCreate) = nullptr;
  CInstance* made = Instance_FindById(r.Id());
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->m_destroyed);
  // The change queued it for the object and depth updates, the activation for the list update.
  EXPECT_TRUE(Queued(g_ChangedInstances, made));
  EXPECT_TRUE(Queued(g_DepthChangedInstances, made));
  EXPECT_TRUE(Queued(ActivatedInstanceList, made));
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kBasePreCreate, kBaseCreate, kOtherDestroy, kOtherCleanUp}));

  // The purge deletes it: none of the three queues may still name it for the updates to come.
  g_RunRoom->PurgeDeletedInstances();
  EXPECT_EQ(Instance_FindById(r.Id()), nullptr);
  EXPECT_EQ(g_ChangedInstances.m_count, 0);
  EXPECT_EQ(g_DepthChangedInstances.m_count, 0);
  EXPECT_EQ(ActivatedInstanceList.m_count, 0);
  // The list update runs after the purge on purpose: an entry left in a queue would make it work
  // on a deleted instance. Both object lists are checked because the instance began as obj_base
  // and was changed to obj_other.
  g_RunRoom->ApplyActivationChanges();
  EXPECT_EQ(g_RunRoom->m_active.count, 0);
  EXPECT_EQ(ObjectType_Find(kBase)->m_instances.count, 0);
  EXPECT_EQ(ObjectType_Find(kOther)->m_instances.count, 0);
}

// ---------------------------------------------------------------------------------------------
// Change, sprite, find, count

TEST(instance_Commands, ChangeRunsTheOldEndAndTheNewStartOrNothing) {
  InstanceWorld world;
  CInstance* a = world.Make(kBase);
  struct Case {
    int32_t object;
    bool events;
    std::vector<int32_t> hits;
    int32_t objectAfter;
    const char* error;
  };
  // The rows run in order on one instance, so each starts from the object the row before left:
  // obj_base twice, then obj_other, then obj_child. Reordering them changes the expected hits,
  // since the Destroy and Clean Up recorded in the third row belong to the object being left.
  const Case cases[] = {
      {kBase, true, {}, kBase, ""},  // its own object: nothing at all
      {42, true, {}, kBase, "Asking to change into non-existing object: 42"},
      {kOther, true, {kBaseDestroy, kBaseCleanUp, kOtherCreate}, kOther, ""},
      {kChild, false, {}, kChild, ""},
  };
  for (const Case& c : cases) {
    Hits().clear();
    Call("instance_change", {Num(c.object), Bool(c.events ? 1 : 0)}, a, a);
    EXPECT_EQ(HitCodes(), c.hits) << c.object;
    EXPECT_EQ(a->m_objectIndex, c.objectAfter) << c.object;
    const std::string error = world.TakeError();
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.object;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // A destroyed instance changing with events gets no second Destroy or Clean Up.
  Instance_Destroy(a);
  Hits().clear();
  Call("instance_change", {Num(kBase), Bool(1)}, a, a);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kBasePreCreate, kBaseCreate}));
}

TEST(instance_Commands, SpriteOfAMissingSpriteIsReported) {
  InstanceWorld world;
  CInstance* a = world.Make(kLone);
  // Written straight to the field, past the builtin's check. It gives the refused call a value
  // that must survive.
  a->m_spriteIndex = 3;
  Call("instance_sprite", {Num(8)}, a, a);
  EXPECT_EQ(a->m_spriteIndex, 3);
  EXPECT_NE(world.TakeError().find("Setting instance to non-existing sprite: 8"), std::string::npos);
  // The hook decides which sprites exist. With 8 accepted, the same call that was refused above
  // now goes through and reports nothing.
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 8; };
  Call("instance_sprite", {Num(8)}, a, a);
  EXPECT_EQ(a->m_spriteIndex, 8);
  EXPECT_EQ(world.TakeError(), "");
}

TEST(instance_Commands, FindIdGetExistsAndNumberCountOnlyLiveInstances) {
  InstanceWorld world;
  CInstance* asleep = world.Make(kChild);
  CInstance* child = world.Make(kChild);
  CInstance* grand = world.Make(kGrand);
  CInstance* lone = world.Make(kLone);
  CInstance* gone = world.Make(kBase);
  // Of the five instances, one is now deactivated and one destroyed. That leaves child, grand and
  // lone as the live ones, in the order they were made, and the indexes in the table count along
  // that order.
  objfix::SetActive(asleep, false);
  Instance_Destroy(gone);

  struct Case {
    const char* fn;
    std::vector<RValue> args;
    double expected;
  };
  std::vector<Case> cases;
  cases.push_back({"instance_find", {Num(kChild), Num(0)}, double(child->m_id)});  // skips the deactivated one
  cases.push_back({"instance_find", {Num(kChild), Num(1)}, double(grand->m_id)});
  cases.push_back({"instance_find", {Num(kChild), Num(2)}, kNoone});
  cases.push_back({"instance_find", {Num(kBase), Num(0)}, double(child->m_id)});
  // -3 stands for every object: index 0 is child, 1 is grand, 2 is lone, and index 3 finds nothing
  // because the destroyed instance is skipped.
  cases.push_back({"instance_find", {Num(-3), Num(2)}, double(lone->m_id)});
  cases.push_back({"instance_find", {Num(-3), Num(3)}, kNoone});
  // This one indexes the active list itself, which still holds the destroyed instance until the
  // purge. That is why index 4 is the first one past the end, although only three instances are
  // live.
  cases.push_back({"instance_id_get", {Num(0)}, double(child->m_id)});
  cases.push_back({"instance_id_get", {Num(-1)}, kNoone});
  cases.push_back({"instance_id_get", {Num(4)}, kNoone});  // four in the active list: 0..3
  cases.push_back({"instance_exists", {Num(kBase)}, 1});
  cases.push_back({"instance_exists", {Num(asleep->m_id)}, 0});
  cases.push_back({"instance_exists", {Num(gone->m_id)}, 0});
  cases.push_back({"instance_exists", {Num(kOther)}, 0});
  cases.push_back({"instance_exists", {Num(-1)}, 1});
  // Two and not four: child and grand count as descendants of obj_base, while the deactivated
  // obj_child and the destroyed obj_base do not.
  cases.push_back({"instance_number", {Num(kBase)}, 2});
  cases.push_back({"instance_number", {Num(kChild)}, 2});
  cases.push_back({"instance_number", {Num(-3)}, 3});
  cases.push_back({"instance_number", {Num(lone->m_id)}, 1});
  cases.push_back({"instance_number", {Num(asleep->m_id)}, 0});
  cases.push_back({"instance_number", {Num(-1)}, 1});
  cases.push_back({"instance_number", {Num(-2)}, 0});  // other is the destroyed one
  cases.push_back({"instance_number", {Num(99)}, 0});
  for (Case& c : cases) {
    // lone is self and gone is other, so -1 in the table means a live instance and -2 a destroyed
    // one.
    vm::Result r = Call(c.fn, c.args, lone, gone);
    c.args.clear();
    EXPECT_EQ(r.Real(), c.expected) << c.fn;
  }

  // Queued by an activation of an already active instance: still found once.
  Call("instance_activate_object", {Num(-1)}, grand, grand);
  EXPECT_EQ(Call("instance_find", {Num(kGrand), Num(0)}).Real(), grand->m_id);
  EXPECT_EQ(Call("instance_find", {Num(kGrand), Num(1)}).Real(), kNoone);

  // Changed into an object this step: counted at once, before its lists follow.
  Call("instance_change", {Num(kOther), Bool(0)}, lone, lone);
  EXPECT_EQ(Call("instance_number", {Num(kOther)}).Real(), 1);
  EXPECT_EQ(Call("instance_exists", {Num(kOther)}).Real(), 1);
}

TEST(instance_Commands, CollectorOnAnswersTheInstanceItself) {
  InstanceWorld world;
  // The flag is global. It is put back right after the two calls and before the ASSERT below,
  // which would leave the test on failure with the collector still on.
  const bool saved = g_GCEnabled;
  g_GCEnabled = true;
  vm::Result made = Call("instance_create", {Num(0), Num(0), Num(kLone)});
  vm::Result none = Call("instance_find", {Num(kOther), Num(0)});
  g_GCEnabled = saved;
  ASSERT_EQ(made.Kind(), uint32_t{VALUE_OBJECT});
  EXPECT_EQ(made.v.obj, g_RunRoom->m_active.head);
  // In this mode "nothing found" is a null value and not the number kNoone that the other tests
  // see.
  EXPECT_EQ(none.Kind(), uint32_t{VALUE_NULL});
  made.v.kind = VALUE_UNDEFINED;  // not the result's to release
}

TEST(instance_Commands, CopyTakesEverythingButTheIdAndRunsCreateOnlyWhenAsked) {
  InstanceWorld world;
  CInstance* a = world.Make(kBase, 10, 20);
  // Fields of different kinds get values that can be recognised again, so a copy that skipped one
  // of them would show it.
  a->m_depth = 7;
  a->m_alarm[3] = 9;
  a->m_hspeed = 2.5f;
  Hits().clear();
  vm::Result quiet = Call("instance_copy", {Bool(0)}, a, a);
  CInstance* copy = Found(quiet);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->m_id, a->m_id);
  // Covers the quiet copy only, and doubles as the clean start for the loud copy below: the two
  // codes expected there can come from that one alone.
  EXPECT_TRUE(Hits().empty());
  EXPECT_EQ(copy->m_x, 10.0f);
  EXPECT_EQ(copy->m_depth, 7.0f);
  EXPECT_EQ(copy->m_alarm[3], 9);
  EXPECT_EQ(copy->m_hspeed, 2.5f);
  // The copy arrives with a depth of its own, so it is expected in the queue for the depth update.
  EXPECT_TRUE(Queued(g_DepthChangedInstances, copy));

  vm::Result loud = Call("instance_copy", {Bool(1)}, a, a);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kBasePreCreate, kBaseCreate}));
  EXPECT_EQ(Hits()[1].self, Found(loud));
  EXPECT_TRUE(Found(loud)->m_creationDone);
}

// ---------------------------------------------------------------------------------------------
// Activation

TEST(instance_Activation, DeactivateAllKeepsTheCallerAndQueuesTheListUpdate) {
  InstanceWorld world;
  CInstance* a = world.Make(kBase);
  CInstance* b = world.Make(kLone);
  CInstance* c = world.Make(kOther);
  // The argument is "not me": with it set, the caller b stays active while all the others are
  // deactivated.
  Call("instance_deactivate_all", {Bool(1)}, b, b);
  EXPECT_TRUE(a->m_deactivated && c->m_deactivated);
  EXPECT_FALSE(b->m_deactivated);
  // Deactivating happens in two steps. The flag on the instance changes at once, and the pending
  // count tells ApplyActivationChanges to move instances between the active and deactivated lists
  // later. Between the two steps the list counts are out of date.
  EXPECT_GT(g_PendingActivationChanges, 0);
  // Skipped by queries at once, though still in the active list until the update.
  EXPECT_EQ(Call("instance_exists", {Num(kBase)}).Real(), 0);
  EXPECT_EQ(g_RunRoom->m_active.count, 3);
  g_RunRoom->ApplyActivationChanges();
  EXPECT_EQ(g_RunRoom->m_active.count, 1);
  EXPECT_EQ(g_RunRoom->m_deactivated.count, 2);

  // Activation by object wakes only a, and c stays asleep until it is named by id. Both wait for
  // the same list update, after which the active list holds three again.
  Call("instance_activate_object", {Num(kBase)});
  EXPECT_FALSE(a->m_deactivated);
  EXPECT_TRUE(c->m_deactivated);
  Call("instance_activate_object", {Num(c->m_id)});
  EXPECT_FALSE(c->m_deactivated);
  g_RunRoom->ApplyActivationChanges();
  EXPECT_EQ(g_RunRoom->m_active.count, 3);

  // Self from an active instance: queued, nothing else changes.
  g_PendingActivationChanges = 0;
  Call("instance_activate_object", {Num(-1)}, b, b);
  EXPECT_EQ(g_PendingActivationChanges, 1);
  EXPECT_FALSE(b->m_deactivated);
}

TEST(instance_Activation, RegionOutsideTakesOnlyBoxesThatDoNotTouchTheRectangle) {
  InstanceWorld world;
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  // Boxes given directly (a sprite makes the box count); edges touching the region count.
  struct Box {
    int32_t l, t, r, b;
    bool outside;
  };
  // The region is passed below as position 10, 10 with size 90 by 90, so its far edges lie at 10 +
  // 90 = 100. A box from 100 on still touches, and one from 101 on is outside.
  const Box boxes[] = {
      {0, 0, 9, 9, true},          // ends one short of the left edge at 10
      {0, 0, 10, 10, false},       // touches the corner
      {50, 50, 60, 60, false},     // inside
      {100, 20, 120, 30, false},   // touches the right edge at 100
      {101, 20, 120, 30, true},    // one past the right edge
      {20, 101, 30, 140, true},    // below
      {-50, -50, 500, 500, false}  // around the whole region
  };
  std::vector<CInstance*> made;
  for (const Box& b : boxes) {
    CInstance* i = world.Make(kLone);
    i->m_spriteIndex = 1;
    // Marks the box as up to date, so the numbers written next are used and not replaced by a box
    // computed from the sprite and position.
    i->m_bboxDirty = false;
    i->m_bboxLeft = b.l;
    i->m_bboxTop = b.t;
    i->m_bboxRight = b.r;
    i->m_bboxBottom = b.b;
    made.push_back(i);
  }
  CInstance* caller = world.Make(kLone, 500, 500);  // no sprite: its position, outside
  // The fifth argument chooses the side, here those outside, and the sixth is "not me". The caller
  // at 500, 500 is outside, so only the last argument keeps it active.
  Call("instance_deactivate_region", {Num(10), Num(10), Num(90), Num(90), Bool(0), Bool(1)}, caller, caller);
  for (size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k]->m_deactivated, boxes[k].outside) << k;
  EXPECT_FALSE(caller->m_deactivated);  // notme brings it back

  // Inside: the touching ones come back, the others stay deactivated.
  Call("instance_activate_object", {Num(-3)});
  // With the side switched to inside, the expectation is the exact opposite: the four touching
  // boxes are deactivated and the other three are left active. Activating the same region then has
  // to find all four again, using the same edge rule.
  Call("instance_deactivate_region", {Num(10), Num(10), Num(90), Num(90), Bool(1), Bool(0)}, caller, caller);
  for (size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k]->m_deactivated, !boxes[k].outside) << k;
  Call("instance_activate_region", {Num(10), Num(10), Num(90), Num(90), Bool(1)});
  for (size_t k = 0; k < made.size(); ++k) EXPECT_FALSE(made[k]->m_deactivated) << k;
}

TEST(instance_Activation, SpecialRegionDeactivatesListedKeepsListedThenTestsTheRegion) {
  InstanceWorld world;
  // Four instances cover the combinations: inside and unlisted stays, inside but on the drop list
  // goes, outside but on the keep list stays, outside and unlisted goes.
  CInstance* inside = world.Make(kLone, 50, 50);
  CInstance* listedInside = world.Make(kGrand, 50, 50);  // a descendant of the listed base
  CInstance* keptOutside = world.Make(kOther, 500, 500);
  CInstance* outside = world.Make(kLone, 600, 600);
  RValue keep;
  RValue drop;
  // Brought to a defined state before MakeRow fills them.
  Value_Clear(&keep);
  Value_Clear(&drop);
  // The lists may mix kinds of entry: an instance id here, an object index in the drop list, where
  // obj_base also covers the obj_grand placed inside.
  MakeRow(&keep, {double(keptOutside->m_id)});
  MakeRow(&drop, {double(kBase)});
  Call("instance_deactivate_region_special",
       {Num(0), Num(0), Num(100), Num(100), Bool(0), Bool(0), keep, drop});  // the call releases the lists
  EXPECT_FALSE(inside->m_deactivated);
  EXPECT_TRUE(listedInside->m_deactivated);
  EXPECT_FALSE(keptOutside->m_deactivated);
  EXPECT_TRUE(outside->m_deactivated);
}

// ---------------------------------------------------------------------------------------------
// Rooms and game control

namespace {

lumarc::RoomSpec NamedRoom(const char* name) {
  lumarc::RoomSpec r;
  r.name = name;
  return r;
}

// Rooms 0..3 with the order 2, 0, 3 (room 1 is outside it).
class RoomOrder {
 public:
  RoomOrder() {
    RegisterAll();
    // A room's index is its position in this list, rm_a being 0 and rm_d being 3. The order set
    // below differs from it on purpose, so that stepping by number and stepping by order give
    // different answers.
    EXPECT_TRUE(game_.Load({NamedRoom("rm_a"), NamedRoom("rm_b"), NamedRoom("rm_c"), NamedRoom("rm_d")}));
    const int32_t order[] = {2, 0, 3};
    Room_SetOrder(order, 3);
    g_pending = -1;
    g_transition = 99;
    g_Services.pendingRoomChange = &ReadPending;
    g_Services.setPendingRoomChange = &WritePending;
    g_Services.setTransitionKind = [](int32_t kind) { g_transition = kind; };
  }

 private:
  roomfix::RoomGame game_;
};

}  // namespace

namespace {

// A fatal report (the game goes on to quit through the pending change), or none.
void ExpectReported(const char* message) {
  // Taking the report also empties it, so each call speaks for one command only.
  const std::string report = vm::TakeReportedError();
  if (*message == '\0') {
    EXPECT_EQ(report, "");
    return;
  }
  EXPECT_NE(report.find(std::string("FATAL ERROR")), std::string::npos) << report;
  // The message is searched together with the line breaks around it, so a longer message that
  // merely contains the expected text does not match.
  EXPECT_NE(report.find(std::string(":\n\n\n") + message + "\n"), std::string::npos) << report;
  g_ErrorState.abortFlag = 0;  // a fatal report silences the ones after it otherwise
}

}  // namespace

TEST(instance_Rooms, RoomGotoSetsTheChangeOrQuitsOnAMissingRoom) {
  RoomOrder rooms;
  // Room 0 is in the middle of the order 2, 0, 3. The next room is therefore 3 and the previous
  // one 2, where counting by number would give 1 and -1.
  ASSERT_TRUE(roomfix::Enter(0));
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    int32_t pending;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"room_goto", {Num(3)}, 3, ""});
  cases.push_back({"room_goto", {Num(0)}, 0, ""});  // the current room: a restart
  // A missing room leads to a quit and not to an ignored call: the pending change becomes
  // kPendingQuit in addition to the fatal report.
  cases.push_back({"room_goto", {Num(9)}, kPendingQuit, "Unexisting room number: 9"});
  cases.push_back({"room_goto", {Num(-1)}, kPendingQuit, "Unexisting room number: -1"});
  cases.push_back({"room_goto_next", {}, 3, ""});
  cases.push_back({"room_goto_previous", {}, 2, ""});
  cases.push_back({"room_restart", {}, 0, ""});
  cases.push_back({"game_end", {}, kPendingEndGame, ""});
  cases.push_back({"game_restart", {}, kPendingRestart, ""});
  for (Case& c : cases) {
    // Reset for each row, so a command that sets nothing shows up as -1 instead of inheriting the
    // change before it.
    g_pending = -1;
    g_transition = 99;
    Call(c.fn, c.args);
    c.args.clear();
    EXPECT_EQ(g_pending, c.pending) << c.fn;
    ExpectReported(c.error);
  }
  g_transition = 99;
  Call("room_goto", {Num(3)});
  // A plain room_goto is expected to set transition kind 0 itself, replacing the 99 placed just
  // before.
  EXPECT_EQ(g_transition, 0);

  // A later command of the same step wins.
  Call("game_end", {});
  Call("room_goto", {Num(2)});
  EXPECT_EQ(g_pending, 2);
  roomfix::Leave();

  struct Edge {
    int32_t current;
    const char* fn;
    const char* error;
  };
  // Room 2 is first in the order and room 3 last, so these steps have nowhere to go. Both are
  // treated like a missing room: a fatal report and a pending quit.
  const Edge edges[] = {{2, "room_goto_previous", "Moving to previous room before the first room."},
                        {3, "room_goto_next", "Moving to next room after the last room."}};
  for (const Edge& e : edges) {
    g_pending = -1;
    ASSERT_TRUE(roomfix::Enter(e.current));
    Call(e.fn, {});
    EXPECT_EQ(g_pending, kPendingQuit) << e.fn;
    ExpectReported(e.error);
    roomfix::Leave();
  }
}

TEST(instance_Rooms, RoomPreviousAndNextFollowTheOrder) {
  RoomOrder rooms;
  // Room 1 exists but is outside the order, so it has no neighbour and answers -1, the same as the
  // numbers -1 and 9 that are no rooms at all. Unlike room_goto_next, these queries only answer
  // and do not change the room.
  vm::RealCase table[] = {
      {"room_previous", {Num(2)}, -1}, {"room_previous", {Num(0)}, 2}, {"room_previous", {Num(3)}, 0},
      {"room_previous", {Num(-1)}, -1}, {"room_previous", {Num(1)}, -1}, {"room_next", {Num(2)}, 0},
      {"room_next", {Num(3)}, -1},     {"room_next", {Num(9)}, -1},     {"transition_exists", {Num(0)}, -1},
      {"transition_define", {Num(1), Num(2)}, -1},
  };
  std::vector<vm::RealCase> cases(std::begin(table), std::end(table));
  vm::RunRealCases(cases);
}

// The buffer builtins reach the saved game: a save writes the game into the buffer at its
// position, a load queues the buffer for the end of the frame.
TEST(instance_Rooms, SaveAndLoadOfABufferReachTheSavedGame) {
  InstanceWorld world;
  // The queue is global, so it is emptied at the start for the check against -1, and again at the
  // end before the buffer is deleted, so that it does not keep the index of a buffer that is gone.
  GameLoad_ResetQueue();
  const int32_t buffer = Buffer_Create(1024, kBufferGrow, 1);
  Call("game_save_buffer", {Num(buffer)});
  // The buffer starts empty, so a position above 0 shows that the save wrote into it. The save
  // alone must not queue a load.
  EXPECT_GT(Buffer_Get(buffer)->position, 0);
  EXPECT_EQ(GameLoad_QueuedBuffer(), -1);
  Call("game_load_buffer", {Num(buffer)});
  EXPECT_EQ(GameLoad_QueuedBuffer(), buffer);
  GameLoad_ResetQueue();
  Buffer_DeleteIndex(buffer);
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(instance_Geometry, PointAndRectangleTestsOfTheEdgeCases) {
  // The rectangle tests answer 0 for apart, 1 for the first shape wholly inside and 2 for a
  // partial overlap. The first shape is the one judged, so 0..100 around 40..60 gives 2 and not 1.
  // On the circle, 3, 4 has 9 + 16 = 25, exactly 5 squared, and counts as inside; 3, 4.01 gives
  // 25.0801 and does not. For the rectangle 4, 4 to 8, 8 in the triangle, corner 4, 4 has the sum
  // 8, below 10, while 8, 4 has 12, hence 2.
  vm::RealCase table[] = {
      // point_in_rectangle: edges inclusive; corners as given, so x1 > x2 holds nothing.
      {"point_in_rectangle", {Num(10), Num(5), Num(0), Num(0), Num(10), Num(10)}, 1},
      {"point_in_rectangle", {Num(0), Num(10), Num(0), Num(0), Num(10), Num(10)}, 1},
      {"point_in_rectangle", {Num(10.001), Num(5), Num(0), Num(0), Num(10), Num(10)}, 0},
      {"point_in_rectangle", {Num(5), Num(5), Num(10), Num(0), Num(0), Num(10)}, 0},
      {"point_in_rectangle", {Num(10), Num(0), Num(10), Num(0), Num(0), Num(10)}, 0},
      // rectangle_in_rectangle: itself, a plus-sign crossing, a large one around a small one,
      // swapped corners, apart.
      {"rectangle_in_rectangle", {Num(0), Num(0), Num(10), Num(10), Num(0), Num(0), Num(10), Num(10)}, 1},
      {"rectangle_in_rectangle", {Num(4), Num(-5), Num(6), Num(15), Num(0), Num(4), Num(10), Num(6)}, 2},
      {"rectangle_in_rectangle", {Num(0), Num(0), Num(100), Num(100), Num(40), Num(40), Num(60), Num(60)}, 2},
      {"rectangle_in_rectangle", {Num(60), Num(60), Num(40), Num(40), Num(0), Num(0), Num(100), Num(100)}, 1},
      {"rectangle_in_rectangle", {Num(0), Num(0), Num(10), Num(10), Num(5), Num(5), Num(20), Num(20)}, 2},
      {"rectangle_in_rectangle", {Num(0), Num(0), Num(10), Num(10), Num(11), Num(0), Num(20), Num(10)}, 0},
      // point_in_triangle: corner 1 and the edges from it inside, corners 2 and 3 and the far
      // edge outside.
      {"point_in_triangle", {Num(0), Num(0), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 1},
      {"point_in_triangle", {Num(10), Num(0), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 0},
      {"point_in_triangle", {Num(0), Num(10), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 0},
      {"point_in_triangle", {Num(5), Num(5), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 0},
      {"point_in_triangle", {Num(5), Num(0), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 1},
      {"point_in_triangle", {Num(2), Num(2), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 1},
      {"point_in_triangle", {Num(-1), Num(2), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 0},
      {"point_in_triangle", {Num(1), Num(1), Num(0), Num(0), Num(5), Num(5), Num(10), Num(10)}, 0},  // flat
      // rectangle_in_triangle: corners only, so a triangle inside the rectangle answers 0.
      {"rectangle_in_triangle",
       {Num(1), Num(1), Num(2), Num(2), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 1},
      {"rectangle_in_triangle",
       {Num(4), Num(4), Num(8), Num(8), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 2},
      {"rectangle_in_triangle",
       {Num(-50), Num(-50), Num(50), Num(50), Num(0), Num(0), Num(10), Num(0), Num(0), Num(10)}, 0},
      // point_in_circle: radius 0 on the centre, on the rim, just outside.
      {"point_in_circle", {Num(3), Num(4), Num(3), Num(4), Num(0)}, 1},
      {"point_in_circle", {Num(3), Num(4), Num(0), Num(0), Num(5)}, 1},
      {"point_in_circle", {Num(3), Num(4.01), Num(0), Num(0), Num(5)}, 0},
      // rectangle_in_circle: touching at one point, wholly inside, around the circle, apart.
      {"rectangle_in_circle", {Num(10), Num(-5), Num(20), Num(5), Num(0), Num(0), Num(10)}, 2},
      {"rectangle_in_circle", {Num(-1), Num(-1), Num(1), Num(1), Num(0), Num(0), Num(10)}, 1},
      {"rectangle_in_circle", {Num(-20), Num(-20), Num(20), Num(20), Num(0), Num(0), Num(10)}, 2},
      {"rectangle_in_circle", {Num(11), Num(11), Num(20), Num(20), Num(0), Num(0), Num(10)}, 0},
  };
  // No room is started and only the geometry group is registered: these tests need nothing but
  // their arguments.
  objfix::GameScope scope;
  GeometryTests_RegisterFunctions();
  std::vector<vm::RealCase> cases(std::begin(table), std::end(table));
  vm::RunRealCases(cases);
}

// ---------------------------------------------------------------------------------------------
// Miscellaneous builtins

TEST(instance_Misc, EventUserAndPerformRunTheHandlerFoundAlongTheParentChain) {
  InstanceWorld world;
  // obj_grand has no handlers of its own, so whatever runs here was found by climbing to obj_child
  // or obj_base.
  CInstance* grand = world.Make(kGrand);
  CInstance* partner = world.Make(kLone);
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    std::vector<int32_t> hits;
    int32_t owner;  // the object whose handler ran
  };
  std::vector<Case> cases;
  // event_user n maps to the "other" event 10 + n, so 0 finds obj_child's handler at 10 and 3
  // finds obj_base's at 13. The search stops at the first handler: performing Create records only
  // obj_child's, not obj_base's as well.
  cases.push_back({"event_user", {Num(0)}, {kChildUser0}, kChild});  // other 10, from the parent
  cases.push_back({"event_user", {Num(3)}, {kBaseUser3}, kBase});    // other 13, from the grandparent
  cases.push_back({"event_user", {Num(5)}, {}, -1});
  cases.push_back({"event_perform", {Num(EVENT_OTHER), Num(13)}, {kBaseUser3}, kBase});
  cases.push_back({"event_perform", {Num(EVENT_CREATE), Num(0)}, {kChildCreate}, kChild});
  // Borrows the handler of an unrelated object. self remains the obj_grand instance, and only the
  // context names obj_other.
  cases.push_back({"event_perform_object", {Num(kOther), Num(EVENT_CREATE), Num(0)}, {kOtherCreate}, kOther});
  cases.push_back({"event_user", {Num(300)}, {}, -1});  // no event table that far: nothing runs
  for (Case& c : cases) {
    Hits().clear();
    Call(c.fn, c.args, grand, partner);
    c.args.clear();
    EXPECT_EQ(HitCodes(), c.hits) << c.fn;
    for (const objfix::Hit& h : Hits()) {
      EXPECT_EQ(h.self, grand);
      EXPECT_EQ(h.other, partner);
      EXPECT_EQ(h.context.objectIndex, c.owner);
    }
  }

  // event_inherited climbs from the running handler's object, one level per call.
  Behaviour(kChildCreate) = [](CInstance* self, CInstance* other) { Call("event_inherited", {}, self, other); };
  Hits().clear();
  Call("event_perform", {Num(EVENT_CREATE), Num(0)}, grand, partner);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kChildCreate, kBaseCreate}));
}

namespace {

// Records each write of a console separately.
class RecordingConsole : public tagIConsole {
 public:
  // Each write is kept as a separate entry, since the test is about where a message is cut. The
  // buffer is larger than the longest write expected, 1025 characters, so formatting does not
  // shorten one.
  void Output(const char* format, ...) override {
    char buffer[4096];
    va_list list;
    va_start(list, format);
    std::vsnprintf(buffer, sizeof buffer, format, list);
    va_end(list);
    writes.emplace_back(buffer);
  }
  std::vector<std::string> writes;
};

}  // namespace

TEST(instance_Misc, LongDebugMessagesGoOutInSlicesOf1023) {
  struct Case {
    size_t length;
    std::vector<size_t> slices;  // lengths of the writes, the last one with its line break
  };
  // A message of up to 1024 characters goes out whole, with its line break added: 1024 + 1 = 1025.
  // A longer one is cut into pieces of 1023: 1025 leaves 2 + 1 = 3. For 2047 the first cut leaves
  // 1024, which is cut again into 1023 and 1 + 1 = 2. An empty message still writes its line
  // break.
  const Case cases[] = {
      {0, {1}}, {1024, {1025}}, {1025, {1023, 3}}, {2046, {1023, 1024}}, {2047, {1023, 1023, 2}},
      {2500, {1023, 1023, 455}},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'a');
    // A repeating alphabet makes wrong content visible and not just wrong lengths. As 1023 is not
    // a multiple of 26, the second slice starts with a different letter from the first, so a
    // repeated or swapped slice breaks the joined text.
    for (size_t k = 0; k < c.length; ++k) text[k] = static_cast<char>('a' + k % 26);
    RecordingConsole console;
    DebugMessage_Write(console, text.c_str(), text.size());
    std::vector<size_t> lengths;
    std::string joined;
    for (const std::string& w : console.writes) {
      lengths.push_back(w.size());
      joined += w;
    }
    EXPECT_EQ(lengths, c.slices) << c.length;
    EXPECT_EQ(joined, text + "\n") << c.length;
  }
}

TEST(instance_Misc, DebugEventSwitchesByPrefixAndMessagesTakeAnyValue) {
  InstanceWorld world;
  // Static so that the lambdas below can reach it without a capture. It therefore outlives the
  // test and is cleared before use, which matters when the test is run repeatedly in one process.
  static std::vector<std::string> switched;
  switched.clear();
  g_VM.setVMTrace = [](bool on) { switched.push_back(on ? "trace on" : "trace off"); };
  g_VM.setVMIgnoreBadRefs = [](bool on) { switched.push_back(on ? "refs ignore" : "refs crash"); };
  g_VM.setVMMultithreadGC = [](bool on) { switched.push_back(on ? "gc on" : "gc off"); };
  // The services are saved as a whole and put back further down, while the VM and devtools hooks
  // are returned by their Reset functions.
  const RuntimeServices savedServices = g_Services;
  g_Services.setDebugOverlay = [](bool on) { switched.push_back(on ? "overlay on" : "overlay off"); };
  struct Case {
    const char* text;
    const char* effect;  // "" for none
  };
  // Matching is by prefix and respects case, so extra text after a command is harmless. How much
  // must match differs: "VMTraceOf" does nothing, yet "MultithreadGCOfX" switches the collector
  // thread off, so that prefix ends before the last letter.
  const Case cases[] = {
      {"VMTraceOn", "trace on"},          {"VMTraceOnAndMore", "trace on"}, {"VMTraceOff", "trace off"},
      {"VMTraceOf", ""},                  {"VMBadRefsIgnore", "refs ignore"}, {"VMBadRefsCrash", "refs crash"},
      {"MultithreadGCOn", "gc on"},        {"MultithreadGCOff", "gc off"},  {"MultithreadGCOfX", "gc off"},
      {"DumpMeNow", ""},                  {"vmtraceon", ""},               {"", ""},
  };
  for (const Case& c : cases) {
    switched.clear();
    Call("debug_event", {Str(c.text)});
    // The whole list is compared, so a command that threw a second switch as well would fail too.
    const std::vector<std::string> expected =
        *c.effect != '\0' ? std::vector<std::string>{c.effect} : std::vector<std::string>{};
    EXPECT_EQ(switched, expected) << c.text;
  }
  switched.clear();
  Call("show_debug_overlay", {Bool(1)});
  Call("show_debug_overlay", {Bool(0)});
  EXPECT_EQ(switched, (std::vector<std::string>{"overlay on", "overlay off"}));
  DevToolsInterface_Reset();
  VMInterface_Reset();
  g_Services = savedServices;

  // Values other than strings are written as their text.
  Call("show_debug_message", {Num(1.5)});
  Call("show_debug_message", {Str("")});
  Call("show_debug_message", {vm::Undef()});
  EXPECT_EQ(world.TakeError(), "");
}

TEST(instance_Misc, AlarmsAndGameSpeed) {
  InstanceWorld world;
  CInstance* a = world.Make(kLone);
  Call("alarm_set", {Num(2), Num(30)}, a, a);
  // 12 and -1 lie outside the alarm range and are expected to be ignored.
  Call("alarm_set", {Num(12), Num(5)}, a, a);
  Call("alarm_set", {Num(-1), Num(5)}, a, a);
  EXPECT_EQ(a->m_alarm[2], 30);
  EXPECT_EQ(Call("alarm_get", {Num(2)}, a, a).Real(), 30);
  EXPECT_EQ(Call("alarm_get", {Num(12)}, a, a).Real(), -1);
  // An alarm that was never set reads -1, the same answer as for an index out of range, so a
  // script cannot tell the two apart.
  EXPECT_EQ(Call("alarm_get", {Num(0)}, a, a).Real(), -1);

  // The clock is global and the calls below change it, so the whole timer is saved and put back at
  // the end.
  const FrameTimer saved = g_GameClock;
  ScriptErrorCatcher catcher;
  // Type 0 counts frames per second and type 1 microseconds per frame, with one speed behind both.
  // 60 frames read back as 1000000 / 60 microseconds, and 20000 microseconds as 1000000 / 20000 =
  // 50 frames.
  Call("game_set_speed", {Num(60), Num(0)});
  EXPECT_EQ(Call("game_get_speed", {Num(0)}).Real(), 60);
  EXPECT_EQ(Call("game_get_speed", {Num(1)}).Real(), 1000000.0 / 60);
  Call("game_set_speed", {Num(20000), Num(1)});
  EXPECT_EQ(Call("game_get_speed", {Num(0)}).Real(), 50);
  Call("game_set_speed", {Num(30), Num(7)});  // an unknown type changes nothing
  EXPECT_EQ(Call("game_get_speed", {Num(0)}).Real(), 50);
  // A negative speed is refused with a report and leaves the 50 in place.
  Call("game_set_speed", {Num(-1), Num(0)});
  EXPECT_EQ(Call("game_get_speed", {Num(0)}).Real(), 50);
  EXPECT_EQ(catcher.TakeOne(), "");  // shown, not raised
  EXPECT_NE(vm::TakeReportedError().find("game_set_speed() - game time can't run backwards"), std::string::npos);
  Call("game_set_speed", {Num(0), Num(1)});
  // A frame time of 0 is accepted and reads back as 0, so the conversion has to cope with it
  // without dividing.
  EXPECT_EQ(Call("game_get_speed", {Num(1)}).Real(), 0);
  g_GameClock = saved;
}

TEST(instance_Misc, VariablesByNameOfInstancesAndOfTheGlobalObject) {
  InstanceWorld world;
  CInstance* a = world.Make(kLone);
  CInstance* b = world.Make(kLone);
  const double id = a->m_id;
  Call("variable_instance_set", {Num(id), Str("hp"), Num(5)});
  Call("variable_instance_set", {Num(id), Str("name"), Str("ann")});
  Call("variable_instance_set", {Num(-1), Str("hp"), Num(7)}, b, b);  // self finds nothing
  EXPECT_EQ(Call("variable_instance_get", {Num(id), Str("hp")}).Real(), 5);
  EXPECT_EQ(Call("variable_instance_get", {Num(id), Str("name")}).Text(), "ann");
  // a does have hp, so undefined here means that -1 is not resolved to the caller, even though a
  // is passed as self.
  EXPECT_TRUE(Call("variable_instance_get", {Num(-1), Str("hp")}, a, a).IsUndefined());
  EXPECT_TRUE(Call("variable_instance_get", {Num(id), Str("mp")}).IsUndefined());
  EXPECT_TRUE(Call("variable_instance_get", {Num(b->m_id), Str("hp")}).IsUndefined());

  // An object index is accepted too: among the obj_lone instances, a has the variable. The result
  // is a real bool value and not a number, which the kind check fixes.
  vm::Result exists = Call("variable_instance_exists", {Num(kLone), Str("hp")});
  EXPECT_EQ(exists.Kind(), uint32_t{VALUE_BOOL});
  EXPECT_EQ(exists.Real(), 1);
  EXPECT_EQ(Call("variable_instance_exists", {Num(b->m_id), Str("hp")}).Real(), 0);
  objfix::SetActive(a, false);
  // The variable is still there, but a deactivated instance is not found by its id. It is
  // activated again because the names are read from it next.
  EXPECT_EQ(Call("variable_instance_exists", {Num(id), Str("hp")}).Real(), 0);
  objfix::SetActive(a, true);

  vm::Result names = Call("variable_instance_get_names", {Num(id)});
  ASSERT_EQ(names.Kind(), uint32_t{VALUE_ARRAY});
  std::vector<std::string> got;
  for (int32_t r = 0; r < names.v.arr->rowCount; ++r) {
    for (int32_t c = 0; c < names.v.arr->rows[r].length; ++c) got.push_back(vm::Text(names.v.arr->rows[r].cells[c]));
  }
  // Sorted because the order in which the names come back is not part of what is tested.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"hp", "name"}));
  // An id without an instance still gives an array, just one with no rows, so a script can loop
  // over the answer without a check.
  vm::Result none = Call("variable_instance_get_names", {Num(123456)});
  ASSERT_EQ(none.Kind(), uint32_t{VALUE_ARRAY});
  EXPECT_EQ(none.v.arr->rowCount, 0);

  // Both pointers are saved and put back together, so the temporary global object made here does
  // not stay reachable through either of them.
  KWObjectBase* savedGlobal = g_GlobalObject;
  KWObjectBase* savedScope = g_ScopeHead;
  g_GlobalObject = Variable_CreateGlobalObject(2, 2);
  EXPECT_EQ(Call("variable_global_exists", {Str("score_total")}).Real(), 0);
  // A missing global reads as the unset kind, unlike a missing instance variable above, which
  // reads as undefined.
  EXPECT_EQ(Call("variable_global_get", {Str("score_total")}).Kind(), uint32_t{VALUE_UNSET});
  Call("variable_global_set", {Str("score_total"), Num(12)});
  EXPECT_EQ(Call("variable_global_exists", {Str("score_total")}).Real(), 1);
  EXPECT_EQ(Call("variable_global_get", {Str("score_total")}).Real(), 12);
  // Released while g_GlobalObject still names the temporary object; after the next line there
  // would be no pointer left to release it by.
  KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = savedGlobal;
  g_ScopeHead = savedScope;
}

/*
 * Drives event dispatch over the instances of a small test room and compares which event code ran,
 * on whom and in what order. The loaded objects have event specs made of a type, a number and a
 * code; when a code runs, the fixture logs a hit and then calls the Behaviour set for that code,
 * which may raise further events or create and destroy instances. The tests call
 * Object_Lists_Build before HandleStep, HandleAlarm, HandleOther and Async_FireEvent, but use
 * Perform_Event_Object and Perform_Event_All without it. Hits() grows until it is cleared, so a
 * test that checks several passes clears it in between.
 */
#include "world/event_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "objects_fixture.h"
#include "runtime/services.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"

using namespace objfix;

namespace {

// Flat copy of a hit with a defaulted comparison, so one EXPECT_EQ checks a whole pass including
// its order. It leaves out the hit's other instance, which has to be checked separately.
struct Seen {
  int32_t code;
  CInstance* self;
  int32_t object;  // the event object of the context
  int32_t type;
  int32_t number;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> SeenHits() {
  std::vector<Seen> out;
  for (const Hit& h : Hits()) {
    out.push_back(Seen{h.code, h.self, h.context.objectIndex, h.context.eventType, h.context.eventNumber});
  }
  return out;
}

// An instance appears once per hit, in the order the codes ran, so a repeated or missing event
// shows up as a different length.
std::vector<CInstance*> HitSelves() {
  std::vector<CInstance*> out;
  for (const Hit& h : Hits()) out.push_back(h.self);
  return out;
}

// Reported to the dispatcher through g_Services.pendingRoomChange, where -1 means that no change
// is waiting. It is a global that outlives a GameScope, so the tests that raise it set it back to
// -1 at their end.
int32_t g_pending = -1;
int32_t ReadPending() { return g_pending; }

}  // namespace

TEST(EventDispatch, EventInheritedClimbsTheParentChainOnce) {
  GameScope game;
  ArchiveImage image;
  // 0 grand (Step 0), 1 parent (Step 1 -> inherited), 2 child (Step 2 -> inherited), 3 leaf (none).
  ASSERT_TRUE(LoadObjects(
      image, {Object("obj_grand", -100, {{EVENT_STEP, 0, 0}}), Object("obj_parent", 0, {{EVENT_STEP, 0, 1}}),
              Object("obj_child", 1, {{EVENT_STEP, 0, 2}}), Object("obj_leaf", 2)}));
  // Codes 1 and 2 pass the event on, while code 0 has no behaviour and ends the chain. The climb
  // has to start from the event object of the context: starting from self's own object, code 1
  // running on the child would find itself again instead of code 0.
  Behaviour(1) = [](CInstance* self, CInstance* other) { Event_PerformInherited(self, other); };
  Behaviour(2) = [](CInstance* self, CInstance* other) { Event_PerformInherited(self, other); };
  game.StartRoom();
  // Created newest object first, so room order differs from object order.
  CInstance* leaf = g_RunRoom->AddInstance(0, 0, 3);
  CInstance* child = g_RunRoom->AddInstance(0, 0, 2);
  CInstance* parent = g_RunRoom->AddInstance(0, 0, 1);
  CInstance* grand = g_RunRoom->AddInstance(0, 0, 0);
  Object_Lists_Build();
  // Values that no event of this test uses. They must be back after the pass, which shows that
  // dispatch restores the context it found.
  g_EventContext = EventContext{77, 8, 9};

  HandleStep(0);
  // Instances are served by object index, grand first, although they were created in the opposite
  // order. The leaf has no Step of its own and starts with the child's, so its first hit names
  // object 2 and not its own index 3.
  const std::vector<Seen> expected = {
      {0, grand, 0, EVENT_STEP, 0}, {1, parent, 1, EVENT_STEP, 0}, {0, parent, 0, EVENT_STEP, 0},
      {2, child, 2, EVENT_STEP, 0}, {1, child, 1, EVENT_STEP, 0},  {0, child, 0, EVENT_STEP, 0},
      {2, leaf, 2, EVENT_STEP, 0},  {1, leaf, 1, EVENT_STEP, 0},   {0, leaf, 0, EVENT_STEP, 0},
  };
  EXPECT_EQ(SeenHits(), expected);
  for (const Hit& h : Hits()) EXPECT_EQ(h.other, h.self);
  EXPECT_EQ(g_EventContext.objectIndex, 77);
  EXPECT_EQ(g_EventContext.eventType, 8);
  EXPECT_EQ(g_EventContext.eventNumber, 9);
  EXPECT_EQ(g_EventRecursionDepth, 0);
}

TEST(EventDispatch, InstancesCreatedOrDestroyedDuringAPass) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_a", -100, {{EVENT_STEP, 0, 3}, {EVENT_STEP, 2, 4}})}));
  game.StartRoom();
  CInstance* a1 = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* a2 = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* a3 = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* made = nullptr;
  // Both the creation and the two destructions happen while the pass is still walking the
  // instances. The check on self limits them to the first hit.
  Behaviour(3) = [&](CInstance* self, CInstance*) {
    if (self != a1) return;
    made = g_RunRoom->AddInstance(0, 0, 0);
    Instance_Destroy(self);  // the instance being dispatched: the pass goes on
    Instance_Destroy(a3);    // later in the list: skipped
  };
  Object_Lists_Build();
  HandleStep(0);
  // The instance made during the pass gets no Step 0, and a3 is passed over although nothing has
  // purged it yet.
  EXPECT_EQ(HitSelves(), (std::vector<CInstance*>{a1, a2}));
  Hits().clear();
  HandleStep(2);
  // The new instance gets End Step in the same step.
  EXPECT_EQ(HitSelves(), (std::vector<CInstance*>{a2, made}));
}

TEST(EventDispatch, NestingDeeperThan32IsRefused) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_loop", -100, {{EVENT_OTHER, 10, 5}})}));
  Behaviour(5) = [](CInstance* self, CInstance*) { Perform_Event_Object(self, self, EVENT_OTHER, 10); };
  // Built outside a room, because Perform_Event_Object takes its target directly and needs neither
  // room nor lists.
  CInstance instance(0, 0, 100001, 0, true);
  Perform_Event_Object(&instance, &instance, EVENT_OTHER, 10);
  // The outer call and 31 nested ones run the code; the 33rd call is refused with the error below,
  // which ends the recursion.
  EXPECT_EQ(Hits().size(), 32u);
  EXPECT_NE(game.TakeError().find("PerformEvent recursion depth failure - check for infinite loops, check objects "
                                  "for parenting"),
            std::string::npos);
  // Refused and completed calls must both leave the depth balanced, or later events would reach
  // the limit too early.
  EXPECT_EQ(g_EventRecursionDepth, 0);
}

TEST(EventDispatch, PendingRoomChangeFiltersEvents) {
  GameScope game;
  ArchiveImage image;
  const int32_t types[] = {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM,   EVENT_STEP,
                           EVENT_OTHER,  EVENT_DRAW,    EVENT_CLEANUP, EVENT_PRECREATE};
  std::vector<EventSpec> events;
  // The code equals the event type, so HitCodes() reads directly as the list of types that got
  // through.
  for (int32_t t : types) events.push_back({t, 0, t});
  ASSERT_TRUE(LoadObjects(image, {Object("obj_all", -100, events)}));
  Room* room = game.StartRoom();
  g_Services.pendingRoomChange = &ReadPending;
  CInstance* plain = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* kept = g_RunRoom->AddInstance(0, 0, 0);
  kept->m_persistent = true;

  auto performed = [&](CInstance* who) {
    Hits().clear();
    for (int32_t t : types) Perform_Event_Object(who, who, t, 0);
    return HitCodes();
  };
  const std::vector<int32_t> all = {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM,   EVENT_STEP,
                                    EVENT_OTHER,  EVENT_DRAW,    EVENT_CLEANUP, EVENT_PRECREATE};
  // A persistent instance loses just Step and Draw while a change is pending. A plain instance in
  // a room that is not persistent keeps nothing but Clean Up.
  const std::vector<int32_t> persistentOnly = {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM,
                                               EVENT_OTHER,  EVENT_CLEANUP, EVENT_PRECREATE};
  g_pending = -1;
  EXPECT_EQ(performed(plain), all);
  g_pending = 3;
  EXPECT_EQ(performed(plain), std::vector<int32_t>{EVENT_CLEANUP});
  EXPECT_EQ(performed(kept), persistentOnly);
  // Persistence of the room counts like persistence of the instance: the same plain instance now
  // gets the longer list.
  room->m_persistent = true;
  EXPECT_EQ(performed(plain), persistentOnly);

  // Perform_Event_All does nothing while a change is pending.
  Hits().clear();
  Perform_Event_All(EVENT_STEP, 0);
  EXPECT_TRUE(Hits().empty());
  g_pending = -1;
  kept->m_deactivated = true;
  Perform_Event_All(EVENT_STEP, 0);
  EXPECT_EQ(HitSelves(), std::vector<CInstance*>{plain});
  g_pending = -1;
}

TEST(EventDispatch, AlarmsCountDownAndFireOnce) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_alarm", -100, {{EVENT_ALARM, 0, 7}, {EVENT_ALARM, 11, 8}})}));
  game.StartRoom();
  CInstance* i = g_RunRoom->AddInstance(0, 0, 0);
  i->m_alarm[0] = 3;
  i->m_alarm[11] = 0;
  i->m_alarm[5] = 2;  // the object has no Alarm 5: untouched
  Object_Lists_Build();
  std::vector<std::vector<int32_t>> steps;
  for (int32_t s = 0; s < 4; ++s) {
    Hits().clear();
    HandleAlarm();
    steps.push_back(HitCodes());
  }
  // Alarm 0 goes from 3 to 2, 1 and 0 and fires on the third pass, then rests at -1. Alarm 11
  // starts at 0 and ends at -1 without firing.
  EXPECT_EQ(steps, (std::vector<std::vector<int32_t>>{{}, {}, {7}, {}}));
  EXPECT_EQ(i->m_alarm[0], -1);
  EXPECT_EQ(i->m_alarm[11], -1);
  EXPECT_EQ(i->m_alarm[5], 2);
}

TEST(EventDispatch, OutsideRoomFiresOnceIntersectBoundaryEveryStep) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_edge", -100, {{EVENT_OTHER, 0, 9}, {EVENT_OTHER, 1, 10}})}));
  game.StartRoom(100, 100);
  // Decides whether an instance has a sprite. With sprite and mask both -1 the position alone is
  // tested against the room; with sprite 1 the bounding box is.
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  CInstance* point = g_RunRoom->AddInstance(10, 10, 0);
  point->m_spriteIndex = -1;
  point->m_maskIndex = -1;
  Object_Lists_Build();
  const float xs[] = {10, -5, -6, 50, 101, 100};
  std::vector<std::vector<int32_t>> seen;
  for (float x : xs) {
    point->m_x = x;
    Hits().clear();
    HandleOther();
    seen.push_back(HitCodes());
  }
  // Outside Room (9) fires on the way out only: at -5 but not again at -6, and once more at 101
  // after 50 brought the point back in. Intersect Boundary (10) repeats while it stays out. At
  // 100, equal to the room width, the point still counts as inside.
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{}, {9, 10}, {10}, {}, {9, 10}, {}}));

  // With a sprite the box decides: crossing the edge is a boundary, not yet outside.
  point->m_spriteIndex = 1;
  // The box spans x from -3 to 5 and so crosses the left edge at 0. The last pass left the
  // instance inside, so a missing code 9 is due to the box and not to an earlier firing.
  point->m_bboxLeft = -3;
  point->m_bboxRight = 5;
  point->m_bboxTop = 10;
  point->m_bboxBottom = 20;
  point->m_bboxDirty = false;  // the box as a sprite would give it
  Hits().clear();
  HandleOther();
  EXPECT_EQ(HitCodes(), std::vector<int32_t>{10});
}

TEST(EventDispatch, ViewEventsFollowARotatedViewsOutline) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_view", -100, {{EVENT_OTHER, 43, 11}, {EVENT_OTHER, 53, 12}})}));
  Room* room = game.StartRoom(1000, 1000);
  room->m_enableViews = true;
  RoomView& view = room->m_views[3];
  view.visible = true;
  view.xview = 0;
  view.yview = 0;
  view.wview = 100;
  view.hview = 100;
  view.angle = 45;
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  // Built before an instance exists; those added in the loop below are still reached without
  // another build.
  Object_Lists_Build();
  struct Case {
    const char* what;
    bool box;
    float x, y;                  // the point of an instance without sprite
    int32_t l, t, r, b;          // the box of one with a sprite
    std::vector<int32_t> codes;  // what one pass performs
  };
  // Turned by 45 degrees about its centre (50, 50), the view covers the points where |x - 50| + |y
  // - 50| is at most about 70.7. Point (2, 2) gives 96 and is outside. The box from (0, 20) to
  // (20, 40) has one corner at 80 and the opposite one at 40, so it straddles an edge.
  const Case cases[] = {
      {"point inside the outline", false, 50, 50, 0, 0, 0, 0, {}},
      {"point in the rectangle, beyond an edge", false, 2, 2, 0, 0, 0, 0, {11}},
      {"point outside the rectangle", false, -40, 50, 0, 0, 0, 0, {11}},
      {"box wholly beyond one edge", true, 0, 0, -15, -15, -5, -5, {11}},
      {"box straddling an edge", true, 0, 0, 0, 20, 20, 40, {12}},
      {"box inside the outline", true, 0, 0, 40, 40, 60, 60, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = g_RunRoom->AddInstance(c.x, c.y, 0);
    i->m_spriteIndex = c.box ? 1 : -1;
    i->m_maskIndex = -1;
    i->m_bboxLeft = c.l;
    i->m_bboxTop = c.t;
    i->m_bboxRight = c.r;
    i->m_bboxBottom = c.b;
    i->m_bboxDirty = false;  // the box as a sprite would give it
    // The second pass must give the same codes: Outside View repeats while the instance stays out,
    // unlike Outside Room.
    for (int32_t step = 0; step < 2; ++step) {
      Hits().clear();
      HandleOther();
      EXPECT_EQ(HitCodes(), c.codes);
    }
    // Without the removal, the instance of one case would add its hits to the next.
    Instance_Destroy(i);
    g_RunRoom->PurgeDeletedInstances();
  }
}

// Each group of the "other" events reads the creation serial once: an instance made by one group's
// event gets the events of the later groups in the same pass, never those of its own group (the
// view groups read it once for all eight views).
TEST(EventDispatch, OtherEventGroupsEachReadTheCreationSerialOnce) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_spawner", -100,
                                         {{EVENT_OTHER, 0, 14},
                                          {EVENT_OTHER, 1, 15},
                                          {EVENT_OTHER, 40, 16},
                                          {EVENT_OTHER, 42, 17},
                                          {EVENT_OTHER, 51, 18}})}));
  Room* room = game.StartRoom(1000, 1000);
  // View 1 holds (0, 0)-(100, 100); views 0 and 2 lie far from it.
  const float corners[] = {500, 0, 800};
  for (int32_t v = 0; v < 3; ++v) {
    RoomView& view = room->m_views[v];
    view.visible = true;
    view.xview = corners[v];
    view.yview = corners[v];
    view.wview = 100;
    view.hview = 100;
  }
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  Object_Lists_Build();

  // Static, so that the lambdas below can use them without capturing and place can be copied into
  // the stored behaviour.
  static int32_t s_box[4];
  static CInstance* s_made;
  auto place = [](CInstance* i) {
    i->m_spriteIndex = 1;
    i->m_maskIndex = -1;
    i->m_bboxLeft = s_box[0];
    i->m_bboxTop = s_box[1];
    i->m_bboxRight = s_box[2];
    i->m_bboxBottom = s_box[3];
    i->m_bboxDirty = false;  // the box as a sprite would give it
  };
  struct Case {
    const char* what;
    bool views;
    int32_t box[4];
    int32_t spawnCode;  // the event that makes a second instance with the same box, once
    std::vector<int32_t> firstCodes, madeCodes;
  };
  // In the second case the box from 90 to 110 misses the views at 500 and 800, giving 16 and 17,
  // and crosses the one ending at 100, giving 18. The instance made during 16 also misses 17,
  // since both belong to the Outside View group, and first takes part in the boundary group.
  const Case cases[] = {
      // Beyond the room's top-left corner: Outside Room and Intersect Boundary.
      {"made by Outside Room", false, {-20, -20, -10, -10}, 14, {14, 15}, {15}},
      // Outside views 0 and 2, across view 1's right and bottom edges.
      {"made by Outside View", true, {90, 90, 110, 110}, 16, {16, 17, 18}, {18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room->m_enableViews = c.views;
    std::copy(std::begin(c.box), std::end(c.box), s_box);
    s_made = nullptr;
    CInstance* first = g_RunRoom->AddInstance(0, 0, 0);
    place(first);
    Behaviour(c.spawnCode) = [place](CInstance*, CInstance*) {
      if (s_made != nullptr) return;
      s_made = g_RunRoom->AddInstance(0, 0, 0);
      place(s_made);
    };
    Hits().clear();
    HandleOther();
    ASSERT_NE(s_made, nullptr);
    std::vector<int32_t> firstCodes, madeCodes;
    // Splits the log by instance; the order within each half is kept.
    for (const Hit& h : Hits()) (h.self == first ? firstCodes : madeCodes).push_back(h.code);
    EXPECT_EQ(firstCodes, c.firstCodes);
    EXPECT_EQ(madeCodes, c.madeCodes);
    Behaviour(c.spawnCode) = nullptr;
    Instance_Destroy(first);
    Instance_Destroy(s_made);
    g_RunRoom->PurgeDeletedInstances();
  }
}

TEST(EventDispatch, AsynchronousEventsOfTheirNumbersOnly) {
  GameScope game;
  ArchiveImage image;
  std::vector<EventSpec> events;
  for (int32_t n = 58; n <= 76; ++n) events.push_back({EVENT_OTHER, n, 13});
  ASSERT_TRUE(LoadObjects(image, {Object("obj_async", -100, events)}));
  game.StartRoom();
  g_Services.pendingRoomChange = &ReadPending;
  g_pending = 4;  // not filtered
  CInstance* i = g_RunRoom->AddInstance(0, 0, 0);
  Object_Lists_Build();
  for (int32_t n = 58; n <= 76; ++n) Async_FireEvent(n);
  std::vector<int32_t> numbers;
  for (const Hit& h : Hits()) {
    EXPECT_EQ(h.self, i);
    numbers.push_back(h.context.eventNumber);
  }
  // Of the 19 numbers fired, 58, 59, 65, 66, 68 and 76 run nothing although the object has events
  // for them. The events share code 13, so the number has to be read from the context.
  EXPECT_EQ(numbers, (std::vector<int32_t>{60, 61, 62, 63, 64, 67, 69, 70, 71, 72, 73, 74, 75}));
  g_pending = -1;
}

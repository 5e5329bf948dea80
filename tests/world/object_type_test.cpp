/*
 * Builds small archive images in memory, loads them into the global object table and checks what
 * the look-ups, the object_ built-ins, the event lists and the collision pairs then give. A
 * handler is told apart by the code index written into its action, so finding the wrong one shows
 * as a wrong number. The table, the lists and the error text are global state: a GameScope has to
 * exist before the load, and its end empties them again. The pair tests call Object_Lists_Build
 * between loading and reading g_CollisionPairs. Expected values are worked out by hand, except in
 * the randomised test, which gets them by asking object after object.
 */
#include "world/object_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "objects_fixture.h"
#include "archive/chunk_image.h"
#include "world/event_dispatch.h"
#include "world/object_builtins.h"
#include "runtime/code.h"
#include "runtime/variables.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "support/builtin_call.h"

using namespace objfix;
using vm::Num;
using vm::RealOf;
using vm::TextOf;

namespace {

// Copies the bytes instead of casting the pointer, because names in the image are not padded and
// the words behind them can start at an offset that is not a multiple of four. The caller must
// keep at + 4 within the buffer.
uint32_t ReadU32(const std::vector<uint8_t>& b, uint32_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A family of objects for the look-up tests:
//   0 obj_a       Step (0), collision with obj_p (1), collision with obj_q (2)
//   1 obj_a_kid   parent obj_a, its own Step (3)
//   2 obj_p
//   3 obj_q       parent obj_p
//   4 obj_r       parent obj_q
//   5 obj_s       parent obj_p
//   6 obj_lone    no parent (-100)
//   7 obj_a_grand parent obj_a_kid
std::vector<ObjectSpec> Family() {
  std::vector<ObjectSpec> s(8);
  // The braces hold event type, sub-number and code index. For a collision the sub-number is the
  // index of the other object, so {EVENT_COLLISION, 3, 2} runs code 2 when obj_a meets obj_q.
  s[0] = Object("obj_a", -100, {{EVENT_STEP, 0, 0}, {EVENT_COLLISION, 2, 1}, {EVENT_COLLISION, 3, 2}});
  s[1] = Object("obj_a_kid", 0, {{EVENT_STEP, 0, 3}});
  s[2] = Object("obj_p");
  s[3] = Object("obj_q", 2);
  s[4] = Object("obj_r", 3);
  s[5] = Object("obj_s", 2);
  s[6] = Object("obj_lone");
  s[7] = Object("obj_a_grand", 1);
  return s;
}

// The code index a handler runs, -1 for none.
int32_t CodeOf(const CEvent* e) {
  if (e == nullptr) return -1;
  // Compares with the indices the fixture has functions for. An event without code, or with an
  // index outside that range, falls through to -2, so it cannot be mistaken for a missing event.
  for (int32_t i = 0; i < kEventCodeCount; ++i) {
    if (e->m_code != nullptr && e->m_code->m_index == i) return i;
  }
  return -2;
}

}  // namespace

TEST(ObjectTypes, ParentAndCollisionParentLookups) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Family())) << ChunkImage_LastError();
  // code and owner are both -1 where nothing may be found. The owner is the object whose own event
  // list holds the handler, which for an inherited event is an ancestor of the object asked.
  struct Case {
    int32_t object, type, sub;
    int32_t code, owner;
    bool ownChain;  // found for that very sub-number along the object's chain (no collision rule)
  };
  // Take {0, EVENT_COLLISION, 4, 2, 0, false}: obj_a has no handler for obj_r (4), so the search
  // moves to obj_r's parent obj_q (3) and finds code 2. Going on to obj_p would give code 1, so
  // the result also shows that the nearest ancestor wins. For obj_s (5) the first ancestor is
  // obj_p itself, hence code 1.
  const Case cases[] = {
      {0, EVENT_STEP, 0, 0, 0, true},        // own event
      {1, EVENT_STEP, 0, 3, 1, true},        // a child's own event wins over the parent's
      {7, EVENT_STEP, 0, 3, 1, true},        // the nearest ancestor's
      {6, EVENT_STEP, 0, -1, -1, false},     // none anywhere
      {0, EVENT_COLLISION, 2, 1, 0, true},   // the other object itself
      {0, EVENT_COLLISION, 3, 2, 0, true},   // a handler for the child itself is found first
      {0, EVENT_COLLISION, 4, 2, 0, false},  // the other object's nearest ancestor with a handler
      {0, EVENT_COLLISION, 5, 1, 0, false},  // a parent of the other object catches its children
      {1, EVENT_COLLISION, 5, 1, 0, false},  // inherited down the first object's tree as well
      {7, EVENT_COLLISION, 4, 2, 0, false},   {0, EVENT_COLLISION, 6, -1, -1, false},
      {2, EVENT_COLLISION, 0, -1, -1, false}, {0, EVENT_COLLISION, 99, -1, -1, false},  // no such object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object << " " << c.type << " " << c.sub);
    ObjectType* owner = nullptr;
    CEvent* e = ObjectType_FindEvent(ObjectType_Find(c.object), c.type, c.sub, &owner);
    EXPECT_EQ(CodeOf(e), c.code);
    // The owner is read only when an event was found, since it starts as null and a failed search
    // has no owner to report.
    EXPECT_EQ(e != nullptr ? owner->m_index : -1, c.owner);
    int32_t ownerIndex = -1;
    // The look-up by index must return the very same event pointer as the look-up by object, not
    // merely an equal one.
    EXPECT_EQ(Event_Find(c.object, c.type, c.sub, &ownerIndex), e);
    if (e != nullptr) {
      EXPECT_EQ(ownerIndex, c.owner);
    }
    // HasEventRecursive climbs the object's own parents but not those of the other object. For
    // obj_a against obj_r it is therefore false although the look-up above finds code 2.
    EXPECT_EQ(ObjectType_Find(c.object)->HasEventRecursive(c.type, c.sub), c.ownChain);
  }
  // A search that finds nothing, even for the absent object 99, is an ordinary result and must
  // leave no error text.
  EXPECT_EQ(game.TakeError(), "");
}

TEST(ObjectTypes, InvalidEventArgumentsAreFatalAndFindNothing) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Family()));
  ObjectType* a = ObjectType_Find(0);
  // A type of 15, a negative sub-number and a negative type. They are rejected as arguments,
  // unlike a valid pair without a handler, which gives null and no error.
  for (const auto& [type, sub] : std::vector<std::pair<int32_t, int32_t>>{{15, 0}, {3, -1}, {-1, 0}}) {
    SCOPED_TRACE(testing::Message() << type << " " << sub);
    EXPECT_EQ(a->GetOwnEvent(type, sub), nullptr);
    // TakeError also clears the text, so the next check sees the message of the second call and
    // not what is left from this one.
    EXPECT_NE(game.TakeError().find("FATAL ERROR"), std::string::npos);
    EXPECT_EQ(ObjectType_FindEvent(a, type, sub), nullptr);
    EXPECT_NE(game.TakeError().find("Invalid event argument"), std::string::npos);
  }
}

TEST(ObjectTypes, ArchiveParentMinusHundredIsNoParent) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Family()));
  // Comes ahead of the first RealOf call, as it does in the other test that calls object built-ins
  // by name.
  Object_AddResourceRows(false);
  ObjectType* lone = ObjectType_Find(6);
  EXPECT_EQ(lone->m_parent, -100);
  EXPECT_EQ(lone->m_parentObject, nullptr);
  // The stored parent number is -100 as well, so a plain comparison of numbers would answer yes.
  // No object stands behind it, so the answer has to be no.
  EXPECT_FALSE(lone->IsDescendant(-100));
  // The built-in hands back the number as the archive stored it; reading does not turn -100 into
  // -1.
  EXPECT_EQ(RealOf("object_get_parent", {Num(6)}), -100);
  EXPECT_EQ(ObjectType_Find(3)->m_parentObject, ObjectType_Find(2));
  // A negative parent is stored as -1 whatever was asked.
  RealOf("object_set_parent", {Num(6), Num(-5)});
  EXPECT_EQ(RealOf("object_get_parent", {Num(6)}), -1);
  EXPECT_EQ(game.TakeError(), "");
}

TEST(ObjectTypes, RecordFieldsFollowTheArchiveFormat) {
  struct Case {
    int32_t format;
    bool physics;
    float friction;
    bool awake, kinematic;
    int32_t points;
  };
  // The spec asks for physics in all four cases, but ObjectEntry writes a physics part only above
  // format 5, and friction, awake and kinematic only from format 9. Format 8 thus shows the values
  // used when those three are absent: 0.2, true and false. Formats 9 and 16 show the written 0.25,
  // true and true.
  const Case cases[] = {{5, false, 0.0f, false, false, 0},
                        {8, true, 0.2f, true, false, 2},
                        {9, true, 0.25f, true, true, 2},
                        {16, true, 0.25f, true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    GameScope game;
    ArchiveImage image;
    // Parent 3 does not exist in this table of one object. The load still succeeds and keeps the
    // number.
    ObjectSpec spec = Object("obj_full", 3, {{EVENT_OTHER, 15, 4}, {EVENT_DRAW, 0, 5}});
    spec.sprite = 7;
    spec.depth = -40;
    spec.mask = 9;
    spec.visible = false;
    spec.solid = true;
    spec.persistent = true;
    spec.usesPhysics = true;
    ASSERT_TRUE(LoadObjects(image, {spec}, c.format)) << ChunkImage_LastError();
    const ObjectType* o = ObjectType_Find(0);
    EXPECT_STREQ(o->m_name, "obj_full");
    EXPECT_EQ(o->m_sprite, 7);
    EXPECT_EQ(o->m_depth, -40);
    EXPECT_EQ(o->m_parent, 3);
    EXPECT_EQ(o->m_mask, 9);
    // The visible bit is missing because the spec turned it off. The collisions bit is expected
    // although the entry has no field for it.
    EXPECT_EQ(o->m_flags, kObjectFlagSolid | kObjectFlagPersistent | kObjectFlagCollisions);
    EXPECT_EQ(o->m_usesPhysics, c.physics);
    EXPECT_EQ(o->m_friction, c.friction);
    EXPECT_EQ(o->m_awake, c.awake);
    EXPECT_EQ(o->m_kinematic, c.kinematic);
    // An ASSERT, because the next step indexes the point array and must not run with a wrong
    // count.
    ASSERT_EQ(o->m_shapePointCount, c.points);
    if (c.points == 2) {
      // The entry holds the floats 1, 2, 3, 4 as x and y in turn, so the second point is (3, 4).
      EXPECT_EQ(o->m_shapePoints[1].y, 4.0f);
    }
    // The event lists after the physics part were found at the right place.
    EXPECT_EQ(CodeOf(ObjectType_FindEvent(ObjectType_Find(0), EVENT_OTHER, 15)), 4);
    EXPECT_EQ(CodeOf(ObjectType_FindEvent(ObjectType_Find(0), EVENT_DRAW, 0)), 5);
  }
}

TEST(ObjectTypes, SpriteIndexTopBitAndEventArrays) {
  GameScope game;
  ArchiveImage image;
  std::vector<ObjectSpec> specs = {Object("a", -100, {{EVENT_OTHER, 15, 4}}), Object("b"), Object("c")};
  // With nothing but the top bit set above a small number, the bit is dropped: 0x80000005 becomes
  // 5. In 0x90000005 a second high bit is set too, and that value has to come through unchanged.
  specs[0].sprite = static_cast<int32_t>(0x80000005u);
  specs[1].sprite = static_cast<int32_t>(0x90000005u);
  ASSERT_TRUE(LoadObjects(image, specs));
  EXPECT_EQ(ObjectType_Find(0)->m_sprite, 5);
  EXPECT_EQ(ObjectType_Find(1)->m_sprite, static_cast<int32_t>(0x90000005u));
  // -1 has the top bit set as well; dropping it would turn "no sprite" into 0x7FFFFFFF.
  EXPECT_EQ(ObjectType_Find(2)->m_sprite, -1);
  // Only User Event 5 (other 15): the Other array has 16 entries, 0..14 empty.
  const ObjectEventArray& other = ObjectType_Find(0)->m_events[EVENT_OTHER];
  // count is the highest sub-number plus one, here 15 + 1, and not the number of events held. The
  // latter is in used.
  ASSERT_EQ(other.count, 16);
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(other.Find(i), nullptr);
  EXPECT_TRUE(other.Find(15)->IsPresent());
  EXPECT_EQ(other.used, 1);  // only what the archive lists is held
}

TEST(ObjectTypes, TableQueriesAndObjectAdd) {
  GameScope game;
  ArchiveImage image;
  std::vector<ObjectSpec> specs(10);
  for (int32_t i = 0; i < 10; ++i) specs[i].name = "obj_" + std::to_string(i);
  specs[4].name = "";  // no object with index 4
  ASSERT_TRUE(LoadObjects(image, specs));
  // The count covers the gap at index 4 too, so an index below g_ObjectCount does not by itself
  // mean that an object is there.
  EXPECT_EQ(g_ObjectCount, 10);
  EXPECT_FALSE(Object_Exists(4));
  EXPECT_STREQ(ObjectType_NameOf(4), "<undefined>");
  EXPECT_STREQ(Object_GetName(3), "obj_3");  // through the runtime's service
  EXPECT_EQ(Object_FindByName("obj_7"), 7);
  // Names are matched with their case.
  EXPECT_EQ(Object_FindByName("OBJ_7"), -1);
  // The new object goes behind the last index, leaving the gap at 4 open.
  EXPECT_EQ(Object_Add(), 10);
  EXPECT_STREQ(ObjectType_NameOf(10), "__newobject10");
  EXPECT_EQ(g_ObjectCount, 11);
  // An object made at run time has parent -1, whereas one read from the archive without a parent
  // keeps -100.
  EXPECT_EQ(ObjectType_Find(10)->m_parent, -1);
  EXPECT_EQ(ObjectType_Find(10)->m_flags, kObjectFlagsDefault);
}

TEST(ObjectTypes, BadRecordsFailTheLoadAndKeepTheTable) {
  struct Case {
    const char* what;
    const char* message;  // a part of the reason
    // Gets the offset of the chunk and that of the second object's entry. The chunk is a count
    // followed by entry offsets, so chunk + 4 is where the first object's offset stands.
    std::function<void(ArchiveImage& image, uint32_t chunk, uint32_t entry)> damage;
  };
  // Entry layout of format 16 with two shape points: the event type count at +96, lists from +100.
  const Case cases[] = {
      {"count beyond the chunk", "do not fit", [](ArchiveImage& im, uint32_t c, uint32_t) { im.Patch(c, 0x40000000); }},
      {"entry outside", "outside", [](ArchiveImage& im, uint32_t c, uint32_t) { im.Patch(c + 4, im.Size() - 2); }},
      {"name outside", "name", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e, im.Size() + 10); }},
      {"name without end", "name", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e, im.U32(0x41414141)); }},
      {"too many event types", "event types", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 96, 16); }},
      {"shape points", "shape", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 64, 0x7FFFFFFF); }},
      {"negative shape points", "shape", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 64, 0xFFFFFFFF); }},
      {"event list outside", "event list",
       [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 100 + 4 * EVENT_STEP, im.Size() + 4); }},
      {"event list count", "event list",
       [](ArchiveImage& im, uint32_t, uint32_t e) {
         // The slot in the entry holds the list's offset, and the first word of the list is its
         // count. At four bytes an offset, 0x20000000 entries would need 2 GiB.
         im.Patch(ReadU32(im.Bytes(), e + 100 + 4 * EVENT_STEP), 0x20000000);
       }},
      {"event entry outside", "event entry",
       [](ArchiveImage& im, uint32_t, uint32_t e) {
         const uint32_t list = ReadU32(im.Bytes(), e + 100 + 4 * EVENT_STEP);
         // list + 4 is the first event's offset, just behind the count. The new value is 16 below
         // 2^32, so a bounds check that adds a larger size in 32 bits would wrap round to a small
         // number.
         im.Patch(list + 4, 0xFFFFFFF0u);
       }},
      {"negative sub-number", "sub-number",
       [](ArchiveImage& im, uint32_t, uint32_t e) {
         const uint32_t list = ReadU32(im.Bytes(), e + 100 + 4 * EVENT_STEP);
         // An event entry is sub-number, action count, then action offsets. All bits set in the
         // first word read as -1.
         im.Patch(ReadU32(im.Bytes(), list + 4), 0xFFFFFFFF);
       }},
      {"huge sub-number", "sub-number",
       [](ArchiveImage& im, uint32_t, uint32_t e) {
         const uint32_t list = ReadU32(im.Bytes(), e + 100 + 4 * EVENT_STEP);
         // Since an array's count is its highest sub-number plus one, this value would overflow a
         // signed 32-bit count.
         im.Patch(ReadU32(im.Bytes(), list + 4), 0x7FFFFFFF);
       }},
      {"action count", "event entry",
       [](ArchiveImage& im, uint32_t, uint32_t e) {
         const uint32_t list = ReadU32(im.Bytes(), e + 100 + 4 * EVENT_STEP);
         // The action count is the second word of the event entry. 0x30000000 offsets of four
         // bytes are 3 GiB, still below 2^32, so the size does not wrap to something small.
         im.Patch(ReadU32(im.Bytes(), list + 4) + 4, 0x30000000);
       }},
      {"action outside", "action",
       [](ArchiveImage& im, uint32_t, uint32_t e) {
         const uint32_t list = ReadU32(im.Bytes(), e + 100 + 4 * EVENT_STEP);
         // The third word is the action's offset. It lies inside the image, but only 8 bytes are
         // left there, while an action takes 14 words, or 56 bytes.
         im.Patch(ReadU32(im.Bytes(), list + 4) + 8, im.Size() - 8);
       }},
      {"parent of itself", "loops", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 24, 1); }},
      {"parent cycle", "loops",
       [](ArchiveImage& im, uint32_t c, uint32_t e) {
         // Offset 24 is the parent field. Object 1 gets parent 0 here and object 0 gets parent 1
         // below, so neither record is wrong alone and the loop shows only when both are followed.
         im.Patch(e + 24, 0);
         im.Patch(ReadU32(im.Bytes(), c + 4) + 24, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameScope game;
    ArchiveImage good;
    // Fills the table with one object first, so that a failed load has something to preserve.
    ASSERT_TRUE(LoadObjects(good, {Object("kept")}));
    ArchiveImage image;
    const uint32_t first = image.ObjectEntry(Object("first"));
    // One Step event with one action gives the damage functions a list, an event entry and an
    // action to spoil.
    const uint32_t entry = image.ObjectEntry(Object("second", -100, {{EVENT_STEP, 0, 1}}));
    const uint32_t chunk = image.Chunk({first, entry});
    c.damage(image, chunk, entry);
    // Taken after the damage, because one of the functions appends to the image, and growing the
    // vector can move its bytes.
    const uint8_t* base = image.Bytes().data();
    // 12 bytes are the count and two entry offsets.
    EXPECT_FALSE(Object_LoadChunk(base + chunk, 12, base, image.Size()));
    EXPECT_NE(std::string(ChunkImage_LastError()).find(c.message), std::string::npos) << ChunkImage_LastError();
    // rfind with start position 0 can match only at the very beginning, so this checks the prefix.
    EXPECT_EQ(std::string(ChunkImage_LastError()).rfind("OBJT: ", 0), 0u);
    EXPECT_EQ(g_ObjectCount, 1);
    EXPECT_STREQ(ObjectType_NameOf(0), "kept");
    // The record of "first" is sound in most cases. Index 1 must stay absent all the same: a load
    // puts in the whole chunk or nothing.
    EXPECT_FALSE(Object_Exists(1));
  }
}

TEST(ObjectTypes, ChunkOutsideTheImageIsRefused) {
  GameScope game;
  ArchiveImage image;
  const uint32_t chunk = image.Chunk({});
  const uint8_t* base = image.Bytes().data();
  // An empty chunk is just its count word, so four bytes are enough. The image ends right behind
  // it, which makes 40 bytes too long, and 2 bytes cannot hold the count.
  EXPECT_TRUE(Object_LoadChunk(base + chunk, 4, base, image.Size()));
  EXPECT_FALSE(Object_LoadChunk(base + chunk, 40, base, image.Size()));
  EXPECT_FALSE(Object_LoadChunk(base + chunk, 2, base, image.Size()));
  EXPECT_FALSE(Object_LoadChunk(nullptr, 4, base, image.Size()));
}

TEST(ObjectTypes, EventListsAndCollisionPairs) {
  GameScope game;
  ArchiveImage image;
  std::vector<ObjectSpec> specs = Family();
  specs[3].events = {{EVENT_COLLISION, 0, 5}};  // obj_q collides with obj_a: the same pair as a/q
  // obj_lone gets events that no relative shares, so the lists for them must hold index 6 alone.
  specs[6].events = {{EVENT_ALARM, 12, 6}, {EVENT_KEYBOARD, 128, 7}, {EVENT_STEP, 2, 8}};
  ASSERT_TRUE(LoadObjects(image, specs));
  Object_Lists_Build();
  auto list = [](int32_t type, int32_t sub) {
    const EventObjectList* l = EventObjectList_Get(type, sub);
    return std::vector<int32_t>(l->items, l->items + l->count);
  };
  // Objects are listed by ascending index, whether the event is their own (0 and 1) or inherited
  // (7).
  EXPECT_EQ(list(EVENT_STEP, 0), (std::vector<int32_t>{0, 1, 7}));
  EXPECT_EQ(list(EVENT_STEP, 2), (std::vector<int32_t>{6}));
  EXPECT_EQ(list(EVENT_ALARM, 12), (std::vector<int32_t>{6}));
  EXPECT_EQ(list(EVENT_KEYBOARD, 128), (std::vector<int32_t>{6}));
  // For an event nobody handles the list is still a valid pointer with count 0, which the helper
  // relies on when it dereferences it.
  EXPECT_EQ(list(EVENT_DRAW, 0), (std::vector<int32_t>{}));

  // Objects 0, 1 and 7 collide with 2 and its descendants 3, 4, 5; obj_q and its child obj_r collide
  // with obj_a and its descendants. Each unordered pair is listed once, in the order first found.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
    const CollisionPair& p = g_CollisionPairs.items[k];
    EXPECT_EQ(p.a, ObjectType_Find(p.objectA));
    EXPECT_EQ(p.b, ObjectType_Find(p.objectB));
    EXPECT_EQ(p.active, 1);
    pairs.emplace_back(p.objectA, p.objectB);
  }
  // The order is that of a scan with the first object outside and the second inside. obj_q (3)
  // matches 0, 1 and 7, but {0, 3} and {1, 3} are already there, so only {3, 7} is new. Later
  // obj_a_grand (7) matches 2, 3, 4 and 5 and adds {7, 2} and {7, 5}, the other two being known
  // from the other side.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                                                             {1, 4}, {1, 5}, {3, 7}, {4, 7}, {7, 2}, {7, 5}};
  EXPECT_EQ(pairs, expected);
  // The flag goes to both sides of a pair: obj_p and obj_s have no collision event of their own
  // and are still marked.
  for (int32_t i : {0, 1, 2, 3, 4, 5, 7}) EXPECT_NE(ObjectType_Find(i)->m_flags & kObjectFlagHasCollisions, 0) << i;
  EXPECT_EQ(ObjectType_Find(6)->m_flags & kObjectFlagHasCollisions, 0);

  // With the collision tree only the flags are set.
  g_CollisionTreeOn = true;
  Object_Lists_Build();
  // The rebuild must also throw away the twelve pairs of the first build.
  EXPECT_EQ(g_CollisionPairs.count, 0);
}

TEST(ObjectBuiltins, QueriesSettersAndTheParentRelation) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Family()));
  Object_AddResourceRows(false);

  // unknown is the answer for an index without an object. Yes-or-no queries give 0 there and
  // number queries give -1.
  struct Query {
    const char* name;
    double unknown;
    double known;  // of obj_a_kid
  };
  const Query queries[] = {
      {"object_exists", 0, 1},      {"object_get_sprite", -1, -1}, {"object_get_solid", 0, 0},
      {"object_get_visible", 0, 1}, {"object_get_depth", -1, 0},   {"object_get_persistent", 0, 0},
      {"object_get_mask", -1, -1},  {"object_get_parent", -1, 0},  {"object_get_physics", 0, 0},
  };
  for (const Query& q : queries) {
    EXPECT_EQ(RealOf(q.name, {Num(99)}), q.unknown) << q.name;
    EXPECT_EQ(RealOf(q.name, {Num(1)}), q.known) << q.name;
  }
  EXPECT_EQ(TextOf("object_get_name", {Num(99)}), "<undefined>");
  EXPECT_EQ(TextOf("object_name", {Num(4)}), "obj_r");

  RealOf("object_set_solid", {Num(1), Num(1)});
  RealOf("object_set_visible", {Num(1), Num(0)});
  RealOf("object_set_persistent", {Num(1), Num(1)});
  RealOf("object_set_collisions", {Num(1), Num(0)});
  // The fraction is cut off towards zero: -7.9 becomes -7, where rounding down would give -8.
  RealOf("object_set_depth", {Num(1), Num(-7.9)});
  RealOf("object_set_sprite", {Num(1), Num(3)});
  RealOf("object_set_mask", {Num(1), Num(4)});
  RealOf("object_set_depth", {Num(99), Num(5)});  // unknown: nothing
  const ObjectType* kid = ObjectType_Find(1);
  // Compares the whole flag word, so it also proves that the visible and collisions bits were
  // cleared.
  EXPECT_EQ(kid->m_flags, kObjectFlagSolid | kObjectFlagPersistent);
  EXPECT_EQ(kid->m_depth, -7);
  EXPECT_EQ(kid->m_sprite, 3);
  EXPECT_EQ(kid->m_mask, 4);

  EXPECT_EQ(RealOf("object_is_ancestor", {Num(4), Num(2)}), 1);  // grandchild, grandparent
  // An object is not its own ancestor.
  EXPECT_EQ(RealOf("object_is_ancestor", {Num(4), Num(4)}), 0);
  EXPECT_EQ(RealOf("object_is_ancestor", {Num(2), Num(4)}), 0);
  EXPECT_EQ(RealOf("object_is_ancestor", {Num(99), Num(2)}), 0);

  // obj_q (3) is obj_p's child: making it obj_p's parent would close a loop.
  RealOf("object_set_parent", {Num(2), Num(3)});
  EXPECT_NE(game.TakeError().find("Creating a cycle in the parent relation."), std::string::npos);
  // A refused change leaves both objects as they were.
  EXPECT_EQ(ObjectType_Find(2)->m_parent, -100);
  EXPECT_EQ(ObjectType_Find(3)->m_parent, 2);
  RealOf("object_set_parent", {Num(6), Num(77)});
  EXPECT_NE(game.TakeError().find("Setting a non-existing parent."), std::string::npos);
  RealOf("object_set_parent", {Num(6), Num(6)});
  EXPECT_EQ(game.TakeError(), "");
  // Naming the object itself is ignored without an error, unlike a longer loop. The value also
  // shows that the refused parent 77 was not stored.
  EXPECT_EQ(ObjectType_Find(6)->m_parent, -100);

  // After a negative parent the family lists still follow the old parent object; the relation
  // cannot be turned round through it.
  RealOf("object_set_parent", {Num(3), Num(-1)});
  RealOf("object_set_parent", {Num(2), Num(3)});
  EXPECT_NE(game.TakeError().find("Creating a cycle in the parent relation."), std::string::npos);

  // A new parent takes effect in the event look-ups and the event lists.
  RealOf("object_set_parent", {Num(6), Num(0)});
  EXPECT_EQ(CodeOf(ObjectType_FindEvent(ObjectType_Find(6), EVENT_STEP, 0)), 0);
  // The test makes no call to Object_Lists_Build, yet the list must hold obj_lone as soon as its
  // parent has changed, in its place by index between 1 and 7.
  const EventObjectList* steps = EventObjectList_Get(EVENT_STEP, 0);
  EXPECT_EQ(std::vector<int32_t>(steps->items, steps->items + steps->count), (std::vector<int32_t>{0, 1, 6, 7}));

  // object_event_clear leaves the event in place.
  RealOf("object_event_clear", {Num(0), Num(EVENT_STEP), Num(0)});
  EXPECT_EQ(CodeOf(ObjectType_FindEvent(ObjectType_Find(0), EVENT_STEP, 0)), 0);

  EXPECT_EQ(RealOf("object_delete", {Num(6)}), 1);
  EXPECT_EQ(game.TakeError(), "");
  // The first delete returns 1; the second finds no object, returns 0 and raises the error.
  EXPECT_EQ(RealOf("object_delete", {Num(6)}), 0);
  EXPECT_NE(game.TakeError().find("Trying to delete non-existing object."), std::string::npos);
  // Indices 0 to 7 were loaded, so the new object gets 8. The slot freed by deleting 6 is not used
  // again.
  EXPECT_EQ(RealOf("object_add", {}), 8);
  EXPECT_EQ(TextOf("object_get_name", {Num(8)}), "__newobject8");
}

namespace {

// Sub-numbers run up to 99999: an archive that lists the highest in every event type of many
// objects loads in the memory of what it lists, and the events are found as before.
TEST(ObjectTypes, HighSubNumbersAreHeldSparsely) {
  GameScope game;
  ArchiveImage image;
  std::vector<ObjectSpec> specs;
  for (int32_t i = 0; i < 200; ++i) {
    ObjectSpec spec = Object("obj_" + std::to_string(i));
    // The remainder keeps the code index within the functions the fixture provides.
    for (int32_t type = 0; type < 13; ++type) spec.events.push_back({type, 99999, type % kEventCodeCount});
    spec.events.push_back({EVENT_OTHER, 10, 3});
    spec.events.push_back({EVENT_OTHER, 4, 2});  // out of order: kept sorted
    specs.push_back(spec);
  }
  ASSERT_TRUE(LoadObjects(image, specs)) << ChunkImage_LastError();
  // The first and the last object stand for the 200.
  for (int32_t i : {0, 199}) {
    ObjectType* o = ObjectType_Find(i);
    for (int32_t type = 0; type < 13; ++type) {
      // count follows from the highest sub-number, 99999 + 1, however few events are held.
      EXPECT_EQ(o->m_events[type].count, 100000);
      EXPECT_NE(ObjectType_FindEvent(o, type, 99999), nullptr) << type;
      // A neighbour of a held sub-number must not be found, which a search that stops at the
      // nearest entry would get wrong.
      EXPECT_EQ(ObjectType_FindEvent(o, type, 99998), nullptr) << type;
    }
    const ObjectEventArray& other = o->m_events[EVENT_OTHER];
    // Other holds 99999, 10 and 4 in archive order; sorted by sub-number they become 4, 10, 99999.
    EXPECT_EQ(other.used, 3);
    EXPECT_EQ(other.entries[0].sub, 4);
    EXPECT_EQ(other.entries[1].sub, 10);
    EXPECT_NE(o->GetOwnEvent(EVENT_OTHER, 4), nullptr);
    EXPECT_EQ(o->GetOwnEvent(EVENT_OTHER, 5), nullptr);
  }
  EXPECT_TRUE(Object_PrepareAll());
}

// Every object inheriting one collision event with the parent makes a pair of every two objects:
// each unordered pair once, whatever the number.
TEST(ObjectTypes, ManyObjectsInheritingOneCollisionEvent) {
  GameScope game;
  ArchiveImage image;
  // The parent's event names object 0, the parent itself. Its children inherit the event, and any
  // of them as the other object is caught through its own parent 0, so all objects collide with
  // all, themselves included.
  std::vector<ObjectSpec> specs = {Object("obj_parent", -100, {{EVENT_COLLISION, 0, 1}})};
  for (int32_t i = 1; i <= 300; ++i) specs.push_back(Object("obj_" + std::to_string(i), 0));
  ASSERT_TRUE(LoadObjects(image, specs));
  Object_Lists_Build();
  const int32_t n = 301;
  // Counts unordered pairs with an object's pair with itself included: 301 * 302 / 2 = 45451.
  ASSERT_EQ(g_CollisionPairs.count, n * (n + 1) / 2);
  std::vector<bool> seen(static_cast<size_t>(n) * n, false);
  for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
    const CollisionPair& p = g_CollisionPairs.items[k];
    const int32_t lo = std::min(p.objectA, p.objectB);
    const int32_t hi = std::max(p.objectA, p.objectB);
    // Putting the smaller index first gives (1, 2) and (2, 1) the same cell, 1 * 301 + 2 = 303, so
    // a pair listed from both sides is caught.
    EXPECT_FALSE(seen[static_cast<size_t>(lo) * n + hi]) << lo << "," << hi;
    seen[static_cast<size_t>(lo) * n + hi] = true;
  }
  EXPECT_EQ(g_CollisionPairs.items[0].objectA, 0);
  EXPECT_EQ(g_CollisionPairs.items[0].objectB, 0);
  EXPECT_EQ(g_CollisionPairs.items[1].objectB, 1);
}

// The event lists and the pair list hold exactly what asking every object for every event (and
// every two objects for a collision) would find, in that order, over families of random shape:
// parents, inherited events, events naming absent objects.
TEST(ObjectTypes, EventListsAndPairsAreWhatEveryObjectFinds) {
  // The seed is fixed, so the same families come up on every run and a failing round can be
  // repeated.
  std::mt19937 rng(40);
  for (int32_t round = 0; round < 25; ++round) {
    GameScope game;
    ArchiveImage image;
    const int32_t n = 2 + static_cast<int32_t>(rng() % 30);
    std::vector<ObjectSpec> specs;
    for (int32_t i = 0; i < n; ++i) {
      // A parent is picked from lower indices only, which rules out loops that would make the load
      // fail.
      const int32_t parent = i > 0 && rng() % 2 == 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(i)) : -100;
      std::vector<EventSpec> events;
      // Starting at 0 gives two events, at 1 one event, and at 2 or above none, so three in five
      // objects have no collision event of their own.
      for (int32_t e = static_cast<int32_t>(rng() % 5); e < 2; ++e) {
        // The range goes three past the last object, so some events name objects that do not
        // exist.
        events.push_back({EVENT_COLLISION, static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 3)), 0});
      }
      for (int32_t e = static_cast<int32_t>(rng() % 4); e < 2; ++e) {
        events.push_back({EVENT_STEP, static_cast<int32_t>(rng() % 3), 0});
      }
      if (rng() % 4 == 0) events.push_back({EVENT_DRAW, 0, 0});
      auto before = [](const EventSpec& x, const EventSpec& y) { return x.type != y.type ? x.type < y.type : x.sub < y.sub; };
      // Sorting has to come first, because std::unique removes only equal neighbours.
      std::sort(events.begin(), events.end(), before);
      events.erase(std::unique(events.begin(), events.end(),
                               [](const EventSpec& x, const EventSpec& y) { return x.type == y.type && x.sub == y.sub; }),
                   events.end());
      specs.push_back(Object("obj_" + std::to_string(i), parent, events));
    }
    ASSERT_TRUE(LoadObjects(image, specs)) << round;
    Object_Lists_Build();
    for (const auto& [type, sub] : std::vector<std::pair<int32_t, int32_t>>{
             {EVENT_STEP, 0}, {EVENT_STEP, 1}, {EVENT_STEP, 2}, {EVENT_DRAW, 0}, {EVENT_CREATE, 0}}) {
      // Worked out with the single look-up that an earlier test checks by hand, in index order,
      // which is the order the list must have.
      std::vector<int32_t> finders;
      for (int32_t i = 0; i < n; ++i) {
        if (ObjectType_FindEvent(ObjectType_Find(i), type, sub) != nullptr) finders.push_back(i);
      }
      const EventObjectList* l = EventObjectList_Get(type, sub);
      EXPECT_EQ(std::vector<int32_t>(l->items, l->items + l->count), finders)
          << "round " << round << " event " << type << "," << sub;
    }
    std::vector<std::pair<int32_t, int32_t>> expected;
    std::set<std::pair<int32_t, int32_t>> seen;
    std::vector<bool> flagged(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        if (ObjectType_FindEvent(ObjectType_Find(i), EVENT_COLLISION, j) == nullptr) continue;
        // Set even when the pair is already known, since the flag depends on a collision being
        // found and not on a new entry.
        flagged[static_cast<size_t>(i)] = flagged[static_cast<size_t>(j)] = true;
        // The set holds the ordered form to recognise a repeat, while expected keeps (i, j) as
        // found, because the real list has that orientation.
        if (seen.insert({std::min(i, j), std::max(i, j)}).second) expected.emplace_back(i, j);
      }
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
      const CollisionPair& p = g_CollisionPairs.items[k];
      EXPECT_EQ(p.a, ObjectType_Find(p.objectA));
      EXPECT_EQ(p.b, ObjectType_Find(p.objectB));
      pairs.emplace_back(p.objectA, p.objectB);
    }
    EXPECT_EQ(pairs, expected) << "round " << round;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ((ObjectType_Find(i)->m_flags & kObjectFlagHasCollisions) != 0, flagged[static_cast<size_t>(i)])
          << "round " << round << " object " << i;
    }
  }
}

// argument_relative belongs to the action being run: cleared for each event, the caller's kept.
TEST(ObjectTypes, EventsRunWithArgumentRelativeCleared) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_a", -100, {{EVENT_STEP, 0, 4}, {EVENT_OTHER, 10, 5}})}));
  // An instance needs a current room, so this comes before AddInstance.
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 0);
  std::vector<int> seen;
  // Captures the local seen by reference and is kept in a global table, so it must be taken out
  // before the test returns.
  Behaviour(4) = [&](CInstance* self, CInstance*) {
    seen.push_back(ActionRelativeFlag);
    ActionRelativeFlag = 1;  // a relative action inside the event
    Perform_Event_Object(self, self, EVENT_OTHER, 10);
    seen.push_back(ActionRelativeFlag);
  };
  Behaviour(5) = [&](CInstance*, CInstance*) { seen.push_back(ActionRelativeFlag); };
  ActionRelativeFlag = 1;
  Perform_Event_Object(a, a, EVENT_STEP, 0);
  // The Step event starts with 0 although the caller had 1. The nested event also starts with 0
  // although Step had just set 1. Back in Step the flag is 1 again.
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(ActionRelativeFlag, 1);
  // GameScope does not restore this flag, so the test puts it back itself for those that follow.
  ActionRelativeFlag = 0;
  Behaviour(4) = nullptr;
  Behaviour(5) = nullptr;
}

}  // namespace

// Instance collision tests, the collision and position queries (through their builtins), the
// collision tree and the collision pass, with the tree option off and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/options.h"
#include "room/collision_commands.h"
#include "room/instance_commands.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room_fixture.h"
#include "runtime/devtools_interface.h"
#include "runtime/instance_ids.h"
#include "support/builtin_call.h"
#include "world/collision_pass.h"
#include "world/collision_queries.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/rtree.h"

using objfix::Behaviour;
using objfix::HitCodes;
using objfix::Hits;
using objfix::Object;
using vm::Call;
using vm::Num;

namespace {

// Objects: 0 obj_wall (solid), 1 obj_ball (collides with walls and with balls), 2 obj_pebble (a
// ball), 3 obj_mark (precise sprite), 4 obj_bare (a sprite that does not exist), 5 obj_ghost.
enum : int32_t { kWall = 0, kBall = 1, kPebble = 2, kMark = 3, kBare = 4, kGhost = 5 };
// Sprites: 0 a 10 x 10 square with its origin at the top left; 1 the same, precise, two frames.
enum : int32_t { kSquare = 0, kPreciseSquare = 1, kMissingSprite = 7 };
// These codes are what an event leaves in Hits(): the object specs below tie each one to an event,
// and the tests compare the recorded codes to see which event ran and in what order.
enum : int32_t { kBallHitsWall = 1, kBallHitsBall = 2, kWallHitsBall = 3, kDestroyMark = 4 };

// The last placements the mask hooks saw.
std::vector<MaskPlacement> g_masks;

bool SpriteExists(int32_t s) { return s == kSquare || s == kPreciseSquare; }
// Two frames for the precise sprite let a test tell a truncated image index from a rounded one.
// The missing sprite has none.
int32_t Frames(int32_t s) { return s == kPreciseSquare ? 2 : (s == kSquare ? 1 : 0); }
// The bounds 0 to 9 are inclusive, so an instance at x = 10 gets a box from 10 to 19. A missing
// sprite gives false and leaves the output untouched.
bool Geometry(int32_t s, SpriteGeometry* g) {
  if (!SpriteExists(s)) return false;
  *g = SpriteGeometry{0, 0, 9, 9, 0, 0, 10, 10, s == kPreciseSquare};
  return true;
}
// The precise mask is solid in its frame's left column only.
bool MaskPoint(const MaskPlacement& m, int32_t x, int32_t) {
  // The placement is kept before the answer is worked out, so a miss is recorded as well as a hit.
  g_masks.push_back(m);
  return x == m.x;
}
// Serves both the rectangle and the ellipse hook. Only the horizontal span counts: a mask placed
// at x = 12 meets 11 to 13 but not 14 to 19, whatever the rows.
bool MaskArea(const MaskPlacement& m, int32_t left, int32_t, int32_t right, int32_t) {
  g_masks.push_back(m);
  return left <= m.x && m.x <= right;
}
// The ends may come in either order, and the rows are ignored as in the area test.
bool MaskLine(const MaskPlacement& m, int32_t x1, int32_t, int32_t x2, int32_t) {
  g_masks.push_back(m);
  return std::min(x1, x2) <= m.x && m.x <= std::max(x1, x2);
}
// Pushes two placements per call, the first argument's first, so a test can read g_masks[0] and
// g_masks[1] as the two sides of the pair. They touch only when both masks stand at the same x.
bool MaskPair(const MaskPlacement& a, const MaskPlacement& b) {
  g_masks.push_back(a);
  g_masks.push_back(b);
  return a.x == b.x;
}

// A running room of the objects above with the query builtins, the tree option as asked.
class CollisionWorld {
 public:
  // The option and hook globals are copied in the initialiser list, before the body overwrites
  // them. Both members are declared ahead of game_, so the copies are also taken before the game
  // scope is set up.
  explicit CollisionWorld(bool tree) : savedOptions_(g_Options), savedHooks_(g_InstanceHooks) {
    // Set before the objects are loaded and the room starts, so that the whole life of the world
    // runs in one mode.
    g_Options.collisionTree = tree;
    objfix::ObjectSpec wall = Object("obj_wall", -100, {{EVENT_COLLISION, kBall, kWallHitsBall}});
    wall.solid = true;
    wall.sprite = kSquare;
    objfix::ObjectSpec ball =
        Object("obj_ball", -100, {{EVENT_COLLISION, kWall, kBallHitsWall}, {EVENT_COLLISION, kBall, kBallHitsBall}});
    ball.sprite = kSquare;
    // The pebble has no collision events of its own. Its parent is the ball, so a query for kBall
    // finds pebbles too, which several tests rely on.
    objfix::ObjectSpec pebble = Object("obj_pebble", kBall);
    pebble.sprite = kSquare;
    // The destroy event leaves a code behind, which lets a test count how often an instance was
    // destroyed.
    objfix::ObjectSpec mark = Object("obj_mark", -100, {{EVENT_DESTROY, 0, kDestroyMark}});
    mark.sprite = kPreciseSquare;
    objfix::ObjectSpec bare = Object("obj_bare");
    bare.sprite = kMissingSprite;
    // The position in this list is the object's index. It must keep the order of the kWall to
    // kGhost enum, or each test would make the wrong objects.
    EXPECT_TRUE(objfix::LoadObjects(image_, {wall, ball, pebble, mark, bare, Object("obj_ghost")}));
    Object_Lists_Build();
    g_InstanceHooks.spriteExists = &SpriteExists;
    g_InstanceHooks.spriteFrameCount = &Frames;
    g_InstanceHooks.spriteGeometry = &Geometry;
    g_InstanceHooks.maskPoint = &MaskPoint;
    g_InstanceHooks.maskRectangle = &MaskArea;
    g_InstanceHooks.maskEllipse = &MaskArea;
    g_InstanceHooks.maskLine = &MaskLine;
    g_InstanceHooks.maskPair = &MaskPair;
    // The room has to be running before Make is called, since Make adds to g_RunRoom.
    game_.StartRoom();
    Instance_RegisterFunctions();
    savedLastId_ = g_LastInstanceId;
    // Starting from a set number keeps the ids far above the object indexes 0 to 5. The queries
    // take an id or an object in the same argument, so the two ranges must not meet.
    g_LastInstanceId = 100000;
    // Tests read this count as the number destroyed since the world was made, so it starts from
    // zero.
    g_RoomDeletedCount = 0;
    g_masks.clear();
  }
  ~CollisionWorld() {
    // The destructor body runs before the members are destroyed, so the tree goes while the game
    // scope that its instances belong to is still there.
    CollisionTree_Free();
    g_LastInstanceId = savedLastId_;
    g_RoomDeletedCount = 0;
    // Put back last so that later tests, which share these globals, see the values from before
    // this world.
    g_Options = savedOptions_;
    g_InstanceHooks = savedHooks_;
  }
  // A copy would put the saved globals back a second time, possibly over those of a newer world.
  CollisionWorld(const CollisionWorld&) = delete;
  CollisionWorld& operator=(const CollisionWorld&) = delete;

  // The object comes first here but last in AddInstance. The running room keeps the instance;
  // tests hold the plain pointer and do not delete it.
  CInstance* Make(int32_t object, float x, float y) { return g_RunRoom->AddInstance(x, y, object); }
  // Taking the error also clears it, so a later empty answer speaks only for the calls made since.
  std::string TakeError() { return game_.TakeError(); }

 private:
  GameOptions savedOptions_;
  InstanceHooks savedHooks_;
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  int32_t savedLastId_ = 0;
};

// Turns a null instance into kNoone, so the result can be compared directly with a builtin's
// numeric answer.
double Id(const CInstance* i) { return i != nullptr ? i->m_id : kNoone; }

// A step's movement as the main loop makes it: previous positions kept, then the motion applied.
void Move(CInstance* i, float dx, float dy) {
  // The old place must be stored before SetPosition, because the collision pass returns a blocked
  // instance to it.
  i->m_xPrevious = i->m_x;
  i->m_yPrevious = i->m_y;
  // A test that moves an instance along its path sets m_pathPosition after this call, so the value
  // stored here is the one before the step.
  i->m_pathPositionPrevious = i->m_pathPosition;
  i->SetPosition(i->m_x + dx, i->m_y + dy);
}

// Gives the events that ran with this instance as self, in the order they ran, as pairs of event
// code and the other's id. An event without another instance gets -1.
std::vector<std::pair<int32_t, int32_t>> EventsOf(const CInstance* self) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const objfix::Hit& h : Hits()) {
    if (h.self == self) out.emplace_back(h.code, h.other != nullptr ? h.other->m_id : -1);
  }
  return out;
}

// Each TEST_P of this suite runs twice, and GetParam() says whether the tree option is on. Where
// the two modes differ, the expected value is written in terms of it.
class collision_Modes : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Tree, collision_Modes, ::testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "TreeOn" : "TreeOff"; });

}  // namespace

// ---------------------------------------------------------------------------------------------
// The instance tests

TEST(collision_Instance, TheBoxReachesToRightPlusOneForEveryShape) {
  CollisionWorld world(false);
  CInstance* box = world.Make(kBall, 10, 10);  // box (10, 10, 19, 19)
  // The test reads the box fields directly, so they are brought up to date first.
  box->RefreshBoundingBox();
  ASSERT_EQ((std::vector<int32_t>{box->m_bboxLeft, box->m_bboxTop, box->m_bboxRight, box->m_bboxBottom}),
            (std::vector<int32_t>{10, 10, 19, 19}));
  enum Shape { kPoint, kRect, kEllipse, kLine };
  // A point row uses only x1 and y1; its other two numbers are fillers.
  struct Case {
    Shape shape;
    float x1, y1, x2, y2;
    bool hit;
    const char* what;
  };
  // The box covers 10 up to but not including 20 on both axes. The ellipse in 0 to 12 has centre 6
  // and radius 6: the corner (10, 10) gives 16 + 16 = 32, under 36, so it hits. In 0 to 10 the
  // centre and radius are 5, and 25 + 25 = 50 is over 25, so it misses. The line from (0, 9) to
  // (12, 29) is already near y = 25.7 at x = 10, past the box's bottom.
  const Case cases[] = {
      {kPoint, 19.9f, 10, 0, 0, true, "inside the last column"},
      {kPoint, 20, 10, 0, 0, false, "right + 1"},
      {kPoint, 9.99f, 10, 0, 0, false, "left of the box"},
      {kPoint, 15, 20, 0, 0, false, "bottom + 1"},
      {kRect, 20, 0, 30, 30, false, "touching at x = 20 only"},
      {kRect, 19.5f, 0, 30, 30, true, "starting at 19.5"},
      {kRect, 30, 30, 5, 5, true, "corners in either order"},
      {kRect, 0, 0, 9.9f, 30, false, "ending at 9.9, left of the box"},
      {kLine, 15, 0, 15, 30, true, "vertical through the box"},
      {kLine, 25, 0, 25, 30, false, "vertical beside it"},
      {kLine, 0, 0, 30, 3, false, "above it all along"},
      {kLine, 30, 12, 0, 12, true, "horizontal, right to left"},
      {kLine, 0, 30, 30, 0, true, "diagonal across"},
      {kLine, 0, 9, 12, 29, false, "diagonal passing the top-left corner below"},
      {kEllipse, 0, 0, 12, 12, true, "a corner inside the ellipse"},
      {kEllipse, 0, 0, 10, 10, false, "the boxes meet but the corner lies outside"},
      {kEllipse, 14, 0, 16, 30, true, "the centre column crosses the box"},
      {kEllipse, 5.2f, 12, 5.4f, 14, false, "zero rounded width: the rectangle's answer, left of the box"},
      {kEllipse, 15.2f, 12, 15.4f, 14, true, "zero rounded width: the rectangle's answer, inside"},
  };
  // The last argument is false throughout, so these answers come from the box alone and not from
  // the mask hooks.
  for (const Case& c : cases) {
    bool got = false;
    switch (c.shape) {
      case kPoint: got = box->CollisionPoint(c.x1, c.y1, false); break;
      case kRect: got = box->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false); break;
      case kEllipse: got = box->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false); break;
      case kLine: got = box->CollisionLine(c.x1, c.y1, c.x2, c.y2, false); break;
    }
    EXPECT_EQ(got, c.hit) << c.what;
  }

  // Destroyed: nothing touches it, whatever the shape.
  box->m_destroyed = true;
  // These shapes all cross the box, so only the destroyed flag can turn the answers to false.
  EXPECT_FALSE(box->CollisionPoint(15, 15, false));
  EXPECT_FALSE(box->CollisionRectangle(0, 0, 30, 30, false));
  EXPECT_FALSE(box->CollisionEllipse(0, 0, 30, 30, false));
  EXPECT_FALSE(box->CollisionLine(15, 0, 15, 30, false));
}

TEST(collision_Instance, WithoutAUsableSpriteThePointMissesWhileABoxTestHits) {
  CollisionWorld world(false);
  CInstance* bare = world.Make(kBare, 10, 10);  // no sprite: the box is the position
  // The ball's box runs from 5 to 14 and contains the bare instance's place, so the pair test
  // below fails for want of a sprite and not for distance.
  CInstance* ball = world.Make(kBall, 5, 5);
  EXPECT_FALSE(bare->CollisionPoint(10.5f, 10.5f, false));
  EXPECT_TRUE(bare->CollisionRectangle(0, 0, 20, 20, false));
  EXPECT_FALSE(Collision_Instance(ball, bare, false));  // the pair test needs both sprites
  EXPECT_TRUE(g_masks.empty());

  // An instance never meets itself; a destroyed one meets nothing.
  CInstance* other = world.Make(kBall, 8, 8);
  // The box from 8 to 17 overlaps the one from 5 to 14, so the pair with the other ball is a real
  // meeting until that ball is marked destroyed.
  EXPECT_FALSE(Collision_Instance(ball, ball, false));
  EXPECT_TRUE(Collision_Instance(ball, other, false));
  other->m_destroyed = true;
  EXPECT_FALSE(Collision_Instance(ball, other, false));
}

TEST_P(collision_Modes, PreciseTestsAskTheMaskAtTheRoundedOrTruncatedPlace) {
  CollisionWorld world(GetParam());
  // A half is used because the two conversions part there: 11.5 rounds to 12 but truncates to 11.
  CInstance* mark = world.Make(kMark, 11.5f, 20);
  // Truncation gives frame 1, while rounding would give 2.
  mark->m_imageIndex = 1.7f;
  // The pair hook wants equal x, so with the ball at 12 the pair meets only if the mark is placed
  // at 12.
  CInstance* ball = world.Make(kBall, 12, 20);

  // Not asked for precision: the box decides and no mask is read.
  EXPECT_TRUE(mark->CollisionPoint(15, 21, false));
  EXPECT_TRUE(g_masks.empty());

  // Precise: the mask sees the instance's place rounded to even (11.5 -> 12) and the frame truncated.
  EXPECT_TRUE(mark->CollisionPoint(12, 21, true));
  ASSERT_EQ(g_masks.size(), 1u);
  EXPECT_EQ(g_masks[0].sprite, kPreciseSquare);
  EXPECT_EQ(g_masks[0].frame, 1);
  EXPECT_EQ(g_masks[0].x, 12);
  EXPECT_EQ(g_masks[0].y, 20);
  // The point lies inside the box but off the mask's one solid column at 12, so asking for
  // precision changes the answer from the earlier call.
  EXPECT_FALSE(mark->CollisionPoint(15, 21, true));
  EXPECT_TRUE(mark->CollisionRectangle(11, 20, 13, 22, true));
  EXPECT_FALSE(mark->CollisionRectangle(14, 20, 19, 22, true));
  EXPECT_TRUE(mark->CollisionLine(10, 21, 14, 25, true));

  // The pair test: positions truncated with the tree option, rounded without (11.5 -> 11 or 12).
  g_masks.clear();
  // Without the tree the mark stands at 12, level with the ball, and the pair meets. With it the
  // mark stands at 11 and the masks miss, although the boxes overlap in both modes.
  EXPECT_EQ(Collision_Instance(mark, ball, true), !GetParam());
  ASSERT_EQ(g_masks.size(), 2u);
  EXPECT_EQ(g_masks[0].x, GetParam() ? 11 : 12);
  EXPECT_EQ(g_masks[1].x, 12);
}

// ---------------------------------------------------------------------------------------------
// Queries through the builtins

TEST_P(collision_Modes, OnlyTheMeetingsTranslateSelfAndOther) {
  CollisionWorld world(GetParam());
  // The caller covers 0 to 9 and the other 5 to 14. Points at 1 or 2 therefore touch only the
  // caller, while the two boxes overlap from 5 to 9.
  CInstance* self = world.Make(kBall, 0, 0);
  CInstance* other = world.Make(kBall, 5, 0);
  // collision_point and instance_place take -1 and -2 as object numbers: nothing.
  EXPECT_EQ(Call("collision_point", {Num(2), Num(2), Num(-1), Num(0), Num(0)}, self, other).Real(), kNoone);
  EXPECT_EQ(Call("instance_place", {Num(0), Num(0), Num(-2)}, self, other).Real(), kNoone);
  EXPECT_EQ(Call("instance_position", {Num(2), Num(2), Num(-1)}, self, other).Real(), kNoone);
  // place_meeting tests the caller against itself (never) or against the other.
  EXPECT_EQ(Call("place_meeting", {Num(0), Num(0), Num(-1)}, self, other).Real(), 0);
  EXPECT_EQ(Call("place_meeting", {Num(0), Num(0), Num(-2)}, self, other).Real(), 1);
  EXPECT_EQ(Call("place_meeting", {Num(0), Num(0), Num(kNoone)}, self, other).Real(), 0);
  // position_meeting answers a boolean value.
  vm::Result meeting = Call("position_meeting", {Num(1), Num(1), Num(-1)}, self, other);
  EXPECT_EQ(meeting.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(meeting.Real(), 1);
  // The other starts at x = 5, so the point at 1 misses it. The next call has no other at all and
  // must also answer 0.
  EXPECT_EQ(Call("position_meeting", {Num(1), Num(1), Num(-2)}, self, other).Real(), 0);
  EXPECT_EQ(Call("position_meeting", {Num(1), Num(1), Num(-2)}, self, nullptr).Real(), 0);
  // By id, by object with its children, and all; not-me passes over the caller.
  CInstance* pebble = world.Make(kPebble, 40, 40);
  // Asked for balls, the query finds the pebble through its parent.
  EXPECT_EQ(Call("collision_point", {Num(42), Num(42), Num(kBall), Num(0), Num(0)}, self).Real(), Id(pebble));
  // The last argument is the not-me flag. The caller is the very instance asked for, so nothing is
  // left to find.
  EXPECT_EQ(Call("collision_point", {Num(42), Num(42), Num(pebble->m_id), Num(0), Num(1)}, pebble).Real(), kNoone);
  // The rectangle ends at x = 1 and touches the caller only. With not-me set the search over all
  // instances comes back empty; the same call without it gives the caller.
  EXPECT_EQ(Call("collision_rectangle", {Num(-5), Num(-5), Num(1), Num(1), Num(-3), Num(0), Num(1)}, self).Real(),
            kNoone);
  EXPECT_EQ(Call("collision_rectangle", {Num(-5), Num(-5), Num(1), Num(1), Num(-3), Num(0), Num(0)}, self).Real(),
            Id(self));
  // No wall was made, so the line finds nothing although it runs through the pebble, as the next
  // call over all instances shows.
  EXPECT_EQ(Call("collision_line", {Num(41), Num(0), Num(41), Num(60), Num(kWall), Num(0), Num(0)}).Real(), kNoone);
  EXPECT_EQ(Call("collision_line", {Num(41), Num(0), Num(41), Num(60), Num(-3), Num(0), Num(0)}).Real(), Id(pebble));
  EXPECT_EQ(Call("collision_point", {Num(42), Num(42), Num(99), Num(0), Num(0)}).Real(), kNoone);
}

TEST_P(collision_Modes, CircleFindsWhatTheEllipseOfItsSquareFinds) {
  CollisionWorld world(GetParam());
  CInstance* a = world.Make(kBall, 100, 100);
  // Whole and fractional radii and centres are mixed so that a difference in rounding between the
  // two builtins would show.
  for (float r : {1.0f, 4.0f, 5.5f, 8.0f}) {
    for (float x : {90.0f, 93.5f, 95.0f, 110.0f, 114.0f}) {
      const double circle = Call("collision_circle", {Num(x), Num(95), Num(r), Num(-3), Num(0), Num(0)}).Real();
      const double ellipse =
          Call("collision_ellipse", {Num(x - r), Num(95 - r), Num(x + r), Num(95 + r), Num(-3), Num(0), Num(0)}).Real();
      EXPECT_EQ(circle, ellipse) << x << " r " << r;
    }
  }
  // The corner (100, 100) is about 7.07 from the centre (95, 95). A radius of 8 reaches it and a
  // radius of 5 does not, though the circle's square then comes right up to the corner.
  EXPECT_EQ(Call("collision_circle", {Num(95), Num(95), Num(8), Num(-3), Num(0), Num(0)}).Real(), Id(a));
  EXPECT_EQ(Call("collision_circle", {Num(95), Num(95), Num(5), Num(-3), Num(0), Num(0)}).Real(), kNoone);
}

TEST_P(collision_Modes, NearestAndFurthestTakeTheFirstOfEqualDistances) {
  CollisionWorld world(GetParam());
  CInstance* left = world.Make(kBall, -10, 0);
  CInstance* right = world.Make(kBall, 10, 0);
  CInstance* far = world.Make(kPebble, 0, 30);
  // Both balls are 10 away, and the one made first wins. The pebble counts as a ball as well but
  // is 30 away.
  EXPECT_EQ(Call("instance_nearest", {Num(0), Num(0), Num(kBall)}).Real(), Id(left));
  EXPECT_EQ(Call("instance_nearest", {Num(0), Num(0), Num(-3)}).Real(), Id(left));
  EXPECT_EQ(Call("instance_furthest", {Num(0), Num(0), Num(kBall)}).Real(), Id(far));
  // Seen from (0, 30), left and right are each about 31.6 away and the pebble is at distance zero,
  // so the tie again goes to the one made first.
  EXPECT_EQ(Call("instance_furthest", {Num(0), Num(30), Num(kBall)}).Real(), Id(left));
  // These two builtins match by object or by all; an instance id finds nothing.
  EXPECT_EQ(Call("instance_nearest", {Num(0), Num(0), Num(left->m_id)}).Real(), kNoone);
  EXPECT_EQ(Call("instance_furthest", {Num(0), Num(0), Num(kWall)}).Real(), kNoone);
  // Deactivated and destroyed instances are not candidates.
  left->m_deactivated = true;
  right->m_destroyed = true;
  EXPECT_EQ(Call("instance_nearest", {Num(0), Num(0), Num(-3)}).Real(), Id(far));
  // The search starts from the largest float: a squared distance beyond it is never nearer.
  far->m_destroyed = true;
  // The square of 2e19 is 4e38, above the largest float of about 3.4e38. At 1e19 it is 1e38, and
  // the wall is found.
  CInstance* remote = world.Make(kWall, 2e19f, 0);
  EXPECT_EQ(Call("instance_nearest", {Num(0), Num(0), Num(kWall)}).Real(), kNoone);
  remote->m_x = 1e19f;
  EXPECT_EQ(Call("instance_nearest", {Num(0), Num(0), Num(kWall)}).Real(), Id(remote));
}

TEST_P(collision_Modes, PlaceQueriesPutTheCallerBackAndWeighSolidity) {
  CollisionWorld world(GetParam());
  // The boxes start as 0 to 9 for the caller, 30 to 39 for the wall and 60 to 69 for the pebble.
  // Put at 25 the caller covers 25 to 34 and meets the wall; at 55 it covers 55 to 64 and meets
  // only the pebble. That place is free, because the pebble is not solid, but not empty.
  CInstance* self = world.Make(kBall, 0, 0);
  CInstance* wall = world.Make(kWall, 30, 0);
  CInstance* ghost = world.Make(kPebble, 60, 0);  // not solid
  struct Case {
    const char* fn;
    float x;
    double expected;
  };
  const Case cases[] = {
      {"place_free", 25, 0},  {"place_free", 55, 1},  {"place_free", 100, 1},
      {"place_empty", 25, 0}, {"place_empty", 55, 0}, {"place_empty", 100, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.fn, {Num(c.x), Num(0)}, self).Real(), c.expected) << c.fn << " " << c.x;
    // The query tries the caller at the asked place, so its position must be as before once the
    // call returns.
    EXPECT_EQ(self->m_x, 0.0f);
    EXPECT_EQ(self->m_y, 0.0f);
  }
  EXPECT_EQ(Call("instance_place", {Num(25), Num(0), Num(kWall)}, self).Real(), Id(wall));
  EXPECT_EQ(Call("instance_place", {Num(55), Num(0), Num(kBall)}, self).Real(), Id(ghost));
  EXPECT_EQ(Call("place_meeting", {Num(55), Num(0), Num(kWall)}, self).Real(), 0);
  // The caller itself never counts, wherever it stands.
  EXPECT_EQ(Call("place_empty", {Num(0), Num(0)}, self).Real(), 1);

  // Deactivated this step but still in the active list: the walks without the tree do not ask
  // about it, the tree's searches skip it.
  wall->m_deactivated = true;
  // Setting the flag by hand leaves the wall in the active list. Only place_free shows the
  // difference between the modes; instance_place below skips the wall in both.
  EXPECT_EQ(Call("place_free", {Num(25), Num(0)}, self).Real(), GetParam() ? 1 : 0);
  EXPECT_EQ(Call("instance_place", {Num(25), Num(0), Num(kWall)}, self).Real(), kNoone);
}

TEST_P(collision_Modes, ShapeAtPlaceQueriesWithoutACallerFindNothing) {
  CollisionWorld world(GetParam());
  CInstance* wall = world.Make(kWall, 0, 0);
  const char* twoArgs[] = {"place_free", "place_empty", "place_snapped"};
  // Without a caller there is no shape to place, and the answer is 0 even for place_free: not
  // free, rather than free.
  for (const char* fn : twoArgs) EXPECT_EQ(Call(fn, {Num(0), Num(0)}).Real(), 0) << fn;
  EXPECT_EQ(Call("place_meeting", {Num(0), Num(0), Num(-3)}).Real(), 0);
  EXPECT_EQ(Call("place_meeting", {Num(0), Num(0), Num(-1)}).Real(), 0);
  EXPECT_EQ(Call("instance_place", {Num(0), Num(0), Num(-3)}).Real(), kNoone);
  // The only instance in the room must not be taken for the caller and moved, and a missing caller
  // raises no error.
  EXPECT_EQ(wall->m_x, 0.0f);
  EXPECT_TRUE(world.TakeError().empty());
}

TEST(collision_Queries, PlaceSnappedChecksEachAxisWithItsOwnSnap) {
  CollisionWorld world(false);
  // The x is off a multiple of 16 by 0.0005, which still counts as snapped. The y of 17 is snapped
  // to 17 but one off a multiple of 16.
  CInstance* i = world.Make(kGhost, 32.0005f, 17);
  EXPECT_EQ(Call("place_snapped", {Num(16), Num(0)}, i).Real(), 1);  // no vertical snap
  EXPECT_EQ(Call("place_snapped", {Num(16), Num(17)}, i).Real(), 1);
  EXPECT_EQ(Call("place_snapped", {Num(16), Num(16)}, i).Real(), 0);
  // Here x is what fails, being 2 past a multiple of 10.
  EXPECT_EQ(Call("place_snapped", {Num(10), Num(-1)}, i).Real(), 0);
}

TEST(collision_Queries, PositionDestroyRunsEachDestroyOnceAndPositionChangeChecksTheObject) {
  CollisionWorld world(false);
  CInstance* a = world.Make(kMark, 0, 0);
  CInstance* b = world.Make(kMark, 0, 0);
  CInstance* away = world.Make(kMark, 50, 0);
  Call("position_destroy", {Num(0), Num(5)});
  // The second call finds both instances destroyed already, so it adds no destroy event: two codes
  // in all and a deleted count of two.
  Call("position_destroy", {Num(0), Num(5)});
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kDestroyMark, kDestroyMark}));
  EXPECT_TRUE(a->m_destroyed && b->m_destroyed);
  EXPECT_FALSE(away->m_destroyed);
  EXPECT_EQ(g_RoomDeletedCount, 2);

  Call("position_change", {Num(50), Num(5), Num(99), Num(0)});
  EXPECT_NE(world.TakeError().find("Asking to change into non-existing object: 99"), std::string::npos);
  EXPECT_EQ(away->m_objectIndex, kMark);
  // The point lies on the precise mask's left column only.
  Call("position_change", {Num(51), Num(5), Num(kGhost), Num(0)});
  // At x = 51 the point is inside the box, which starts at 50, but off the solid column, so the
  // object stays as it was. The call at 50 changes it.
  EXPECT_EQ(away->m_objectIndex, kMark);
  Call("position_change", {Num(50), Num(5), Num(kGhost), Num(0)});
  EXPECT_EQ(away->m_objectIndex, kGhost);
  EXPECT_TRUE(world.TakeError().empty());
}

// ---------------------------------------------------------------------------------------------
// The tree

TEST(collision_Tree, RandomInsertsMovesAndRemovesAnswerLikeBruteForce) {
  std::mt19937 rng(60);
  auto coord = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  RTree tree;
  std::vector<std::pair<CInstance*, RTreeBox>> live;  // fake instance pointers, never dereferenced
  // Each byte's address stands for one instance. The vector is sized once and must not grow, since
  // that would move the bytes and leave the tree and the live list with stale pointers.
  std::vector<char> tokens(3000);
  size_t next = 0;
  auto randomBox = [&] {
    const int32_t x = coord(-500, 500), y = coord(-500, 500);
    return RTreeBox{x, y, x + coord(0, 40), y + coord(0, 40)};
  };
  auto brute = [&](const RTreeBox& q) {
    std::set<CInstance*> hits;
    for (const auto& [who, b] : live) {
      // Both ends of a box are inclusive, so boxes that share just an edge count as overlapping.
      // The tree has to follow the same rule.
      if (b.maxX >= q.minX && q.maxX >= b.minX && b.maxY >= q.minY && q.maxY >= b.minY) hits.insert(who);
    }
    return hits;
  };
  for (int32_t step = 0; step < 4000; ++step) {
    const int32_t op = coord(0, 9);
    // Roughly half the steps insert, three in ten move and two in ten remove. An empty list forces
    // an insert, and once the tokens run out the inserting draws become moves.
    if ((op < 5 || live.empty()) && next < tokens.size()) {
      auto* who = reinterpret_cast<CInstance*>(&tokens[next++]);
      live.emplace_back(who, randomBox());
      tree.Insert(live.back().second, who);
    } else if (op < 8 && !live.empty()) {
      auto& entry = live[static_cast<size_t>(coord(0, static_cast<int32_t>(live.size()) - 1))];
      // The entry must be removed under the box it was inserted with, so this comes before the new
      // box is drawn. With false the search for it is not widened.
      ASSERT_TRUE(tree.Remove(entry.second, entry.first, false));
      entry.second = randomBox();
      tree.Insert(entry.second, entry.first);
    } else if (!live.empty()) {
      const size_t k = static_cast<size_t>(coord(0, static_cast<int32_t>(live.size()) - 1));
      // Removed under a box that misses it: the retry over the whole tree finds it.
      const RTreeBox wrong{9000, 9000, 9001, 9001};
      ASSERT_TRUE(tree.Remove(wrong, live[k].first, true));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (step % 50 == 0) {
      // Only the corner of q is used; the next line builds the real query from it with sides of up
      // to 200.
      const RTreeBox q = {coord(-600, 600), coord(-600, 600), 0, 0};
      const RTreeBox query{q.minX, q.minY, q.minX + coord(0, 200), q.minY + coord(0, 200)};
      std::set<CInstance*> found;
      const int32_t hits = tree.Search(query, [](CInstance* i, void* c) {
        static_cast<std::set<CInstance*>*>(c)->insert(i);
        return true;
      }, &found);
      ASSERT_EQ(found, brute(query)) << "step " << step;
      // The set would hide an instance reported twice, so the returned count is compared as well.
      ASSERT_EQ(hits, static_cast<int32_t>(found.size()));
    }
  }
  // Emptied, the nodes go back to the pool: only the root is left.
  for (const auto& [who, b] : live) ASSERT_TRUE(tree.Remove(b, who, false));
  // Without a callback the search just counts, and an emptied tree must count zero.
  EXPECT_EQ(tree.Search(RTreeBox{-10000, -10000, 10000, 10000}, nullptr, nullptr), 0);
  EXPECT_EQ(tree.NodesInUse(), 1);
  EXPECT_EQ(tree.RootLevel(), 0);
}

TEST(collision_Tree, TheSegmentSearchFindsTheBoxesTheSegmentCrosses) {
  RTree tree;
  char tokens[4];
  auto* a = reinterpret_cast<CInstance*>(&tokens[0]);  // (10, 10, 19, 19)
  auto* b = reinterpret_cast<CInstance*>(&tokens[1]);  // (40, 0, 49, 9)
  tree.Insert(RTreeBox{10, 10, 19, 19}, a);
  tree.Insert(RTreeBox{40, 0, 49, 9}, b);
  // A segment is a start and an offset, not two end points: {0, 20, 60, -20} runs from (0, 20) to
  // (60, 0). It is near y = 16.7 at x = 10, inside a, and near 6.7 at x = 40, inside b. The tree's
  // boxes end at their maximum with no extra column, so the vertical at x = 20 misses a, which
  // ends at 19.
  struct Case {
    int32_t x, y, dx, dy;
    std::set<CInstance*> hits;
  };
  const Case cases[] = {
      {15, 0, 0, 30, {a}},     {25, 0, 0, 30, {}},  {20, 0, 0, 30, {}},   {0, 15, 60, 0, {a}},
      {0, 5, 60, 0, {b}},      {0, 9, 9, 0, {}},    {0, 0, 9, 9, {}},     {0, 0, 60, 40, {a}},
      {0, 20, 60, -20, {a, b}},
      // y = x / 2 stays below row 10 until x = 20, where the box has ended.
      {0, 0, 60, 30, {}},
      {0, 30, 60, -30, {b}},
  };
  for (const Case& c : cases) {
    std::set<CInstance*> found;
    tree.SearchLine(c.x, c.y, c.dx, c.dy, [](CInstance* i, void* ctx) {
      static_cast<std::set<CInstance*>*>(ctx)->insert(i);
      return true;
    }, &found);
    EXPECT_EQ(found, c.hits) << c.x << "," << c.y << " +" << c.dx << "," << c.dy;
  }
}

TEST(collision_Tree, QueriesThroughTheTreeAnswerLikeTheScan) {
  std::mt19937 rng(7);
  auto coord = [&](int32_t lo, int32_t hi) { return static_cast<float>(std::uniform_int_distribution<int32_t>(lo, hi)(rng)); };
  CollisionWorld world(true);
  std::vector<CInstance*> all;
  for (int32_t k = 0; k < 400; ++k) all.push_back(world.Make(k % 3 == 0 ? kWall : kBall, coord(-300, 300), coord(-300, 300)));
  for (int32_t round = 0; round < 300; ++round) {
    // Some move, some go.
    for (int32_t m = 0; m < 5; ++m) {
      CInstance* i = all[static_cast<size_t>(coord(0, 399))];
      // The half in x makes the tree's whole-number boxes differ from the true positions, so a box
      // rounded the wrong way would lose a hit.
      i->SetPosition(coord(-300, 300) + 0.5f, coord(-300, 300));
    }
    // The flag is set directly and nothing is purged during the test, so the pointers in the list
    // stay valid and the queries have to pass over the destroyed ones themselves.
    if (round % 10 == 0) all[static_cast<size_t>(coord(0, 399))]->m_destroyed = true;
    const float x1 = coord(-320, 320) - 0.5f, y1 = coord(-320, 320), x2 = x1 + coord(0, 60), y2 = y1 + coord(0, 60);
    const int32_t target = round % 2 == 0 ? -3 : kWall;
    CInstance* treeHit = Command_CollisionRectangle(nullptr, x1, y1, x2, y2, target, false, false);
    CInstance* lineHit = Command_CollisionLine(nullptr, x1, y1, x2, y2, target, false, false);
    CInstance* scanHit = nullptr;
    CInstance* scanLine = nullptr;
    for (CInstance* i : all) {
      // The scan applies the same per-instance tests to the whole list, so a difference points to
      // the tree having missed a candidate or let a wrong one through.
      if (i->m_destroyed || !Collision_TargetMatches(i, target)) continue;
      if (scanHit == nullptr && i->CollisionRectangle(x1, y1, x2, y2, false)) scanHit = i;
      if (scanLine == nullptr && i->CollisionLine(x1, y1, x2, y2, false)) scanLine = i;
    }
    // The tree may come upon another instance first than the scan does, so the two hits are not
    // compared with each other. They must agree on whether there is one, and the tree's own hit is
    // then tested directly.
    ASSERT_EQ(treeHit != nullptr, scanHit != nullptr) << "round " << round;
    if (treeHit != nullptr) {
      EXPECT_TRUE(treeHit->CollisionRectangle(x1, y1, x2, y2, false));
      EXPECT_TRUE(Collision_TargetMatches(treeHit, target));
    }
    ASSERT_EQ(lineHit != nullptr, scanLine != nullptr) << "round " << round;
  }
}

TEST(collision_Tree, ALeftPersistentRoomsInstancesLeaveTheTreeAndComeBack) {
  const GameOptions saved = g_Options;
  g_Options.collisionTree = true;
  {
    // The inner block ends the game before the option is put back.
    roomfix::RoomGame game;
    lumarc::RoomSpec kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    // The instance's place lies inside the rectangle from 0 to 20 that the query below searches.
    kept.instances = {roomfix::Record(roomfix::kPlain, 100020, 10, 10)};
    lumarc::RoomSpec other;
    other.name = "rm_other";
    ASSERT_TRUE(game.Load({kept, other}));
    Instance_RegisterFunctions();
    auto found = [] {
      return Call("collision_rectangle", {Num(0), Num(0), Num(20), Num(20), Num(-3), Num(0), Num(0)}).Real();
    };
    ASSERT_TRUE(roomfix::Enter(0));
    EXPECT_EQ(found(), 100020);
    roomfix::Leave();
    ASSERT_TRUE(roomfix::Enter(1));
    // The kept room's instance still exists but must not be seen from the second room, which has
    // none of its own.
    EXPECT_EQ(found(), kNoone);
    roomfix::Leave();
    EXPECT_FALSE(roomfix::Enter(0));
    EXPECT_EQ(found(), 100020);
    roomfix::Leave();
    CollisionTree_Free();
  }
  g_Options = saved;
}

TEST(collision_Tree, ALargePurgeRebuildsTheTreeWithTheDeactivatedInstances) {
  CollisionWorld world(true);
  std::vector<CInstance*> doomed;
  // The 260 balls share 20 columns, 12 apart from x = 0 to 228, all at y = 200 and so clear of the
  // two instances that must survive.
  for (int32_t k = 0; k < 260; ++k) doomed.push_back(world.Make(kBall, static_cast<float>(k % 20) * 12, 200));
  CInstance* sleeper = world.Make(kWall, 0, 0);
  CInstance* stay = world.Make(kBall, 100, 0);
  objfix::SetActive(sleeper, false);
  for (CInstance* i : doomed) Instance_Destroy(i);
  // The test is about a purge of more than 250 instances, so it first makes sure that many are
  // waiting.
  ASSERT_GT(g_RoomDeletedCount, 250);
  g_RunRoom->PurgeDeletedInstances();
  // Only the staying ball is left in the active list; the sleeper has left it but must still be in
  // the rebuilt tree.
  EXPECT_EQ(g_RunRoom->m_active.count, 1);
  ASSERT_NE(CollisionTree_Get(), nullptr);
  auto rect = [](float x) {
    return Call("collision_rectangle", {Num(x), Num(0), Num(x + 5), Num(5), Num(-3), Num(0), Num(0)}).Real();
  };
  EXPECT_EQ(rect(100), stay->m_id);
  EXPECT_EQ(Call("collision_rectangle", {Num(0), Num(190), Num(300), Num(220), Num(-3), Num(0), Num(0)}).Real(), kNoone);
  // Woken without moving, it is found where it sleeps.
  EXPECT_EQ(rect(0), kNoone);
  objfix::SetActive(sleeper, true);
  EXPECT_EQ(rect(0), sleeper->m_id);
  // The null callback makes this a plain count: the sleeper and the staying ball, with nothing
  // left of the purged ones.
  EXPECT_EQ(CollisionTree_Get()->Search(RTreeBox{-1000, -1000, 1000, 1000}, nullptr, nullptr), 2);
}

// ---------------------------------------------------------------------------------------------
// The pass

TEST_P(collision_Modes, TwoInstancesOfAnObjectCollidingWithItself) {
  CollisionWorld world(GetParam());
  CInstance* a = world.Make(kBall, 0, 0);
  CInstance* b = world.Make(kBall, 5, 0);
  HandleCollision();
  using E = std::vector<std::pair<int32_t, int32_t>>;
  // Without the tree the pair is met from each side; with it once.
  if (GetParam()) {
    // The single meeting runs the event once on each side.
    EXPECT_EQ(EventsOf(a), (E{{kBallHitsBall, b->m_id}}));
    EXPECT_EQ(EventsOf(b), (E{{kBallHitsBall, a->m_id}}));
  } else {
    // The pair comes up as a with b and as b with a, and each time both sides get their event,
    // hence two apiece.
    EXPECT_EQ(EventsOf(a), (E{{kBallHitsBall, b->m_id}, {kBallHitsBall, b->m_id}}));
    EXPECT_EQ(EventsOf(b), (E{{kBallHitsBall, a->m_id}, {kBallHitsBall, a->m_id}}));
  }
  // Standing still they go on colliding step after step.
  for (int32_t step = 0; step < 3; ++step) {
    Hits().clear();
    HandleCollision();
    EXPECT_EQ(EventsOf(a).size(), GetParam() ? 1u : 2u) << step;
    EXPECT_EQ(EventsOf(b).size(), GetParam() ? 1u : 2u) << step;
  }
  // A deactivated instance takes part in no pair, though it stays in the tree.
  objfix::SetActive(b, false);
  Hits().clear();
  HandleCollision();
  EXPECT_TRUE(Hits().empty());
}

TEST_P(collision_Modes, ASolidPairStillOverlappingAfterItsMotionEndsWhereItWas) {
  CollisionWorld world(GetParam());
  CInstance* wall = world.Make(kWall, 20, 0);
  CInstance* ball = world.Make(kBall, 0, 0);
  // Move stores this as the previous path position, and the 0.5 set afterwards is what the pass
  // has to undo.
  ball->m_pathPosition = 0.25f;
  ball->SetHSpeed(15);
  HandleCollision();  // the first pass sees them apart
  Hits().clear();
  Move(ball, 15, 0);
  ball->m_pathPosition = 0.5f;
  HandleCollision();
  EXPECT_EQ(EventsOf(ball), (std::vector<std::pair<int32_t, int32_t>>{{kBallHitsWall, wall->m_id}}));
  EXPECT_EQ(EventsOf(wall), (std::vector<std::pair<int32_t, int32_t>>{{kWallHitsBall, ball->m_id}}));
  // The move takes the ball to 15 to 24, into the wall at 20 to 29. The pass puts it back at 0 and
  // applies its speed of 15 again; that still overlaps, so it ends at 0 with its old path
  // position.
  EXPECT_EQ(ball->m_x, 0.0f);
  EXPECT_EQ(ball->m_pathPosition, 0.25f);
  EXPECT_EQ(wall->m_x, 20.0f);

  // A motion that clears the wall after the events leaves the ball at its new place.
  Hits().clear();
  Move(ball, 15, 0);
  // The speed is turned after the move into the wall. Back at 0, the ball then moves by -15, which
  // is clear of the wall, and it keeps that place.
  ball->SetHSpeed(-15);
  HandleCollision();
  EXPECT_EQ(ball->m_x, -15.0f);
}

TEST_P(collision_Modes, TheCollisionCodeIsTimedInItsEngineSections) {
  CollisionWorld world(GetParam());
  // Lambdas without captures are needed for the profiler hooks, so they reach these through static
  // storage. Statics outlast a run, so both are reset below for the second mode.
  static std::vector<int32_t> opened;
  static int32_t depth = 0;
  const DevToolsInterface saved = g_DevTools;
  opened.clear();
  depth = 0;
  g_DevTools.profilerBegin = [](int32_t kind, int32_t index) {
    // The builtin call (kind 0) is timed around them.
    if (kind == 6) opened.push_back(index);
    // Every kind is counted here, not just the collision sections, so a begin without its end
    // leaves the depth above zero.
    ++depth;
  };
  g_DevTools.profilerEnd = [] { --depth; };
  CInstance* a = world.Make(kMark, 0, 0);
  world.Make(kMark, 0, 0);
  // Marks the box as out of date so that the refresh below has work to time. It is the first call
  // made while recording, which is why section 2 must be the first one opened.
  a->MarkMoved();
  g_ProfilerRecording = true;
  a->RefreshBoundingBox();
  HandleCollision();
  EXPECT_TRUE(Call("place_meeting", {Num(0), Num(0), Num(kMark)}, a).Real() == 1);
  // Recording stops before the hooks are put back, so the test's own hooks see only the three
  // calls above.
  g_ProfilerRecording = false;
  g_DevTools = saved;
  EXPECT_EQ(depth, 0);
  for (int32_t section : {0, 1, 2, 3}) {
    EXPECT_NE(std::find(opened.begin(), opened.end(), section), opened.end()) << section;
  }
  EXPECT_EQ(opened.front(), 2);
}

TEST(collision_Pass, AnInstanceMadeByACollisionEventWaitsForTheNextRecord) {
  CollisionWorld world(false);
  CInstance* wall = world.Make(kWall, 0, 0);
  CInstance* ball = world.Make(kBall, 5, 0);
  CInstance* made = nullptr;
  // The event runs again in the second pass, so the null check keeps it to one new ball. That ball
  // takes the same place as the first and overlaps both the wall and the ball at once.
  Behaviour(kWallHitsBall) = [&](CInstance*, CInstance*) {
    if (made == nullptr) made = g_RunRoom->AddInstance(5, 0, kBall);
  };
  HandleCollision();
  ASSERT_NE(made, nullptr);
  using E = std::vector<std::pair<int32_t, int32_t>>;
  // The wall record made it: no wall event with it in this pass; the ball record that follows
  // meets it from both sides.
  EXPECT_EQ(EventsOf(wall), (E{{kWallHitsBall, ball->m_id}}));
  EXPECT_EQ(EventsOf(made), (E{{kBallHitsBall, ball->m_id}, {kBallHitsBall, ball->m_id}}));
  Hits().clear();
  HandleCollision();
  // In the next pass the wall meets both balls, the older one first.
  EXPECT_EQ(EventsOf(wall), (E{{kWallHitsBall, ball->m_id}, {kWallHitsBall, made->m_id}}));
}

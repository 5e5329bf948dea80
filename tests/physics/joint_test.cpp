// Joints through their builtins: creation and its instance rules, the value codes, motors, deletion
// and what happens to joints when bodies, worlds and geared joints go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_install.h"
#include "physics/physics_joints.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "room/running_room.h"
#include "runtime/physics_interface.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using ::testing::HasSubstr;
using vm::Call;
using vm::Num;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A world at scale 0.1 with two dynamic boxes 40 pixels apart and the builtins registered.
class JointWorld {
 public:
  JointWorld() : game_(0.1f, 60, 60) {
    Physics_RegisterFunctions();
    a = game_.Make(phyfix::kBox, 100, 100);
    b = game_.Make(phyfix::kBox, 140, 100);
    game_.BindBox(a, 5, 5, 1);
    game_.BindBox(b, 5, 5, 1);
  }
  // Puts the ids of a and b in front of the given arguments, so rest holds only what follows the
  // two instances. The caller instance is a unless another is passed. The answer is the new
  // joint's id, or -1 when the builtin refuses.
  double Make(const char* name, std::vector<RValue> rest, CInstance* self = nullptr) {
    std::vector<RValue> args{Num(a->m_id), Num(b->m_id)};
    args.insert(args.end(), rest.begin(), rest.end());
    return Call(name, std::move(args), self != nullptr ? self : a).Real();
  }
  // The pin sits at (120, 100), midway between the boxes. Limits are in degrees and switched on by
  // the 1 that follows them.
  double Revolute(double lower = -45, double upper = 45) {
    return Make("physics_joint_revolute_create",
                {Num(120), Num(100), Num(lower), Num(upper), Num(1), Num(10), Num(0), Num(0), Num(0)});
  }
  // Anchors the joint at both box centres, so its natural length is 40 pixels, which is 4 world
  // units at scale 0.1.
  double Distance() { return Make("physics_joint_distance_create", {Num(100), Num(100), Num(140), Num(100), Num(0)}); }
  double Get(double joint, int32_t code) { return Call("physics_joint_get_value", {Num(joint), Num(code)}).Real(); }
  void Set(double joint, int32_t code, double value) {
    Call("physics_joint_set_value", {Num(joint), Num(code), Num(value)});
  }
  // Dereferences the table's answer unchecked, so the id must belong to a live joint. Tests that
  // expect a joint to be gone call PhysicsJoint_Find themselves and compare with null. The pointer
  // is good only until the joint is deleted or one of its bodies goes.
  b2Joint* Library(double id) { return PhysicsJoint_Find(static_cast<int32_t>(id))->joint; }
  std::string TakeError() { return game_.TakeError(); }
  PhysicsGame& Game() { return game_; }

  PhysicsGame game_;
  CInstance* a;
  CInstance* b;
};

// The id counter belongs to the process and not to a world: the inner scope tears the first world
// down, and the next world's joint still takes the following number. Joint kinds share the
// counter, since a revolute joint follows two distance joints here.
TEST(physics_joint, IdsCountOnAcrossRooms) {
  double first = 0;
  {
    JointWorld w;
    first = w.Distance();
    // Alone in its process (as ctest runs it) this is the process's first joint.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
      // When more tests run in the same process, earlier ones may already have taken ids, so the
      // exact value is checked only when this test was selected alone.
      EXPECT_EQ(first, 1);
    }
    EXPECT_GE(first, 1);
    EXPECT_EQ(w.Distance(), first + 1);
  }
  JointWorld next;
  EXPECT_EQ(next.Revolute(), first + 2);
  EXPECT_EQ(next.TakeError(), "");
}

TEST(physics_joint, RevoluteLimitsAreDegreesOutsideAndRadiansInside) {
  JointWorld w;
  const double id = w.Revolute(-45, 45);
  auto* joint = static_cast<b2RevoluteJoint*>(w.Library(id));
  EXPECT_FLOAT_EQ(joint->GetLowerLimit(), static_cast<float>(-kPi / 4));
  EXPECT_FLOAT_EQ(joint->GetUpperLimit(), static_cast<float>(kPi / 4));
  EXPECT_TRUE(joint->IsLimitEnabled());
  // Codes 19 and 20 convert the stored radians back to degrees, hence a tolerance and not an exact
  // match: -45 is held as about -0.7854.
  EXPECT_NEAR(w.Get(id, 19), -45.0, 1e-4);
  EXPECT_NEAR(w.Get(id, 20), 45.0, 1e-4);
  EXPECT_EQ(w.Get(id, 21), 1.0);
  // Anchors read in pixels.
  EXPECT_NEAR(w.Get(id, 0), 120.0, 1e-3);
  EXPECT_NEAR(w.Get(id, 3), 100.0, 1e-3);
  // Turning only b makes the joint angle 0.3 at once, with no step needed, because the angle is
  // b's rotation less a's. Code 8 answers in radians, unlike the limits, which answer in degrees.
  w.b->m_physicsBody->Body()->SetTransform(w.b->m_physicsBody->Body()->GetPosition(), 0.3f);
  EXPECT_NEAR(w.Get(id, 8), 0.3, 1e-6);
  // Box2D sets both limits in one call, so changing the lower one has to hand the current upper
  // one back; the second check would catch it being lost.
  w.Set(id, 19, -10);
  EXPECT_NEAR(w.Get(id, 19), -10.0, 1e-4);
  EXPECT_NEAR(w.Get(id, 20), 45.0, 1e-4);
  // A script value of 0.5 counts as false for this switch, so it turns the limit off.
  w.Set(id, 21, 0.5);
  EXPECT_EQ(w.Get(id, 21), 0.0);
}

// The two directions use different units: writing 5 stores 5 world units, which read back as 5 /
// 0.1 = 50 pixels. Writing back a value just read would therefore make the joint ten times longer
// at this scale.
TEST(physics_joint, LengthsAreSetInWorldUnitsAndReadInPixels) {
  JointWorld w;
  const double distance = w.Distance();
  EXPECT_NEAR(w.Get(distance, 15), 40.0, 1e-3);
  w.Set(distance, 15, 5);
  EXPECT_NEAR(w.Get(distance, 15), 50.0, 1e-3);
  // Frequency 0 keeps the joint rigid at its length.
  auto* joint = static_cast<b2DistanceJoint*>(w.Library(distance));
  EXPECT_FLOAT_EQ(joint->GetMinLength(), 5.0f);
  EXPECT_FLOAT_EQ(joint->GetMaxLength(), 5.0f);
  const double rope = w.Make("physics_joint_rope_create", {Num(100), Num(100), Num(140), Num(100), Num(60), Num(0)});
  EXPECT_NEAR(w.Get(rope, 22), 60.0, 1e-3);
  // A rope is a distance joint with no stiffness whose length may range from b2_linearSlop up to
  // its maximum, so it goes slack when the boxes draw together and only stops them parting. The
  // creation length is in pixels, so 60 becomes 6 units.
  auto* ropeJoint = static_cast<b2DistanceJoint*>(w.Library(rope));
  EXPECT_FLOAT_EQ(ropeJoint->GetMinLength(), b2_linearSlop);
  EXPECT_EQ(ropeJoint->GetStiffness(), 0.0f);
  w.Set(rope, 22, 3);
  EXPECT_NEAR(w.Get(rope, 22), 30.0, 1e-3);
}

TEST(physics_joint, SpringsKeepTheFrequencyAndRatioGiven) {
  JointWorld w;
  const double ids[] = {
      w.Distance(),
      w.Make("physics_joint_wheel_create",
             {Num(120), Num(100), Num(0), Num(1), Num(0), Num(0), Num(0), Num(4), Num(0.7), Num(0)}),
      w.Make("physics_joint_weld_create", {Num(120), Num(100), Num(30), Num(2), Num(0.3), Num(0)}),
  };
  EXPECT_EQ(w.Get(ids[1], 18), 4.0f);
  // 0.7 has no exact float form, so the answer is narrowed before comparing. The 3 and 0.25 used
  // further down are exact in float and can be compared directly.
  EXPECT_FLOAT_EQ(static_cast<float>(w.Get(ids[1], 17)), 0.7f);
  // The weld's angle is given in degrees and reaches the library negated and in radians: 30
  // becomes about -0.5236. Code 8 on a weld reads that same reference angle.
  EXPECT_NEAR(static_cast<b2WeldJoint*>(w.Library(ids[2]))->GetReferenceAngle(), -30 * kPi / 180, 1e-6);
  EXPECT_NEAR(w.Get(ids[2], 8), -30 * kPi / 180, 1e-6);
  for (double id : ids) {
    w.Set(id, 18, 3);
    w.Set(id, 17, 0.25);
    EXPECT_EQ(w.Get(id, 18), 3.0) << id;
    EXPECT_EQ(w.Get(id, 17), 0.25) << id;
  }
  auto* distance = static_cast<b2DistanceJoint*>(w.Library(ids[0]));
  EXPECT_GT(distance->GetStiffness(), 0.0f);
  // A spring needs room to move, so a positive frequency opens a gap between the minimum and
  // maximum length. Setting the frequency back to 0 must close the gap again as well as clear the
  // stiffness, or the joint would be left loose instead of rigid.
  EXPECT_LT(distance->GetMinLength(), distance->GetMaxLength());
  w.Set(ids[0], 18, 0);
  EXPECT_EQ(distance->GetStiffness(), 0.0f);
  EXPECT_EQ(distance->GetMinLength(), distance->GetMaxLength());
}

TEST(physics_joint, MotorsWakeTheirBodiesAndUnlistedCodesDoNothing) {
  JointWorld w;
  const double prismatic = w.Make("physics_joint_prismatic_create", {Num(120), Num(100), Num(1), Num(0), Num(-10),
                                                                      Num(10), Num(1), Num(5), Num(0), Num(0), Num(0)});
  auto* joint = static_cast<b2PrismaticJoint*>(w.Library(prismatic));
  EXPECT_FLOAT_EQ(joint->GetLowerLimit(), -1.0f);  // translations scaled
  // Both bodies are put to sleep first, so finding them awake afterwards can only come from the
  // write to code 7. A sleeping body is not simulated, and a motor change would otherwise have no
  // visible effect.
  w.a->m_physicsBody->Body()->SetAwake(false);
  w.b->m_physicsBody->Body()->SetAwake(false);
  w.Set(prismatic, 7, 2);
  EXPECT_TRUE(w.a->m_physicsBody->Body()->IsAwake());
  EXPECT_TRUE(w.b->m_physicsBody->Body()->IsAwake());
  EXPECT_EQ(w.Get(prismatic, 7), 2.0);
  // Code 10 can be read but not written: the 99 is dropped without an error.
  w.Set(prismatic, 10, 99);
  EXPECT_EQ(w.Get(prismatic, 10), 0.0);
  EXPECT_EQ(w.Get(prismatic, 14), 5.0);
  Call("physics_joint_enable_motor", {Num(prismatic), Num(1)});
  EXPECT_TRUE(joint->IsMotorEnabled());
  const double distance = w.Distance();
  struct Case {
    double joint;
    int32_t code;
  };
  // A code that the joint's kind does not list reads as 0 without an error, whether it is out of
  // range (25, -1) or used by another kind. Code 22 reads 0 on a distance joint although a rope is
  // the same library type, so the type of the b2Joint alone does not decide which codes apply.
  for (const Case c : {Case{prismatic, 25}, Case{prismatic, -1}, Case{prismatic, 16}, Case{distance, 22},
                       Case{distance, 7}, Case{prismatic, 19}}) {
    EXPECT_EQ(w.Get(c.joint, c.code), 0.0) << c.code;
  }
  w.Set(distance, 7, 5);  // ignored
  EXPECT_EQ(w.TakeError(), "");
  // An unknown joint also answers 0 but does report an error, which sets it apart from an unlisted
  // code.
  EXPECT_EQ(w.Get(12345678, 0), 0.0);
  EXPECT_THAT(w.TakeError(), HasSubstr("A joint does not exist"));
}

TEST(physics_joint, GearsStandOnlyOnRevoluteAndPrismaticJoints) {
  JointWorld w;
  const double r1 = w.Revolute(), r2 = w.Revolute();
  const double d = w.Distance();
  const double weld = w.Make("physics_joint_weld_create", {Num(120), Num(100), Num(0), Num(0), Num(0), Num(0)});
  const double gear = w.Make("physics_joint_gear_create", {Num(r1), Num(r2), Num(2)});
  EXPECT_GT(gear, weld);
  EXPECT_EQ(w.Library(gear)->GetType(), e_gearJoint);
  EXPECT_EQ(w.Make("physics_joint_gear_create", {Num(d), Num(weld), Num(1)}), -1);
  // Here the first joint is valid and the second id is unknown, so both ids have to be looked up
  // before the gear is made.
  EXPECT_EQ(w.Make("physics_joint_gear_create", {Num(r1), Num(987654), Num(1)}), -1);
  EXPECT_THAT(w.TakeError(), HasSubstr("A joint does not exist"));
  // The revolute under the gear goes with its gear, never leaving it pointing at a freed joint.
  const int32_t before = w.Game().World()->Library()->GetJointCount();
  // Five joints exist at this point: two revolute, one distance, one weld and the gear. Deleting
  // r1 takes the gear too and leaves three.
  Call("physics_joint_delete", {Num(r1)});
  EXPECT_EQ(w.Game().World()->Library()->GetJointCount(), before - 2);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr);
  w.Game().Step();
  // A gear whose bodies go takes its joints' records with it.
  const double again = w.Make("physics_joint_gear_create", {Num(r2), Num(w.Revolute()), Num(1)});
  // The joints still in the world all hold b, directly or through the gear, so losing that one
  // body empties the world of joints.
  g_Physics.destroyBody(w.b);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(again)), nullptr);
  EXPECT_EQ(w.Game().World()->Library()->GetJointCount(), 0);
}

TEST(physics_joint, ABodyThatGoesTakesItsJointsOutOfTheTable) {
  JointWorld w;
  const double id = w.Distance();
  // Box2D frees a body's joints along with the body, so their table entries must go at the same
  // time. Otherwise the read below would follow a pointer to freed memory.
  g_Physics.destroyBody(w.b);
  EXPECT_EQ(w.Get(id, 15), 0.0);
  EXPECT_THAT(w.TakeError(), HasSubstr("A joint does not exist"));
}

TEST(physics_joint, ADestroyedInstanceTakesItsJointsWithIt) {
  JointWorld w;
  const double id = w.Revolute();
  Instance_Destroy(w.b);
  // The checks come after the purge, which completes the removal that Instance_Destroy begins.
  w.Game().RoomOf()->PurgeDeletedInstances();
  EXPECT_EQ(w.Get(id, 8), 0.0);
  EXPECT_THAT(w.TakeError(), HasSubstr("A joint does not exist"));
  EXPECT_EQ(w.Game().World()->Library()->GetJointCount(), 0);
  w.Game().Step();
}

// A gear stands on two joints; whichever way one of them goes, the gear goes first, so the
// simulation never steps a gear over a freed joint (AddressSanitizer watches the steps).
TEST(physics_joint, AGearGoesBeforeEitherJointUnderIt) {
  // Names the way a joint under the gear is lost: deleted by the script as the gear's first or
  // second joint, or freed by the library when body a is destroyed.
  enum class Loss { kDeleteFirst, kDeleteSecond, kDestroyBodyA };
  struct Case {
    const char* name;
    bool prismaticSecond;
    Loss loss;
  };
  const Case cases[] = {
      {"revolute pair, first deleted", false, Loss::kDeleteFirst},
      {"revolute and prismatic, prismatic deleted", true, Loss::kDeleteSecond},
      {"revolute and prismatic, revolute deleted", true, Loss::kDeleteFirst},
      // The gear's own bodies are the joints' B bodies: losing A frees the joints, not the gear.
      {"revolute pair, body A destroyed", false, Loss::kDestroyBodyA},
      {"revolute and prismatic, body A destroyed", true, Loss::kDestroyBodyA},
  };
  for (const Case& c : cases) {
    // Each case gets a world of its own, so the joint counts start from zero and one loss cannot
    // affect the next.
    JointWorld w;
    const double first = w.Revolute();
    const double second =
        c.prismaticSecond
            ? w.Make("physics_joint_prismatic_create", {Num(120), Num(100), Num(1), Num(0), Num(-10), Num(10), Num(1),
                                                        Num(5), Num(0), Num(0), Num(0)})
            : w.Revolute();
    const double gear = w.Make("physics_joint_gear_create", {Num(first), Num(second), Num(1)});
    ASSERT_GE(gear, 1) << c.name;
    b2World* world = w.Game().World()->Library();
    ASSERT_EQ(world->GetJointCount(), 3) << c.name;
    // Id of the joint expected to survive. Ids start at 1, so -1 stands for none, as when body a
    // goes and takes both joints with it.
    double kept = -1;
    switch (c.loss) {
      case Loss::kDeleteFirst:
        Call("physics_joint_delete", {Num(first)});
        kept = second;
        break;
      case Loss::kDeleteSecond:
        Call("physics_joint_delete", {Num(second)});
        kept = first;
        break;
      case Loss::kDestroyBodyA:
        g_Physics.destroyBody(w.a);
        break;
    }
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr) << c.name;
    // Walks the library's own list as well, since a gear could be missing from the table and still
    // be stepped by the world.
    for (b2Joint* j = world->GetJointList(); j != nullptr; j = j->GetNext()) {
      EXPECT_NE(j->GetType(), e_gearJoint) << c.name;
    }
    EXPECT_EQ(world->GetJointCount(), kept > 0 ? 1 : 0) << c.name;
    if (kept > 0) {
      EXPECT_NE(PhysicsJoint_Find(static_cast<int32_t>(kept)), nullptr) << c.name;
    }
    for (int32_t s = 0; s < 3; ++s) w.Game().Step();
    EXPECT_EQ(w.TakeError(), "") << c.name;
  }
}

// As an instance argument, -1 means self and -2 means other; an object index picks an instance of
// that object, and an instance id names one directly. With no other instance, -2 is reported as
// not found.
TEST(physics_joint, InstanceArgumentsFollowTheirRules) {
  JointWorld w;
  // No fixture is bound to this instance, so it exists but has no body.
  CInstance* plain = w.Game().Make(phyfix::kPlain, 0, 0);
  struct Case {
    double first, second;
    CInstance* self;
    CInstance* other;
    const char* error;  // "" when the joint is made
  };
  // Rows that should succeed must name two different instances, because a joint of an instance
  // with itself is refused. That is why the object row runs as b: kBox resolves to a, the first
  // box made.
  const Case cases[] = {
      {-1, -2, w.a, w.b, ""},
      {phyfix::kBox, -1, w.b, nullptr, ""},  // the object's first instance, and self
      {static_cast<double>(w.b->m_id), -1, w.a, nullptr, ""},
      {-1, 4242424, w.a, nullptr, "Unable to find instance: 4242424"},
      {-2, -1, w.a, nullptr, "Unable to find instance: -2"},
      {-1, static_cast<double>(plain->m_id), w.a, nullptr,
       "physics_joint_distance_create: An instance does not have an associated physics representation"},
  };
  for (const Case& c : cases) {
    const double id =
        Call("physics_joint_distance_create", {Num(c.first), Num(c.second), Num(0), Num(0), Num(40), Num(0), Num(0)},
             c.self, c.other)
            .Real();
    // Taking the error also clears it, so it is read once per row and kept for both branches; an
    // error left behind would show up in the next row.
    const std::string error = w.TakeError();
    if (*c.error == '\0') {
      EXPECT_GE(id, 1) << c.first << " " << c.second;
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(id, -1) << c.first << " " << c.second;
      EXPECT_THAT(error, HasSubstr(c.error));
    }
  }
}

TEST(physics_joint, EachCreatorNamesItsOwnMissingBodyAndTheRoomWithoutAWorldItsOwn) {
  struct Case {
    const char* name;
    // Number of zeros passed after the two instance arguments, to fill out the builtin's argument
    // list: 5 for the distance joint makes 7 in all.
    int32_t extra;
    const char* text;
  };
  const Case cases[] = {
      {"physics_joint_distance_create", 5, "physics_joint_distance_create: An instance"},
      {"physics_joint_rope_create", 6, "physics_rope_distance_create: An instance"},
      {"physics_joint_revolute_create", 9, "physics_joint_revolute_create: An instance"},
      {"physics_joint_prismatic_create", 11, "physics_joint_prismatic_create: An instance"},
      {"physics_joint_pulley_create", 10, "physics_joint_pulley_create: An instance"},
      {"physics_joint_wheel_create", 10, "physics_joint_pulley_create: An instance"},
      {"physics_joint_weld_create", 6, "physics_joint_pulley_create: An instance"},
      {"physics_joint_friction_create", 5, "physics_joint_pulley_create: An instance"},
      {"physics_joint_gear_create", 3, "physics_joint_gear_create: An instance"},
  };
  // A scale of 0 gives a room without a world. The instance has no body in either pass, so the
  // second pass shows that the world is checked before the bodies. Both arguments name the same
  // instance, so the first pass shows that the missing body is reported before the rule against
  // joining an instance to itself.
  for (bool world : {true, false}) {
    PhysicsGame game(world ? 0.1f : 0.0f, 60, 60);
    Physics_RegisterFunctions();
    CInstance* plain = game.Make(phyfix::kPlain, 0, 0);
    for (const Case& c : cases) {
      std::vector<RValue> args{Num(-1), Num(-1)};
      for (int32_t i = 0; i < c.extra; ++i) args.push_back(Num(0));
      EXPECT_EQ(Call(c.name, std::move(args), plain).Real(), -1) << c.name;
      EXPECT_THAT(game.TakeError(),
                  HasSubstr(world ? c.text : "The current room does not have a physics world representation"))
          << c.name;
    }
  }
}

TEST(physics_joint, DeletingAJointUsesTheWorldThatMadeIt) {
  JointWorld w;
  const double id = w.Distance();
  PhysicsWorld* home = w.Game().World();
  Room* other = new Room();
  Room* running = g_RunRoom;
  // The new room has no physics world yet, so the first delete is refused and the joint stays in
  // the table.
  Room_SetCurrent(other, 1);
  Call("physics_joint_delete", {Num(id)});
  EXPECT_THAT(w.TakeError(), HasSubstr("The current room does not have a physics world representation"));
  EXPECT_NE(PhysicsJoint_Find(static_cast<int32_t>(id)), nullptr);
  // The running room now has a world, but not the one holding the joint. Box2D must destroy a
  // joint through the world that made it, so the delete has to find that world from the joint and
  // not from the room.
  other->m_physics = g_Physics.createWorld(0.5f, 30, 0, 10);
  Call("physics_joint_delete", {Num(id)});
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(id)), nullptr);
  EXPECT_EQ(home->Library()->GetJointCount(), 0);
  Call("physics_joint_delete", {Num(id)});  // unknown: nothing
  EXPECT_EQ(w.TakeError(), "");
  // The original room is made current again before the other is freed, so g_RunRoom does not point
  // at a deleted room while the fixture is torn down.
  Room_SetCurrent(running, 0);
  delete other;
}

TEST(physics_joint, EveryKindIsMadeAndReadsItsOwnValues) {
  JointWorld w;
  const double pulley = w.Make("physics_joint_pulley_create", {Num(100), Num(50), Num(140), Num(50), Num(0), Num(0),
                                                                Num(0), Num(0), Num(1), Num(0)});
  const double friction = w.Make("physics_joint_friction_create", {Num(120), Num(100), Num(3), Num(4), Num(0)});
  // The ground anchors lie at y 50, directly above the box centres at y 100, so each side of the
  // pulley is 50 pixels long.
  EXPECT_NEAR(w.Get(pulley, 15), 50.0, 1e-3);
  EXPECT_NEAR(w.Get(pulley, 16), 50.0, 1e-3);
  // The creation arguments and the codes run in opposite order: the first value, 3, is the maximum
  // force under code 24, and the second, 4, is read by code 23.
  EXPECT_EQ(w.Get(friction, 24), 3.0);
  EXPECT_EQ(w.Get(friction, 23), 4.0);
  w.Set(friction, 23, 6);
  EXPECT_EQ(w.Get(friction, 23), 6.0);
  EXPECT_EQ(w.TakeError(), "");
  w.Game().Step();
  // Read after a step, so the value comes from a joint the solver has worked on, and it must be
  // neither infinite nor NaN.
  EXPECT_TRUE(std::isfinite(w.Get(pulley, 4)));
}

}  // namespace

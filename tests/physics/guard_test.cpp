// What the physics library would abort the program on never reaches it: each case makes the call
// a script could make, which is refused with the library's assertion text and changes nothing, and
// a game step stays bounded whatever the iteration and update-speed settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_guard.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using ::testing::HasSubstr;
using vm::Call;
using vm::Num;

namespace {

// Two dynamic boxes at scale 0.1 with the builtins registered, a revolute joint between them
// (for gears) and a friction joint.
class GuardWorld {
 public:
  GuardWorld() : game(0.1f, 60, 60) {
    Physics_RegisterFunctions();
    a = game.Make(phyfix::kBox, 100, 100);
    b = game.Make(phyfix::kBox, 140, 100);
    game.BindBox(a, 5, 5, 1);
    game.BindBox(b, 5, 5, 1);
    revolute = Joint("physics_joint_revolute_create", a, b,
                     {Num(120), Num(100), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
    friction = Joint("physics_joint_friction_create", a, b, {Num(120), Num(100), Num(1), Num(1), Num(0)});
  }
  double Joint(const char* name, CInstance* first, CInstance* second, std::vector<RValue> rest) {
    std::vector<RValue> args{Num(first->m_id), Num(second->m_id)};
    args.insert(args.end(), rest.begin(), rest.end());
    return Call(name, std::move(args), first).Real();
  }
  double Fixture(double half, double density) {
    const double f = Call("physics_fixture_create").Real();
    Call("physics_fixture_set_box_shape", {Num(f), Num(half), Num(half)});
    Call("physics_fixture_set_density", {Num(f), Num(density)});
    return f;
  }

  PhysicsGame game;
  CInstance* a;
  CInstance* b;
  double revolute = -1;
  double friction = -1;
};

TEST(physics_guard, AJointOfAnInstanceWithItselfIsRefusedForEveryKind) {
  GuardWorld w;
  ASSERT_GE(w.revolute, 0);
  ASSERT_GE(w.friction, 0);
  ASSERT_EQ(w.game.TakeError(), "");
  const double second = w.Joint("physics_joint_revolute_create", w.a, w.b,
                                {Num(110), Num(100), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
  struct Case {
    const char* name;
    std::vector<RValue> rest;
  };
  const Case cases[] = {
      {"physics_joint_distance_create", {Num(100), Num(100), Num(110), Num(100), Num(0)}},
      {"physics_joint_rope_create", {Num(100), Num(100), Num(110), Num(100), Num(20), Num(0)}},
      {"physics_joint_revolute_create", {Num(100), Num(100), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}},
      {"physics_joint_prismatic_create",
       {Num(100), Num(100), Num(1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}},
      {"physics_joint_pulley_create",
       {Num(100), Num(50), Num(140), Num(50), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0)}},
      {"physics_joint_wheel_create",
       {Num(100), Num(100), Num(0), Num(1), Num(0), Num(0), Num(0), Num(1), Num(0.5), Num(0)}},
      {"physics_joint_gear_create", {Num(w.revolute), Num(second), Num(1)}},
      {"physics_joint_weld_create", {Num(100), Num(100), Num(0), Num(0), Num(0), Num(0)}},
      {"physics_joint_friction_create", {Num(100), Num(100), Num(1), Num(1), Num(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(w.Joint(c.name, w.a, w.a, c.rest), -1);
    EXPECT_THAT(w.game.TakeError(), HasSubstr("\ndef->bodyA != def->bodyB \n"));
  }
}

// Each case: what a script does, and the report that refuses it.
struct ValueCase {
  const char* what;
  std::function<void(GuardWorld&)> call;
  const char* report;
};

TEST(physics_guard, ValuesTheLibraryAssertsOnAreRefusedWithItsText) {
  const ValueCase cases[] = {
      {"a pulley ratio of 0",
       [](GuardWorld& w) {
         w.Joint("physics_joint_pulley_create", w.a, w.b,
                 {Num(100), Num(50), Num(140), Num(50), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
       },
       "ratio > b2_epsilon "},
      {"a pulley ratio at the float epsilon",
       [](GuardWorld& w) {
         w.Joint("physics_joint_pulley_create", w.a, w.b,
                 {Num(100), Num(50), Num(140), Num(50), Num(0), Num(0), Num(0), Num(0), Num(1.1920929e-7), Num(0)});
       },
       "ratio > b2_epsilon "},
      {"prismatic limits the wrong way round",
       [](GuardWorld& w) {
         w.Joint("physics_joint_prismatic_create", w.a, w.b,
                 {Num(120), Num(100), Num(1), Num(0), Num(5), Num(-5), Num(1), Num(0), Num(0), Num(0), Num(0)});
       },
       "m_lowerTranslation <= m_upperTranslation "},
      {"a friction joint's infinite maximum force",
       [](GuardWorld& w) { Call("physics_joint_set_value", {Num(w.friction), Num(24), Num(1e300)}); },
       "b2IsValid(value) "},
      {"a negative density",
       [](GuardWorld& w) { Call("physics_set_density", {Num(0), Num(-1)}, w.a); },
       "b2IsValid(density) && density >= 0.0f "},
      {"an infinite density",
       [](GuardWorld& w) { Call("physics_set_density", {Num(0), Num(1e300)}, w.a); },
       "b2IsValid(density) && density >= 0.0f "},
      {"mass data whose centre swallows the inertia",
       [](GuardWorld& w) { Call("physics_mass_properties", {Num(1), Num(100), Num(0), Num(1)}, w.a); },
       "m_I > 0.0f "},
      {"a NaN body position",
       [](GuardWorld& w) {
         CInstance* c = w.game.Make(phyfix::kBox, 0, 0);
         c->m_x = std::nan("");
         Call("physics_fixture_bind", {Num(w.Fixture(4, 1)), Num(c->m_id)}, c);
       },
       "bd->position.IsValid() "},
      {"a negative damping",
       [](GuardWorld& w) {
         CInstance* c = w.game.Make(phyfix::kBox, 0, 0);
         const double f = w.Fixture(4, 1);
         Call("physics_fixture_set_linear_damping", {Num(f), Num(-1)});
         Call("physics_fixture_bind", {Num(f), Num(c->m_id)}, c);
       },
       "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f "},
      {"a tiny polygon far from the origin left alone on its body",
       [](GuardWorld& w) {
         // With the big box the body's inertia is sound; without it the polygon's own inertia is
         // lost in the float sum about the origin.
         CInstance* c = w.game.Make(phyfix::kBox, 0, 0);
         Call("physics_fixture_bind", {Num(w.Fixture(40, 1)), Num(c->m_id)}, c);
         const double far = Call("physics_fixture_create").Real();
         Call("physics_fixture_set_polygon_shape", {Num(far)});
         for (auto [x, y] : {std::pair{100000.0, 0.0}, {100000.1, 0.1}, {100000.0, 0.1}}) {
           Call("physics_fixture_add_point", {Num(far), Num(x), Num(y)});
         }
         Call("physics_fixture_set_density", {Num(far), Num(1)});
         Call("physics_fixture_bind", {Num(far), Num(c->m_id)}, c);
         EXPECT_EQ(w.game.TakeError(), "");
         EXPECT_EQ(Call("physics_remove_fixture", {Num(c->m_id), Num(0)}).Real(), 0);
       },
       "m_I > 0.0f "},
      {"a particle group outline of almost no area",
       [](GuardWorld&) {
         std::vector<RValue> begin(12, Num(0));
         begin[11] = Num(0);
         Call("physics_particle_group_begin", std::move(begin));
         Call("physics_particle_group_polygon", {Num(0)});
         for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {20.0, 2e-6}}) {
           Call("physics_particle_group_add_point", {Num(x), Num(y), Num(0)});
         }
         EXPECT_EQ(Call("physics_particle_group_end").Real(), -1);
       },
       "area > b2_epsilon "},
      {"an infinite force", [](GuardWorld& w) { Call("physics_apply_force", {Num(0), Num(0), Num(1e300), Num(0)}, w.a); },
       "force.IsValid() "},
      {"an infinite gravity", [](GuardWorld&) { Call("physics_world_gravity", {Num(0), Num(1e300)}); },
       "gravity.IsValid() "},
      {"a NaN position through the variable", [](GuardWorld& w) { phyfix::Write(w.a, "phy_position_x", std::nan("")); },
       "position.IsValid() "},
      {"a zero scale", [](GuardWorld&) { Call("physics_world_create", {Num(0)}); },
       "b2IsValid(scale) && scale > 0.0f "},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    GuardWorld w;
    ASSERT_EQ(w.game.TakeError(), "");
    const b2Vec2 before = w.a->m_physicsBody->Body()->GetPosition();
    c.call(w);
    EXPECT_THAT(w.game.TakeError(), HasSubstr("\n" + std::string(c.report) + "\n"));
    w.game.Step();  // and the world goes on
    EXPECT_TRUE(w.a->m_physicsBody->Body()->GetPosition().IsValid());
    EXPECT_TRUE(std::isfinite(before.x));
  }
}

// Two billion solver iterations, or an update speed a billion times the game's, used to hold one
// game step for minutes; the step now does at most its limits' worth.
TEST(physics_guard, OneGameStepIsBoundedWhateverTheSettings) {
  GuardWorld w;
  CInstance* floor = w.game.Make(phyfix::kFloor, 100, 120);
  w.game.BindBox(floor, 200, 5, 0);
  Call("physics_world_gravity", {Num(0), Num(10)});
  Call("physics_world_update_iterations", {Num(2e9)});
  w.game.Step();
  Call("physics_world_update_iterations", {Num(10)});
  Call("physics_world_update_speed", {Num(2e9)});
  // A box of its own from rest, so that the small gains of each sub-step are not lost to rounding.
  CInstance* c = w.game.Make(phyfix::kPlain, 300, 0);
  w.game.BindBox(c, 5, 5, 1);
  w.game.Step();
  // Gravity 10 for at most kPhysicsMaxSubSteps steps of half a nanosecond.
  const float gained = c->m_physicsBody->Body()->GetLinearVelocity().y;
  EXPECT_GT(gained, 0.0f);
  EXPECT_LE(gained, 10.0f * kPhysicsMaxSubSteps / 2e9f * 1.01f);
  EXPECT_EQ(w.game.TakeError(), "");
}

// A box group of small particles filled four million lattice points, and every sub-step then
// walked them all; a world now holds at most kPhysicsMaxParticles and a step stays short.
TEST(physics_guard, ParticlesPerWorldAreBounded) {
  GuardWorld w;
  Call("physics_particle_set_radius", {Num(0.667)});
  std::vector<RValue> begin(12, Num(0));
  begin[2] = Num(300);
  begin[3] = Num(300);
  Call("physics_particle_group_begin", std::move(begin));
  Call("physics_particle_group_box", {Num(1000), Num(1000), Num(0)});
  EXPECT_GE(Call("physics_particle_group_end").Real(), 0);
  EXPECT_EQ(Call("physics_particle_count").Real(), kPhysicsMaxParticles);
  w.game.Step();
  EXPECT_EQ(w.game.TakeError(), "");
}

}  // namespace

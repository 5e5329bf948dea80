// The phy_* builtin variables over a running room's world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "runtime/physics_interface.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using phyfix::Read;
using phyfix::ReadOr;
using phyfix::Write;
using ::testing::HasSubstr;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The room is 0.1 metres to a pixel and runs 30 steps a second, and the two speed families differ
// in time base. A velocity of 6.0 m/s is 6.0 / 0.1 = 60 pixels a second for phy_linear_velocity_x,
// and 60 / 30 = 2 pixels a step for phy_speed_x. Angles go from radians to degrees with their sign
// kept.
TEST(physics_world_variables, ReadInPixelsDegreesAndSteps) {
  PhysicsGame game(0.1f, 60, 30);
  CInstance* box = game.Make(phyfix::kBox, 0, 0);
  game.BindBox(box, 5, 5, 1);
  b2Body* body = box->m_physicsBody->Body();
  // The state is set straight on the Box2D body and no step runs, so the reads below test the
  // conversion alone.
  body->SetTransform(b2Vec2(3.0f, 2.0f), kPi / 2.0f);
  body->SetLinearVelocity(b2Vec2(6.0f, -3.0f));
  body->SetAngularVelocity(kPi);
  struct Case {
    const char* name;
    double value;
  };
  const Case cases[] = {
      {"phy_position_x", 30.0},       {"phy_position_y", 20.0},        {"phy_rotation", 90.0},
      {"phy_linear_velocity_x", 60.0}, {"phy_linear_velocity_y", -30.0}, {"phy_speed_x", 2.0},
      {"phy_speed_y", -1.0},          {"phy_angular_velocity", 180.0}, {"phy_com_x", 30.0},
      {"phy_dynamic", 1.0},           {"phy_kinematic", 0.0},          {"phy_sleeping", 0.0},
      {"phy_active", 1.0},            {"phy_bullet", 0.0},             {"phy_fixed_rotation", 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(ReadOr(box, c.name, -999), c.value, 1e-4) << c.name;
  // The length is taken from the per-step speeds, sqrt(2² + (-1)²), not from the per-second
  // velocities of 60 and -30.
  EXPECT_NEAR(ReadOr(box, "phy_speed", -1), std::sqrt(5.0), 1e-5);
}

// Per-step speeds divide by the room speed, which is 0 here. The expected 60 is 6.0 / 0.1 with no
// further division, as if the room ran one step a second.
TEST(physics_world_variables, ARoomOfSpeedZeroReadsAFiniteSpeed) {
  PhysicsGame game(0.1f, 60, 0);
  CInstance* box = game.Make(phyfix::kBox, 0, 0);
  game.BindBox(box, 5, 5, 1);
  box->m_physicsBody->Body()->SetLinearVelocity(b2Vec2(6.0f, 0.0f));
  for (const char* name : {"phy_speed_x", "phy_speed"}) {
    // NAN as the default keeps a failed read from passing the finite check.
    const double v = ReadOr(box, name, NAN);
    EXPECT_TRUE(std::isfinite(v)) << name;
    EXPECT_NEAR(v, 60.0, 1e-4) << name;
  }
}

TEST(physics_world_variables, AssignmentsConvertBackToTheSimulation) {
  PhysicsGame game(0.1f, 60, 30);
  CInstance* box = game.Make(phyfix::kBox, 0, 0);
  game.BindBox(box, 5, 5, 1);
  b2Body* body = box->m_physicsBody->Body();
  body->SetTransform(b2Vec2(3.0f, 2.0f), 0.0f);
  body->SetLinearVelocity(b2Vec2(0.0f, 4.0f));
  // 50 pixels * 0.1 = 5.0 metres. Writing one axis must leave the other where the body has it, so
  // y is checked as well.
  EXPECT_TRUE(Write(box, "phy_position_x", 50));
  EXPECT_NEAR(body->GetPosition().x, 5.0f, 1e-6f);
  EXPECT_NEAR(body->GetPosition().y, 2.0f, 1e-6f);
  // 2 pixels a step * 30 steps * 0.1 = 6.0 m/s, while the 4.0 m/s along y survives.
  EXPECT_TRUE(Write(box, "phy_speed_x", 2));
  EXPECT_NEAR(body->GetLinearVelocity().x, 6.0f, 1e-5f);
  EXPECT_NEAR(body->GetLinearVelocity().y, 4.0f, 1e-6f);
  EXPECT_TRUE(Write(box, "phy_rotation", 90));
  EXPECT_NEAR(body->GetAngle(), kPi / 2.0f, 1e-6f);  // no sign change
  EXPECT_TRUE(Write(box, "phy_angular_velocity", -90));
  EXPECT_NEAR(body->GetAngularVelocity(), -kPi / 2.0f, 1e-6f);
  struct Flag {
    double value;
    bool set;
  };
  // A flag is set by values above 0.5, not by any nonzero value: 0.5 itself and -3 both clear it.
  // The cases alternate, so every write has to change the flag the one before it left.
  for (const Flag f : {Flag{0.51, true}, Flag{0.5, false}, Flag{1, true}, Flag{-3, false}}) {
    EXPECT_TRUE(Write(box, "phy_bullet", f.value));
    EXPECT_EQ(body->IsBullet(), f.set) << f.value;
    EXPECT_TRUE(Write(box, "phy_fixed_rotation", f.value));
    EXPECT_EQ(body->IsFixedRotation(), f.set) << f.value;
  }
  EXPECT_TRUE(Write(box, "phy_active", 0));
  EXPECT_FALSE(body->IsEnabled());
  // Mass can be read but not assigned. The refusal shows in the return value and leaves no error
  // text behind.
  EXPECT_FALSE(Write(box, "phy_mass", 3));
  EXPECT_EQ(game.TakeError(), "");
}

TEST(physics_world_variables, AStaticBodyGivenASpeedTurnsKinematicAndMoves) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* wall = game.Make(phyfix::kFloor, 100, 100);
  game.BindBox(wall, 5, 5, 0);
  EXPECT_TRUE(Write(wall, "phy_speed_x", 0));
  EXPECT_EQ(ReadOr(wall, "phy_kinematic", -1), 0.0);
  // Box2D ignores a velocity given to a static body, so the type has to change before the speed
  // can take hold. Zero asks for no motion and changes nothing.
  EXPECT_TRUE(Write(wall, "phy_speed_x", 1));
  EXPECT_EQ(ReadOr(wall, "phy_kinematic", -1), 1.0);
  game.Step();
  // 1 pixel a step is 1 * 60 * 0.1 = 6 m/s, and a sixtieth of a second of that is 0.1 metres,
  // which takes the wall from 100 to 101.
  EXPECT_NEAR(wall->m_x, 101.0f, 1e-3f);
  EXPECT_TRUE(Write(wall, "phy_speed_x", 0));
  EXPECT_EQ(ReadOr(wall, "phy_kinematic", -1), 1.0);  // and stays so
}

TEST(physics_world_variables, InertiaIsTakenAboutTheBodyOrigin) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* box = game.Make(phyfix::kBox, 0, 0);
  game.BindBox(box, 5, 5, 1);
  // Mass 2, centre 1 metre along x, inertia 3 about the origin. The offset accounts for 2 * 1² = 2
  // of that inertia, which leaves 1 about the centre. The centre itself reads as 1.0 / 0.1 = 10
  // pixels.
  box->m_physicsBody->SetMassData(2.0f, 1.0f, 0.0f, 3.0f);
  EXPECT_NEAR(ReadOr(box, "phy_mass", -1), 2.0, 1e-6);
  EXPECT_NEAR(ReadOr(box, "phy_inertia", -1), 3.0, 1e-5);
  EXPECT_NEAR(ReadOr(box, "phy_com_x", -1), 10.0, 1e-4);
  // An inertia the centre's offset swallows never reaches the simulation.
  box->m_physicsBody->SetMassData(2.0f, 1.0f, 0.0f, 1.0f);
  // Here 1 - 2 would leave -1 about the centre, and Box2D needs a positive value there.
  EXPECT_GE(box->m_physicsBody->Body()->GetInertia() - 2.0f, 0.0f);
}

TEST(physics_world_variables, WithoutABodyOrAWorldReadsFailAndWritesRaise) {
  struct Case {
    bool world;
    const char* variable;
    const char* error;
  };
  const Case cases[] = {
      {true, "phy_position_x", "Can not set the physics property for object \"obj_plain\", as physics have not been "
                               "enabled for this object."},
      {true, "phy_rotation", "Can not set the physics property for object \"obj_plain\""},
      {false, "phy_position_x", "Can not set any physics properties as physics has not been in this room."},
      {false, "phy_speed_y", "Can not set any physics properties as physics has not been in this room."},
      {false, "phy_bullet", "Can not set the physics property for object \"obj_plain\""},
  };
  for (const Case& c : cases) {
    // A scale of 0 gives a room without a physics world. Position and speed then complain about
    // the room, but phy_bullet still names the object, so which error appears depends on the
    // variable.
    PhysicsGame game(c.world ? 0.1f : 0.0f, 60, 60);
    CInstance* plain = game.Make(phyfix::kPlain, 0, 0);
    EXPECT_FALSE(Write(plain, c.variable, 5)) << c.variable;
    EXPECT_THAT(game.TakeError(), HasSubstr(c.error)) << c.variable;
    double out = 0;
    EXPECT_FALSE(Read(plain, c.variable, &out)) << c.variable;
    EXPECT_FALSE(Read(plain, "phy_mass", &out));
  }
}

TEST(physics_world_variables, PreviousPositionsAreTheBodyBeforeTheStep) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* box = game.Make(phyfix::kBox, 100, 100);
  game.BindBox(box, 5, 5, 1);
  game.Step();
  const double y1 = ReadOr(box, "phy_position_y", -1);
  game.Step();
  EXPECT_NEAR(ReadOr(box, "phy_position_yprevious", -1), y1, 1e-4);
  // The box must really have moved in the second step, or the match with y1 above would prove
  // nothing.
  EXPECT_GT(ReadOr(box, "phy_position_y", -1), y1);
  EXPECT_NEAR(ReadOr(box, "phy_position_y", -1), box->m_y, 1e-3);
}

}  // namespace

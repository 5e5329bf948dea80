// The physics world: its step, the instances moved to their bodies, fixture definitions and
// binding, collision categories, contact records and the collision events they raise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_contacts.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"
#include "physics/physics_install.h"
#include "physics_game.h"
#include "room/running_room.h"
#include "runtime/physics_interface.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/path.h"

using objfix::Behaviour;
using objfix::Hits;
using phyfix::PhysicsGame;
using ::testing::HasSubstr;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Hits of a code as (self, other) pairs.
std::vector<std::pair<CInstance*, CInstance*>> HitsOf(int32_t code) {
  std::vector<std::pair<CInstance*, CInstance*>> out;
  for (const objfix::Hit& h : Hits()) {
    if (h.code == code) out.emplace_back(h.self, h.other);
  }
  return out;
}

TEST(physics_world, StartsWithTheFixedGravityAndIterations) {
  PhysicsGame game(0.1f, 60, 60);
  EXPECT_EQ(game.World()->Library()->GetGravity().x, 0.0f);
  EXPECT_EQ(game.World()->Library()->GetGravity().y, 10.0f);
  EXPECT_EQ(game.World()->Iterations(), 10);
  EXPECT_FALSE(game.World()->Paused());
  // An object index of -1 marks a slot that no object has taken yet.
  for (int32_t i = 0; i < kPhysicsCategorySlots; ++i) EXPECT_EQ(game.World()->Slot(i).objectIndex, -1);
}

// A body falling from rest under gravity g after semi-implicit steps h1, h2, ... has fallen
// sum_k h_k * g * (h_1 + ... + h_k): the drop tells the sub-steps apart.
TEST(physics_world, SubStepsFollowUpdateSpeedOverGameSpeed) {
  struct Case {
    int32_t updateSpeed, gameSpeed;
    std::vector<float> steps;  // in units of 1 / update speed
  };
  // The update speed over the game speed gives the number of steps: 60 / 24 = 2.5 makes two whole
  // steps and a half one, and 30 / 60 makes a single half step. A game speed of zero or below
  // makes none.
  const std::vector<Case> cases = {
      {60, 24, {1.0f, 1.0f, 0.5f}}, {60, 30, {1.0f, 1.0f}}, {60, 60, {1.0f}}, {30, 60, {0.5f}}, {60, 0, {}},
      {60, -5, {}},
  };
  for (const Case& c : cases) {
    PhysicsGame game(0.1f, c.updateSpeed, 60);
    CInstance* box = game.Make(phyfix::kPlain, 100.0f, 100.0f);
    ASSERT_EQ(game.BindBox(box, 4.0f, 4.0f, 1.0f), 0);
    const float y0 = box->m_physicsBody->Body()->GetPosition().y;
    game.World()->Update(c.gameSpeed, false);
    const float dt = 1.0f / static_cast<float>(c.updateSpeed);
    float v = 0.0f, drop = 0.0f;
    for (float s : c.steps) {
      // The velocity grows before the position moves, as in the library. For 60 at 30 the first
      // step adds 1/6 to v and drops 1/360, the second brings v to 1/3 and drops 1/180 more, 1/120
      // in all. One step of double length would drop 1/90, so the test can tell them apart.
      v += 10.0f * s * dt;
      drop += s * dt * v;
    }
    EXPECT_NEAR(box->m_physicsBody->Body()->GetPosition().y - y0, drop, 1e-6f)
        << c.updateSpeed << " at " << c.gameSpeed;
    if (c.steps.empty()) {
      // Without a step the instance must keep its exact position, hence the comparison without a
      // tolerance.
      EXPECT_EQ(box->m_y, 100.0f);
    }
  }
}

TEST(physics_world, PausedWorldStepsNothingButKeepsCountingAsStepped) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* box = game.Make(phyfix::kPlain, 100.0f, 100.0f);
  game.BindBox(box, 4.0f, 4.0f, 1.0f);
  game.World()->SetPaused(true);
  // The answer is true for a paused world too: it tells that the room has a world in charge, not
  // that the bodies moved.
  EXPECT_TRUE(Physics_StepCurrentWorld(false));
  // The body stays at its start, 100 pixels x 0.1 = 10.
  EXPECT_EQ(box->m_physicsBody->Body()->GetPosition().y, 10.0f);
  game.World()->SetPaused(false);
  EXPECT_TRUE(Physics_StepCurrentWorld(false));
  EXPECT_GT(box->m_physicsBody->Body()->GetPosition().y, 10.0f);
}

TEST(physics_world, ForcesActOnEverySubStepAndAreClearedOnce) {
  PhysicsGame game(0.1f, 60, 30);
  // Gravity is taken away so that the force alone accounts for the velocity.
  game.World()->SetGravity(0.0f, 0.0f);
  CInstance* box = game.Make(phyfix::kPlain, 100.0f, 100.0f);
  game.BindBox(box, 5.0f, 5.0f, 1.0f);
  b2Body* body = box->m_physicsBody->Body();
  // A force of mass x 60 gives the acceleration 60 whatever mass the box shape works out to.
  box->m_physicsBody->ApplyForce(body->GetWorldCenter(), b2Vec2(body->GetMass() * 60.0f, 0.0f));
  game.Step();
  // Two sub-steps of 1/60 s, each with the acceleration 60.
  EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f, 1e-4f);
  game.Step();
  // The force is gone after the first game step. Had it stayed, two more sub-steps would have
  // brought the velocity to 4.
  EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f, 1e-4f);
}

TEST(physics_world, InstancesFollowTheirBodiesWithTheTurnedOffset) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* box = game.Make(phyfix::kPlain, 100.0f, 100.0f);
  // Density 0 makes the body static, so only the SetTransform below moves it.
  PhysicsFixture* f = game.Box(4.0f, 4.0f, 0.0f);
  ASSERT_EQ(game.World()->BindFixture(f, box, 32.0f, 0.0f), 0);
  b2Body* body = box->m_physicsBody->Body();
  EXPECT_NEAR(body->GetPosition().x, 6.8f, 1e-5f);  // (100 - 32) x 0.1
  body->SetTransform(b2Vec2(10.0f, 10.0f), kPi / 2.0f);
  // SyncInstances is called directly, without a step, so that the placing of the instance is
  // tested apart from the simulation.
  game.World()->SyncInstances();
  // The body at (10, 10) is at pixel (100, 100). The offset (32, 0) turned by a quarter turn
  // becomes (0, 32), which puts the instance at (100, 132).
  EXPECT_NEAR(box->m_x, 100.0f, 1e-3f);
  EXPECT_NEAR(box->m_y, 132.0f, 1e-3f);
  // Image angles are in degrees and run the other way round from body angles, so +pi/2 reads as
  // -90.
  EXPECT_NEAR(box->m_imageAngle, -90.0f, 1e-3f);
  // The bounding box depends on position and angle, so moving the instance has to mark it for
  // recomputing.
  EXPECT_TRUE(box->m_bboxDirty);
}

TEST(physics_world, BindingTakesTheImageAngleAndTheBodyKindFromTheDefinition) {
  struct Case {
    float density;
    bool kinematic;
    b2BodyType type;
  };
  // Density decides first: above 0 the body is dynamic even with the kinematic flag set. The flag
  // only chooses between static and kinematic when the density is 0.
  const Case cases[] = {{0.0f, false, b2_staticBody}, {0.0f, true, b2_kinematicBody}, {0.5f, true, b2_dynamicBody}};
  PhysicsGame game(0.1f, 60, 60);
  for (const Case& c : cases) {
    CInstance* box = game.Make(phyfix::kPlain, 50.0f, 50.0f);
    box->m_imageAngle = 30.0f;
    PhysicsFixture* f = game.Box(4.0f, 4.0f, c.density);
    f->m_kinematic = c.kinematic;
    f->m_awake = false;
    ASSERT_EQ(game.World()->BindFixture(f, box, 0.0f, 0.0f), 0);
    b2Body* body = box->m_physicsBody->Body();
    EXPECT_EQ(body->GetType(), c.type);
    EXPECT_NEAR(body->GetAngle(), -30.0f * kPi / 180.0f, 1e-6f);
    EXPECT_EQ(body->IsAwake(), false);
    // The body's user data leads back to its instance, the link needed to get from a library body
    // to the game's object.
    EXPECT_EQ(reinterpret_cast<CInstance*>(body->GetUserData().pointer), box);
  }
}

TEST(physics_world_fixtures, DefinitionsStartWithTheirDefaultsAndTakeIdsThatAreNeverReused) {
  PhysicsFixture* a = PhysicsFixture_Create();
  PhysicsFixture* b = PhysicsFixture_Create();
  // Only the difference between ids is checked, as definitions made by earlier tests in the same
  // process may have moved the counter on.
  EXPECT_EQ(b->m_id, a->m_id + 1);
  EXPECT_FLOAT_EQ(a->m_friction, 0.2f);
  EXPECT_EQ(a->m_categoryBits, 1u);
  EXPECT_EQ(a->m_maskBits, 0xFFFFu);
  EXPECT_EQ(a->m_groupIndex, 0);
  EXPECT_EQ(a->m_density, 0.0f);
  EXPECT_EQ(a->m_restitution, 0.0f);
  EXPECT_TRUE(a->m_awake);
  EXPECT_EQ(a->Kind(), kPhysicsShapeNone);
  const int32_t first = a->m_id;
  EXPECT_TRUE(PhysicsFixture_Delete(first));
  // Deleting an id that is already gone is reported with false and does nothing else.
  EXPECT_FALSE(PhysicsFixture_Delete(first));
  EXPECT_EQ(PhysicsFixture_Find(first), nullptr);
  PhysicsFixture* c = PhysicsFixture_Create();
  // The id of a is free by now, yet c gets the one after b. An old id held by a script can
  // therefore never come to mean a different definition.
  EXPECT_EQ(c->m_id, b->m_id + 1);
  PhysicsFixture_Delete(b->m_id);
  PhysicsFixture_Delete(c->m_id);
}

// Points are in world units; clockwise on screen (y down) is the accepted order.
TEST(physics_world_fixtures, PolygonPointsAreCheckedBeforeTheSimulationSeesThem) {
  struct Case {
    const char* name;
    std::vector<b2Vec2> points;
    std::vector<bool> added;
    const char* error;  // part of the fatal error raised, "" for none
  };
  std::vector<b2Vec2> octagon;
  for (int32_t i = 0; i < 9; ++i) {
    // Nine points 360 / 8.5, or about 42.4 degrees, apart end near 339 degrees, short of a full
    // turn. The outline stays convex and in the accepted order, so the ninth point can be refused
    // for the count alone.
    const float a = static_cast<float>(i) * 2.0f * kPi / 8.5f;
    octagon.emplace_back(std::cos(a), std::sin(a));
  }
  // A wrong turn raises an error, while a straight line, a point too near the last one or one too
  // many is refused silently. In "concave fourth" the path up to (1.5, 0.5) still turns the right
  // way; it is the closing edge back to (0, 0) that turns against the rest.
  const std::vector<Case> cases = {
      {"clockwise", {{0, 0}, {1, 0}, {1, 1}}, {true, true, true}, ""},
      {"anti-clockwise", {{0, 0}, {0, 1}, {1, 1}}, {true, true, false}, "is concave or ordered anti-clockwise"},
      {"concave fourth", {{0, 0}, {2, 0}, {2, 2}, {1.5f, 0.5f}}, {true, true, true, false}, "concave"},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, {true, true, false}, ""},
      {"within the slop", {{0, 0}, {0.001f, 0}}, {true, false}, ""},
      {"a ninth point", octagon, {true, true, true, true, true, true, true, true, false}, ""},
  };
  PhysicsGame game(0.1f, 60, 60);
  for (const Case& c : cases) {
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetPolygonShape();
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(f->AddShapePoint(c.points[i].x, c.points[i].y), c.added[i]) << c.name << " point " << i;
    }
    // Taking the error also clears it, which the later cases that expect an empty text rely on.
    const std::string error = game.TakeError();
    if (*c.error != '\0') {
      EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
      // The message names the definition's id, so that the faulty fixture can be found among many.
      EXPECT_THAT(error, HasSubstr("fixture " + std::to_string(f->m_id))) << c.name;
    } else {
      EXPECT_EQ(error, "") << c.name;
    }
    PhysicsFixture_Delete(f->m_id);
  }
}

TEST(physics_world_fixtures, ShapesTheSimulationCannotTakeAreNeverBound) {
  PhysicsGame game(0.1f, 60, 60);
  struct Case {
    const char* name;
    void (*shape)(PhysicsFixture*);
    const char* error;
  };
  // A degenerate circle, box or edge counts as having no shape at all, and so does a chain of one
  // point. Only a polygon with one or two good points gets the message about too few vertices.
  const Case cases[] = {
      {"no shape", [](PhysicsFixture*) {}, "No fixture shape data present for obj_plain"},
      {"zero circle", [](PhysicsFixture* f) { f->SetCircleShape(0.0f); }, "No fixture shape data present"},
      {"flat box", [](PhysicsFixture* f) { f->SetBoxShape(1.0f, 0.0f); }, "No fixture shape data present"},
      {"point edge", [](PhysicsFixture* f) { f->SetEdgeShape(1, 1, 1, 1); }, "No fixture shape data present"},
      {"two-point polygon",
       [](PhysicsFixture* f) {
         f->SetPolygonShape();
         f->AddShapePoint(0, 0);
         f->AddShapePoint(1, 0);
       },
       "Too few vertices in polygon shape fixture for obj_plain"},
      {"one-point chain",
       [](PhysicsFixture* f) {
         f->SetChainShape(false);
         f->AddShapePoint(0, 0);
       },
       "No fixture shape data present"},
  };
  for (const Case& c : cases) {
    CInstance* i = game.Make(phyfix::kPlain, 10.0f, 10.0f);
    PhysicsFixture* f = PhysicsFixture_Create();
    c.shape(f);
    EXPECT_EQ(game.World()->BindFixture(f, i, 0.0f, 0.0f), -1) << c.name;
    // A refused shape must leave no body behind on an instance that had none, since that body
    // would have no fixture.
    EXPECT_EQ(i->m_physicsBody, nullptr) << c.name;
    EXPECT_THAT(game.TakeError(), HasSubstr(c.error)) << c.name;
    PhysicsFixture_Delete(f->m_id);
  }
  // This counts in the library itself and would catch a body that was created for a refused shape
  // but not tied to its instance.
  EXPECT_EQ(game.World()->Library()->GetBodyCount(), 0);
}

TEST(physics_world_fixtures, ChainsAreTwoSidedEdgesUnderOneIdAndBoxesTakeNoPoints) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* i = game.Make(phyfix::kPlain, 0.0f, 0.0f);
  PhysicsFixture* loop = PhysicsFixture_Create();
  loop->SetChainShape(true);
  // Four points of a closed chain make four edges, the last from (0, 1) back to (0, 0). An open
  // chain of the same points would make three.
  for (const b2Vec2 p : {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)}) {
    EXPECT_TRUE(loop->AddShapePoint(p.x, p.y));
  }
  EXPECT_FALSE(loop->AddShapePoint(0.0f, 1.0f));  // the same as the previous point
  ASSERT_EQ(game.World()->BindFixture(loop, i, 0, 0), 0);
  const auto& fixtures = i->m_physicsBody->Fixtures();
  ASSERT_EQ(fixtures.at(0).size(), 4u);
  for (const b2Fixture* f : fixtures.at(0)) {
    EXPECT_EQ(f->GetType(), b2Shape::e_edge);
    // A one-sided edge would let bodies through from behind, so each edge has to be two-sided.
    EXPECT_FALSE(static_cast<const b2EdgeShape*>(f->GetShape())->m_oneSided);
  }
  PhysicsFixture* box = game.Box(2.0f, 2.0f, 0.0f);
  // Only polygons and chains are built from points; a box already has its shape and refuses them.
  EXPECT_FALSE(box->AddShapePoint(5.0f, 5.0f));
  EXPECT_EQ(game.World()->BindFixture(box, i, 0, 0), 1);
  // The four edges leave together because they share id 0. The second call finds nothing under
  // that id, and the box bound under id 1 is the one library fixture left.
  EXPECT_TRUE(i->m_physicsBody->RemoveFixture(0));
  EXPECT_FALSE(i->m_physicsBody->RemoveFixture(0));
  EXPECT_EQ(i->m_physicsBody->Body()->GetFixtureList()->GetType(), b2Shape::e_polygon);
  EXPECT_EQ(i->m_physicsBody->Body()->GetFixtureList()->GetNext(), nullptr);
  PhysicsFixture_Delete(loop->m_id);
  PhysicsFixture_Delete(box->m_id);
}

// ---------------------------------------------------------------------------------------------
// Categories

TEST(physics_world, CategoriesFollowTheCollisionPairsAndParents) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* box = game.Make(phyfix::kBox, 0, 0);
  CInstance* floor = game.Make(phyfix::kFloor, 0, 100);
  CInstance* crate = game.Make(phyfix::kCrate, 0, 200);
  CInstance* plain = game.Make(phyfix::kPlain, 0, 300);
  // All four are bound before anything is compared, because binding an object can add its category
  // to the masks of objects bound earlier.
  for (CInstance* i : {box, floor, crate, plain}) game.BindBox(i, 4, 4, 1);
  const int32_t boxSlot = box->m_physicsBody->m_categorySlot;
  const int32_t floorSlot = floor->m_physicsBody->m_categorySlot;
  ASSERT_GE(boxSlot, 0);
  ASSERT_GE(floorSlot, 0);
  EXPECT_NE(boxSlot, floorSlot);
  // The crate has the box's collisions: it shares its parent's category.
  EXPECT_EQ(crate->m_physicsBody->m_categorySlot, boxSlot);
  // An object with no collision events needs no category, which saves one of the limited slots.
  EXPECT_EQ(plain->m_physicsBody->m_categorySlot, -1);
  const PhysicsCategorySlot& b = game.World()->Slot(boxSlot);
  const PhysicsCategorySlot& f = game.World()->Slot(floorSlot);
  EXPECT_EQ(b.categoryBits, 1u << boxSlot);
  // With slots 0 and 1, for example, the box has category 1 and mask 1 | 2 = 3, and the floor has
  // category 2 and mask 1. The floor leaves out its own bit because it has no event with itself.
  EXPECT_EQ(b.maskBits, b.categoryBits | f.categoryBits);
  EXPECT_EQ(f.maskBits, b.categoryBits);
  // Every fixture carries its slot's bits after the refresh; the plain one none at all.
  EXPECT_EQ(PhysicsFilter_Mask(box->m_physicsBody->Body()->GetFixtureList()), b.maskBits);
  EXPECT_EQ(PhysicsFilter_Category(floor->m_physicsBody->Body()->GetFixtureList()), f.categoryBits);
  EXPECT_EQ(PhysicsFilter_Category(plain->m_physicsBody->Body()->GetFixtureList()), 0u);
  EXPECT_EQ(PhysicsFilter_Mask(plain->m_physicsBody->Body()->GetFixtureList()), 0u);
}

TEST(physics_world, AnObjectWithoutCollisionsFallsThroughTheFloor) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* floor = game.Make(phyfix::kFloor, 100, 200);
  // Density 0 keeps the floor still. It covers x from 0 to 200 and y from 195 to 205, so both
  // falling boxes start above it.
  game.BindBox(floor, 100, 5, 0);
  CInstance* plain = game.Make(phyfix::kPlain, 100, 180);
  CInstance* box = game.Make(phyfix::kBox, 140, 180);
  game.BindBox(plain, 5, 5, 1);
  game.BindBox(box, 5, 5, 1);
  // Ninety steps are 1.5 seconds, in which a free body falls about 11.4 units or 114 pixels: from
  // 180 to about 294, well past the floor. The box comes to rest with its centre near 190, its
  // half height above the floor's top.
  for (int32_t s = 0; s < 90; ++s) game.Step();
  EXPECT_GT(plain->m_y, 260.0f);
  EXPECT_LT(box->m_y, 195.0f);
  EXPECT_FALSE(HitsOf(phyfix::kBoxHitsFloor).empty());
}

TEST(physics_world, TheThirtyThirdCategoryIsReportedAndCollidesWithNothing) {
  std::vector<objfix::ObjectSpec> objects;
  // Each object collides with itself and has no parent to share a category with, so each needs one
  // of its own. Categories are single bits of a 32-bit mask, which leaves none for the last
  // object.
  for (int32_t i = 0; i < 33; ++i) {
    objects.push_back(objfix::Object("obj_" + std::to_string(i), -100, {{EVENT_COLLISION, i, 1}}));
  }
  PhysicsGame game(0.1f, 60, 60, objects);
  for (int32_t i = 0; i < 32; ++i) {
    CInstance* inst = game.Make(i, 0, 0);
    game.BindBox(inst, 2, 2, 1);
    // Slots are handed out from 0 in the order in which the objects are first bound.
    EXPECT_EQ(inst->m_physicsBody->m_categorySlot, i);
  }
  EXPECT_EQ(game.TakeError(), "");
  CInstance* last = game.Make(32, 0, 0);
  game.BindBox(last, 2, 2, 1);
  EXPECT_THAT(game.TakeError(), HasSubstr("Unable to assign a collision category for object obj_32.\nConsider using "
                                          "parenting to reduce collision overheads where possible."));
  // The body is still made and moves, but with zero category and mask bits no pair passes the
  // filter.
  EXPECT_EQ(last->m_physicsBody->m_categorySlot, -1);
  EXPECT_EQ(PhysicsFilter_Category(last->m_physicsBody->Body()->GetFixtureList()), 0u);
  EXPECT_EQ(PhysicsFilter_Mask(last->m_physicsBody->Body()->GetFixtureList()), 0u);
}

// ---------------------------------------------------------------------------------------------
// Contacts and collision events

TEST(physics_world, APressedPairGivesOneEventEachWayPerStepWithEveryManifoldsPoints) {
  // Two sub-steps per game step: the pair is solved, and recorded, twice.
  PhysicsGame game(0.1f, 60, 30);
  CInstance* floor = game.Make(phyfix::kFloor, 100, 110);
  game.BindBox(floor, 50, 5, 0);
  // The box reaches down to 105.05 and the floor's top is at 105, so they overlap from the start
  // and touch in the first sub-step.
  CInstance* box = game.Make(phyfix::kBox, 100, 100.05f);
  game.BindBox(box, 5, 5, 1);
  struct Seen {
    double points = -1, x2 = 0, y2 = 0;
    bool fourth = true;
    ContactRecord record;
  } seen;
  PhysicsWorld* world = game.World();
  // The values are read inside the event because the contact is current only while its events run.
  Behaviour(phyfix::kBoxHitsFloor) = [&](CInstance* self, CInstance*) {
    seen.points = phyfix::ReadOr(self, "phy_collision_points", -1);
    seen.x2 = phyfix::ReadOr(self, "phy_collision_x", -1, 2);
    seen.y2 = phyfix::ReadOr(self, "phy_collision_y", -1, 2);
    double unused = 0;
    seen.fourth = phyfix::Read(self, "phy_collision_x", &unused, 4);
    // The record is copied, not pointed to, so that it can still be compared after the step.
    seen.record = *world->CurrentContact();
  };
  game.Step();
  EXPECT_EQ(HitsOf(phyfix::kBoxHitsFloor).size(), 1u);
  EXPECT_EQ(HitsOf(phyfix::kFloorHitsBox).size(), 1u);
  ASSERT_EQ(seen.record.manifoldCount, 2);
  // Two manifolds with two points each give four points, numbered 0 to 3, so index 4 is the first
  // that cannot be read.
  EXPECT_EQ(seen.points, 4.0);
  // Point 2 is the second manifold's first.
  EXPECT_FLOAT_EQ(seen.x2, seen.record.worldManifolds[1].points[0].x / 0.1f);
  EXPECT_FLOAT_EQ(seen.y2, seen.record.worldManifolds[1].points[0].y / 0.1f);
  EXPECT_FALSE(seen.fourth);
  // Outside the events nothing is current.
  EXPECT_EQ(world->CurrentContact(), nullptr);
  EXPECT_EQ(phyfix::ReadOr(box, "phy_collision_points", -1), 0.0);
  double unused = 0;
  EXPECT_FALSE(phyfix::Read(box, "phy_collision_x", &unused, 0));
  game.Step();
  // Hits collects over the whole game: one event from each of the two steps.
  EXPECT_EQ(HitsOf(phyfix::kBoxHitsFloor).size(), 2u);
  // Every record has been taken off the stack by the end of a step, so none can point at a fixture
  // destroyed between steps.
  EXPECT_EQ(world->Contacts().Count(), 0);
}

TEST(physics_world, AFallingBoxRaisesEventsWithTheFloorBothWays) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* floor = game.Make(phyfix::kFloor, 100, 200);
  game.BindBox(floor, 100, 5, 0);
  CInstance* box = game.Make(phyfix::kBox, 100, 100);
  game.BindBox(box, 5, 5, 1);
  // The loop ends with the first step that raises events, so exactly one hit per side is expected.
  // The gap of 90 pixels takes about 80 steps, and the limit of 120 only keeps a failing run from
  // going on forever.
  for (int32_t s = 0; s < 120 && Hits().empty(); ++s) game.Step();
  const auto boxSide = HitsOf(phyfix::kBoxHitsFloor);
  const auto floorSide = HitsOf(phyfix::kFloorHitsBox);
  ASSERT_EQ(boxSide.size(), 1u);
  ASSERT_EQ(floorSide.size(), 1u);
  // Each side runs its own event with itself as self, so the same pair appears both ways round.
  EXPECT_EQ(boxSide[0], std::make_pair(box, floor));
  EXPECT_EQ(floorSide[0], std::make_pair(floor, box));
}

TEST(physics_world, ASensorRaisesItsEventsOnceWhenTheContactBegins) {
  PhysicsGame game(0.1f, 60, 60);
  // Without gravity the sensor stays where it is, overlapping the floor, and the contact begins
  // only once.
  game.World()->SetGravity(0.0f, 0.0f);
  CInstance* floor = game.Make(phyfix::kFloor, 100, 110);
  game.BindBox(floor, 50, 5, 0);
  // The sensor covers y from 99 to 109 and the floor starts at 105, so they overlap by 4 pixels.
  CInstance* sensor = game.Make(phyfix::kBox, 100, 104);
  PhysicsFixture* f = game.Box(5, 5, 1);
  f->m_sensor = true;
  game.World()->BindFixture(f, sensor, 0, 0);
  double points = -1;
  Behaviour(phyfix::kBoxHitsFloor) = [&](CInstance* self, CInstance*) {
    points = phyfix::ReadOr(self, "phy_collision_points", -1);
  };
  game.Step();
  EXPECT_EQ(HitsOf(phyfix::kBoxHitsFloor).size(), 1u);
  EXPECT_EQ(HitsOf(phyfix::kFloorHitsBox).size(), 1u);
  // The library computes no contact points for sensors. The event runs all the same, with a count
  // of 0.
  EXPECT_EQ(points, 0.0);
  for (int32_t s = 0; s < 5; ++s) game.Step();
  // The total stays at two, one for each side, because a sensor contact is recorded when it begins
  // and not again while it lasts.
  EXPECT_EQ(Hits().size(), 2u);
  PhysicsFixture_Delete(f->m_id);
}

TEST(physics_world, RecordsOfABodyDestroyedInAnEventAreSkipped) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* floor = game.Make(phyfix::kFloor, 100, 110);
  game.BindBox(floor, 100, 5, 0);
  CInstance* left = game.Make(phyfix::kBox, 40, 100.05f);
  CInstance* right = game.Make(phyfix::kBox, 160, 100.05f);
  game.BindBox(left, 5, 5, 1);
  game.BindBox(right, 5, 5, 1);
  // Seen from the box, other is the floor, so the first event destroys the body that both records
  // share.
  Behaviour(phyfix::kBoxHitsFloor) = [&](CInstance*, CInstance* other) { g_Physics.destroyBody(other); };
  game.Step();
  // The first record's events run; the other box's record names the floor's fixture, now gone.
  EXPECT_EQ(HitsOf(phyfix::kBoxHitsFloor).size(), 1u);
  // Both sides of the running record still get their event, although one of them destroys the
  // floor's body.
  EXPECT_EQ(HitsOf(phyfix::kFloorHitsBox).size(), 1u);
  EXPECT_EQ(floor->m_physicsBody, nullptr);
  // The skipped record is removed as well and does not wait for the next step.
  EXPECT_EQ(game.World()->Contacts().Count(), 0);
}

// A stack fed with the contacts of a small world of its own.
class physics_world_contacts : public ::testing::Test {
 protected:
  physics_world_contacts() : world_(b2Vec2(0, 0)) {
    for (int32_t i = 0; i < 3; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      // Boxes one unit wide stand 0.9 apart, so each overlaps its neighbour by 0.1 while the outer
      // two are 0.8 apart. That gives exactly two contacts, both with the middle box.
      def.position.Set(static_cast<float>(i) * 0.9f, 0.0f);
      b2Body* body = world_.CreateBody(&def);
      b2PolygonShape shape;
      shape.SetAsBox(0.5f, 0.5f);
      fixtures_.push_back(body->CreateFixture(&shape, 1.0f));
    }
    // The library makes contacts and their manifolds during a step, so the list would be empty
    // without this one.
    world_.Step(1.0f / 60.0f, 1, 1);
    for (b2Contact* c = world_.GetContactList(); c != nullptr; c = c->GetNext()) contacts_.push_back(c);
  }
  // The world owns the fixtures and contacts; the two vectors only point into it and are valid as
  // long as it lives and is not changed.
  b2World world_;
  std::vector<b2Fixture*> fixtures_;
  std::vector<b2Contact*> contacts_;
};

TEST_F(physics_world_contacts, RecordsOnePairOnceAndPopsLastFirst) {
  ASSERT_EQ(contacts_.size(), 2u);
  PhysicsContactStack stack;
  stack.Push(contacts_[0]);
  stack.Push(contacts_[1]);
  // A pair already on the stack gets another manifold in its record, and the record keeps its
  // place: it still comes off after the one pushed later.
  stack.Push(contacts_[0]);
  EXPECT_EQ(stack.Count(), 2);
  ContactRecord r;
  ASSERT_TRUE(stack.Pop(&r));
  EXPECT_EQ(r.fixtureA, contacts_[1]->GetFixtureA());
  EXPECT_EQ(r.manifoldCount, 1);
  ASSERT_TRUE(stack.Pop(&r));
  EXPECT_EQ(r.fixtureA, contacts_[0]->GetFixtureA());
  EXPECT_EQ(r.manifoldCount, 2);
  // An empty stack answers false, which is how a loop of pops ends.
  EXPECT_FALSE(stack.Pop(&r));
  // Popped, the pair starts a new record.
  stack.Push(contacts_[0]);
  EXPECT_EQ(stack.Count(), 1);
}

TEST_F(physics_world_contacts, ANinthManifoldIsDroppedWithAWarning) {
  PhysicsContactStack stack;
  testing::internal::CaptureStdout();
  // A record holds eight manifolds, so eight pushes of one pair have to pass without a warning.
  for (int32_t i = 0; i < 8; ++i) stack.Push(contacts_[0]);
  const std::string quiet = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  stack.Push(contacts_[0]);
  const std::string warned = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(warned, "WARNING: Too many manifolds in collision\n");
  ContactRecord r;
  ASSERT_TRUE(stack.Pop(&r));
  // The extra manifold is lost but the record stays usable with the first eight.
  EXPECT_EQ(r.manifoldCount, 8);
}

TEST_F(physics_world_contacts, AForgottenFixtureLeavesItsRecordsAndStartsNoNewOnes) {
  PhysicsContactStack stack;
  // The pushes alternate between the two pairs, fifteen each, and leave two records filled to
  // their limit of eight.
  for (int32_t i = 0; i < 30; ++i) stack.Push(contacts_[static_cast<size_t>(i % 2)]);
  const b2Fixture* gone = contacts_[0]->GetFixtureB();
  stack.ForgetFixture(gone);
  stack.Push(contacts_[0]);  // the same pair again: a fresh record
  // The two old records stay on the stack with the forgotten fixture blanked out. The new push may
  // not join one of them, so there are three.
  EXPECT_EQ(stack.Count(), 3);
  ContactRecord r;
  ASSERT_TRUE(stack.Pop(&r));
  // The fresh record comes off first and holds only its own manifold, nothing of the eight
  // recorded before the fixture was forgotten.
  EXPECT_EQ(r.manifoldCount, 1);
  ASSERT_TRUE(stack.Pop(&r));
  ASSERT_TRUE(stack.Pop(&r));
  // The last one off is the first pair's old record. Its null fixture is the mark by which whoever
  // pops it can tell that it must be skipped.
  EXPECT_TRUE(r.fixtureA == nullptr || r.fixtureB == nullptr);
}

TEST(physics_world, LocatesPointsAcrossManifolds) {
  ContactRecord r;
  r.manifoldCount = 3;
  r.manifolds[0].pointCount = 2;
  r.manifolds[1].pointCount = 1;
  r.manifolds[2].pointCount = 2;
  struct Case {
    int32_t index, manifold, point;
    bool found;
  };
  // Points are numbered straight through the manifolds of 2, 1 and 2 points. Index 3 passes the
  // two points of the first and the one of the second, and lands on point 0 of manifold 2. Index 5
  // is one past the end, and a negative index is refused too.
  const Case cases[] = {{0, 0, 0, true}, {1, 0, 1, true}, {2, 1, 0, true}, {3, 2, 0, true},
                        {4, 2, 1, true}, {5, 0, 0, false}, {-1, 0, 0, false}};
  EXPECT_EQ(r.PointCount(), 5);
  for (const Case& c : cases) {
    int32_t m = 0, p = 0;
    EXPECT_EQ(r.Locate(c.index, &m, &p), c.found) << c.index;
    if (c.found) {
      EXPECT_EQ(m, c.manifold) << c.index;
      EXPECT_EQ(p, c.point) << c.index;
    }
  }
}

TEST(physics_world, PathsMoveBodiesThatAreNotDynamicEvenWhilePaused) {
  PhysicsGame game(0.1f, 60, 60);
  // Path 0 runs 20 pixels right: at 5 pixels a step the instance moves 5 pixels right a step.
  Path_InitTable();
  // The table has just been set up, so this path gets index 0, the one that StartPath is given
  // below.
  Path* line = Path_Data(Path_Add());
  line->SetClosed(false);
  line->AddPoint(0, 0, 100);
  line->AddPoint(20, 0, 100);
  CInstance* mover = game.Make(phyfix::kPlain, 100, 100);
  CInstance* faller = game.Make(phyfix::kPlain, 100, 200);
  PhysicsFixture* kinematic = game.Box(4, 4, 0);
  // With density 0 and this flag the body is kinematic: the path may place it directly. The
  // faller's density of 1 makes it dynamic and leaves its position to the simulation.
  kinematic->m_kinematic = true;
  game.World()->BindFixture(kinematic, mover, 0, 0);
  game.BindBox(faller, 4, 4, 1);
  mover->StartPath(0, 5, 1, 0, true, 0);
  faller->StartPath(0, 5, 1, 0, true, 0);
  game.World()->SetPaused(true);
  game.World()->Update(60, true);
  // The path puts the instance at 105 pixels, and its body follows to 105 x 0.1 = 10.5 although
  // the world is paused.
  EXPECT_NEAR(mover->m_physicsBody->Body()->GetPosition().x, 10.5f, 1e-5f);
  // The dynamic body stays where it was; its instance went along the path, and the world put it
  // back only when it steps.
  EXPECT_NEAR(faller->m_physicsBody->Body()->GetPosition().x, 10.0f, 1e-5f);
  // A game speed of 0 moves nothing along its path, even with the path flag set, so the mover is
  // still at 105.
  game.World()->Update(0, true);
  EXPECT_EQ(mover->m_x, 105.0f);
  game.World()->SetPaused(false);
  game.World()->Update(60, true);
  // Once the world steps, the faller's instance returns to its body, which never left x = 100,
  // while the mover goes on from 105 to 110.
  EXPECT_NEAR(faller->m_x, 100.0f, 1e-3f);
  EXPECT_NEAR(mover->m_x, 110.0f, 1e-3f);
  // The path table is global and is not part of the game's own cleanup, so the test frees it.
  Path_FreeAll();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

TEST(physics_world, ACopyTakesTheSettingsAndGravityButNoBodies) {
  PhysicsGame game(0.25f, 45, 60);
  // Every setting gets a value different from the default, so a copy that merely started afresh
  // would fail.
  game.World()->SetIterations(4);
  game.World()->SetGravity(1.0f, -2.0f);
  game.World()->SetPaused(true);
  game.BindBox(game.Make(phyfix::kBox, 0, 0), 4, 4, 1);
  auto* copy = static_cast<PhysicsWorld*>(g_Physics.copyWorld(game.World()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Scale(), 0.25f);
  EXPECT_EQ(copy->UpdateSpeed(), 45);
  EXPECT_EQ(copy->Iterations(), 4);
  EXPECT_EQ(copy->Library()->GetGravity().x, 1.0f);
  EXPECT_EQ(copy->Library()->GetGravity().y, -2.0f);
  // The pause is not carried over: a copied world starts running.
  EXPECT_FALSE(copy->Paused());
  EXPECT_EQ(copy->Library()->GetBodyCount(), 0);
  // The box took a slot in the source world. The copy starts with free slots, as it has no bodies
  // that could use them.
  EXPECT_EQ(copy->Slot(0).objectIndex, -1);
  // No room holds the copy, so the test has to destroy it.
  g_Physics.destroyWorld(copy);
}

TEST(physics_world, FreeingTheWorldTakesTheBodiesOffTheInstances) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* a = game.Make(phyfix::kBox, 0, 0);
  CInstance* b = game.Make(phyfix::kFloor, 0, 50);
  game.BindBox(a, 4, 4, 1);
  game.BindBox(b, 4, 4, 0);
  g_Physics.destroyWorld(game.RoomOf()->m_physics);
  // Cleared so that the game's destructor does not hand the destroyed world to destroyWorld a
  // second time.
  game.RoomOf()->m_physics = nullptr;
  // An instance outlives its world here, so a pointer left in it would lead to a freed body.
  EXPECT_EQ(a->m_physicsBody, nullptr);
  EXPECT_EQ(b->m_physicsBody, nullptr);
}

TEST(physics_world, GravityWakesDynamicBodiesOnlyWhenNotZero) {
  PhysicsGame game(0.1f, 60, 60);
  CInstance* box = game.Make(phyfix::kBox, 0, 0);
  PhysicsFixture* f = game.Box(4, 4, 1);
  // The body starts asleep, and a sleeping body is not moved by gravity until something wakes it.
  f->m_awake = false;
  game.World()->BindFixture(f, box, 0, 0);
  b2Body* body = box->m_physicsBody->Body();
  // Zero gravity gives a resting body no reason to move, so it is left asleep. A change to a real
  // pull has to wake it, or it would hang in the air.
  game.World()->SetGravity(0.0f, 0.0f);
  EXPECT_FALSE(body->IsAwake());
  game.World()->SetGravity(0.0f, 5.0f);
  EXPECT_TRUE(body->IsAwake());
  PhysicsFixture_Delete(f->m_id);
}

TEST(physics_world, ObjectsThatUsePhysicsGetTheirBodyWhenMade) {
  std::vector<objfix::ObjectSpec> objects = phyfix::DefaultObjects();
  objects[phyfix::kBox].usesPhysics = true;
  // The object is given sprite 0, which the hook below reports as existing without any sprite
  // being loaded.
  objects[phyfix::kBox].sprite = 0;
  PhysicsGame game(0.1f, 60, 60, objects);
  InstanceHooks saved = g_InstanceHooks;
  g_InstanceHooks.spriteExists = [](int32_t s) { return s == 0; };
  CInstance* made = game.Make(phyfix::kBox, 10, 10);
  // The hooks are global, so the saved ones return right after the one call that needs the
  // replacement.
  g_InstanceHooks = saved;
  // The object's settings hold no shape points: the circle of radius 0 is refused and reported.
  EXPECT_EQ(made->m_physicsBody, nullptr);
  EXPECT_THAT(game.TakeError(), HasSubstr("obj_box"));
}

}  // namespace

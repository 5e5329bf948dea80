// Instance geometry and motion: the box, the coupled motion values, friction and gravity, alarms
// and path following.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "archive/options.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/physics_interface.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/world_interface.h"
#include "world/path.h"

namespace {

// Sprite 1: 16 x 16, box (0, 0, 15, 15), origin (8, 8).
bool Sprite16(int32_t sprite, SpriteGeometry* out) {
  if (sprite != 1) return false;
  *out = SpriteGeometry{0, 0, 15, 15, 8, 8, 16, 16, false};
  return true;
}

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHooks_ = g_InstanceHooks;
    savedOptions_ = g_Options;
    InstanceHooks_Reset();
    g_InstanceHooks.spriteGeometry = &Sprite16;
    // Path 0: a straight line from (0, 0) to (100, 0), 100 long, speed factor 100 everywhere.
    Path_InitTable();
    Path* line = Path_Data(Path_Add());
    line->SetClosed(false);
    line->AddPoint(0, 0, 100);
    line->AddPoint(100, 0, 100);
    i_ = new CInstance(100.0f, 50.0f, 100001, -1, false);
  }
  void TearDown() override {
    delete i_;
    g_InstanceHooks = savedHooks_;
    g_Options = savedOptions_;
    Path_FreeAll();
  }

  CInstance* i_ = nullptr;
  InstanceHooks savedHooks_{};
  GameOptions savedOptions_{};
};

}  // namespace

TEST_F(MotionTest, ComponentsAndDirectionStayCoupled) {
  i_->SetHSpeed(3);
  i_->SetVSpeed(-4);
  EXPECT_NEAR(i_->m_direction, 53.1301f, 1e-4);
  EXPECT_EQ(i_->m_speed, 5.0f);

  // cos(90) in float is about -4.4e-8: snapped to 0.
  i_->SetSpeed(2);
  i_->SetDirection(90);
  EXPECT_EQ(i_->m_hspeed, 0.0f);
  EXPECT_EQ(i_->m_vspeed, -2.0f);

  i_->SetHSpeed(0);
  i_->SetVSpeed(2);
  EXPECT_EQ(i_->m_direction, 270.0f);
  i_->SetVSpeed(-2);
  EXPECT_EQ(i_->m_direction, 90.0f);

  // Equal values: hspeed recomputes once, direction every time (each recomputation marks the
  // instance moved: its box goes dirty).
  auto moved = [this] {
    const bool was = i_->m_bboxDirty;
    i_->m_bboxDirty = false;
    return was;
  };
  moved();
  i_->SetHSpeed(1);
  EXPECT_TRUE(moved());
  i_->SetHSpeed(1);
  EXPECT_FALSE(moved());
  i_->SetDirection(10);
  EXPECT_TRUE(moved());
  i_->SetDirection(10);
  EXPECT_TRUE(moved());
}

TEST_F(MotionTest, FrictionStopsAndGravityAccelerates) {
  struct Case {
    float speed, friction;
    float expected;
  };
  const Case cases[] = {
      {0.3f, 0.5f, 0.0f},   // stops instead of reversing
      {2.0f, 0.5f, 1.5f},
      {-2.0f, 0.5f, -1.5f},
      {-0.3f, 0.5f, 0.0f},
      {0.0f, 0.5f, 0.0f},   // at rest friction does nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    i_->m_speed = 0;
    i_->SetDirection(0);
    i_->SetSpeed(c.speed);
    i_->m_friction = c.friction;
    i_->m_gravity = 0;
    i_->ApplyFrictionGravity();
    EXPECT_EQ(i_->m_speed, c.expected);
    EXPECT_EQ(i_->m_hspeed, c.expected);
  }
  // Gravity adds its motion every step: straight down from rest.
  i_->m_friction = 0;
  i_->SetSpeed(0);
  i_->m_gravity = 0.5f;
  i_->m_gravityDirection = 270;
  i_->ApplyFrictionGravity();
  i_->ApplyFrictionGravity();
  EXPECT_EQ(i_->m_vspeed, 1.0f);
  EXPECT_NEAR(i_->m_hspeed, 0.0f, 1e-6);  // added motion is not snapped
  EXPECT_EQ(i_->m_direction, 270.0f);
  EXPECT_EQ(i_->m_speed, 1.0f);
}

TEST_F(MotionTest, AlarmsOutsideTheTwelveAreIgnored) {
  i_->SetAlarm(12, 5);
  i_->SetAlarm(-1, 5);
  for (int32_t a = 0; a < kAlarmCount; ++a) EXPECT_EQ(i_->GetAlarm(a), -1);
  i_->SetAlarm(11, 5);
  EXPECT_EQ(i_->GetAlarm(11), 5);
  EXPECT_EQ(i_->GetAlarm(-1), -1);
  EXPECT_EQ(i_->GetAlarm(12), -1);
}

TEST_F(MotionTest, BoundingBoxOfRotatedAndTruncatedBoxes) {
  struct Case {
    float angle;
    bool collisionTree;
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {0, false, 92, 42, 107, 57},
      {90, false, 92, 42, 107, 57},
      {45, false, 89, 39, 110, 60},
      // With the collision tree and without the bounding-box option the sides are truncated.
      {45, true, 88, 38, 110, 60},
  };
  i_->m_maskIndex = -1;
  i_->SetSpriteIndex(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << (c.collisionTree ? " tree" : ""));
    g_Options.collisionTree = c.collisionTree;
    g_Options.boundingBoxOption = false;
    i_->m_bboxDirty = true;
    i_->SetImageAngle(c.angle);
    i_->RefreshBoundingBox();
    EXPECT_FALSE(i_->m_bboxDirty);
    EXPECT_EQ(i_->m_bboxLeft, c.left);
    EXPECT_EQ(i_->m_bboxTop, c.top);
    EXPECT_EQ(i_->m_bboxRight, c.right);
    EXPECT_EQ(i_->m_bboxBottom, c.bottom);
  }
  // Origin (0, 0) and a mirrored image: the box lies left of x.
  g_InstanceHooks.spriteGeometry = [](int32_t, SpriteGeometry* out) {
    *out = SpriteGeometry{0, 0, 15, 15, 0, 0, 16, 16, true};
    return true;
  };
  g_Options.collisionTree = false;
  i_->SetImageAngle(0);
  i_->SetImageXScale(-1);
  i_->Compute_BoundingBox(false);
  EXPECT_EQ(i_->m_bboxLeft, 84);
  EXPECT_EQ(i_->m_bboxRight, 99);
  EXPECT_TRUE(i_->m_preciseMask);
}

TEST_F(MotionTest, PathEndActions) {
  struct Case {
    int32_t endAction;
    float speed;
    float start;
    bool ended;
    float position;
    int32_t pathIndex;
    float x;
    float pathSpeed;
  };
  // One step of 10 % (speed 10 on a 100-long path at scale 1) from the start position.
  const Case cases[] = {
      {0, 10, 0.5f, false, 0.6f, 0, 60, 10},
      {0, 10, 0.95f, true, 1.0f, -1, 100, 10},    // stop at the end
      {0, -10, 0.05f, true, 0.0f, -1, 0, -10},    // stop at the start going back
      {1, 10, 0.95f, true, 0.05f, 0, 5, 10},      // restart
      {2, 10, 0.95f, true, 0.05f, 0, 105, 10},    // continue: the origin moved by the path's span
      {3, 10, 0.95f, true, 0.95f, 0, 95, -10},    // reverse
      {7, 10, 0.95f, true, 1.0f, -1, 100, 10},    // unknown: as stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end action " << c.endAction << " from " << c.start);
    i_->SetPosition(0, 0);
    i_->StartPath(0, c.speed, 1, 0, false, c.endAction);
    ASSERT_EQ(i_->m_pathIndex, 0);
    i_->SetPathPosition(c.start);
    EXPECT_EQ(i_->UpdatePath(), c.ended);
    EXPECT_NEAR(i_->m_pathPosition, c.position, 1e-5);
    EXPECT_EQ(i_->m_pathIndex, c.pathIndex);
    EXPECT_NEAR(i_->m_x, c.x, 1e-3);
    EXPECT_EQ(i_->m_y, 0.0f);
    EXPECT_EQ(i_->m_pathSpeed, c.pathSpeed);
    // The instance has no speed of its own while it follows the path.
    EXPECT_EQ(i_->m_speed, 0.0f);
  }
}

TEST_F(MotionTest, StartPathChecksThePathAndPlacesTheInstance) {
  // Absolute: moved to the start point (the end for a backward speed).
  i_->StartPath(0, -5, 1, 0, false, 0);
  EXPECT_EQ(i_->m_x, 100.0f);
  EXPECT_EQ(i_->m_pathPosition, 1.0f);
  // Relative: stays where it is and follows the path from there.
  i_->SetPosition(10, 20);
  i_->StartPath(0, 10, 1, 0, true, 0);
  EXPECT_EQ(i_->m_x, 10.0f);
  EXPECT_TRUE(i_->UpdatePath() == false);
  EXPECT_NEAR(i_->m_x, 20.0f, 1e-4);
  EXPECT_EQ(i_->m_y, 20.0f);
  // Orientation 90 turns the path upward.
  i_->SetPosition(0, 0);
  i_->StartPath(0, 10, 2, 90, true, 0);
  i_->UpdatePath();
  EXPECT_NEAR(i_->m_x, 0.0f, 1e-4);
  EXPECT_NEAR(i_->m_y, -10.0f, 1e-4);
  // A missing path or a negative scale stops following.
  i_->StartPath(3, 10, 1, 0, true, 0);
  EXPECT_EQ(i_->m_pathIndex, -1);
  EXPECT_FALSE(i_->UpdatePath());
  i_->StartPath(0, 10, -1, 0, true, 0);
  EXPECT_EQ(i_->m_pathIndex, -1);
}

namespace {

struct BoundFixture {
  int calls = 0;
  PhysicsFixtureDesc desc{};
  std::vector<float> points;
};
BoundFixture g_bound;

bool RecordFixture(void*, CInstance*, const PhysicsFixtureDesc* desc) {
  ++g_bound.calls;
  g_bound.desc = *desc;
  g_bound.points.assign(desc->points, desc->points + 2 * desc->pointCount);
  return true;
}

std::string LastErrorText() {
  const SharedString* s = g_ErrorState.lastErrorText;
  return s != nullptr && s->m_text != nullptr ? s->m_text : "";
}

}  // namespace

TEST_F(MotionTest, PhysicsFixtureFromTheObjectsShape) {
  const ErrorState savedErrors = g_ErrorState;
  const bool savedHeadless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = true;  // no dialog: the messages are only recorded
  g_ErrorState.lastErrorText = nullptr;
  g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
  g_Physics.bindFixture = &RecordFixture;
  ObjectType object(0);
  object.SetName("obj_crate");
  object.m_usesPhysics = true;
  object.m_density = 0.5f;
  object.m_kinematic = true;
  ObjectShapePoint triangle[] = {{0, 0}, {10, 0}, {10, 5}};
  ObjectShapePoint circle[] = {{8, 8}, {4, 0}};
  i_->m_object = &object;
  i_->SetSpriteIndex(1);
  int world = 0;

  struct Case {
    const char* what;
    int32_t shape;
    ObjectShapePoint* points;
    int32_t count;
    float xscale, yscale;
    std::vector<float> wantPoints;
    float radius, offsetX, offsetY;
    const char* message;  // "" when none
  };
  const Case cases[] = {
      {"box", 1, triangle, 3, 1, 2, {0, 0, 1, 0, 1, 1}, 0, 0, 0, ""},
      {"mirrored polygon keeps its winding", 2, triangle, 3, -1, 1, {-1, 0.5f, -1, 0, -0.0f, 0}, 0, 0, 0, ""},
      {"circle", 0, circle, 2, 2, 2, {}, 0.8f, -16, -16, ""},
      {"circle with uneven scale", 0, circle, 2, 2, 3, {}, 0.4f, -8, -8,
       "Image scale for physics object using circle collision should not vary across axes: obj_crate\n"},
      {"circle without a radius", 0, circle, 1, 1, 1, {}, 0, -8, -8, "Corrupt shape data for obj_crate\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_ErrorState.lastErrorText = SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState.abortFlag = 0;
    g_bound = BoundFixture{};
    object.m_collisionShape = c.shape;
    object.m_shapePoints = c.points;
    object.m_shapePointCount = c.count;
    i_->m_imageXScale = c.xscale;
    i_->m_imageYScale = c.yscale;
    i_->CreatePhysicsFixture(&world, 0.1f);
    ASSERT_EQ(g_bound.calls, 1);
    EXPECT_EQ(g_bound.desc.shape, c.shape);
    ASSERT_EQ(g_bound.points.size(), c.wantPoints.size());
    for (size_t k = 0; k < c.wantPoints.size(); ++k) EXPECT_FLOAT_EQ(g_bound.points[k], c.wantPoints[k]) << k;
    EXPECT_FLOAT_EQ(g_bound.desc.radius, c.radius);
    EXPECT_FLOAT_EQ(g_bound.desc.offsetX, c.offsetX);
    EXPECT_FLOAT_EQ(g_bound.desc.offsetY, c.offsetY);
    EXPECT_EQ(g_bound.desc.density, 0.5f);
    EXPECT_TRUE(g_bound.desc.kinematic);
    EXPECT_NE(LastErrorText().find(c.message), std::string::npos) << LastErrorText();
    if (c.message[0] == '\0') {
      EXPECT_EQ(LastErrorText(), "");
    }
  }
  // Nothing without a physics world, a sprite, or physics on the object.
  g_bound = BoundFixture{};
  i_->CreatePhysicsFixture(nullptr, 0.1f);
  i_->SetSpriteIndex(2);
  i_->CreatePhysicsFixture(&world, 0.1f);
  i_->SetSpriteIndex(1);
  object.m_usesPhysics = false;
  i_->CreatePhysicsFixture(&world, 0.1f);
  EXPECT_EQ(g_bound.calls, 0);

  object.m_shapePoints = nullptr;
  object.m_shapePointCount = 0;
  i_->m_object = nullptr;
  g_ErrorState.lastErrorText = SharedString_Drop(g_ErrorState.lastErrorText);
  g_ErrorState = savedErrors;
  g_ConsoleSettings.headless = savedHeadless;
  PhysicsInterface_Reset();
}

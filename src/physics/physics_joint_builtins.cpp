// The joint builtins: the two instances (-1 self, -2 other, an object's first instance, an id), their
// bodies and the world checked in order, then the creator; joint ids for the rest.
#include <cstdio>

#include "physics/physics_body.h"
#include "physics/physics_install.h"
#include "physics/physics_joints.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/with.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "runtime/instance_ids.h"

namespace {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

// The false makes the report non-fatal, so the script goes on and callers must return by
// themselves.
void Report(const char* text) { Error_Report(text, false); }

// Resolves a script's instance value and reports it when nothing is found. A value of 5 walks the
// instances the with-iterator gives for it, while 100003 is looked up as an id. Other negative
// values, such as -3, also go to the iterator, because that branch only tests for less than
// 100000.
CInstance* JointInstance(int32_t value, CInstance* self, CInstance* other) {
  CInstance* found = nullptr;
  if (value == -1) {
    found = self;
  } else if (value == -2) {
    found = other;
  } else if (value < 100000) {
    WithIterator it;
    for (WithIterator_Init(&it, value, self, other, false); CInstance* i = WithIterator_NextInstance(&it);
         WithIterator_Next(&it)) {
      // Instances already marked destroyed are passed over, so the joint goes to the first one
      // still alive.
      if (!i->m_destroyed) {
        found = i;
        break;
      }
    }
  } else {
    found = Instance_FindById(value);
  }
  // Also reached when self or other was asked for and the caller had none.
  if (found == nullptr) {
    char text[256];
    std::snprintf(text, sizeof text, "Unable to find instance: %d", value);
    Report(text);
  }
  return found;
}

// Both instances with bodies in a world: the world and the two bodies, else the reports and null.
PhysicsWorld* JointPair(const RValue* args, CInstance* self, CInstance* other, const char* noBody,
                        JointBodies* bodies) {
  // The first instance is settled before the second is looked up, so two bad values give one
  // report, about the first.
  CInstance* a = JointInstance(Arg_GetInt32(args, 0), self, other);
  if (a == nullptr) return nullptr;
  CInstance* b = JointInstance(Arg_GetInt32(args, 1), self, other);
  if (b == nullptr) return nullptr;
  PhysicsWorld* world = PhysicsWorld_Current();
  if (a->m_physicsBody == nullptr || b->m_physicsBody == nullptr || world == nullptr) {
    // A missing world takes precedence over a missing body, since without a world the message
    // about the instance would mislead.
    Report(world != nullptr ? noBody : kNoWorld);
    return nullptr;
  }
  *bodies = JointBodies{a->m_physicsBody->Body(), b->m_physicsBody->Body()};
  return world;
}

// Reads two neighbouring arguments as x and y: Point(args, 4) takes arguments 4 and 5. No scale is
// applied here; the creators do that where it is due.
b2Vec2 Point(const RValue* args, int32_t first) { return b2Vec2(Arg_GetFloat(args, first), Arg_GetFloat(args, first + 1)); }

// The result is set to -1 first, so each early return hands the script -1 without further work;
// the creator's id, or its own -1, then replaces it. The other create builtins follow the same
// pattern.
RZL_BUILTIN(F_PhysicsJointDistanceCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(
      args, self, other, "physics_joint_distance_create: An instance does not have an associated physics representation",
      &bodies);
  if (world == nullptr) return;
  Result_Real(result,
              PhysicsJoint_CreateDistance(world, bodies, Point(args, 2), Point(args, 4), Arg_GetBool(args, 6)));
}

// Arguments 2 to 5 are the two anchors and 6 the greatest length, in room units.
RZL_BUILTIN(F_PhysicsJointRopeCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(
      args, self, other, "physics_rope_distance_create: An instance does not have an associated physics representation",
      &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreateRope(world, bodies, Point(args, 2), Point(args, 4), Arg_GetFloat(args, 6),
                                              Arg_GetBool(args, 7)));
}

// Arguments 4 and 5 are the limits in degrees; the creator turns them into radians.
RZL_BUILTIN(F_PhysicsJointRevoluteCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(
      args, self, other, "physics_joint_revolute_create: An instance does not have an associated physics representation",
      &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreateRevolute(world, bodies, Point(args, 2), Arg_GetFloat(args, 4),
                                                  Arg_GetFloat(args, 5), Arg_GetBool(args, 6), Arg_GetFloat(args, 7),
                                                  Arg_GetFloat(args, 8), Arg_GetBool(args, 9), Arg_GetBool(args, 10)));
}

// Arguments 4 and 5 form the axis, a direction rather than a position, though they are read by the
// same helper.
RZL_BUILTIN(F_PhysicsJointPrismaticCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(
      args, self, other,
      "physics_joint_prismatic_create: An instance does not have an associated physics representation", &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreatePrismatic(world, bodies, Point(args, 2), Point(args, 4), Arg_GetFloat(args, 6),
                                                   Arg_GetFloat(args, 7), Arg_GetBool(args, 8), Arg_GetFloat(args, 9),
                                                   Arg_GetFloat(args, 10), Arg_GetBool(args, 11),
                                                   Arg_GetBool(args, 12)));
}

// Shared by the pulley, wheel, weld and friction creators, so a change here changes the message of
// all four.
constexpr const char* kPulleyGroupText =
    "physics_joint_pulley_create: An instance does not have an associated physics representation";

// Four points in a row: arguments 2 to 5 hold the ground anchors in room positions, 6 to 9 the
// attachment points local to each body.
RZL_BUILTIN(F_PhysicsJointPulleyCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(args, self, other, kPulleyGroupText, &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreatePulley(world, bodies, Point(args, 2), Point(args, 4), Point(args, 6),
                                                Point(args, 8), Arg_GetFloat(args, 10), Arg_GetBool(args, 11)));
}

// Arguments 9 and 10 are the spring's frequency and damping ratio, which stay readable and
// settable later through codes 18 and 17.
RZL_BUILTIN(F_PhysicsJointWheelCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(args, self, other, kPulleyGroupText, &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreateWheel(world, bodies, Point(args, 2), Point(args, 4), Arg_GetBool(args, 6),
                                               Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetFloat(args, 9),
                                               Arg_GetFloat(args, 10), Arg_GetBool(args, 11)));
}

// The two instances are checked before the two joint ids, so a missing body is reported ahead of a
// missing joint. One report covers either or both joints being absent.
RZL_BUILTIN(F_PhysicsJointGearCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(
      args, self, other, "physics_joint_gear_create: An instance does not have an associated physics representation",
      &bodies);
  if (world == nullptr) return;
  PhysicsJointRecord* first = PhysicsJoint_Find(Arg_GetInt32(args, 2));
  PhysicsJointRecord* second = PhysicsJoint_Find(Arg_GetInt32(args, 3));
  if (first == nullptr || second == nullptr) {
    Report(kNoJoint);
    return;
  }
  // Can still give -1 without a report, when a joint is of an unsuitable kind or belongs to
  // another world.
  Result_Real(result, PhysicsJoint_CreateGear(world, bodies, first, second, Arg_GetFloat(args, 4)));
}

// Argument 4 is the reference angle in degrees, followed by frequency and damping ratio.
RZL_BUILTIN(F_PhysicsJointWeldCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(args, self, other, kPulleyGroupText, &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreateWeld(world, bodies, Point(args, 2), Arg_GetFloat(args, 4),
                                              Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetBool(args, 7)));
}

// Arguments 4 and 5 are the greatest force and torque, handed on without scaling.
RZL_BUILTIN(F_PhysicsJointFrictionCreate) {
  Result_Real(result, -1);
  JointBodies bodies{};
  PhysicsWorld* world = JointPair(args, self, other, kPulleyGroupText, &bodies);
  if (world == nullptr) return;
  Result_Real(result, PhysicsJoint_CreateFriction(world, bodies, Point(args, 2), Arg_GetFloat(args, 4),
                                                  Arg_GetFloat(args, 5), Arg_GetBool(args, 6)));
}

// A null return means the report has been made and the caller has nothing left to do.
PhysicsJointRecord* JointOrReport(int32_t id) {
  PhysicsJointRecord* record = PhysicsJoint_Find(id);
  if (record == nullptr) Report(kNoJoint);
  return record;
}

RZL_BUILTIN(F_PhysicsJointEnableMotor) {
  // Arguments are converted before the joint is looked up, here and in the two builtins below, so
  // their conversion does not depend on the id being good.
  const int32_t id = Arg_GetInt32(args, 0);
  const bool enable = Arg_GetBool(args, 1);
  if (PhysicsJointRecord* record = JointOrReport(id)) PhysicsJoint_EnableMotor(record, enable);
}

// For an unknown id the result is left as it came in; nothing is written to it here.
RZL_BUILTIN(F_PhysicsJointGetValue) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t code = Arg_GetInt32(args, 1);
  if (PhysicsJointRecord* record = JointOrReport(id)) {
    // The current world may be null; the joint's own world then supplies scale and speed.
    Result_Real(result, PhysicsJoint_GetValue(record, code, PhysicsWorld_Current()));
  }
}

RZL_BUILTIN(F_PhysicsJointSetValue) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t code = Arg_GetInt32(args, 1);
  const float value = Arg_GetFloat(args, 2);
  if (PhysicsJointRecord* record = JointOrReport(id)) PhysicsJoint_SetValue(record, code, value);
}

// The joint goes through the world that made it, whichever room is running.
RZL_BUILTIN(F_PhysicsJointDelete) {
  const int32_t id = Arg_GetInt32(args, 0);
  // The world is only tested, not used: the id alone selects the joint, but with no current world
  // nothing is deleted.
  if (PhysicsWorld_Current() == nullptr) {
    Report(kNoWorld);
    return;
  }
  PhysicsJoint_Delete(id);
}

// The third column is the argument count and must cover the highest index the function reads: the
// prismatic creator reads up to argument 12, hence 13. Raise it together with any new argument.
constexpr BuiltinRow kJointRows[] = {
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7, 1},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8, 1},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11, 1},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13, 1},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12, 1},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12, 1},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5, 1},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8, 1},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7, 0},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, 1},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2, 1},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3, 1},
    {"physics_joint_delete", F_PhysicsJointDelete, 1, 1},
};

}  // namespace

// The table is local to this unit, so this call is how its rows reach the builtin list.
void PhysicsJointBuiltins_AddRows() { Builtin_AddRows(kJointRows); }

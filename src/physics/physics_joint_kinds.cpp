// The joint creators and the value codes scripts read and set.
#include <cmath>

#include "physics/physics_guard.h"
#include "physics/physics_joints.h"
#include "physics/physics_world.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Scripts give and read limits in degrees while the library works in radians: 90 * kRadians is
// about 1.5708, and kDegrees turns it back.
constexpr float kDegrees = 180.0f / kPi;
constexpr float kRadians = kPi / 180.0f;

// The library does not wake bodies when a joint is created, and a sleeping pair is not solved, so
// a new joint would have no effect until something else disturbed them.
void WakeBoth(const JointBodies& bodies) {
  bodies.a->SetAwake(true);
  bodies.b->SetAwake(true);
}
// The same for a joint that already exists, taking the bodies from the joint itself.
void WakeBoth(b2Joint* joint) {
  joint->GetBodyA()->SetAwake(true);
  joint->GetBodyB()->SetAwake(true);
}

// The last step of each creator: makes the joint and its record, or returns -1 when none was made.
// Frequency and damping ratio are kept in the record because the library's joints hold only the
// stiffness and damping derived from them; kinds without a spring leave both at 0.
int32_t Made(PhysicsWorld* world, const b2JointDef& def, int32_t kind, float frequency = 0.0f,
             float dampingRatio = 0.0f) {
  PhysicsJointRecord* record = PhysicsJoint_Create(world, &def, kind);
  if (record == nullptr) return -1;
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  return record->id;
}

// A distance joint of frequency 0 is rigid at its length; with a frequency it is a spring about it.
void ApplyDistanceSpring(PhysicsJointRecord* record) {
  auto* joint = static_cast<b2DistanceJoint*>(record->joint);
  // This is the rest length, not the present distance between the anchors. It is read first
  // because the rigid branch pins both limits to it.
  const float length = joint->GetLength();
  if (record->frequency > 0.0f) {
    float stiffness = 0.0f, damping = 0.0f;
    // The result depends on the masses at this moment, so a later change of mass does not reach
    // the joint until the spring is applied again. Two bodies of mass 2 give a reduced mass of 1;
    // at frequency 1 and ratio 0.5 the stiffness is about 39.5 and the damping about 6.28.
    b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, joint->GetBodyA(),
                      joint->GetBodyB());
    // Equal limits would hold the joint rigid and the spring would never act, so the range is
    // opened. The library raises the 0 to its linear slop.
    joint->SetMinLength(0.0f);
    joint->SetMaxLength(b2_maxFloat);
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
  } else {
    // The maximum is opened first because the library clamps a new minimum to the present maximum.
    // Going from length 5 to 8, setting the minimum first would leave it at 5; this way it becomes
    // 8, and the maximum then comes down to 8.
    joint->SetMaxLength(b2_maxFloat);
    joint->SetMinLength(length);
    joint->SetMaxLength(length);
    joint->SetStiffness(0.0f);
    joint->SetDamping(0.0f);
  }
}

// Needs no branch for frequency 0: stiffness and damping both come out 0, which leaves the wheel
// without a spring along its axis.
void ApplyWheelSpring(PhysicsJointRecord* record) {
  auto* joint = static_cast<b2WheelJoint*>(record->joint);
  float stiffness = 0.0f, damping = 0.0f;
  b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, joint->GetBodyA(),
                    joint->GetBodyB());
  joint->SetStiffness(stiffness);
  joint->SetDamping(damping);
}

// Uses the angular form, which works from the bodies' inertias instead of their masses. A
// frequency of 0 gives stiffness 0, which the library takes as a weld rigid in rotation, the
// reverse of its meaning for a wheel.
void ApplyWeldSpring(PhysicsJointRecord* record) {
  auto* joint = static_cast<b2WeldJoint*>(record->joint);
  float stiffness = 0.0f, damping = 0.0f;
  b2AngularStiffness(stiffness, damping, record->frequency, record->dampingRatio, joint->GetBodyA(),
                     joint->GetBodyB());
  joint->SetStiffness(stiffness);
  joint->SetDamping(damping);
}

// Recomputes the library's spring after the record's frequency or ratio has changed. The casts in
// the functions above are unchecked, so the record's kind must match the joint's real class.
void ApplySpring(PhysicsJointRecord* record) {
  switch (record->kind) {
    case kJointDistance:
      ApplyDistanceSpring(record);
      break;
    case kJointWheel:
      ApplyWheelSpring(record);
      break;
    case kJointWeld:
      ApplyWeldSpring(record);
      break;
    default:
      break;
  }
}

}  // namespace

int32_t PhysicsJoint_CreateDistance(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor1, b2Vec2 anchor2,
                                    bool collide) {
  // Checked before the bodies are woken, so a refused call leaves them as they were. The other
  // creators keep this order.
  if (!PhysicsGuard_AllValid({anchor1.x, anchor1.y, anchor2.x, anchor2.y}, "b2IsValid(def)")) return -1;
  WakeBoth(bodies);
  const float s = world->Scale();
  b2DistanceJointDef def;
  // Room positions become physics positions here: at scale 0.1, anchors (100, 50) and (400, 50)
  // become (10, 5) and (40, 5), and the length is measured as 30.
  def.Initialize(bodies.a, bodies.b, s * anchor1, s * anchor2);
  // Equal limits make the joint rigid, matching the record's frequency of 0.
  def.minLength = def.length;
  def.maxLength = def.length;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Made(world, def, kJointDistance);
}

// Built from the library's distance joint with only its upper limit in play: the bodies may come
// closer freely but not move farther apart than the maximum. The separate kind keeps it out of the
// distance joint's length and spring codes; its maximum answers to code 22.
int32_t PhysicsJoint_CreateRope(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor1, b2Vec2 anchor2,
                                float maxLength, bool collide) {
  if (!PhysicsGuard_AllValid({anchor1.x, anchor1.y, anchor2.x, anchor2.y, maxLength}, "b2IsValid(def)")) return -1;
  WakeBoth(bodies);
  const float s = world->Scale();
  b2DistanceJointDef def;
  def.bodyA = bodies.a;
  def.bodyB = bodies.b;
  // Filled in by hand, since Initialize would take the length from the anchors' present distance
  // instead of the argument. The local anchors are therefore worked out from the bodies' present
  // positions and angles.
  def.localAnchorA = bodies.a->GetLocalPoint(s * anchor1);
  def.localAnchorB = bodies.b->GetLocalPoint(s * anchor2);
  def.maxLength = maxLength * s;
  // Kept below the maximum so that the limits are a range; were they equal, the rope would behave
  // as a rigid rod.
  def.minLength = b2_linearSlop;
  def.length = def.maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Made(world, def, kJointRope);
}

int32_t PhysicsJoint_CreateRevolute(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, float lowerDegrees,
                                    float upperDegrees, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                    bool enableMotor, bool collide) {
  if (!PhysicsGuard_AllValid({anchor.x, anchor.y, lowerDegrees, upperDegrees, maxMotorTorque, motorSpeed},
                             "b2IsValid(def)")) {
    return -1;
  }
  WakeBoth(bodies);
  b2RevoluteJointDef def;
  // Initialize also stores the bodies' present relative angle as the reference, so the limits
  // count from the pose at creation: 45 means 45 degrees away from it.
  def.Initialize(bodies.a, bodies.b, world->Scale() * anchor);
  def.lowerAngle = lowerDegrees * kRadians;
  def.upperAngle = upperDegrees * kRadians;
  def.enableLimit = enableLimit;
  def.maxMotorTorque = maxMotorTorque;
  // The motor speed is not converted as the limits are; it reaches the library in radians per
  // second.
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Made(world, def, kJointRevolute);
}

int32_t PhysicsJoint_CreatePrismatic(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, b2Vec2 axis,
                                     float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                                     bool enableMotor, bool collide) {
  // The library asserts that the limits are in order when it builds this joint, so reversed ones
  // are refused here. The order is only tested once every value is valid, which keeps it to one
  // report per call.
  if (!PhysicsGuard_AllValid({anchor.x, anchor.y, axis.x, axis.y, lower, upper, maxMotorForce, motorSpeed},
                             "b2IsValid(def)") ||
      !PhysicsGuard_Holds(lower <= upper, "m_lowerTranslation <= m_upperTranslation")) {
    return -1;
  }
  WakeBoth(bodies);
  const float s = world->Scale();
  b2PrismaticJointDef def;
  // The anchor is a position and is scaled; the axis is a direction, whose length the library
  // normalizes away.
  def.Initialize(bodies.a, bodies.b, s * anchor, axis);
  // Limits are distances along the axis: -50 and 100 at scale 0.1 become -5 and 10. Motor force
  // and speed are passed on unscaled.
  def.lowerTranslation = lower * s;
  def.upperTranslation = upper * s;
  def.enableLimit = enableLimit;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Made(world, def, kJointPrismatic);
}

int32_t PhysicsJoint_CreatePulley(PhysicsWorld* world, JointBodies bodies, b2Vec2 ground1, b2Vec2 ground2,
                                  b2Vec2 local1, b2Vec2 local2, float ratio, bool collide) {
  // The library asserts a ratio above b2_epsilon, so zero and negative ratios are refused before
  // it sees them.
  if (!PhysicsGuard_AllValid({ground1.x, ground1.y, ground2.x, ground2.y, local1.x, local1.y, local2.x, local2.y, ratio},
                             "b2IsValid(def)") ||
      !PhysicsGuard_Holds(ratio > b2_epsilon, "ratio > b2_epsilon")) {
    return -1;
  }
  WakeBoth(bodies);
  const float s = world->Scale();
  b2PulleyJointDef def;
  // Ground anchors are scaled room positions, while the body points are taken as body coordinates
  // in physics units and turned into the world points Initialize expects. It measures both rope
  // lengths from these, and the joint then keeps lengthA + ratio * lengthB constant: with ratio 2,
  // side A gains 2 when side B loses 1.
  def.Initialize(bodies.a, bodies.b, s * ground1, s * ground2, bodies.a->GetWorldPoint(local1),
                 bodies.b->GetWorldPoint(local2), ratio);
  def.collideConnected = collide;
  return Made(world, def, kJointPulley);
}

int32_t PhysicsJoint_CreateWheel(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, b2Vec2 axis, bool enableMotor,
                                 float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                 bool collide) {
  if (!PhysicsGuard_AllValid({anchor.x, anchor.y, axis.x, axis.y, maxMotorTorque, motorSpeed, frequency, dampingRatio},
                             "b2IsValid(def)")) {
    return -1;
  }
  WakeBoth(bodies);
  b2WheelJointDef def;
  def.Initialize(bodies.a, bodies.b, world->Scale() * anchor, axis);
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  // The definition takes stiffness and damping, so these are derived from the bodies' present
  // masses; the original pair goes into the record for later reading and recomputing.
  b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, bodies.a, bodies.b);
  def.collideConnected = collide;
  return Made(world, def, kJointWheel, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateWeld(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, float referenceDegrees,
                                float frequency, float dampingRatio, bool collide) {
  if (!PhysicsGuard_AllValid({anchor.x, anchor.y, referenceDegrees, frequency, dampingRatio}, "b2IsValid(def)")) {
    return -1;
  }
  WakeBoth(bodies);
  b2WeldJointDef def;
  def.Initialize(bodies.a, bodies.b, world->Scale() * anchor);
  // Must follow Initialize, which writes the bodies' present relative angle to this field. The
  // sign is turned: 90 degrees is stored as about -1.5708.
  def.referenceAngle = -referenceDegrees * kRadians;
  b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, bodies.a, bodies.b);
  def.collideConnected = collide;
  return Made(world, def, kJointWeld, frequency, dampingRatio);
}

// Has neither spring nor motor: the joint resists relative movement up to the given force and
// torque, which codes 24 and 23 read and change later.
int32_t PhysicsJoint_CreateFriction(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, float maxForce,
                                    float maxTorque, bool collide) {
  if (!PhysicsGuard_AllValid({anchor.x, anchor.y, maxForce, maxTorque}, "b2IsValid(def)")) return -1;
  WakeBoth(bodies);
  b2FrictionJointDef def;
  def.Initialize(bodies.a, bodies.b, world->Scale() * anchor);
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Made(world, def, kJointFriction);
}

int32_t PhysicsJoint_CreateGear(PhysicsWorld* world, JointBodies bodies, PhysicsJointRecord* joint1,
                                PhysicsJointRecord* joint2, float ratio) {
  // The library's gear accepts only revolute and prismatic joints and asserts on others.
  const auto geared = [](const PhysicsJointRecord* r) {
    return r != nullptr && (r->kind == kJointRevolute || r->kind == kJointPrismatic);
  };
  // Both joints must belong to the world the gear is made in, since a gear across two worlds would
  // tie together bodies that are never solved together. These refusals return -1 without a report.
  if (!geared(joint1) || !geared(joint2) || joint1->world != world || joint2->world != world) return -1;
  if (!PhysicsGuard_AllValid({ratio}, "b2IsValid(ratio)")) return -1;
  WakeBoth(bodies);
  b2GearJointDef def;
  // The gear keeps pointers to both joints, so neither may be destroyed while the gear still
  // exists.
  def.joint1 = joint1->joint;
  def.joint2 = joint2->joint;
  def.ratio = ratio;
  // Needed to build the base joint; the library's gear then takes the bodies it turns from the two
  // joints, the second body of each.
  def.bodyA = bodies.a;
  def.bodyB = bodies.b;
  def.collideConnected = false;
  return Made(world, def, kJointGear);
}

// Reads one property by its code. An unknown code, or one that does not apply to the joint's kind,
// gives 0 without a report, so a script cannot tell that from a real 0.
double PhysicsJoint_GetValue(const PhysicsJointRecord* record, int32_t code, const PhysicsWorld* current) {
  b2Joint* joint = record->joint;
  const int32_t kind = record->kind;
  // The running room's world sets the units; the joint's own world stands in when there is none.
  const float scale = current != nullptr ? current->Scale() : record->world->Scale();
  const int32_t speed = current != nullptr ? current->UpdateSpeed() : record->world->UpdateSpeed();
  const float inverseDt = 1.0f / static_cast<float>(speed);
  const auto is = [kind](int32_t a, int32_t b = -1, int32_t c = -1) { return kind == a || kind == b || kind == c; };
  switch (code) {
    // Codes 0 to 6 need no kind test, because they call what the library's base joint offers.
    // Anchors are divided by the scale to give room positions: 10 at scale 0.1 reads as 100.
    case 0:
      return joint->GetAnchorA().x / scale;
    case 1:
      return joint->GetAnchorA().y / scale;
    case 2:
      return joint->GetAnchorB().x / scale;
    case 3:
      return joint->GetAnchorB().y / scale;
    case 4:
      return joint->GetReactionForce(inverseDt).x;
    case 5:
      return joint->GetReactionForce(inverseDt).y;
    case 6:
      return joint->GetReactionTorque(inverseDt);
    case 7:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed();
      if (kind == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed();
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMotorSpeed();
      return 0.0;
    case 8:
      // Angles under this code come back in radians, while the limits under codes 19 and 20 are
      // turned into degrees.
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
      if (kind == kJointWeld) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
      return 0.0;
    case 9:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(inverseDt);
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMotorTorque(inverseDt);
      return 0.0;
    case 10:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMaxMotorTorque();
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMaxMotorTorque();
      return 0.0;
    case 11:
      // Translation is a distance and goes back to room units; the speeds under code 12 are
      // returned in physics units.
      if (kind == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation() / scale;
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetJointTranslation() / scale;
      return 0.0;
    case 12:
      if (kind == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetJointSpeed();
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetJointLinearSpeed();
      return 0.0;
    case 13:
      return kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint)->GetMotorForce(inverseDt) : 0.0;
    case 14:
      return kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint)->GetMaxMotorForce() : 0.0;
    case 15:
      // The distance joint gives its rest length, and the pulley the length side A had at
      // creation; neither follows the bodies as they move.
      if (kind == kJointDistance) return static_cast<b2DistanceJoint*>(joint)->GetLength() / scale;
      if (kind == kJointPulley) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / scale;
      return 0.0;
    case 16:
      return kind == kJointPulley ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / scale : 0.0;
    case 17:
      // Taken from the record, because the library holds only the stiffness and damping computed
      // from these.
      return is(kJointDistance, kJointWheel, kJointWeld) ? record->dampingRatio : 0.0;
    case 18:
      return is(kJointDistance, kJointWheel, kJointWeld) ? record->frequency : 0.0;
    case 19:
      return kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint)->GetLowerLimit() * kDegrees : 0.0;
    case 20:
      return kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint)->GetUpperLimit() * kDegrees : 0.0;
    case 21:
      return kind == kJointRevolute && static_cast<b2RevoluteJoint*>(joint)->IsLimitEnabled() ? 1.0 : 0.0;
    case 22:
      // A rope is a distance joint underneath, hence the cast.
      return kind == kJointRope ? static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / scale : 0.0;
    case 23:
      return kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0.0;
    case 24:
      return kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0.0;
    default:
      return 0.0;
  }
}

// Sets one property by its code. Codes that can only be read, such as the anchors and reactions,
// and codes that do not suit the kind are ignored silently.
void PhysicsJoint_SetValue(PhysicsJointRecord* record, int32_t code, float value) {
  b2Joint* joint = record->joint;
  const int32_t kind = record->kind;
  // Comes before the switch, so NaN, infinite and oversized values are reported and dropped
  // whatever the code is.
  if (!PhysicsGuard_AllValid({value}, "b2IsValid(value)")) return;
  switch (code) {
    case 7:
      // Tested before waking, so a code that does not apply leaves sleeping bodies asleep.
      if (kind != kJointRevolute && kind != kJointPrismatic && kind != kJointWheel) return;
      WakeBoth(joint);
      if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(value);
      if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
      if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
      return;
    case 10:
      if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(value);
      if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
      return;
    case 14:
      if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
      return;
    case 15:
      if (kind != kJointDistance) return;
      static_cast<b2DistanceJoint*>(joint)->SetLength(value);
      // Needed after a new length: the rigid form is held by its limits, which would otherwise
      // stay at the old one.
      ApplyDistanceSpring(record);
      return;
    case 17:
    case 18:
      if (kind != kJointDistance && kind != kJointWheel && kind != kJointWeld) return;
      (code == 17 ? record->dampingRatio : record->frequency) = value;
      // The spring depends on both numbers, so changing one recomputes it with the other as stored
      // in the record.
      ApplySpring(record);
      return;
    case 19:
    case 20: {
      if (kind != kJointRevolute) return;
      auto* revolute = static_cast<b2RevoluteJoint*>(joint);
      // Only the limit named by the code changes; the other is read back from the joint. With
      // limits of -45 and 45, setting the lower one to 90 gives the pair 90 and 45, which is
      // stored as 45 to 90.
      const float lower = code == 19 ? value * kRadians : revolute->GetLowerLimit();
      const float upper = code == 20 ? value * kRadians : revolute->GetUpperLimit();
      // The simulation expects lower <= upper; the order is restored rather than handed on.
      revolute->SetLimits(std::fmin(lower, upper), std::fmax(lower, upper));
      return;
    }
    case 21:
      // The flag arrives as a number: 1 turns the limit on, while 0.5 and below turn it off.
      if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (kind == kJointRope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
      return;
    case 23:
      // The library asserts that this is not negative, so -3 becomes 0, which means no resistance
      // to turning. The force below is treated the same way.
      if (kind == kJointFriction) static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(std::fmax(value, 0.0f));
      return;
    case 24:
      if (kind == kJointFriction) static_cast<b2FrictionJoint*>(joint)->SetMaxForce(std::fmax(value, 0.0f));
      return;
    default:
      return;
  }
}

// Switches the motor of the three kinds that have one and wakes their bodies, so the change shows
// at once; other kinds are left alone without a report. Speed and greatest torque or force keep
// their earlier values, so a motor whose maximum is 0 still does nothing when enabled.
void PhysicsJoint_EnableMotor(PhysicsJointRecord* record, bool enable) {
  b2Joint* joint = record->joint;
  switch (record->kind) {
    case kJointRevolute:
      WakeBoth(joint);
      static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable);
      break;
    case kJointPrismatic:
      WakeBoth(joint);
      static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable);
      break;
    case kJointWheel:
      WakeBoth(joint);
      static_cast<b2WheelJoint*>(joint)->EnableMotor(enable);
      break;
    default:
      break;
  }
}

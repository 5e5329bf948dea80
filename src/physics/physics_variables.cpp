// The phy_* builtin variables: the calling instance's body and the contact whose events run, in
// pixels, pixels per second or per step and degrees.
#include <cfloat>
#include <cmath>

#include "physics/physics_body.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/builtin_variables.h"
#include "runtime/error.h"

namespace {

// The float value of pi held as a double. A body angle equal to float pi thus reads as exactly 180
// degrees, where the more precise double pi would give slightly more.
constexpr double kPiAsFloat = 3.1415927410125732;

// Null at any step, whether no instance, no physics body or no library body, gives null. A
// non-null answer therefore also proves that instance and m_physicsBody can be followed, which the
// code below relies on.
b2Body* BodyOf(const CInstance* instance) {
  return instance != nullptr && instance->m_physicsBody != nullptr ? instance->m_physicsBody->Body() : nullptr;
}

// A room of speed 0 would divide by zero: the speed is taken as at least 1.
float StepsPerSecond() {
  // Fractions below 1 are raised too, so 0.5 counts as 1; a NaN fails the comparison and also
  // gives 1.
  const double speed = PhysicsWorld_GameSpeed();
  return speed >= 1.0 ? static_cast<float>(speed) : 1.0f;
}

// The constant true lets a getter write its value and report success in one return; false from a
// getter means that no value was written.
bool SetFloat(RValue* result, float value) {
  BVar_SetReal(result, static_cast<double>(value));
  return true;
}
bool SetFlag(RValue* result, bool value) {
  BVar_SetReal(result, value ? 1.0 : 0.0);
  return true;
}

// The setters' two fatal errors.
bool NeedWorld(PhysicsWorld* world) {
  if (world != nullptr) return true;
  Error_Raise("Can not set any physics properties as physics has not been in this room.");
  return false;
}
// Tests the library body, not just the wrapper, so after true the setters use both without a
// further check.
bool NeedBody(const CInstance* instance) {
  if (BodyOf(instance) != nullptr) return true;
  const ObjectType* object = instance != nullptr ? instance->m_object : nullptr;
  // Passing a null pointer for %s is undefined, so a missing instance, object or name is replaced
  // by a fixed text.
  Error_Raise("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
              object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>");
  return false;
}
// A number past the float range narrows to an infinity (which the body's checks refuse), never
// through an undefined cast.
float ValueOf(RValue* value) {
  const double d = BVar_ReadNumber(value);
  // NaN needs its own test: it fails the range comparison and would otherwise come out as minus
  // infinity. So 2.5 stays 2.5, 1e39 becomes plus infinity and NaN stays NaN.
  if (std::isnan(d) || std::fabs(d) <= FLT_MAX) return static_cast<float>(d);
  return d > 0 ? HUGE_VALF : -HUGE_VALF;
}

// ---- reads ----
#define PHY_BODY_WORLD                           \
  b2Body* body = BodyOf(instance);               \
  PhysicsWorld* world = PhysicsWorld_Current();  \
  if (body == nullptr || world == nullptr) return false;
// For values that need no pixel scale, and so no current world. Like the macro above, it declares
// body and returns from the getter that uses it, whose parameter must be called instance.
#define PHY_BODY                   \
  b2Body* body = BodyOf(instance); \
  if (body == nullptr) return false;

// Scale is simulation units per pixel, so reads divide and writes multiply. With a scale of 0.1, a
// body at 5 reads as 50 pixels.
bool GetPositionX(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, body->GetPosition().x / world->Scale());
}
bool GetPositionY(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, body->GetPosition().y / world->Scale());
}
// The earlier position is kept on the wrapper, not in the library body, and in simulation units,
// hence the same division.
bool GetPreviousX(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, instance->m_physicsBody->m_previousX / world->Scale());
}
bool GetPreviousY(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, instance->m_physicsBody->m_previousY / world->Scale());
}
// Radians to degrees, worked in double and narrowed at the end: half of pi reads as 90. The sign
// is kept.
bool GetRotation(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFloat(r, static_cast<float>(body->GetAngle() * 180.0 / kPiAsFloat));
}
bool GetAngularVelocity(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFloat(r, static_cast<float>(body->GetAngularVelocity() * 180.0 / kPiAsFloat));
}
// Pixels per second; the phy_speed values divide once more to give pixels per step.
bool GetLinearVelocityX(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, body->GetLinearVelocity().x / world->Scale());
}
bool GetLinearVelocityY(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, body->GetLinearVelocity().y / world->Scale());
}
// Example: velocity 6 at scale 0.1 is 60 pixels per second, and at 30 steps per second 2 pixels
// per step.
float SpeedX(const b2Body* body, const PhysicsWorld* world) {
  return body->GetLinearVelocity().x / world->Scale() / StepsPerSecond();
}
float SpeedY(const b2Body* body, const PhysicsWorld* world) {
  return body->GetLinearVelocity().y / world->Scale() / StepsPerSecond();
}
bool GetSpeedX(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, SpeedX(body, world));
}
bool GetSpeedY(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, SpeedY(body, world));
}
bool GetSpeed(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  const float sx = SpeedX(body, world), sy = SpeedY(body, world);
  // Squares and root are taken in double, which keeps large squares from overflowing float.
  // Components 3 and 4 give 5; the direction is lost, so the value is never negative.
  BVar_SetReal(r, std::sqrt(static_cast<double>(sx) * sx + static_cast<double>(sy) * sy));
  return true;
}
bool GetAngularDamping(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFloat(r, body->GetAngularDamping());
}
bool GetLinearDamping(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFloat(r, body->GetLinearDamping());
}
bool GetMass(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFloat(r, body->GetMass());
}
bool GetInertia(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFloat(r, body->GetInertia());
}
// The centre of mass in world coordinates, which differs from the body's position when its
// fixtures are not balanced around the origin.
bool GetComX(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, body->GetWorldCenter().x / world->Scale());
}
bool GetComY(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY_WORLD
  return SetFloat(r, body->GetWorldCenter().y / world->Scale());
}
// A static body answers 0 here and for phy_kinematic as well, so the two flags are not opposites.
bool GetDynamic(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFlag(r, body->GetType() == b2_dynamicBody);
}
bool GetKinematic(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFlag(r, body->GetType() == b2_kinematicBody);
}
bool GetSleeping(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFlag(r, !body->IsAwake());
}
bool GetBullet(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFlag(r, body->IsBullet());
}
bool GetFixedRotation(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFlag(r, body->IsFixedRotation());
}
bool GetActive(CInstance* instance, int32_t, RValue* r) {
  PHY_BODY
  return SetFlag(r, body->IsEnabled());
}

// Needs the world but no body check: the contact data is held by the world and looked up by
// instance.
bool GetCollisionPoints(CInstance* instance, int32_t, RValue* r) {
  const PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) return false;
  BVar_SetReal(r, world->GetCollisionPointCount(instance));
  return true;
}
// A negative index means the first point: -1 gives 0. An index that is too high is left for the
// world's lookup to refuse.
int32_t PointIndex(int32_t arrayIndex) { return arrayIndex < 0 ? 0 : arrayIndex; }
// Shared by the four contact getters: normal picks the lookup, wantY the component. The values are
// returned as the world gives them, with no division by the scale here. When nothing is found the
// result is not written.
bool CollisionValue(CInstance* instance, int32_t arrayIndex, RValue* r, bool normal, bool wantY) {
  const PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) return false;
  float x = 0.0f, y = 0.0f;
  const bool found = normal ? world->GetCollisionNormal(instance, PointIndex(arrayIndex), &x, &y)
                            : world->GetCollisionPoint(instance, PointIndex(arrayIndex), &x, &y);
  if (!found) return false;
  return SetFloat(r, wantY ? y : x);
}
// The two flags are normal, then wantY; swapping them would still compile.
bool GetCollisionX(CInstance* i, int32_t a, RValue* r) { return CollisionValue(i, a, r, false, false); }
bool GetCollisionY(CInstance* i, int32_t a, RValue* r) { return CollisionValue(i, a, r, false, true); }
bool GetNormalX(CInstance* i, int32_t a, RValue* r) { return CollisionValue(i, a, r, true, false); }
bool GetNormalY(CInstance* i, int32_t a, RValue* r) { return CollisionValue(i, a, r, true, true); }

// ---- assignments ----
bool SetPositionX(CInstance* instance, int32_t, RValue* v) {
  PhysicsWorld* world = PhysicsWorld_Current();
  // The world is tested first and || stops at the first failure, so one assignment raises at most
  // one of the two errors.
  if (!NeedWorld(world) || !NeedBody(instance)) return false;
  // The body takes both coordinates at once, so the other one is read back and passed unchanged.
  // At a scale of 0.1, an assigned 50 becomes 5.
  instance->m_physicsBody->SetPosition(world->Scale() * ValueOf(v), BodyOf(instance)->GetPosition().y);
  return true;
}
bool SetPositionY(CInstance* instance, int32_t, RValue* v) {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (!NeedWorld(world) || !NeedBody(instance)) return false;
  instance->m_physicsBody->SetPosition(BodyOf(instance)->GetPosition().x, world->Scale() * ValueOf(v));
  return true;
}
bool SetLinearVelocityX(CInstance* instance, int32_t, RValue* v) {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (!NeedWorld(world) || !NeedBody(instance)) return false;
  // The y velocity is read back in simulation units and so must not be scaled again.
  instance->m_physicsBody->SetLinearVelocity(world->Scale() * ValueOf(v), BodyOf(instance)->GetLinearVelocity().y);
  return true;
}
bool SetLinearVelocityY(CInstance* instance, int32_t, RValue* v) {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (!NeedWorld(world) || !NeedBody(instance)) return false;
  instance->m_physicsBody->SetLinearVelocity(BodyOf(instance)->GetLinearVelocity().x, world->Scale() * ValueOf(v));
  return true;
}
bool SetSpeedX(CInstance* instance, int32_t, RValue* v) {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (!NeedWorld(world) || !NeedBody(instance)) return false;
  // The inverse of SpeedX: 2 pixels per step at scale 0.1 and 30 steps per second become 6. Both
  // use StepsPerSecond, so its lower bound of 1 applies equally to reads and writes.
  instance->m_physicsBody->SetLinearVelocity(world->Scale() * ValueOf(v) * StepsPerSecond(),
                                             BodyOf(instance)->GetLinearVelocity().y);
  return true;
}
bool SetSpeedY(CInstance* instance, int32_t, RValue* v) {
  PhysicsWorld* world = PhysicsWorld_Current();
  if (!NeedWorld(world) || !NeedBody(instance)) return false;
  instance->m_physicsBody->SetLinearVelocity(BodyOf(instance)->GetLinearVelocity().x,
                                             world->Scale() * ValueOf(v) * StepsPerSecond());
  return true;
}
bool SetRotation(CInstance* instance, int32_t, RValue* v) {
  // No length is involved, so no world is asked for.
  if (!NeedBody(instance)) return false;
  // The degrees go to the wrapper unconverted, although the getter converts the library's radians
  // itself.
  instance->m_physicsBody->SetRotation(ValueOf(v));
  return true;
}
bool SetAngularVelocity(CInstance* instance, int32_t, RValue* v) {
  if (!NeedBody(instance)) return false;
  instance->m_physicsBody->SetAngularVelocity(ValueOf(v));
  return true;
}
bool SetAngularDamping(CInstance* instance, int32_t, RValue* v) {
  if (!NeedBody(instance)) return false;
  // SetDamping takes linear, then angular; the one not assigned is read back, or it would be
  // overwritten.
  instance->m_physicsBody->SetDamping(BodyOf(instance)->GetLinearDamping(), ValueOf(v));
  return true;
}
bool SetLinearDamping(CInstance* instance, int32_t, RValue* v) {
  if (!NeedBody(instance)) return false;
  instance->m_physicsBody->SetDamping(ValueOf(v), BodyOf(instance)->GetAngularDamping());
  return true;
}
bool SetBullet(CInstance* instance, int32_t, RValue* v) {
  if (!NeedBody(instance)) return false;
  // A flag is true above 0.5: 1 sets it, while 0.5, 0, negative numbers and NaN clear it.
  BodyOf(instance)->SetBullet(BVar_ReadNumber(v) > 0.5);
  return true;
}
bool SetFixedRotation(CInstance* instance, int32_t, RValue* v) {
  if (!NeedBody(instance)) return false;
  instance->m_physicsBody->SetFixedRotation(BVar_ReadNumber(v) > 0.5);
  return true;
}
bool SetActive(CInstance* instance, int32_t, RValue* v) {
  if (!NeedBody(instance)) return false;
  // Goes straight to the library body, as the bullet flag does; the fixed rotation goes through
  // the wrapper.
  BodyOf(instance)->SetEnabled(BVar_ReadNumber(v) > 0.5);
  return true;
}

// Each row holds a name, its getter and its setter. A null setter marks a variable that can only
// be read, so whoever uses the rows must test it before calling. A new variable needs only its
// functions and a row.
constexpr BuiltinVariableAccessors kRows[] = {
    {"phy_rotation", &GetRotation, &SetRotation},
    {"phy_position_x", &GetPositionX, &SetPositionX},
    {"phy_position_y", &GetPositionY, &SetPositionY},
    {"phy_angular_velocity", &GetAngularVelocity, &SetAngularVelocity},
    {"phy_linear_velocity_x", &GetLinearVelocityX, &SetLinearVelocityX},
    {"phy_linear_velocity_y", &GetLinearVelocityY, &SetLinearVelocityY},
    {"phy_speed_x", &GetSpeedX, &SetSpeedX},
    {"phy_speed_y", &GetSpeedY, &SetSpeedY},
    {"phy_angular_damping", &GetAngularDamping, &SetAngularDamping},
    {"phy_linear_damping", &GetLinearDamping, &SetLinearDamping},
    {"phy_bullet", &GetBullet, &SetBullet},
    {"phy_fixed_rotation", &GetFixedRotation, &SetFixedRotation},
    {"phy_active", &GetActive, &SetActive},
    {"phy_mass", &GetMass, nullptr},
    {"phy_inertia", &GetInertia, nullptr},
    {"phy_com_x", &GetComX, nullptr},
    {"phy_com_y", &GetComY, nullptr},
    {"phy_speed", &GetSpeed, nullptr},
    {"phy_dynamic", &GetDynamic, nullptr},
    {"phy_kinematic", &GetKinematic, nullptr},
    {"phy_sleeping", &GetSleeping, nullptr},
    {"phy_position_xprevious", &GetPreviousX, nullptr},
    {"phy_position_yprevious", &GetPreviousY, nullptr},
    {"phy_collision_points", &GetCollisionPoints, nullptr},
    {"phy_collision_x", &GetCollisionX, nullptr},
    {"phy_collision_y", &GetCollisionY, nullptr},
    {"phy_col_normal_x", &GetNormalX, nullptr},
    {"phy_col_normal_y", &GetNormalY, nullptr},
};

}  // namespace

// The span refers to static storage, so it stays valid for the whole run, and its length follows
// the table.
std::span<const BuiltinVariableAccessors> PhysicsVariables_Rows() { return kRows; }

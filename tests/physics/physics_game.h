// Test support for physics: the recording game of the world's fixture with objects that collide, a
// running room with a physics world, helpers to make bodies and to read the phy_* variables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "physics/physics_world.h"
#include "runtime/value.h"
#include "world/objects_fixture.h"

class CInstance;
class PhysicsFixture;
class Room;

namespace phyfix {

// Objects of the default game:
//   0 obj_box    collision events with obj_box (code 1) and obj_floor (code 2)
//   1 obj_floor  collision event with obj_box (code 3)
//   2 obj_plain  no events
//   3 obj_crate  child of obj_box, no events of its own
enum : int32_t { kBox = 0, kFloor = 1, kPlain = 2, kCrate = 3 };
enum : int32_t { kBoxHitsBox = 1, kBoxHitsFloor = 2, kFloorHitsBox = 3 };

std::vector<objfix::ObjectSpec> DefaultObjects();

// While alive: the game with the objects given, the physics install, the builtin variables, a
// running room of the speed given with a world of the scale and update speed given (none when the
// scale is 0). Everything goes afterwards.
class PhysicsGame {
 public:
  explicit PhysicsGame(float scale = 0.1f, int32_t updateSpeed = 60, int32_t roomSpeed = 60,
                       const std::vector<objfix::ObjectSpec>& objects = DefaultObjects());
  ~PhysicsGame();
  PhysicsGame(const PhysicsGame&) = delete;
  PhysicsGame& operator=(const PhysicsGame&) = delete;

  PhysicsWorld* World() const;
  Room* RoomOf() const { return room_; }
  CInstance* Make(int32_t object, float x, float y);
  // A definition of a box of the half sizes in pixels (this world's scale) and the density given.
  PhysicsFixture* Box(float halfWidth, float halfHeight, float density);
  // Binds a new box definition to the instance; the fixture id.
  int32_t BindBox(CInstance* instance, float halfWidth, float halfHeight, float density);
  // One game step of the world at the room's speed.
  void Step(bool anyPath = false);
  std::string TakeError() { return game_.TakeError(); }

 private:
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  Room* room_ = nullptr;
  int32_t savedLastId_;
};

// The phy_* variables of an instance: Read answers whether the getter answered; Write whether the
// setter wrote.
bool Read(CInstance* instance, const char* name, double* out, int32_t index = kArrayIndexNone);
double ReadOr(CInstance* instance, const char* name, double fallback, int32_t index = kArrayIndexNone);
bool Write(CInstance* instance, const char* name, double value);

}  // namespace phyfix

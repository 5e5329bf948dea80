// Test support for rooms: the recording game of the runner's fixture with a few objects, a room
// table loaded from writer-built ROOM chunks, and the room's share of entering and leaving rooms in
// the order the room flow uses.
#pragma once
#include <cstdint>
#include <vector>

#include "world/objects_fixture.h"
#include "tools/archive_writer.h"

class CInstance;
class Room;

namespace roomfix {

// Objects of the game:
//   0 obj_plain   depth 0: Pre-create code 1, Create code 2, Destroy code 3, Clean Up code 4
//   1 obj_keeper  depth 5, persistent: Create code 5, Clean Up code 6
//   2 obj_deep    depth 10
//   3 obj_front   depth -10
enum : int32_t { kPlain = 0, kKeeper = 1, kDeep = 2, kFront = 3 };
// Code indices of the records' and rooms' creation code (each records its hit like an event).
constexpr int32_t kInstanceCode = 10;
constexpr int32_t kPreCreationCode = 11;
constexpr int32_t kRoomCode = 12;

// While alive: the game of objfix::GameScope with the objects above, an empty room table and room
// order, the header format given, and the instance and tile counters at the writer's defaults.
// Everything (rooms, running copies, carried copies, code units) is freed afterwards.
class RoomGame {
 public:
  explicit RoomGame(uint8_t format = 16);
  ~RoomGame();
  RoomGame(const RoomGame&) = delete;
  RoomGame& operator=(const RoomGame&) = delete;

  // Builds the ROOM chunk of the rooms with the writer and reads it; answers the reader's answer.
  bool Load(const std::vector<lumarc::RoomSpec>& rooms);
  // The image the last Load read.
  std::vector<uint8_t>& Image() { return image_; }

 private:
  objfix::GameScope game_;
  objfix::ArchiveImage objects_;
  std::vector<uint8_t> image_;
  uint8_t savedFormat_;
  int32_t savedLastInstanceId_;
  int32_t savedLastTileId_;
};

// A room record of the writer with the fields most tests set.
lumarc::RoomInstanceSpec Record(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0);

// The room's share of StartRoom, in the room flow's order (no start events): enter, carry in,
// creation events of a new copy, purge. Answers whether the copy was new.
bool Enter(int32_t index);
// The room's share of EndRoom (no end events): purge, carry out, purge, leave.
void Leave();

// The current room's active list from the head, and its deactivated list.
std::vector<CInstance*> Active();
std::vector<CInstance*> Deactivated();
std::vector<CInstance*> ObjectMembers(int32_t object);

}  // namespace roomfix

/*
 * Sets up a small game with four objects, loads rooms into it from chunks built in memory, and
 * walks a room through entering and leaving. RoomGame saves the global format and id counters,
 * replaces them, and puts them back when destroyed, so tests do not affect each other. Enter and
 * Leave drive the shared g_RunRoom, and the list helpers take snapshots of it.
 */
#include "room_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "archive/archive_header.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/draw_interface.h"
#include "runtime/code.h"

namespace roomfix {

namespace {

// The position in the returned list is the object index, so it must agree with kPlain to kFront.
// The last number of each event is its code index.
std::vector<objfix::ObjectSpec> Objects() {
  objfix::ObjectSpec plain = objfix::Object(
      "obj_plain", -100, {{EVENT_PRECREATE, 0, 1}, {EVENT_CREATE, 0, 2}, {EVENT_DESTROY, 0, 3}, {EVENT_CLEANUP, 0, 4}});
  objfix::ObjectSpec keeper = objfix::Object("obj_keeper", -100, {{EVENT_CREATE, 0, 5}, {EVENT_CLEANUP, 0, 6}});
  keeper.depth = 5;
  keeper.persistent = true;
  objfix::ObjectSpec deep = objfix::Object("obj_deep");
  deep.depth = 10;
  objfix::ObjectSpec front = objfix::Object("obj_front");
  front.depth = -10;
  return {plain, keeper, deep, front};
}

}  // namespace

// The globals are saved in the initialiser list, before the body overwrites them.
RoomGame::RoomGame(uint8_t format)
    : savedFormat_(g_ArchiveHeader.format), savedLastInstanceId_(g_LastInstanceId), savedLastTileId_(g_LastTileId) {
  EXPECT_TRUE(objfix::LoadObjects(objects_, Objects()));
  Room_InitTables();
  Room_SetOrder(nullptr, 0);
  g_ArchiveHeader.format = format;
  g_LastInstanceId = 100000;
  g_LastTileId = 10000000;
  g_RoomDeletedCount = 0;
  g_PendingActivationChanges = 0;
}

// The body runs before the members are destroyed, so rooms are freed while the objects and the
// image still exist.
RoomGame::~RoomGame() {
  Room_FreeAll();
  Code_FreeTable();
  g_ArchiveHeader.format = savedFormat_;
  g_LastInstanceId = savedLastInstanceId_;
  g_LastTileId = savedLastTileId_;
  DrawInterface_Reset();
  g_RoomDeletedCount = 0;
  g_PendingActivationChanges = 0;
}

bool RoomGame::Load(const std::vector<lumarc::RoomSpec>& rooms) {
  lumarc::ArchiveWriter writer;
  writer.SetFormat(g_ArchiveHeader.format);
  writer.Rooms(rooms);
  lumarc::BuiltArchive built;
  std::string error;
  EXPECT_TRUE(writer.Build(&built, &error)) << error;
  image_ = built.bytes;
  const uint32_t at = built.DataOffset("ROOM");
  // The whole image is passed along with the chunk because the offsets inside the chunk count from
  // the image start.
  return Room_LoadChunk(image_.data() + at, built.chunks[0].size, image_.data(), image_.size());
}

lumarc::RoomInstanceSpec Record(int32_t object, int32_t id, int32_t x, int32_t y) {
  lumarc::RoomInstanceSpec r;
  r.object = object;
  r.id = id;
  r.x = x;
  r.y = y;
  return r;
}

bool Enter(int32_t index) {
  const bool fresh = RunningRoom_Enter(index);
  RunningRoom_CarryIn();
  // A room entered again keeps its instances, so creation runs only for a new copy.
  if (fresh) RunningRoom_PerformCreation();
  if (g_RunRoom != nullptr) g_RunRoom->PurgeDeletedInstances();
  return fresh;
}

void Leave() {
  if (g_RunRoom == nullptr) return;
  // Purging on both sides of the carry-out removes instances deleted before it and during it.
  g_RunRoom->PurgeDeletedInstances();
  RunningRoom_CarryOut();
  g_RunRoom->PurgeDeletedInstances();
  RunningRoom_Leave();
  g_PendingActivationChanges = 0;
}

std::vector<CInstance*> Active() {
  std::vector<CInstance*> out;
  if (g_RunRoom == nullptr) return out;
  for (CInstance* i = g_RunRoom->m_active.head; i != nullptr; i = i->m_roomNext) out.push_back(i);
  return out;
}

std::vector<CInstance*> Deactivated() {
  std::vector<CInstance*> out;
  if (g_RunRoom == nullptr) return out;
  for (CInstance* i = g_RunRoom->m_deactivated.head; i != nullptr; i = i->m_roomNext) out.push_back(i);
  return out;
}

// Reads the object's own list, not the room's; an unknown object gives an empty result.
std::vector<CInstance*> ObjectMembers(int32_t object) {
  std::vector<CInstance*> out;
  const ObjectType* o = ObjectType_Find(object);
  if (o == nullptr) return out;
  for (const InstanceListNode* n = o->m_instances.head; n != nullptr; n = n->next) out.push_back(n->value);
  return out;
}

}  // namespace roomfix

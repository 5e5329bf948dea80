// The rooms of a saved game: each running copy's block (legacy state, tiles, layers, instances),
// read into rooms nobody sees until the whole saved game has been read.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "data/buffer.h"
#include "room/instance_copy.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/saved_fields.h"
#include "room/saved_game.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

void PutInt(IBuffer* b, int32_t v) { SavedField_Put(b, kBufferS32, v); }
void PutBool(IBuffer* b, bool v) { SavedField_Put(b, kBufferS32, v ? 1 : 0); }
void PutFloat(IBuffer* b, float v) { SavedField_Put(b, kBufferF32, v); }

// A view's float rectangle is kept as whole numbers, cut toward zero; values no int32 holds are
// clamped rather than left to the conversion.
int32_t Truncated(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The smallest instance record: 64 four-byte items.
constexpr int64_t kSavedInstanceMin = 64 * 4;
constexpr int64_t kSavedTileBytes = 14 * 4;

bool ReadInstances(Room* room, IBuffer* b, bool active) {
  SavedFieldReader in{b};
  const int32_t count = in.Count(kSavedInstanceMin);
  if (!in.ok) return false;
  for (int32_t k = 0; k < count; ++k) {
    auto* i = new CInstance(0, 0, 0, 0, false);
    // A saved instance of an object the game does not have would run no events and draw nothing
    // it knows: such data is not this game's.
    if (!Instance_Deserialise(i, b, false) || ObjectType_Find(i->m_objectIndex) == nullptr) {
      delete i;
      return false;
    }
    if (active) {
      DepthList_Insert(&room->m_active, i);
    } else {
      DeactivatedList_Append(&room->m_deactivated, i);
    }
  }
  return true;
}

}  // namespace

void Room_Serialise(Room* room, IBuffer* b) {
  if (room->m_physicsWorld) Error_Display("ERROR: game_save unavailable for rooms using physics", true);
  b->WriteString(room->m_caption);
  PutInt(b, room->m_width);
  PutInt(b, room->m_height);
  PutInt(b, room->m_speed);
  PutBool(b, room->m_persistent);
  SavedField_Put(b, kBufferU32, static_cast<uint32_t>(room->m_colour));
  PutBool(b, room->m_showColour);
  b->WriteString(room->m_creationCodeText);
  for (const RoomBackground& g : room->m_backgrounds) {
    PutBool(b, g.visible);
    PutBool(b, g.foreground);
    PutInt(b, g.index);
    PutFloat(b, g.x);
    PutFloat(b, g.y);
    PutBool(b, g.htiled);
    PutBool(b, g.vtiled);
    for (float v : {g.hspeed, g.vspeed, g.xscale, g.yscale}) PutFloat(b, v);
    PutInt(b, g.blend);
    PutFloat(b, g.alpha);
  }
  PutBool(b, room->m_enableViews);
  for (const RoomView& v : room->m_views) {
    PutBool(b, v.visible);
    for (float f : {v.xview, v.yview, v.wview, v.hview}) PutInt(b, Truncated(f));
    for (int32_t p : {v.xport, v.yport, v.wport, v.hport}) PutInt(b, p);
    PutFloat(b, v.angle);
    for (int32_t p : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.cameraId}) PutInt(b, p);
  }
  PutInt(b, room->m_tileCount);
  for (int32_t k = 0; k < room->m_tileCount; ++k) {
    const RoomTile& t = room->m_tiles[k];
    PutFloat(b, t.x);
    PutFloat(b, t.y);
    for (int32_t v : {t.background, t.sourceLeft, t.sourceTop, t.width, t.height}) PutInt(b, v);
    PutFloat(b, t.depth);
    PutInt(b, t.id);
    PutFloat(b, t.xscale);
    PutFloat(b, t.yscale);
    PutInt(b, t.blend);
    PutFloat(b, t.alpha);
    PutBool(b, t.visible);
  }
  Layer_SerialiseRoom(room, b);
  PutInt(b, room->m_active.count);
  for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) Instance_Serialise(i, b);
  PutInt(b, room->m_deactivated.count);
  for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) Instance_Serialise(i, b);
}

bool Room_DeserialiseStaged(Room* room, IBuffer* b) {
  SavedFieldReader in{b};
  room->m_caption = in.Text();
  room->m_width = in.Int();
  room->m_height = in.Int();
  room->m_speed = in.Int();
  room->m_persistent = in.Bool();
  room->m_colour = static_cast<int32_t>(in.U32());
  room->m_showColour = in.Bool();
  room->m_creationCodeText = in.Text();
  for (RoomBackground& g : room->m_backgrounds) {
    g.visible = in.Bool();
    g.foreground = in.Bool();
    g.index = in.Int();
    g.x = in.Float();
    g.y = in.Float();
    g.htiled = in.Bool();
    g.vtiled = in.Bool();
    for (float* v : {&g.hspeed, &g.vspeed, &g.xscale, &g.yscale}) *v = in.Float();
    g.blend = in.Int();
    g.alpha = in.Float();
  }
  room->m_enableViews = in.Bool();
  for (RoomView& v : room->m_views) {
    v.visible = in.Bool();
    for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview}) *f = static_cast<float>(in.Int());
    for (int32_t* p : {&v.xport, &v.yport, &v.wport, &v.hport}) *p = in.Int();
    v.angle = in.Float();
    for (int32_t* p : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.cameraId}) *p = in.Int();
  }
  const int32_t tiles = in.Count(kSavedTileBytes);
  if (!in.ok) return false;
  if (tiles > 0) {
    room->m_tiles = static_cast<RoomTile*>(MEMORY_ALLOC(sizeof(RoomTile) * static_cast<size_t>(tiles), true));
    room->m_tileCapacity = tiles;
  }
  // The saved ids are kept as they are: scripts hold them.
  for (int32_t k = 0; k < tiles; ++k) {
    RoomTile& t = room->m_tiles[k];
    t.x = in.Float();
    t.y = in.Float();
    for (int32_t* v : {&t.background, &t.sourceLeft, &t.sourceTop, &t.width, &t.height}) *v = in.Int();
    t.depth = in.Float();
    t.id = in.Int();
    t.xscale = in.Float();
    t.yscale = in.Float();
    t.blend = in.Int();
    t.alpha = in.Float();
    t.visible = in.Bool();
    room->m_tileCount = k + 1;
  }
  if (!in.ok) return false;
  if (!Layer_DeserialiseRoom(room, b)) return false;
  return ReadInstances(room, b, true) && ReadInstances(room, b, false);
}

void Room_DiscardStaged(Room* room) {
  if (room == nullptr) return;
  // The ids its views name are the saved game's, not cameras of this room.
  for (RoomView& v : room->m_views) v.cameraId = -1;
  // Deleted before the room goes, so its instances get no Clean Up.
  room->DeleteActiveInstances();
  room->DeleteDeactivatedInstances();
  delete room;
}

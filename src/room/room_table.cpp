/*
 * Keeps the room assets by index, the room order, and the creation code units the assets share. On
 * loading, Room_SetOrderFromHeader takes the order and the id counters first, then Room_LoadChunk
 * empties the table and fills it in two passes, and Room_CheckOrder tests the order against the
 * result. ReadEntry turns an entry into an EntryView of checked offsets, from which BuildRoom
 * fills a Room with no bounds checks of its own. Rooms made at run time go into the same table,
 * and teardown runs from running copies to assets to code units.
 */
#include "room/room_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "room/camera.h"
#include "room/saved_game.h"
#include "runtime/console.h"
#include "room/room.h"
#include "room/layers.h"
#include "room/motion_builtins.h"
#include "room/running_room.h"
#include "room/room_variables.h"
#include "room/geometry_builtins.h"
#include "room/instance_commands.h"
#include "room/room_commands.h"
#include "archive/archive.h"
#include "archive/archive_header.h"
#include "archive/chunk_image.h"
#include "world/instance.h"
#include "world/world_interface.h"
#include "runtime/asset_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/code.h"
#include "runtime/constants.h"
#include "runtime/draw_interface.h"
#include "runtime/gc.h"
#include "runtime/frame_clock.h"
#include "runtime/memory_manager.h"
#include "runtime/physics_interface.h"
#include "runtime/runner_globals.h"
#include "runtime/services.h"
#include "runtime/strings.h"

// Both counters hold the last id given out, not the next one, so without a header the first new
// instance gets 100001.
int32_t g_LastInstanceId = 100000;
int32_t g_LastTileId = 10000000;

namespace {

constexpr const char* kUndefinedName = "<undefined>";

AssetTable<Room> g_rooms;
// An owned copy of the order, null exactly when g_orderCount is 0. Entries are room indices that
// may name an empty slot until Room_CheckOrder has passed.
int32_t* g_order = nullptr;
int32_t g_orderCount = 0;
// The rooms' creation code units; copies share them, so they live as long as the table.
CCode** g_codes = nullptr;
int32_t g_codeCount = 0;

// Takes ownership of the unit: it stays in g_codes until FreeCodeUnits deletes it, so nobody else
// may delete it.
void AddCodeUnit(CCode* unit) {
  MemoryManager::ResizeField(&g_codes, sizeof(CCode*) * static_cast<size_t>(g_codeCount + 1), __FILE__, __LINE__);
  g_codes[g_codeCount++] = unit;
}

// Resetting the pointer and the count lets this run again on an empty list and lets AddCodeUnit
// start afresh for the next load.
void FreeCodeUnits() {
  for (int32_t i = 0; i < g_codeCount; ++i) delete g_codes[i];
  Memory_Free(g_codes);
  g_codes = nullptr;
  g_codeCount = 0;
}

void FreeOrder() {
  Memory_Free(g_order);
  g_order = nullptr;
  g_orderCount = 0;
}

// The room order is left alone on purpose: Room_LoadChunk calls this after the order has been set,
// and freeing it here would lose it. Callers that want it gone call FreeOrder as well.
void ClearRooms() {
  // Running copies share the assets' creation code; none may outlive the table.
  RunningRooms_FreeAll();
  CarriedInstances_Free();
  // Rooms go before the code units, because each room with creation code holds a plain pointer to
  // a unit.
  g_rooms.Clear();
  FreeCodeUnits();
}

// The name of the next room made at run time.
void NewRoomName(char (&text)[32]) { std::snprintf(text, sizeof text, "__newroom%d", g_rooms.Count()); }

// A float of the archive truncated toward zero; NaN and values beyond int32 do not overflow.
int32_t TruncateToInt(float v) {
  // NaN must be caught first, since it fails both comparisons below and would reach the cast.
  if (std::isnan(v)) return 0;
  // As a float this constant is 2147483648, and the next lower float is 2147483520, so whatever
  // passes the test fits the cast.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// ---------------------------------------------------------------------------------------------
// The ROOM chunk: every entry is checked whole before any room is built.

constexpr uint32_t kBackgroundRecordSize = 40;
// Each size must reach the end of the last field BuildRoom reads, as ReadList checks no further. A
// view's object at 52 plus 4 bytes gives 56, and a tile's colour at 44 plus 4 gives 48.
constexpr uint32_t kViewRecordSize = 56;
constexpr uint32_t kInstanceRecordSize = 40;
constexpr uint32_t kTileRecordSize = 48;

// A record list that ReadList has accepted. The defaults make an absent list look empty, so loops
// over count do nothing.
struct ListView {
  uint32_t offset = 0;  // of the count; 0: no list
  int32_t count = 0;
};

// One room entry as read from the image, before any Room exists. Fields that the entry's format
// lacks keep their defaults, which is why physicsRead tells physics words that were read from ones
// that were not there.
struct EntryView {
  uint64_t at = 0;
  const char* name = nullptr;
  const char* caption = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t speed = 0;
  int32_t persistent = 0;
  uint32_t colour = 0;
  int32_t showColour = 0;
  int32_t code = -1;
  uint32_t flags = 0;
  ListView backgrounds, views, instances, tiles;
  bool physicsRead = false;
  int32_t physics = 0;
  float gravityX = 0;
  float gravityY = 0;
  float pixelsToMetres = 0;
  int32_t layerFormat = 0;
  uint32_t layerList = 0;
};

// A list {count, count record offsets}; only its first `used` records are read and checked.
bool ReadList(const ChunkImage& view, uint32_t offset, uint32_t recordSize, int32_t used, int32_t room,
              const char* what, ListView* out) {
  *out = ListView{};
  if (offset == 0) return true;
  uint32_t raw = 0;
  if (!view.U32(offset, &raw)) {
    return Archive_Damaged("room %d: its %s list (offset %u) lies outside the archive", room, what, offset);
  }
  const auto count = static_cast<int32_t>(raw);
  // A count above INT32_MAX shows up as negative here. The product is taken in 64 bits because a
  // count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
  if (count < 0 || !view.Fits(uint64_t{offset} + 4, uint64_t{raw} * 4)) {
    return Archive_Damaged("room %d: its %s list of %d records (offset %u) does not fit the archive", room, what, count,
                           offset);
  }
  // A negative `used` means every record. With `used` 8, a list of 12 has 8 records checked and a
  // list of 3 has 3, so readers must stop at the same limit, as BuildRoom's background and view
  // loops do.
  const int32_t checked = used >= 0 && used < count ? used : count;
  for (int32_t k = 0; k < checked; ++k) {
    const uint32_t record = view.Word(uint64_t{offset} + 4 + uint64_t(k) * 4);
    if (!view.Fits(record, recordSize)) {
      return Archive_Damaged("room %d: %s record %d (offset %u) does not fit the archive", room, what, k, record);
    }
  }
  // Filled only after all checks, so a failed list leaves `out` empty.
  out->offset = offset;
  out->count = count;
  return true;
}

// Gives the image offset of record k: for a list at 1000, record 2 is named by the word at 1012. k
// must be one of the records that ReadList checked.
uint32_t RecordAt(const ChunkImage& view, const ListView& list, int32_t k) {
  return view.Word(uint64_t{list.offset} + 4 + uint64_t(k) * 4);
}

// Reads and checks one entry, stopping at the first fault with its reason already reported. It
// builds nothing, so Room_LoadChunk can call it once to check and again to build. After false, `e`
// may be half filled and must not be used.
bool ReadEntry(const ChunkImage& view, uint32_t offset, int32_t room, uint8_t format, EntryView* e) {
  *e = EntryView{};
  e->at = offset;
  // The entry's own size first: 56 bytes, 88 with the physics words, 92 with the layer list.
  if (!view.Fits(offset, 56))
    return Archive_Damaged("room %d: its entry (offset %u) does not fit the archive", room, offset);
  e->flags = view.Word(offset + 36);
  // The upper half of the flags word is a signed layer format: 0x00020005 gives format 2 and
  // leaves flag bits 1 and 4 for BuildRoom. A negative half counts as having no layer list.
  e->layerFormat = static_cast<int16_t>(e->flags >> 16);
  // The layer list offset sits at byte 88, so a layer format of 2 or more needs all 92 bytes
  // whatever the archive format is.
  const uint64_t length = e->layerFormat >= 2 ? 92 : format >= 6 ? 88 : 56;
  if (!view.Fits(offset, length)) {
    return Archive_Damaged("room %d: its entry (offset %u) ends before its %s", room, offset,
                           length == 92 ? "layer list" : "physics words");
  }
  if (!view.Text(view.Word(offset), &e->name)) {
    return Archive_Damaged("room %d: its name does not end inside the archive", room);
  }
  if (!view.Text(view.Word(offset + 4), &e->caption)) {
    return Archive_Damaged("room %d: its caption does not end inside the archive", room);
  }
  e->width = view.Int(offset + 8);
  e->height = view.Int(offset + 12);
  e->speed = view.Int(offset + 16);
  e->persistent = view.Int(offset + 20);
  e->colour = view.Word(offset + 24);
  e->showColour = view.Int(offset + 28);
  e->code = view.Int(offset + 32);
  if (format >= 6) {
    // The length check above already covers these words, since format 6 and up requires at least
    // 88 bytes. Bytes 60 to 75 are passed over.
    e->physicsRead = true;
    e->physics = view.Int(offset + 56);
    e->gravityX = view.Float(offset + 76);
    e->gravityY = view.Float(offset + 80);
    e->pixelsToMetres = view.Float(offset + 84);
  }
  if (e->layerFormat >= 2) e->layerList = view.Word(offset + 88);
  return ReadList(view, view.Word(offset + 40), kBackgroundRecordSize, kRoomBackgroundCount, room, "background",
                  &e->backgrounds) &&
         ReadList(view, view.Word(offset + 44), kViewRecordSize, kRoomViewCount, room, "view", &e->views) &&
         ReadList(view, view.Word(offset + 48), kInstanceRecordSize, -1, room, "instance", &e->instances) &&
         ReadList(view, view.Word(offset + 52), kTileRecordSize, -1, room, "tile", &e->tiles) &&
         Layer_CheckChunk(view, e->layerList, room);
}

// Fills a new room from an entry that ReadEntry has accepted. It has no way to report failure, so
// any field newly read here needs its check in ReadEntry, ReadList or the record sizes first.
void BuildRoom(const ChunkImage& view, const EntryView& e, Room* r) {
  r->m_hasEntry = true;
  r->SetName(e.name);
  if (e.caption != nullptr) r->m_caption = String_Duplicate(e.caption);
  r->m_width = e.width;
  r->m_height = e.height;
  r->m_speed = e.speed;
  r->m_persistent = e.persistent != 0;
  r->m_colour = static_cast<int32_t>(e.colour);
  r->m_showColour = e.showColour != 0;
  if (g_Archive.codeChunkSeen || g_GameCode.compiled) {
    r->m_creationCodeText = String_Duplicate("");
    // -1 marks a room without creation code. Any other value gets a unit that g_codes owns and the
    // room merely points to.
    if (e.code != -1) {
      r->m_creationCode = new CCode(e.code, 0);
      AddCodeUnit(r->m_creationCode);
    }
  }
  r->m_enableViews = (e.flags & 1) != 0;
  r->m_clearWindowBeforeViews = (e.flags & 2) != 0;
  // This bit works the other way round: set, it turns clearing off. Flags of 5 thus enable views
  // and leave both clear settings false.
  r->m_clearDisplayBuffer = (e.flags & 4) == 0;
  if (e.physicsRead) {
    r->m_physicsWorld = e.physics != 0;
    // Gravity loses its fraction, so 9.8 is stored as 9, and the physics world below is created
    // with the stored value.
    r->m_gravityX = TruncateToInt(e.gravityX);
    r->m_gravityY = TruncateToInt(e.gravityY);
    r->m_pixelsToMetres = e.pixelsToMetres;
    if (r->m_physicsWorld) {
      // In this mode the world's update speed comes from the game clock; otherwise it is the
      // room's own speed, so m_speed must be set before this point.
      const int32_t updateSpeed = Version2Mode ? static_cast<int32_t>(g_GameClock.GetSpeed()) : r->m_speed;
      r->m_physics = g_Physics.createWorld(r->m_pixelsToMetres, updateSpeed, static_cast<float>(r->m_gravityX),
                                           static_cast<float>(r->m_gravityY));
    }
  }

  for (int32_t k = 0; k < e.backgrounds.count && k < kRoomBackgroundCount; ++k) {
    const uint32_t at = RecordAt(view, e.backgrounds, k);
    RoomBackground& b = r->m_backgrounds[k];
    b.visible = view.Int(at) != 0;
    b.foreground = view.Int(at + 4) != 0;
    b.index = view.Int(at + 8);
    b.x = static_cast<float>(view.Int(at + 12));
    b.y = static_cast<float>(view.Int(at + 16));
    b.htiled = view.Int(at + 20) != 0;
    b.vtiled = view.Int(at + 24) != 0;
    b.hspeed = static_cast<float>(view.Int(at + 28));
    b.vspeed = static_cast<float>(view.Int(at + 32));
    // The record carries no blend or alpha, so every background starts white and opaque.
    b.blend = 0xFFFFFF;
    b.alpha = 1;
    int32_t width = 0;
    int32_t height = 0;
    // A nonzero last word stretches the background to the room: a 640 wide room and a 320 wide
    // image give an xscale of 2. Without a known, positive size the scale keeps its default, which
    // also avoids dividing by zero.
    if (view.Int(at + 36) != 0 && g_Draw.backgroundSize(b.index, &width, &height)) {
      if (width > 0) b.xscale = static_cast<float>(r->m_width) / static_cast<float>(width);
      if (height > 0) b.yscale = static_cast<float>(r->m_height) / static_cast<float>(height);
    }
  }
  for (int32_t k = 0; k < e.views.count && k < kRoomViewCount; ++k) {
    const uint32_t at = RecordAt(view, e.views, k);
    RoomView& v = r->m_views[k];
    v.visible = view.Int(at) != 0;
    v.xview = static_cast<float>(view.Int(at + 4));
    v.yview = static_cast<float>(view.Int(at + 8));
    v.wview = static_cast<float>(view.Int(at + 12));
    v.hview = static_cast<float>(view.Int(at + 16));
    v.xport = view.Int(at + 20);
    v.yport = view.Int(at + 24);
    v.wport = view.Int(at + 28);
    v.hport = view.Int(at + 32);
    v.hborder = view.Int(at + 36);
    v.vborder = view.Int(at + 40);
    v.hspeed = view.Int(at + 44);
    v.vspeed = view.Int(at + 48);
    v.object = view.Int(at + 52);
    v.angle = 0;
    // Layer games show every view through a camera of its own.
    if (Version2Mode) {
      // The position and size are read from the record again because the view holds them as
      // floats, while the camera entry takes the integers.
      const CameraViewEntry entry{view.Int(at + 4),  view.Int(at + 8),  view.Int(at + 12),
                                  view.Int(at + 16), v.hborder,          v.vborder,
                                  v.hspeed,           v.vspeed,           v.object};
      v.cameraId = CameraManager::CreateFromView(entry)->GetID();
    }
  }

  if (e.instances.count > 0) {
    // A scratch array: SetInstanceRecords keeps its own copy, so this one is freed right after.
    // The tiles below follow the same pattern.
    auto* records = static_cast<RoomInstanceRecord*>(
        MEMORY_ALLOC(sizeof(RoomInstanceRecord) * static_cast<size_t>(e.instances.count), true));
    for (int32_t k = 0; k < e.instances.count; ++k) {
      const uint32_t at = RecordAt(view, e.instances, k);
      RoomInstanceRecord& rec = records[k];
      rec.x = view.Int(at);
      rec.y = view.Int(at + 4);
      rec.objectIndex = view.Int(at + 8);
      rec.id = view.Int(at + 12);
      rec.creationCode = Code_Add(view.Int(at + 16), 0);
      rec.xscale = view.Float(at + 20);
      rec.yscale = view.Float(at + 24);
      rec.colour = view.Word(at + 28);
      rec.rotation = view.Float(at + 32);
      rec.preCreationCode = Code_Add(view.Int(at + 36), 0);
    }
    r->SetInstanceRecords(records, e.instances.count);
    Memory_Free(records);
  }
  if (e.tiles.count > 0) {
    auto* records =
        static_cast<RoomTileRecord*>(MEMORY_ALLOC(sizeof(RoomTileRecord) * static_cast<size_t>(e.tiles.count), true));
    for (int32_t k = 0; k < e.tiles.count; ++k) {
      const uint32_t at = RecordAt(view, e.tiles, k);
      RoomTileRecord& rec = records[k];
      rec.x = view.Int(at);
      rec.y = view.Int(at + 4);
      rec.background = view.Int(at + 8);
      rec.sourceLeft = view.Int(at + 12);
      rec.sourceTop = view.Int(at + 16);
      rec.width = view.Int(at + 20);
      rec.height = view.Int(at + 24);
      rec.depth = view.Int(at + 28);
      rec.id = view.Int(at + 32);
      rec.xscale = view.Float(at + 36);
      rec.yscale = view.Float(at + 40);
      rec.colour = view.Word(at + 44);
    }
    r->SetTileRecords(records, e.tiles.count);
    Memory_Free(records);
  }
  r->m_tileCount = r->m_tileRecordCount;  // the tile array itself waits for a running copy
  r->m_layerFormat = e.layerFormat;
  r->m_layerListOffset = e.layerList;
  if (e.layerFormat >= 2) Layer_BuildFromChunk(r, view, e.layerList);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void Room_InitTables() {
  // The default camera id is reset along with the cameras, so that it does not name one that was
  // just cleared.
  CameraManager::Clear();
  g_DefaultCamera = -1;
  ClearRooms();
  FreeOrder();
}

// Works in two passes: the first checks every entry, the second reads each again and builds it. A
// false return in the first pass therefore leaves the table as ClearRooms left it, with no
// half-built rooms to undo.
bool Room_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  // The order came with the header, before this chunk.
  ClearRooms();
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  // Offsets in the chunk count from the start of the image, not of the chunk, so the chunk has to
  // be placed inside the image first.
  if (at == UINT64_MAX || !view.Fits(at, size)) return Archive_Damaged("the room chunk lies outside the archive");
  uint32_t count = 0;
  if (size < 4 || !view.U32(at, &count)) return Archive_Damaged("the room chunk has no count");
  // A chunk of 12 bytes has room for 2 offsets after its count. `size - 4` cannot wrap, as sizes
  // below 4 have already returned.
  if (count > INT32_MAX || uint64_t{count} * 4 > size - 4) {
    return Archive_Damaged("%u rooms do not fit the room chunk", count);
  }
  const uint8_t format = g_ArchiveHeader.format;
  const auto n = static_cast<int32_t>(count);
  // Every entry is checked before the first room is built (each is read again to build it).
  EntryView entry;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t offset = view.Word(at + 4 + uint64_t(i) * 4);
    if (offset != 0 && !ReadEntry(view, offset, i, format, &entry)) return false;
  }
  // Nothing below can fail. The table keeps copies of the names.
  std::vector<Room*> rooms(count, nullptr);
  std::vector<const char*> names(count, nullptr);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t offset = view.Word(at + 4 + uint64_t(i) * 4);
    // Leaving the slot null keeps later rooms at their own index, which the room order relies on.
    if (offset == 0) continue;
    ReadEntry(view, offset, i, format, &entry);
    rooms[i] = new Room();
    BuildRoom(view, entry, rooms[i]);
    names[i] = entry.name;
  }
  g_rooms.Replace(n, rooms.data(), names.data(), true);
  if (Version2Mode) Camera_CreateDefault();
  // New ids start above every record's id, whatever the header says, so no id is handed out twice
  // in a run.
  for (const Room* r : rooms) {
    for (int32_t k = 0; r != nullptr && k < r->m_instanceRecordCount; ++k) {
      // If the header says 100050 and a record holds 100200, the counter moves to 100200 and the
      // next new instance gets 100201.
      if (r->m_instanceRecords[k].id > g_LastInstanceId) g_LastInstanceId = r->m_instanceRecords[k].id;
    }
  }
  return true;
}

// Reports the first entry that names an empty slot and writes `reason` only then. An empty order
// passes. The room chunk must be loaded first, or every entry would count as missing.
bool Room_CheckOrder(char* reason, size_t reasonSize) {
  for (int32_t i = 0; i < g_orderCount; ++i) {
    const int32_t index = g_order[i];
    if (Room_Exists(index)) continue;
    if (i == 0) {
      std::snprintf(reason, reasonSize, "the first room of the room order (room %d) is missing", index);
    } else {
      std::snprintf(reason, reasonSize, "entry %d of the room order names room %d, which the archive lacks", i, index);
    }
    return false;
  }
  return true;
}

// Must run before Room_LoadChunk, which may raise g_LastInstanceId above the header's value; run
// later, this would put the lower value back. The counters are taken even when the list is empty.
void Room_SetOrderFromHeader(const uint8_t* list, int32_t count) {
  g_LastInstanceId = static_cast<int32_t>(g_ArchiveHeader.lastInstanceId);
  g_LastTileId = static_cast<int32_t>(g_ArchiveHeader.lastTileId);
  FreeOrder();
  if (list == nullptr || count <= 0) return;
  auto* rooms = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(count), false));
  // Copied as bytes because `list` is a byte pointer into the archive and need not be aligned for
  // int32_t.
  std::memcpy(rooms, list, sizeof(int32_t) * static_cast<size_t>(count));
  g_order = rooms;
  g_orderCount = count;
}

// Frees the old order before copying, so `rooms` must not point into it. A null list or a count of
// 0 or less leaves the order empty.
void Room_SetOrder(const int32_t* rooms, int32_t count) {
  FreeOrder();
  if (rooms == nullptr || count <= 0) return;
  g_order = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(count), false));
  std::memcpy(g_order, rooms, sizeof(int32_t) * static_cast<size_t>(count));
  g_orderCount = count;
}

bool Room_Prepare() { return true; }

int32_t Room_Count() { return g_rooms.Count(); }

Room* Room_Data(int32_t index) { return g_rooms.Data(index); }

bool Room_Exists(int32_t index) { return g_rooms.Exists(index); }

const char* Room_GetName(int32_t index) {
  const char* name = g_rooms.Name(index);
  return name != nullptr ? name : kUndefinedName;
}

int32_t Room_FindByName(const char* name) { return g_rooms.FindByName(name); }

int32_t Room_First() { return g_orderCount > 0 ? g_order[0] : -1; }

int32_t Room_Last() { return g_orderCount > 0 ? g_order[g_orderCount - 1] : -1; }

// Starts at position 1, since the first entry has nothing before it. If a room is listed twice,
// its earliest place with a predecessor counts: in 4, 7, 4, 9 the room before 4 is 7.
int32_t Room_Previous(int32_t room) {
  if (g_orderCount < 2) return -1;
  for (int32_t i = 1; i < g_orderCount; ++i) {
    if (g_order[i] == room) return g_order[i - 1];
  }
  return -1;
}

// Searches from the back, starting at the last entry that has a successor. In 4, 7, 4, 9 the room
// after 4 is therefore 9, not 7.
int32_t Room_Next(int32_t room) {
  if (g_orderCount < 2) return -1;
  for (int32_t i = g_orderCount - 2; i >= 0; --i) {
    if (g_order[i] == room) return g_order[i + 1];
  }
  return -1;
}

int32_t Room_OrderCount() { return g_orderCount; }

int32_t Room_OrderAt(int32_t position) { return position >= 0 && position < g_orderCount ? g_order[position] : -1; }

int32_t Room_Add() {
  char name[32];
  // The number is the slot count before the append, so a table of 3 slots yields "__newroom3".
  NewRoomName(name);
  auto* room = new Room();
  room->SetName(name);
  room->InitEmptyRecords();
  return g_rooms.Append(room, name);
}

// The copy gets a generated name rather than the source's and is appended, so existing indices do
// not move.
int32_t Room_Duplicate(int32_t index) {
  const Room* source = Room_Data(index);
  if (source == nullptr) return -1;
  char name[32];
  NewRoomName(name);
  auto* room = new Room();
  const int32_t at = g_rooms.Append(room, name);
  room->SetName(name);
  room->m_madeAtRunTime = true;
  room->CopyFrom(source, false);
  return at;
}

bool Room_Assign(int32_t index, int32_t source) {
  if (!Room_Exists(index) || !Room_Exists(source)) return false;
  auto* room = new Room();
  // The slot keeps its own name; only the contents come from the source.
  room->SetName(g_rooms.Name(index));
  // Copied before the old slot goes, so a room can be assigned to itself.
  room->CopyFrom(Room_Data(source), true);
  // Swap hands back the room that held the slot, and it is deleted here, so pointers got earlier
  // from Room_Data for this index go stale.
  delete g_rooms.Swap(index, room);
  return true;
}

void Room_FreeAll() {
  // The current room is cleared first, before ClearRooms frees the running copies and the assets
  // it could refer to.
  Room_SetCurrent(nullptr, -1);
  ClearRooms();
  FreeOrder();
  CameraManager::Free();
}


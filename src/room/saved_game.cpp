/*
 * Writes the state of the running game into one buffer and restores it in two phases. A load first
 * reads header, globals, cameras and rooms into a Stage, in the order GameSave_Write put them, and
 * commits only once these and the virtual keys have been read. The commit hands each staged
 * resource to its new owner, and the Stage's destructor releases whatever was not handed over.
 * Loads asked for by buffer or file name are only queued; GameLoad_PerformQueued carries them out
 * later.
 */
#include "room/saved_game.h"

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_layer.h"
#include "data/value_serialise.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/saved_fields.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/input_interface.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/world_interface.h"
#include "room/layers.h"

namespace {

void PutInt(IBuffer* b, int32_t v) { SavedField_Put(b, kBufferS32, v); }
// A flag takes a full 32-bit integer, which is what SavedFieldReader::Bool reads back.
void PutBool(IBuffer* b, bool v) { SavedField_Put(b, kBufferS32, v ? 1 : 0); }

// The queue: the buffer to load at the next step, and the buffer a file load made (deleted once
// the load was performed). Ids, looked up when the load is made.
int32_t g_queuedBuffer = -1;
// While this is set, GameLoad_Queue refuses further loads, so the queued id and this one stay the
// same buffer.
int32_t g_fileLoadBuffer = -1;

bool DebuggerTags() { return Version2Mode && g_ArchiveHeader.debuggingDisabled == 0; }

// The globals the game keeps in the global object's slots, numbered like instance variables.
int32_t GlobalSlotCount() {
  // With 0 here ReadGlobals keeps no values, so CommitGlobals never reaches for a slot of a
  // missing global object.
  if (g_GlobalObject == nullptr || g_CompiledGameLink == nullptr) return 0;
  const auto n = static_cast<int32_t>(g_CompiledGameLink->instanceVariableCount);
  // The smaller of the two counts: 12 numbered variables with 8 slots give 8, so GetSlot is not
  // asked for a slot past the end.
  return n < g_GlobalObject->m_slotCount ? n : g_GlobalObject->m_slotCount;
}

// ---------------------------------------------------------------------------------------------
// Writing

void WriteHeader(IBuffer* b) {
  SavedRunState r;
  g_Services.getSavedRunState(&r);
  // ReadHeader takes the fields back in exactly this order and with these types. A field added,
  // dropped or moved here needs the same change there, or the fields after it are misread.
  PutInt(b, kSavedGameMagic);
  PutInt(b, static_cast<int32_t>(g_ArchiveHeader.gameId));
  PutInt(b, g_RunRoomIndex);
  PutInt(b, r.pendingRoomChange);
  PutInt(b, r.transitionKind);
  PutInt(b, r.score);
  PutBool(b, r.showScore);
  PutBool(b, r.captionUpdate);
  b->WriteString(r.scoreCaption != nullptr ? r.scoreCaption : "");
  PutInt(b, r.lives);
  PutBool(b, r.showLives);
  b->WriteString(r.livesCaption != nullptr ? r.livesCaption : "");
  SavedField_Put(b, kBufferF64, r.health);
  PutBool(b, r.showHealth);
  b->WriteString(r.healthCaption != nullptr ? r.healthCaption : "");
  PutInt(b, r.cursorSprite);
  PutInt(b, r.stepCount);
  PutBool(b, r.drawEnabled);
}

void WriteGlobals(IBuffer* b) {
  const int32_t n = GlobalSlotCount();
  PutInt(b, n);
  for (int32_t s = 0; s < n; ++s) RValue_Serialise(g_GlobalObject->GetSlot(s), b);
  const int32_t m = GlobalVarFlags_Count();
  const uint8_t* flags = GlobalVarFlags_Bytes();
  PutInt(b, m);
  // Each flag byte is widened to 4 bytes, which is why ReadGlobals counts these records with a
  // minimum of 4.
  for (int32_t k = 0; k < m; ++k) PutInt(b, flags[k]);
}

void WriteRooms(IBuffer* b) {
  const int32_t n = RunningRooms_Count();
  PutInt(b, n);
  PutInt(b, g_LastInstanceId);
  PutInt(b, g_LastTileId);
  for (int32_t k = 0; k < n; ++k) {
    Room* room = RunningRooms_Get(k);
    // Empty slots are written too, as a lone 0, so that a copy's position in the data remains its
    // room index.
    PutBool(b, room != nullptr);
    if (room != nullptr) Room_Serialise(room, b);
  }
}

// ---------------------------------------------------------------------------------------------
// Reading: everything lands here first.

struct Stage {
  int32_t currentRoom = -1;
  SavedRunState run;
  // These own the caption texts; the pointers in run are set to them only in Commit.
  std::string captions[3];
  // The count found in the data, which can exceed globals.size(): 10 saved values for 8 slots give
  // 10 here and 8 entries there.
  int32_t savedGlobalCount = 0;
  std::vector<RValue> globals;  // as many as the game has slots
  uint8_t* flags = nullptr;     // memory-manager block
  int32_t flagCount = 0;
  CameraManager::CameraStage* cameras = nullptr;
  std::vector<Room*> rooms;  // one per slot, null for an empty slot
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;

  Stage() = default;
  // A copy would hold the same raw pointers, and both destructors would free them.
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  // Runs after a failed read and after a commit alike. It stays correct because the commit
  // functions null or clear each member they hand over.
  ~Stage() {
    for (RValue& v : globals) Value_Free(&v);
    Memory_Free(flags);
    CameraManager::FreeStaged(cameras);
    for (Room* r : rooms) Room_DiscardStaged(r);
  }
};

bool ReadCaption(SavedFieldReader& in, std::string* out) {
  char* text = in.Text();
  *out = text != nullptr ? text : "";
  Memory_Free(text);
  return in.ok;
}

bool ReadHeader(IBuffer* b, Stage* s) {
  SavedFieldReader in{b};
  if (in.Int() != kSavedGameMagic || !in.ok) return false;
  const int32_t gameId = in.Int();
  if (!in.ok || gameId != static_cast<int32_t>(g_ArchiveHeader.gameId)) return false;
  s->currentRoom = in.Int();
  SavedRunState& r = s->run;
  r.pendingRoomChange = in.Int();
  r.transitionKind = in.Int();
  r.score = in.Int();
  r.showScore = in.Bool();
  r.captionUpdate = in.Bool();
  // The result is not tested here: after a damaged field the remaining reads do nothing, and the
  // final in.ok reports it.
  ReadCaption(in, &s->captions[0]);
  r.lives = in.Int();
  r.showLives = in.Bool();
  ReadCaption(in, &s->captions[1]);
  r.health = in.Number(kBufferF64);
  r.showHealth = in.Bool();
  ReadCaption(in, &s->captions[2]);
  r.cursorSprite = in.Int();
  r.stepCount = in.Int();
  r.drawEnabled = in.Bool();
  // A pending change names a room or one of the negative codes; anything else would send the frame
  // to a room that is not there.
  if (r.pendingRoomChange >= Room_Count()) return false;
  return in.ok;
}

bool ReadGlobals(IBuffer* b, Stage* s) {
  SavedFieldReader in{b};
  // Every value takes at least its kind word.
  const int32_t n = in.Count(4);
  if (!in.ok) return false;
  s->savedGlobalCount = n;
  const int32_t keep = GlobalSlotCount();
  for (int32_t k = 0; k < n; ++k) {
    RValue v;
    Value_Clear(&v);
    if (!RValue_Deserialise(&v, b)) return false;
    // All are read to stay in step; those the game has no slot for are dropped.
    if (k < keep) {
      // The contents now belong to the stage, so v is not freed on this path.
      s->globals.push_back(v);
    } else {
      Value_Free(&v);
    }
  }
  const int32_t m = in.Count(4);
  if (!in.ok) return false;
  s->flagCount = m;
  // With no flags the pointer stays null and the count 0, and CommitGlobals passes them on like
  // that.
  if (m > 0) s->flags = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(m), true));
  for (int32_t k = 0; k < m; ++k) s->flags[k] = static_cast<uint8_t>(in.Int());
  return in.ok;
}

bool ReadRooms(IBuffer* b, Stage* s) {
  SavedFieldReader in{b};
  // Every slot takes at least its present flag.
  const int32_t n = in.Count(4);
  s->lastInstanceId = in.Int();
  s->lastTileId = in.Int();
  if (!in.ok) return false;
  // The running copies are indexed by room: no more of them than the game has rooms.
  if (n > Room_Count()) return false;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t present = in.Int();
    if (!in.ok) return false;
    if (present == 0) {
      s->rooms.push_back(nullptr);
      continue;
    }
    auto* room = new Room();
    // Stored before it is read, so a room that fails halfway is still released by the stage's
    // destructor.
    s->rooms.push_back(room);
    if (!Room_DeserialiseStaged(room, b)) return false;
  }
  // A game runs in a room: the current one must be among those read.
  return s->currentRoom >= 0 && s->currentRoom < n && s->rooms[static_cast<size_t>(s->currentRoom)] != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Committing: nothing here can fail.

void CommitGlobals(Stage* s) {
  // Runs over the staged values only. If 5 were saved and the game has 8 slots, slots 0 to 4 are
  // replaced and 5 to 7 keep their present values.
  for (size_t k = 0; k < s->globals.size(); ++k) {
    RValue* slot = g_GlobalObject->GetSlot(static_cast<int32_t>(k));
    // The flags belong to the slot, not to the value, so they are put back after the assignment
    // has overwritten them.
    const uint32_t flags = slot->flags;
    Value_Free(slot);
    *slot = s->globals[k];
    slot->flags = flags;
  }
  // Cleared without freeing: the slots own the contents now, and the destructor would otherwise
  // free them a second time.
  s->globals.clear();
  GlobalVarFlags_Replace(s->flags, s->flagCount);
  s->flags = nullptr;
}

void CommitRooms(Stage* s) {
  if (Room* old = g_RunRoom) {
    // RunningRooms_Replace expects the current room's instances to be gone already. They leave the
    // collision tree while they still exist, and are deleted after that.
    CollisionTree_LeaveRoom(old);
    old->DeleteActiveInstances();
    old->DeleteDeactivatedInstances();
  }
  Object_ClearInstanceLists();
  const auto count = static_cast<int32_t>(s->rooms.size());
  RunningRooms_Replace(s->rooms.data(), count, s->currentRoom);
  // The table owns the rooms now; entries left here would be discarded by the stage's destructor.
  s->rooms.clear();
  // Not null: ReadRooms accepted the data only if the current index names a room that was present.
  Room* room = g_RunRoom;
  // Its loaded elements are those of the running room, as if read straight into it.
  for (RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    for (LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
      if (e->kind != kLayerElementTile) e->prepared = true;
    }
  }
  // Only the current room's instances are reachable: object lists, the id map and layers.
  for (CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) {
    // An instance flagged deactivated can still be on the active list. It then stays out of its
    // object's list but can be found by id.
    if (!i->m_deactivated && i->m_object != nullptr) i->m_object->AddInstance(i);
    InstanceIdMap_Insert(i);
    Layer_AddInstance(room, i);
  }
  for (CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) {
    InstanceIdMap_Insert(i);
    Layer_AddInstance(room, i);
  }
  CollisionTree_EnterRoom(room);
  g_LastInstanceId = s->lastInstanceId;
  g_LastTileId = s->lastTileId;
}

void Commit(Stage* s) {
  SavedRunState run = s->run;
  // Borrowed pointers: they last only as long as the stage, which ends with GameLoad_FromBuffer.
  run.scoreCaption = s->captions[0].c_str();
  run.livesCaption = s->captions[1].c_str();
  run.healthCaption = s->captions[2].c_str();
  g_Services.setSavedRunState(&run);
  CommitGlobals(s);
  // Cameras go before rooms, because RunningRooms_Replace counts on the loaded cameras being in
  // place when it detaches the old views from their camera ids.
  CameraManager::CommitStaged(s->cameras);
  s->cameras = nullptr;
  CommitRooms(s);
  g_Draw.roomApplyScreenSize();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool GameSave_Write(IBuffer* buffer) {
  if (buffer == nullptr) return false;
  // The order of these blocks is the format: GameLoad_FromBuffer reads them in the same sequence,
  // with the virtual keys last.
  WriteHeader(buffer);
  WriteGlobals(buffer);
  CameraManager::Serialise(buffer);
  WriteRooms(buffer);
  g_Input.virtualKeysSave(buffer);
  if (DebuggerTags()) g_DevTools.addDebugTag(2, "Save game");
  return true;
}

bool GameSave_ToBuffer(int32_t buffer) { return GameSave_Write(Buffer_Get(buffer)); }

bool GameSave_ToFile(const char* name) {
  if (name == nullptr) return false;
  Buffer_Standard buffer(131072, kBufferGrow, 1);
  GameSave_Write(&buffer);
  // The position after writing is the length of the save; the buffer itself starts at 131072 bytes
  // and may be larger than what was written.
  if (!LoadSave_WriteSaveFile(name, buffer.data, buffer.position)) {
    DebugConsole.Output("WARNING: Game save failed, %s could not be written\n", name);
    return false;
  }
  return true;
}

bool GameLoad_FromBuffer(IBuffer* buffer) {
  if (buffer == nullptr) return false;
  // Put back on failure, so the caller's buffer stands where it did before the attempt.
  const int32_t start = buffer->position;
  Stage stage;
  const bool read = ReadHeader(buffer, &stage) && ReadGlobals(buffer, &stage) &&
                    (stage.cameras = CameraManager::ReadStaged(buffer)) != nullptr && ReadRooms(buffer, &stage);
  // The keys' reader changes nothing unless its block is whole, so it goes last of the reads and
  // first of the changes.
  if (!read || !g_Input.virtualKeysLoad(buffer)) {
    buffer->position = start;
    DebugConsole.Output("WARNING: Game load failed, the saved game is damaged or from another game\n");
    return false;
  }
  const bool countChanged = stage.savedGlobalCount != GlobalSlotCount();
  Commit(&stage);
  // Raised after the commit, so a differing count does not stop the load: with 10 saved values and
  // 8 slots, the first 8 are in place before the error appears.
  if (countChanged) Error_Raise("Save game format has changed");
  return true;
}

bool GameLoad_Queue(int32_t buffer) {
  if (g_fileLoadBuffer != -1) {
    DebugConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (Buffer_Get(buffer) == nullptr) {
    DebugConsole.Output("WARNING: No buffer available for %d\n", buffer);
    return false;
  }
  // Only a pending file load blocks a new one. A queued plain buffer is simply replaced: queue 5,
  // then 7, and 7 is loaded.
  g_queuedBuffer = buffer;
  if (DebuggerTags()) g_DevTools.addDebugTag(2, "Load game");
  return true;
}

bool Game_Load(const char* name) {
  if (name == nullptr) {
    DebugConsole.Output("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  const std::string path = LoadSave_ReadPath(name);
  int64_t size = 0;
  uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) {
    DebugConsole.Output("WARNING: Game load failed, %s not found\n", path.empty() ? name : path.c_str());
    return false;
  }
  // Buffer sizes are int32_t, so a file above 2147483647 bytes would not survive the cast below.
  if (size > INT32_MAX) {
    Memory_Free(bytes);
    DebugConsole.Output("WARNING: Game load failed, %s is too large\n", path.c_str());
    return false;
  }
  const int32_t id = Buffer_Create(static_cast<int32_t>(size), kBufferGrow, 1);
  IBuffer* buffer = Buffer_Get(id);
  if (buffer == nullptr) {
    Memory_Free(bytes);
    return false;
  }
  if (size > 0) std::memcpy(buffer->data, bytes, static_cast<size_t>(size));
  // The bytes were copied in directly, so the used size is set by hand; at 0,
  // SavedFieldReader::Left would find no data and the load would be refused.
  buffer->usedSize = static_cast<int32_t>(size);
  buffer->position = 0;
  Memory_Free(bytes);
  if (!GameLoad_Queue(id)) {
    Buffer_DeleteIndex(id);
    return false;
  }
  // Set only after queuing has succeeded, since GameLoad_Queue turns down every request while this
  // is set.
  g_fileLoadBuffer = id;
  return true;
}

bool GameLoad_PerformQueued() {
  if (g_queuedBuffer == -1) return false;
  const int32_t id = g_queuedBuffer;
  // Cleared before the load, so a failed load is not tried again at the next call.
  g_queuedBuffer = -1;
  // A buffer deleted since it was queued loads nothing.
  const bool loaded = GameLoad_FromBuffer(Buffer_Get(id));
  if (g_fileLoadBuffer != -1) {
    // The buffer made for a file is deleted whether or not the load worked; one queued by its id
    // is left to its owner.
    Buffer_DeleteIndex(g_fileLoadBuffer);
    g_fileLoadBuffer = -1;
  }
  return loaded;
}

void GameLoad_ResetQueue() {
  g_queuedBuffer = -1;
  // Without this the buffer of a file load that was never performed would stay in the buffer
  // table.
  if (g_fileLoadBuffer != -1) Buffer_DeleteIndex(g_fileLoadBuffer);
  g_fileLoadBuffer = -1;
}

int32_t GameLoad_QueuedBuffer() { return g_queuedBuffer; }


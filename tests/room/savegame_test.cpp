// Saved games: the bytes of the header and of a room block, the round trip of a whole game (kept
// persistent rooms, legacy tiles, layers, cameras, virtual keys), damaged and foreign data that
// must change nothing, and the load queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_layer.h"
#include "input/virtual_keys.h"
#include "layer_fixture.h"
#include "room/camera.h"
#include "room/instance_copy.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/saved_game.h"
#include "room_fixture.h"
#include "runtime/input_interface.h"
#include "runtime/instance_ids.h"
#include "runtime/compiled_game.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "runtime/subsystem_interfaces.h"
#include "world/instance.h"
#include "world/object_type.h"

using layerfix::DebugPrinted;
using roomfix::Enter;
using roomfix::Leave;

namespace {

// The run state the header keeps, held here in place of the shell's.
SavedRunState g_run;
std::string g_captions[3];

void GetRun(SavedRunState* out) {
  *out = g_run;
  out->scoreCaption = g_captions[0].c_str();
  out->livesCaption = g_captions[1].c_str();
  out->healthCaption = g_captions[2].c_str();
}
void SetRun(const SavedRunState* s) {
  g_run = *s;
  g_captions[0] = s->scoreCaption;
  g_captions[1] = s->livesCaption;
  g_captions[2] = s->healthCaption;
}

// A game with rooms, the run state and virtual keys served to the saved game, and the queue empty.
class SavedGameScope {
 public:
  explicit SavedGameScope(bool layerSystem = true)
      : layers_(layerSystem), savedServices_(g_Services), savedGameId_(g_ArchiveHeader.gameId) {
    g_ArchiveHeader.gameId = 4242;
    g_run = SavedRunState{};
    g_captions[0] = "Score: ";
    g_captions[1] = "Lives: ";
    g_captions[2] = "Health: ";
    g_Services.getSavedRunState = &GetRun;
    g_Services.setSavedRunState = &SetRun;
    g_Input.virtualKeysSave = &VirtualKeys_Save;
    g_Input.virtualKeysLoad = &VirtualKeys_Load;
    VirtualKeys_Free();
    VirtualKeys_Start();
    CameraManager::Clear();
    GameLoad_ResetQueue();
  }
  ~SavedGameScope() {
    GameLoad_ResetQueue();
    Leave();
    CameraManager::Clear();
    VirtualKeys_Free();
    InputInterface_Reset();
    g_Services = savedServices_;
    g_ArchiveHeader.gameId = savedGameId_;
  }
  roomfix::RoomGame& Rooms() { return layers_.Rooms(); }

 private:
  layerfix::LayerGame layers_;
  RuntimeServices savedServices_;
  uint32_t savedGameId_;
};

std::vector<uint8_t> Bytes(const IBuffer& b, int32_t from = 0) {
  return std::vector<uint8_t>(b.data + from, b.data + b.position);
}

// Everything a load replaces, as text, so a failed load can be shown to have changed nothing.
std::string Describe() {
  std::ostringstream o;
  o << "room " << g_RunRoomIndex << " ids " << g_LastInstanceId << "/" << g_LastTileId << " score " << g_run.score
    << " " << g_captions[0] << "\n";
  for (int32_t r = 0; r < RunningRooms_Count(); ++r) {
    const Room* room = RunningRooms_Get(r);
    if (room == nullptr) continue;
    o << "copy " << r << (room == g_RunRoom ? " current" : "") << " " << room->m_width << "x" << room->m_height
      << " persistent " << room->m_persistent << "\n tiles";
    for (int32_t t = 0; t < room->m_tileCount; ++t) {
      o << " " << room->m_tiles[t].id << "@" << room->m_tiles[t].x << "," << room->m_tiles[t].depth;
    }
    o << "\n layers";
    for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) o << " " << l->id << ":" << l->depth;
    o << "\n active";
    for (const CInstance* i = room->m_active.head; i != nullptr; i = i->m_roomNext) {
      o << " " << i->m_id << "/" << i->m_objectIndex << "@" << i->m_x << "," << i->m_y << " a" << i->m_alarm[0];
    }
    o << "\n deactivated";
    for (const CInstance* i = room->m_deactivated.head; i != nullptr; i = i->m_roomNext) o << " " << i->m_id;
    o << "\n views";
    for (const RoomView& v : room->m_views) o << " " << v.xview << "/" << v.cameraId;
    o << "\n";
  }
  o << "cameras";
  for (int32_t id = 0; id < CameraManager::NextId(); ++id) {
    if (const Camera* c = CameraManager::GetCamera(id)) o << " " << id << "@" << c->GetViewX();
  }
  o << " next " << CameraManager::NextId() << "\nkeys";
  for (int32_t k = 0; k < VirtualKeys_Count(); ++k) {
    const VirtualKey& v = VirtualKeys_Table()[k];
    if (v.flags != 0) o << " " << k << ":" << v.x1 << "," << v.key;
  }
  o << "\n";
  return o.str();
}

// Two rooms: a persistent one with tiles, visited and left, and a layered one that is current.
void BuildScene(SavedGameScope& scope) {
  lumarc::RoomSpec keep;
  keep.name = "rm_keep";
  keep.persistent = true;
  keep.instances = {roomfix::Record(roomfix::kPlain, 100101, 10, 20), roomfix::Record(roomfix::kDeep, 100102, 30, 40)};
  lumarc::RoomTileSpec t;
  t.id = 10000501;
  t.x = 64;
  keep.tiles = {t};
  lumarc::RoomSpec now = layerfix::LayeredRoom(
      "rm_now", {layerfix::InstancesLayer("Front", 7, -100, {100201}), layerfix::InstancesLayer("Back", 8, 100, {})},
      {roomfix::Record(roomfix::kFront, 100201, 5, 6)});
  now.width = 320;
  now.height = 200;
  lumarc::RoomSpec never;
  never.name = "rm_never";
  ASSERT_TRUE(scope.Rooms().Load({keep, now, never}));

  Enter(0);
  roomfix::Active()[0]->m_alarm[0] = 17;
  Leave();
  Enter(1);
  // Three legacy tiles with ids of their own.
  for (float x : {1.0f, 2.0f, 3.0f}) {
    RoomTile tile{x, 0, 0, 0, 0, 16, 16, 50 - x, 0, 1, 1, 0xFFFFFF, 1, true};
    g_RunRoom->AddTile(tile);
  }
  CInstance* sleeper = g_RunRoom->AddInstance(50, 60, roomfix::kDeep);
  sleeper->m_deactivated = true;
  DepthList_Remove(&g_RunRoom->m_active, sleeper);
  DeactivatedList_Append(&g_RunRoom->m_deactivated, sleeper);
  if (sleeper->m_object != nullptr) sleeper->m_object->RemoveInstance(sleeper);
  g_RunRoom->m_views[0].xview = 10;
  Camera* a = CameraManager::Create();
  a->SetViewX(12);
  Camera* b = CameraManager::Create();
  b->SetViewX(34);
  g_RunRoom->m_views[0].cameraId = b->GetID();
  const int32_t key = VirtualKey_FindFree();
  VirtualKeys_Table()[key] = VirtualKey{kVirtualKeyInUse, static_cast<int16_t>(key), 4, 5, 20, 21, 16, 16, 0, 0, 65, 0};
  g_run.score = 1200;
  g_captions[0] = "Gold: ";
}

}  // namespace

TEST(room_savegame, HeaderAndRoomBlockHaveTheirFixedBytes) {
  SavedGameScope scope(false);
  lumarc::RoomSpec spec;
  spec.name = "rm_tiny";
  spec.caption = "Tiny";
  spec.width = 64;
  spec.height = 48;
  spec.instances = {roomfix::Record(roomfix::kDeep, 100001, 8, 9)};
  ASSERT_TRUE(scope.Rooms().Load({spec}));
  Enter(0);
  g_RunRoom->m_views[0].xview = 10.75f;
  g_RunRoom->m_views[0].yview = -3.5f;
  g_run = SavedRunState{-1, 2, 300, true, false, "", 3, false, "", 87.5, true, "", -1, 41, true};
  g_captions[0] = "S";
  g_captions[1] = "";
  g_captions[2] = "HP";

  Buffer_Standard b(64, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&b));

  std::vector<uint8_t> want;
  auto s32 = [&want](int32_t v) {
    for (int k = 0; k < 4; ++k) want.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  auto f32 = [&s32](float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    s32(bits);
  };
  auto text = [&want](const char* t) { want.insert(want.end(), t, t + std::strlen(t) + 1); };
  // Header.
  s32(851), s32(4242), s32(0), s32(-1), s32(2), s32(300), s32(1), s32(0), text("S"), s32(3), s32(0), text("");
  const double health = 87.5;
  uint64_t hbits;
  std::memcpy(&hbits, &health, 8);
  s32(static_cast<int32_t>(hbits)), s32(static_cast<int32_t>(hbits >> 32));
  s32(1), text("HP"), s32(-1), s32(41), s32(1);
  // No globals, no flag bytes, no cameras; one running copy.
  s32(0), s32(0), s32(0);
  s32(1), s32(100001), s32(10000000), s32(1);
  // The room block up to its instances.
  text("Tiny"), s32(64), s32(48), s32(30), s32(0), s32(0xC0C0C0), s32(1);
  // The creation code text as the room holds it: a null text is written as the byte 4.
  text(g_RunRoom->m_creationCodeText != nullptr ? g_RunRoom->m_creationCodeText : "\x04");
  for (int g = 0; g < 8; ++g) {
    s32(0), s32(0), s32(-1), f32(0), f32(0), s32(1), s32(1), f32(0), f32(0), f32(1), f32(1), s32(0xFFFFFF), f32(1);
  }
  s32(0);
  for (int v = 0; v < 8; ++v) {
    s32(0), s32(v == 0 ? 10 : 0), s32(v == 0 ? -3 : 0), s32(640), s32(480), s32(0), s32(0), s32(640), s32(480);
    f32(0), s32(32), s32(32), s32(-1), s32(-1), s32(-1), s32(-1), s32(-1);
  }
  s32(0), s32(0);  // tiles, layers
  s32(1);          // active instances
  const std::vector<uint8_t> got = Bytes(b);
  ASSERT_GT(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    if (got[k] != want[k]) {
      ADD_FAILURE() << "first difference at byte " << k;
      break;
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())), want);

  // The instance record follows, item k at 4 x k bytes from its start, and the deactivated count.
  const auto at = static_cast<int32_t>(want.size());
  auto item = [&](int32_t k) {
    int32_t v;
    std::memcpy(&v, b.data + at + 4 * k, 4);
    return v;
  };
  auto itemF = [&](int32_t k) {
    float v;
    std::memcpy(&v, b.data + at + 4 * k, 4);
    return v;
  };
  EXPECT_EQ(item(0), 100001);
  EXPECT_EQ(item(2), roomfix::kDeep);
  EXPECT_EQ(itemF(14), 8.0f);
  EXPECT_EQ(itemF(15), 9.0f);
  EXPECT_EQ(item(64), 2);  // the game's two instance variables
  Buffer_Standard one(64, kBufferGrow, 1);
  Instance_Serialise(roomfix::Active()[0], &one);
  Buffer_Standard keys(64, kBufferGrow, 1);
  VirtualKeys_Save(&keys);
  EXPECT_EQ(got.size(), want.size() + static_cast<size_t>(one.position) + 4 + static_cast<size_t>(keys.position));

  // The view's x comes back cut to a whole number.
  g_RunRoom->m_views[0].xview = 99;
  b.position = 0;
  ASSERT_TRUE(GameLoad_FromBuffer(&b));
  EXPECT_EQ(g_RunRoom->m_views[0].xview, 10.0f);
  EXPECT_EQ(g_RunRoom->m_views[0].yview, -3.0f);
}

TEST(room_savegame, AWholeGameRoundTripsAndSavesTheSameBytesAgain) {
  SavedGameScope scope;
  BuildScene(scope);
  const std::vector<int32_t> tileIds = {g_RunRoom->m_tiles[0].id, g_RunRoom->m_tiles[1].id, g_RunRoom->m_tiles[2].id};
  const int32_t lastTile = g_LastTileId;
  const std::string before = Describe();
  Buffer_Standard saved(1024, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&saved));

  // Change everything the saved game holds: go elsewhere, move, add, destroy.
  Leave();
  Enter(2);
  g_RunRoom->AddInstance(1, 1, roomfix::kPlain);
  g_RunRoom->AddTile(RoomTile{9, 9, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, true});
  CameraManager::Destroy(0);
  CameraManager::Create();
  VirtualKeys_ClearAll();
  g_run.score = 5;
  g_captions[0] = "x";
  ASSERT_NE(Describe(), before);

  saved.position = 0;
  ASSERT_TRUE(GameLoad_FromBuffer(&saved));
  EXPECT_EQ(Describe(), before);
  EXPECT_EQ(g_RunRoomIndex, 1);
  EXPECT_EQ(g_LastTileId, lastTile);
  EXPECT_EQ((std::vector<int32_t>{g_RunRoom->m_tiles[0].id, g_RunRoom->m_tiles[1].id, g_RunRoom->m_tiles[2].id}), tileIds);

  // The current room's instances are reachable again; the kept room's are not until it is entered.
  CInstance* front = Instance_FindById(100201);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(roomfix::ObjectMembers(roomfix::kFront), std::vector<CInstance*>{front});
  EXPECT_TRUE(front->m_onLayer);
  EXPECT_EQ(front->m_layer, 7);
  EXPECT_EQ(Instance_FindById(100101), nullptr);
  EXPECT_TRUE(roomfix::ObjectMembers(roomfix::kPlain).empty());
  ASSERT_EQ(roomfix::Deactivated().size(), 1u);
  EXPECT_TRUE(roomfix::ObjectMembers(roomfix::kDeep).empty());  // deactivated: in no object list
  EXPECT_EQ(Instance_FindById(roomfix::Deactivated()[0]->m_id), roomfix::Deactivated()[0]);

  // A camera made after the load takes an id above the loaded ones.
  EXPECT_EQ(CameraManager::NextId(), g_RunRoom->m_views[0].cameraId + 1);

  // Nothing is lost or added: saving the loaded game gives the same bytes.
  Buffer_Standard again(1024, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&again));
  EXPECT_EQ(Bytes(again), Bytes(saved));

  // The kept room comes back on entry with its instances and its changed alarm.
  Leave();
  EXPECT_FALSE(Enter(0));
  ASSERT_EQ(roomfix::Active().size(), 2u);
  EXPECT_EQ(Instance_FindById(100101)->m_alarm[0], 17);
  EXPECT_EQ(g_RunRoom->m_tiles[0].id, 10000501);
}

TEST(room_savegame, DamagedForgedAndForeignDataChangeNothing) {
  SavedGameScope scope;
  BuildScene(scope);
  Buffer_Standard saved(1024, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&saved));
  const std::vector<uint8_t> good = Bytes(saved);
  Leave();
  Enter(2);
  g_RunRoom->AddInstance(3, 3, roomfix::kPlain);
  // The state to keep is that of a load (the next camera id follows the loaded ones), so a forged
  // word that loads can be undone by loading it again.
  Buffer_Standard current(1024, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&current));
  current.position = 0;
  ASSERT_TRUE(GameLoad_FromBuffer(&current));
  const std::string now = Describe();

  auto refused = [&](const std::vector<uint8_t>& bytes) {
    Buffer_Standard b(static_cast<int32_t>(bytes.size()) + 1, kBufferGrow, 1);
    if (!bytes.empty()) std::memcpy(b.data, bytes.data(), bytes.size());
    b.usedSize = static_cast<int32_t>(bytes.size());
    bool loaded = true;
    const std::string said = DebugPrinted([&] { loaded = GameLoad_FromBuffer(&b); });
    if (loaded) return false;
    EXPECT_EQ(b.position, 0);
    return said.find("WARNING: Game load failed") != std::string::npos;
  };
  auto with = [&good](size_t at, int32_t value) {
    std::vector<uint8_t> v = good;
    std::memcpy(v.data() + at, &value, 4);
    return v;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", with(0, 852)},
      {"another game", with(4, 4243)},
      {"current room out of range", with(8, 3)},
      {"current room never saved", with(8, 2)},
      {"pending change to no room", with(12, 99)},
      {"no virtual keys", std::vector<uint8_t>(good.begin(), good.end() - 8)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(refused(c.bytes)) << c.what;
    EXPECT_EQ(Describe(), now) << c.what;
  }
  // Cut anywhere, the data is refused whole.
  for (size_t cut = 0; cut < good.size(); cut += 13) {
    EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)))) << cut;
  }
  EXPECT_EQ(Describe(), now);
  // Any word before the keys' block made huge or negative: refused with nothing changed, or read
  // as a value.
  Buffer_Standard keys(64, kBufferGrow, 1);
  VirtualKeys_Save(&keys);
  for (size_t at = 0; at + 4 <= good.size() - static_cast<size_t>(keys.position); at += 4) {
    {
      const int32_t forged = at % 8 == 0 ? 0x7FFFFFFF : -2;
      Buffer_Standard b(static_cast<int32_t>(good.size()), kBufferGrow, 1);
      std::vector<uint8_t> bytes = with(at, forged);
      std::memcpy(b.data, bytes.data(), bytes.size());
      b.usedSize = static_cast<int32_t>(bytes.size());
      bool loaded = false;
      DebugPrinted([&] { loaded = GameLoad_FromBuffer(&b); });
      if (!loaded) {
        ASSERT_EQ(Describe(), now) << at;
      } else {
        // Put the game back the way it was for the next case.
        current.position = 0;
        ASSERT_TRUE(GameLoad_FromBuffer(&current));
        ASSERT_EQ(Describe(), now);
      }
    }
  }
  // The good data still loads.
  EXPECT_FALSE(refused(good));
  EXPECT_EQ(g_RunRoomIndex, 1);
}

TEST(room_savegame, TheQueueLoadsAtTheNextStepAndKeepsToOneFileLoad) {
  SavedGameScope scope;
  BuildScene(scope);
  const std::string before = Describe();
  const int32_t id = Buffer_Create(64, kBufferGrow, 1);
  IBuffer* mine = Buffer_Get(id);
  // A game's own buffer is written and read at its position.
  mine->position = 100;
  ASSERT_TRUE(GameSave_ToBuffer(id));
  EXPECT_EQ(mine->data[100], 851 & 0xFF);
  EXPECT_FALSE(GameSave_ToBuffer(id + 1000));

  g_run.score = 1;
  mine->position = 100;
  ASSERT_TRUE(GameLoad_Queue(id));
  EXPECT_EQ(g_run.score, 1);  // nothing happens before the step
  EXPECT_TRUE(GameLoad_PerformQueued());
  EXPECT_EQ(Describe(), before);
  EXPECT_FALSE(GameLoad_PerformQueued());  // the queue is empty again
  EXPECT_NE(Buffer_Get(id), nullptr);       // the game's buffer stays the game's

  // A buffer deleted after it was queued loads nothing.
  g_run.score = 2;
  mine->position = 100;
  ASSERT_TRUE(GameLoad_Queue(id));
  Buffer_DeleteIndex(id);
  EXPECT_FALSE(GameLoad_PerformQueued());
  EXPECT_EQ(g_run.score, 2);

  EXPECT_EQ(DebugPrinted([] { EXPECT_FALSE(GameLoad_Queue(77)); }), "WARNING: No buffer available for 77\n");
  EXPECT_EQ(DebugPrinted([] { EXPECT_FALSE(Game_Load(nullptr)); }), "WARNING: Game load failed, null filename passed\n");
}

TEST(room_savegame, GlobalsAndTheirFlagsComeBackAndAnotherCountIsAnError) {
  SavedGameScope scope;
  BuildScene(scope);
  KWObjectBase* savedGlobal = g_GlobalObject;
  g_GlobalObject = Variable_CreateGlobalObject(2, 2);
  GlobalVarFlags_Reset();
  Value_SetReal(g_GlobalObject->GetSlot(0), 6.5);
  Value_SetString(g_GlobalObject->GetSlot(1), "gem");
  uint8_t* flags = static_cast<uint8_t*>(MEMORY_ALLOC(3, true));
  flags[2] = 7;
  GlobalVarFlags_Replace(flags, 3);
  Buffer_Standard saved(1024, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&saved));

  Value_SetReal(g_GlobalObject->GetSlot(0), 1);
  GlobalVarFlags_Reset();
  saved.position = 0;
  ASSERT_TRUE(GameLoad_FromBuffer(&saved));
  EXPECT_EQ(g_GlobalObject->GetSlot(0)->real, 6.5);
  EXPECT_STREQ(Value_GetText(g_GlobalObject->GetSlot(1)), "gem");
  ASSERT_EQ(GlobalVarFlags_Count(), 3);
  EXPECT_EQ(GlobalVarFlags_Bytes()[2], 7);

  // Saved by a build of the game with one variable less: the load goes on and ends the game.
  static int ended;
  ended = 0;
  g_Services.gameEnd = [] { ++ended; };
  g_CompiledGameLink->instanceVariableCount = 1;
  Buffer_Standard older(1024, kBufferGrow, 1);
  ASSERT_TRUE(GameSave_Write(&older));
  g_CompiledGameLink->instanceVariableCount = 2;
  Value_SetReal(g_GlobalObject->GetSlot(0), 1);
  older.position = 0;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(GameLoad_FromBuffer(&older));
  const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Save game format has changed"), std::string::npos) << said;
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(g_GlobalObject->GetSlot(0)->real, 6.5);
  EXPECT_STREQ(Value_GetText(g_GlobalObject->GetSlot(1)), "gem");

  KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = savedGlobal;
  GlobalVarFlags_Replace(nullptr, 0);
}

namespace {

// A save area and program folder of the test's own.
class SaveArea {
 public:
  SaveArea() {
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedData_ = v;
    root_ = std::filesystem::path(testing::TempDir()) / "lumenar_savegame";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "program");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetGameName("SaveTest");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
  }
  ~SaveArea() {
    if (savedData_.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
    }
    LoadSave_SetGameName("SaveTest");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path Program() const { return root_ / "program"; }

 private:
  std::filesystem::path root_;
  std::string savedData_;
};

}  // namespace

TEST(room_savegame, FilesSaveAndLoadAndASecondFileLoadInOneStepIsIgnored) {
  SaveArea area;
  SavedGameScope scope;
  BuildScene(scope);
  const std::string before = Describe();
  ASSERT_TRUE(GameSave_ToFile("slot1.sav"));
  EXPECT_NE(DebugPrinted([] { EXPECT_FALSE(GameSave_ToFile("../outside.sav")); }).find("WARNING: Game save failed"),
            std::string::npos);

  g_run.score = 9;
  const int32_t firstFree = Buffer_FindFreeSlot();
  ASSERT_TRUE(Game_Load("slot1.sav"));
  const int32_t fileBuffer = GameLoad_QueuedBuffer();
  EXPECT_EQ(fileBuffer, firstFree);
  // The second load is refused and its own buffer goes with it.
  const int32_t nextFree = Buffer_FindFreeSlot();
  EXPECT_EQ(DebugPrinted([] { EXPECT_FALSE(Game_Load("slot1.sav")); }),
            "WARNING: Load game being ignored due to load game already queued\n");
  EXPECT_EQ(Buffer_FindFreeSlot(), nextFree);
  EXPECT_EQ(DebugPrinted([&] { EXPECT_FALSE(GameLoad_Queue(fileBuffer)); }),
            "WARNING: Load game being ignored due to load game already queued\n");

  EXPECT_TRUE(GameLoad_PerformQueued());
  EXPECT_EQ(Describe(), before);
  EXPECT_EQ(Buffer_Get(fileBuffer), nullptr);  // the file's buffer is gone after the load

  // A file missing from the save area is read from the program folder.
  std::filesystem::copy_file(std::filesystem::path(LoadSave_GetSaveRoot()) / "slot1.sav", area.Program() / "old.sav");
  g_run.score = 3;
  ASSERT_TRUE(Game_Load("old.sav"));
  EXPECT_TRUE(GameLoad_PerformQueued());
  EXPECT_EQ(g_run.score, 1200);
  EXPECT_NE(DebugPrinted([] { EXPECT_FALSE(Game_Load("none.sav")); }).find("not found"), std::string::npos);
}

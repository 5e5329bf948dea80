/*
 * Builds a small running game around a scripted Steam library and records what its one object
 * sees. Prepare sets up the object and room once per test, then lays out a new program folder and
 * opens the copied library to reach its state. The Start methods set the header's application id
 * before Steam reads it. A test then scripts the state through fake(), and Step pumps Steam and
 * the asynchronous requests, during which the object's behaviour appends to events_. TearDown
 * undoes the global changes, so tests in one process do not see each other's data.
 */
#include "steam_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "archive/archive_header.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "http/async_requests.h"
#include "archive/subsystem_loader.h"
#include "http/http_install.h"
#include "steam/steam_binding.h"
#include "steam/steam_install.h"
#include "sockets/net_fixture.h"
#include "platform/shared_library.h"
#include "room/running_room.h"
#include "runtime/builtin.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace steamfix {

namespace {

constexpr int32_t kAsyncCode = 14;

// Whole reals below 1e15 print as integers, so 3.0 gives "3" while 2.5 gives "2.5". Infinities,
// NaN and larger values take the %.9g branch. A value without text gives its kind number, so a
// comparison fails with something readable.
std::string Printed(const RValue& v) {
  if (v.kind == VALUE_INT64) return "i64:" + std::to_string(v.v64);
  if (v.kind == VALUE_REAL) {
    char text[64];
    if (std::isfinite(v.real) && v.real == std::floor(v.real) && std::fabs(v.real) < 1e15) {
      std::snprintf(text, sizeof text, "%.0f", v.real);
    } else {
      std::snprintf(text, sizeof text, "%.9g", v.real);
    }
    return text;
  }
  const char* text = Value_GetText(&v);
  return text != nullptr ? text : "<kind " + std::to_string(v.kind) + ">";
}

std::map<std::string, std::string> Snapshot(DsMap* map) {
  std::map<std::string, std::string> keys;
  if (map == nullptr) return keys;
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    keys[Printed(e->key)] = Printed(e->value);
  }
  return keys;
}

const char* LibraryFile(Library library) {
  switch (library) {
    case Library::Whole: return "libfake_steam.so";
    case Library::WithoutCallResults: return "libfake_steam_no_call_results.so";
    case Library::WithoutRunCallbacks: return "libfake_steam_no_run_callbacks.so";
    case Library::None: break;
  }
  return nullptr;
}

}  // namespace

void SteamTest::Prepare(Library library) {
  namespace fs = std::filesystem;
  // A test may call Prepare again for another library, so the game, room and handler are built
  // only the first time. The HTTP interface is saved before the subsystems load, because TearDown
  // puts that copy back.
  if (!prepared_) {
    savedHttp_ = g_Http;
    Subsystem_Load(kHttpSubsystem);
    Subsystem_Load(kSteamSubsystem);
    std::vector<objfix::EventSpec> events;
    // All sixteen events from 60 to 75 run the same code; the handler tells them apart by the
    // number in the event context.
    for (int32_t n = 60; n <= 75; ++n) events.push_back({EVENT_OTHER, n, kAsyncCode});
    ASSERT_TRUE(objfix::LoadObjects(image_, {objfix::Object("obj_steam", -100, events)}));
    game_.StartRoom();
    g_RunRoom->AddInstance(0, 0, 0);
    Object_Lists_Build();
    objfix::Behaviour(kAsyncCode) = [this](CInstance*, CInstance*) {
      Event e;
      e.number = g_EventContext.eventNumber;
      DsLock lock;
      DsMap* map = DsMap_GetByIndex(AsyncLoadMapId);
      e.keys = Snapshot(map);
      if (map != nullptr) {
        RValue key{};
        Value_SetString(&key, "results_list");
        DsMapEntry* list = map->Find(&key);
        Value_Free(&key);
        // The map holds the list's index as a real, and each list item is in turn the index of a
        // map. A missing key or list leaves results empty.
        CDS_List* results = list != nullptr ? DsList_Find(static_cast<int32_t>(list->value.real)) : nullptr;
        for (int32_t i = 0; results != nullptr && i < results->GetCount(); ++i) {
          e.results.push_back(Snapshot(DsMap_GetByIndex(static_cast<int32_t>(results->GetItem(i)->real))));
        }
      }
      events_.push_back(std::move(e));
    };
    prepared_ = true;
  }
  // On a second call the old handle and state pointer are dropped first, so nothing refers to the
  // previous folder's library.
  if (library_ != nullptr) SharedLibrary_Close(library_);
  library_ = nullptr;
  fake_ = nullptr;
  Steam_ResetForTest();
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  static int32_t layout = 0;
  // Test name, process id and a running counter keep folders apart, both between parallel test
  // processes and between two layouts in one test.
  root_ = fs::path(testing::TempDir()) /
          ("lumenar_steam_" + std::string(info->name()) + "_" + std::to_string(getpid()) + "_" + std::to_string(++layout));
  fs::remove_all(root_);
  program_ = root_ / "program";
  save_ = root_ / "data" / "Tarn";
  fs::create_directories(program_);
  fs::create_directories(save_);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  LoadSave_SetRoamingSaveArea(false);
  LoadSave_SetGameName("Tarn");
  LoadSave_SetProgramFolder(program_.c_str());
  const char* file = LibraryFile(library);
  // With Library::None fake_ stays null, so such a test must not call fake().
  if (file == nullptr) return;
  const fs::path copy = program_ / "libsteam_api.so";
  fs::copy_file(fs::path(LUMENAR_NET_FIXTURE_DIR) / file, copy);
  // The same file the runner will open: one copy of the library, one state.
  library_ = SharedLibrary_Open(copy.c_str());
  ASSERT_NE(library_, nullptr) << SharedLibrary_LastErrorText();
  auto state = reinterpret_cast<fakesteam::State* (*)()>(SharedLibrary_Symbol(library_, "FakeSteam_State"));
  ASSERT_NE(state, nullptr);
  fake_ = state();
}

void SteamTest::TearDown() {
  // Steam is reset while the library handle is still open; the handle is closed near the end and
  // the folder removed last.
  Steam_ResetForTest();
  BuiltinFunction_FreeAll();
  FileWhitelist_Clear();
  g_ArchiveHeader.steamAppId = 0;
  objfix::Behaviour(kAsyncCode) = nullptr;
  AsyncRequest_DeleteAll();
  FreeAllDataStructures();
  Buffer_FreeAll();
  g_Http = savedHttp_;
  if (library_ != nullptr) SharedLibrary_Close(library_);
  library_ = nullptr;
  LoadSave_SetProgramFolder("");
  std::filesystem::remove_all(root_);
}

std::string SteamTest::Start(int32_t appId) {
  g_ArchiveHeader.steamAppId = appId;
  return netfix::CaptureDebug([] { Steam_Init(); });
}

std::string SteamTest::StartBuiltins(int32_t appId) {
  BuiltinFunction_FreeAll();
  g_ArchiveHeader.steamAppId = appId;
  return netfix::CaptureDebug([] { Steam_RegisterFunctions(); });
}

void SteamTest::StartWithStats() {
  Start();
  ASSERT_TRUE(Steam_IsInitialised());
  // Post only queues the callback; the Step after it delivers it, so the statistics count as
  // received on return.
  fake().Post(UserStatsReceived_t{fake().appId, kSteamResultOK, fake().steamId});
  Step();
}

std::vector<Event> SteamTest::Step() {
  // Clearing first means the result holds this step's events alone.
  events_.clear();
  Steam_Update();
  Async_ProcessRequests();
  return events_;
}

std::vector<Event> SteamTest::StepCapturing(std::string* log) {
  std::vector<Event> seen;
  *log = netfix::CaptureDebug([&] { seen = Step(); });
  return seen;
}

}  // namespace steamfix

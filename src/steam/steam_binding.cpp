/*
 * Loads the Steam library at run time, binds its exported functions into a table of pointers and
 * keeps the client interfaces for other code. Steam_Init goes through fixed stages: app id file,
 * library, symbols, API start, then the setup of each service. A failure in loading, binding or
 * starting unloads the library and blocks later attempts. Steam_Update and Steam_Shutdown do
 * nothing unless the start succeeded. The register and unregister wrappers test their pointer, so
 * they do nothing while no library is bound.
 */
#include "steam/steam_binding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive_header.h"
#include "data/file_layer.h"
#include "steam/steam_callbacks.h"
#include "steam/steam_services.h"
#include "platform/shared_library.h"
#include "runtime/console.h"

// Set as the last step of StartApi and cleared once the API is shut down, so it still reads false
// while the services are being set up.
bool g_bSteamInitialised = false;

namespace {

// All pointers are null while no library is bound; FreeLibrary puts them back to that state.
struct EntryPoints {
  SteamApiInitFn init;
  SteamApiInitSafeFn initSafe;
  SteamClientFn client;
  SteamApiRunCallbacksFn runCallbacks;
  SteamApiShutdownFn shutdown;
  SteamApiGetHSteamUserFn getUser;
  SteamApiGetHSteamPipeFn getPipe;
  SteamApiRegisterCallbackFn registerCallback;
  SteamApiUnregisterCallbackFn unregisterCallback;
  SteamApiRegisterCallResultFn registerCallResult;
  SteamApiUnregisterCallResultFn unregisterCallResult;
};

// Keeps a failed start from being tried again: Steam_Init returns early from then on, until
// Steam_ResetForTest clears it.
bool g_startFailed = false;
bool g_bindFailed = false;
const char* g_failure = nullptr;
void* g_library = nullptr;
EntryPoints g_entry{};
SteamContext g_context{};

template <class Fn>
void Store(Fn* slot, void* symbol) {
  *slot = reinterpret_cast<Fn>(symbol);
}

// The entry points in their binding order.
struct Binder {
  // One row per exported name. A missing required symbol fails the whole binding, while a missing
  // optional one just leaves its pointer null.
  const char* name;
  bool required;
  void (*store)(void* symbol);
};
// The store functions capture nothing, so they convert to plain function pointers, and each one
// casts the symbol to the type of its own field. The three optional rows are covered by the null
// tests in the SteamBinding wrappers.
const Binder kEntryPoints[] = {
    {"SteamAPI_Init", true, [](void* s) { Store(&g_entry.init, s); }},
    {"SteamAPI_InitSafe", true, [](void* s) { Store(&g_entry.initSafe, s); }},
    {"SteamClient", true, [](void* s) { Store(&g_entry.client, s); }},
    {"SteamAPI_RunCallbacks", true, [](void* s) { Store(&g_entry.runCallbacks, s); }},
    {"SteamAPI_Shutdown", true, [](void* s) { Store(&g_entry.shutdown, s); }},
    {"SteamAPI_GetHSteamUser", true, [](void* s) { Store(&g_entry.getUser, s); }},
    {"SteamAPI_GetHSteamPipe", true, [](void* s) { Store(&g_entry.getPipe, s); }},
    {"SteamAPI_RegisterCallback", true, [](void* s) { Store(&g_entry.registerCallback, s); }},
    {"SteamAPI_UnregisterCallback", false, [](void* s) { Store(&g_entry.unregisterCallback, s); }},
    {"SteamAPI_RegisterCallResult", false, [](void* s) { Store(&g_entry.registerCallResult, s); }},
    {"SteamAPI_UnregisterCallResult", false, [](void* s) { Store(&g_entry.unregisterCallResult, s); }},
};

// Clearing the table along with the handle keeps anyone from calling into unloaded code. With no
// library open it does no harm, so it can be called twice.
void FreeLibrary() {
  if (g_library != nullptr) SharedLibrary_Close(g_library);
  g_library = nullptr;
  g_entry = EntryPoints{};
}

bool BindFunctions() {
  // The loop goes on after a missing symbol, so one run logs every name the library lacks.
  for (const Binder& b : kEntryPoints) {
    void* symbol = SharedLibrary_Symbol(g_library, b.name);
    b.store(symbol);
    if (symbol != nullptr) continue;
    DebugConsole.Output("ERROR: Failed to find function %s error %d\n", b.name, ENOENT);
    if (b.required) g_bindFailed = true;
  }
  return !g_bindFailed;
}

// The library comes from the program folder only: a path with a folder part is never looked up
// along the loader's search path, so nothing elsewhere on the system can stand in for it.
bool LoadSteamLib() {
  const std::string folder = LoadSave_GetProgramDirectory();
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += kSteamLibraryName;
  // With an empty program folder the path would be a bare file name, which the loader would search
  // for; the "./" gives it a folder part.
  if (path.find('/') == std::string::npos) path = "./" + path;
  g_library = File_ExistsOnDisk(path.c_str()) ? SharedLibrary_Open(path.c_str()) : nullptr;
  if (g_library == nullptr) {
    // If the file is absent the loader was never asked, so its last error would mean nothing here
    // and ENOENT is reported instead.
    const int32_t code = File_ExistsOnDisk(path.c_str()) ? SharedLibrary_LastErrorCode() : ENOENT;
    DebugConsole.Output("ERROR: Failed to load steam_api.dll error %d\n", code);
    g_failure = "Error loading steam_api.dll";
    return false;
  }
  // The library stays open on this failure; Steam_Init closes it through FreeLibrary.
  if (!BindFunctions()) {
    g_failure = "Failed to find steam api functions";
    return false;
  }
  return true;
}

// The text goes through "%s" so that a percent sign in it isn't taken as a format.
void WarningHook(int32_t /*severity*/, const char* text) { DebugConsole.Output("%s", text != nullptr ? text : ""); }

bool StartApi() {
  DebugConsole.Output("Steam - SteamAPI_InitSafe\n");
  if (!g_entry.initSafe()) {
    DebugConsole.Output("SteamAPI_InitSafe() failed\n");
    g_failure = "SteamAPI_InitSafe did not start the API";
    return false;
  }
  // SteamContext_Init may stop partway, so the context is emptied first and the interfaces it
  // doesn't reach read as null.
  SteamContext_Clear(&g_context);
  SteamContext_Init(&g_context);
  DebugConsole.Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  if (ISteamClient* client = g_entry.client()) client->SetWarningMessageHook(&WarningHook);
  DebugConsole.Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  DebugConsole.Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  DebugConsole.Output("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  DebugConsole.Output("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  DebugConsole.Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  g_bSteamInitialised = true;
  DebugConsole.Output("g_bSteamInitialised being set to true");
  return true;
}

// "steam_appid.txt" beside the program names the application to a library started outside the
// store's own launcher.
void WriteAppIdFile(int32_t appId) {
  // Trailing slashes are dropped because the path format adds its own.
  std::string folder = LoadSave_GetProgramDirectory();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  char path[1024];
  std::snprintf(path, sizeof path, "%s/steam_appid.txt", folder.c_str());
  DebugConsole.Output("steamfile:%s\n", path);
  // A negative id writes no file and is only logged with its sign turned, so -480 shows as 480.
  // Widening to 64 bits first lets even the lowest 32-bit value be negated without overflow.
  if (appId < 0) {
    DebugConsole.Output("Steam being initialised with appId %lld\n", -static_cast<long long>(appId));
    return;
  }
  FILE* file = File_OpenUTF8(path, "wb");
  if (file == nullptr) {
    DebugConsole.Output("Failed to open %s\n", path);
    return;
  }
  std::fprintf(file, "%d", appId);
  std::fclose(file);
}

}  // namespace

void Steam_Init() {
  // An earlier failed start also ends here, with the same message as a running API.
  if (g_bSteamInitialised || g_startFailed) {
    DebugConsole.Output("Steam already initialised\n");
    return;
  }
  const int32_t appId = g_ArchiveHeader.steamAppId;
  // Id 0 means no Steam at all: nothing is written or loaded, and no failure is recorded.
  if (appId == 0) return;
  WriteAppIdFile(appId);
  DebugConsole.Output("Steam_Init\n");
  if (LoadSteamLib()) {
    const bool started = StartApi();
    DebugConsole.Output("Steam_Init\n");
    if (started) {
      DebugConsole.Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  } else {
    DebugConsole.Output("Failed LoadSteamLib() call: %s\n", g_failure != nullptr ? g_failure : "");
  }
  // Both kinds of failure arrive here, from the load and from the API start. The shutdown entry
  // isn't called, since the API never came up.
  g_startFailed = true;
  if (g_failure != nullptr) {
    DebugConsole.Output("SteamInit failed: %s\n", g_failure);
  } else {
    DebugConsole.Output("SteamInit failed with no msg\n");
  }
  FreeLibrary();
}

bool Steam_IsInitialised() { return g_bSteamInitialised; }

void Steam_Update() {
  if (!g_bSteamInitialised) return;
  g_entry.runCallbacks();
  Steam_StoreStatsStep();
}

void Steam_Shutdown() {
  if (!g_bSteamInitialised) return;
  DebugConsole.Output("Steam_Shutdown\n");
  Steam_UserStats_Shutdown();
  Steam_RemoteStorage_Shutdown();
  Steam_Screenshots_Shutdown();
  Steam_Friends_Shutdown();
  Steam_UGC_Shutdown();
  // Handlers whose calls never answered go before the library that knows them.
  SteamCallResult_DeleteAll();
  // Has to run before FreeLibrary, which clears this pointer and closes the code behind it.
  g_entry.shutdown();
  // As g_startFailed stays false, a later Steam_Init may start the API again.
  g_bSteamInitialised = false;
  FreeLibrary();
}

const SteamContext& Steam_Context() { return g_context; }

void SteamContext_Clear(SteamContext* context) { *context = SteamContext{}; }

// Fills the context in a fixed order, and each assignment is tested by the && chain. If the
// library refuses one interface, that field and the ones after it keep null, the earlier ones stay
// filled and the result is false. The version strings have to match the interface types the
// program is built with, because they select the method layout behind each pointer.
bool SteamContext_Init(SteamContext* c) {
  ISteamClient* client = g_entry.client != nullptr ? g_entry.client() : nullptr;
  if (client == nullptr) return false;
  const HSteamUser u = g_entry.getUser();
  const HSteamPipe p = g_entry.getPipe();
  // Each step stops the walk at the first interface the library does not give.
  return (c->user = client->GetISteamUser(u, p, "SteamUser018")) != nullptr &&
         (c->friends = client->GetISteamFriends(u, p, "SteamFriends015")) != nullptr &&
         (c->utils = client->GetISteamUtils(p, "SteamUtils007")) != nullptr &&
         (c->matchmaking = client->GetISteamMatchmaking(u, p, "SteamMatchMaking009")) != nullptr &&
         (c->matchmakingServers = client->GetISteamMatchmakingServers(u, p, "SteamMatchMakingServers002")) !=
             nullptr &&
         (c->userStats = client->GetISteamUserStats(u, p, "STEAMUSERSTATS_INTERFACE_VERSION011")) != nullptr &&
         (c->apps = client->GetISteamApps(u, p, "STEAMAPPS_INTERFACE_VERSION007")) != nullptr &&
         (c->networking = client->GetISteamNetworking(u, p, "SteamNetworking005")) != nullptr &&
         (c->remoteStorage = client->GetISteamRemoteStorage(u, p, "STEAMREMOTESTORAGE_INTERFACE_VERSION013")) !=
             nullptr &&
         (c->screenshots = client->GetISteamScreenshots(u, p, "STEAMSCREENSHOTS_INTERFACE_VERSION002")) != nullptr &&
         (c->http = client->GetISteamHTTP(u, p, "STEAMHTTP_INTERFACE_VERSION002")) != nullptr &&
         (c->unifiedMessages =
              client->GetISteamUnifiedMessages(u, p, "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001")) != nullptr &&
         (c->controller = client->GetISteamController(u, p, "SteamController003")) != nullptr &&
         (c->ugc = client->GetISteamUGC(u, p, "STEAMUGC_INTERFACE_VERSION007")) != nullptr &&
         (c->appList = client->GetISteamAppList(u, p, "STEAMAPPLIST_INTERFACE_VERSION001")) != nullptr &&
         (c->music = client->GetISteamMusic(u, p, "STEAMMUSIC_INTERFACE_VERSION001")) != nullptr &&
         (c->musicRemote = client->GetISteamMusicRemote(u, p, "STEAMMUSICREMOTE_INTERFACE_VERSION001")) != nullptr &&
         (c->htmlSurface = client->GetISteamHTMLSurface(u, p, "STEAMHTMLSURFACE_INTERFACE_VERSION_003")) != nullptr &&
         (c->inventory = client->GetISteamInventory(u, p, "STEAMINVENTORY_INTERFACE_V001")) != nullptr &&
         (c->video = client->GetISteamVideo(u, p, "STEAMVIDEO_INTERFACE_V001")) != nullptr;
}

// The callback and call result wrappers let handlers register and unregister without knowing
// whether a library is bound; without the entry point the call is dropped silently.
void SteamBinding_RegisterCallback(CCallbackBase* callback, int32_t callbackId) {
  if (g_entry.registerCallback != nullptr) g_entry.registerCallback(callback, callbackId);
}
void SteamBinding_UnregisterCallback(CCallbackBase* callback) {
  if (g_entry.unregisterCallback != nullptr) g_entry.unregisterCallback(callback);
}
void SteamBinding_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  if (g_entry.registerCallResult != nullptr) g_entry.registerCallResult(callback, call);
}
void SteamBinding_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  if (g_entry.unregisterCallResult != nullptr) g_entry.unregisterCallResult(callback, call);
}

// Gives 0 as long as the context has no utils interface.
AppId_t Steam_AppId() { return g_context.utils != nullptr ? g_context.utils->GetAppID() : 0; }
// The upper half of a game id must be empty for a plain application. With app id 1000, the game id
// 1000 matches, but 4294968296 (2^32 + 1000) does not, although its lower half is the same.
bool Steam_IsOwnGameId(uint64_t gameId) {
  return (gameId >> 32) == 0 && static_cast<uint32_t>(gameId) == Steam_AppId();
}
// Without a user interface the answer is false, the same as for a user who is offline.
bool Steam_LoggedOn() { return g_context.user != nullptr && g_context.user->BLoggedOn(); }

// Shuts a running API down first, while its entry points are still bound, and then clears the
// failure flags so that Steam_Init can go through all its stages again. The FreeLibrary call here
// also covers the case where no start succeeded.
void Steam_ResetForTest() {
  if (g_bSteamInitialised) Steam_Shutdown();
  g_startFailed = false;
  g_bindFailed = false;
  g_failure = nullptr;
  FreeLibrary();
  SteamContext_Clear(&g_context);
}

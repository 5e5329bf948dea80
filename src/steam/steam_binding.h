// The Steam binding: libsteam_api.so loaded from the program folder and bound by name, the start
// that acquires the interfaces and starts the services, the per-step pump and the shutdown. Steam
// runs only when the archive header names an application; without the library it stays off and
// every Steam builtin answers its not-started value. Main thread only.
#pragma once
#include <cstdint>

#include "steam/steam_sdk.h"

// The interfaces acquired at start, in acquisition order; kept until the program ends. A missing
// one stops the acquisition and leaves the fields after it null.
struct SteamContext {
  ISteamUser* user;
  ISteamFriends* friends;
  ISteamUtils* utils;
  ISteamMatchmaking* matchmaking;
  ISteamMatchmakingServers* matchmakingServers;
  ISteamUserStats* userStats;
  ISteamApps* apps;
  ISteamNetworking* networking;
  ISteamRemoteStorage* remoteStorage;
  ISteamScreenshots* screenshots;
  ISteamHTTP* http;
  ISteamUnifiedMessages* unifiedMessages;
  ISteamController* controller;
  ISteamUGC* ugc;
  ISteamAppList* appList;
  ISteamMusic* music;
  ISteamMusicRemote* musicRemote;
  ISteamHTMLSurface* htmlSurface;
  ISteamInventory* inventory;
  ISteamVideo* video;
};

// Every Steam answer a script sees comes as this asynchronous event.
constexpr int32_t kSteamAsyncEvent = 69;

// The library's file name, looked for in the program folder only.
constexpr const char kSteamLibraryName[] = "libsteam_api.so";

extern bool g_bSteamInitialised;

// The whole start; run by Steam_RegisterFunctions during the builtin registration.
void Steam_Init();
bool Steam_IsInitialised();
// Once per step, after the network poll: the library's callbacks, then the statistics store.
void Steam_Update();
// The program's shutdown: the services, the library's own shutdown, the library.
void Steam_Shutdown();
// The registrar of the Steam group: starts Steam, then registers the Steam builtins.
void Steam_RegisterFunctions();

// The interfaces of the start (every field null before it or after a failed acquisition).
const SteamContext& Steam_Context();
bool SteamContext_Init(SteamContext* context);
void SteamContext_Clear(SteamContext* context);

// Registration through the bound entry points; a missing optional one is skipped.
void SteamBinding_RegisterCallback(CCallbackBase* callback, int32_t callbackId);
void SteamBinding_UnregisterCallback(CCallbackBase* callback);
void SteamBinding_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void SteamBinding_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);

// Whether the 64-bit game id of a callback is the running application's: low word the utils'
// application id, high word 0.
bool Steam_IsOwnGameId(uint64_t gameId);
// The running application's id (0 without the utils interface).
AppId_t Steam_AppId();
// The user's logon state (false without the user interface).
bool Steam_LoggedOn();

// Test support: every binding flag back to its state at process start (the library freed).
void Steam_ResetForTest();

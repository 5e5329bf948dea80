// The stand-in Steam library: answers from the scripted state of fake_steam.h and writes down
// every call. Built three ways: whole, without SteamAPI_RegisterCallResult, and without
// SteamAPI_RunCallbacks (a required entry point).
#include "fake_steam/fake_steam.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Plays the part of Steam for tests: exported C functions hand out interface objects whose answers
// come from this one state, and many calls leave a line in it. A test obtains the state through
// FakeSteam_State, sets the answers, runs the code under test and reads the records back. Requests
// that Steam would finish later return only a handle. Their results arrive when entries placed in
// the pending list are delivered by SteamAPI_RunCallbacks; nothing here fills that list, so the
// test decides what completes and when.
fakesteam::State g_state;

// Writes the call as name(argument), for example SetStat(kills), or StoreStats() when the argument
// is null. Tests can match the whole string.
void Note(const std::string& name, const char* argument = nullptr) {
  g_state.calls.push_back(name + "(" + (argument != nullptr ? argument : "") + ")");
}

// Starts a request that stays open: it takes the next handle and logs the call twice, once with
// its handle in asyncCalls and once in the plain call list. The counter moves on each time, so a
// result can be matched to its request by handle.
SteamAPICall_t Async(const char* what, const char* text = nullptr) {
  const SteamAPICall_t handle = g_state.nextCall++;
  g_state.asyncCalls.push_back({what, text != nullptr ? text : "", handle});
  Note(what, text);
  return handle;
}

// Cuts text that does not fit to size - 1 characters and always ends it with a zero when size is
// above 0. Passing the text through %s keeps percent signs in it literal.
void CopyText(char* dest, size_t size, const std::string& text) { std::snprintf(dest, size, "%s", text.c_str()); }

class User final : public ISteamUser {
 public:
  bool BLoggedOn() override { return g_state.loggedOn; }
  CSteamID GetSteamID() override { return g_state.steamId; }
};

class Friends final : public ISteamFriends {
 public:
  // The pointer leads into the state's own string, so it holds only until the test changes the
  // name.
  const char* GetPersonaName() override { return g_state.personaName.c_str(); }
  const char* GetFriendPersonaName(CSteamID user) override {
    auto it = g_state.personaNames.find(user);
    // An unknown user gets an empty string, not null.
    return it != g_state.personaNames.end() ? it->second.c_str() : "";
  }
  void ActivateGameOverlay(const char* dialog) override { Note("ActivateGameOverlay", dialog); }
  void ActivateGameOverlayToUser(const char* dialog, CSteamID user) override {
    // Both arguments go into one record separated by a comma, such as
    // ActivateGameOverlayToUser(chat,42). The temporary string lives until Note returns.
    Note("ActivateGameOverlayToUser", (std::string(dialog) + "," + std::to_string(user)).c_str());
  }
  void ActivateGameOverlayToWebPage(const char* url) override { Note("ActivateGameOverlayToWebPage", url); }
  void ActivateGameOverlayToStore(AppId_t app, int32_t) override {
    Note("ActivateGameOverlayToStore", std::to_string(app).c_str());
  }
  bool RequestUserInformation(CSteamID user, bool) override {
    Note("RequestUserInformation", std::to_string(user).c_str());
    return g_state.requestUserInformationAnswer;
  }
};

class Utils final : public ISteamUtils {
 public:
  AppId_t GetAppID() override { return g_state.appId; }
  bool IsOverlayEnabled() override { return g_state.overlayEnabled; }
};

// Integer and float stats live in separate maps, so a value set through one overload is not found
// through the other. The setters record the call first and change the map only when
// statCallsSucceed is set, so a refused call shows in the log but leaves the old value.
class UserStats final : public ISteamUserStats {
 public:
  // Reports success at once but queues no callback; a test that needs the stats to arrive adds
  // that event to the pending list.
  bool RequestCurrentStats() override {
    Note("RequestCurrentStats");
    return true;
  }
  bool GetStat(const char* name, int32_t* value) override {
    Note("GetStat", name);
    auto it = g_state.intStats.find(name);
    // A stat the test never gave fails and leaves *value untouched.
    if (it == g_state.intStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetStat(const char* name, float* value) override {
    Note("GetStat", name);
    auto it = g_state.floatStats.find(name);
    if (it == g_state.floatStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    Note("SetStat", name);
    if (g_state.statCallsSucceed) g_state.intStats[name] = value;
    return g_state.statCallsSucceed;
  }
  bool SetStat(const char* name, float value) override {
    Note("SetStat", name);
    if (g_state.statCallsSucceed) g_state.floatStats[name] = value;
    return g_state.statCallsSucceed;
  }
  bool UpdateAvgRateStat(const char* name, float count, double length) override {
    Note("UpdateAvgRateStat", name);
    // Stores count divided by length as the new value, so 30 over 10 gives 3. No running average
    // is kept; each call overwrites the last.
    if (g_state.statCallsSucceed) g_state.floatStats[name] = static_cast<float>(count / length);
    return g_state.statCallsSucceed;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    Note("GetAchievement", name);
    auto it = g_state.achievements.find(name);
    // An unknown achievement fails, while a known but locked one succeeds with *achieved false.
    if (it == g_state.achievements.end()) return false;
    *achieved = it->second;
    return true;
  }
  bool SetAchievement(const char* name) override {
    Note("SetAchievement", name);
    if (g_state.statCallsSucceed) g_state.achievements[name] = true;
    return g_state.statCallsSucceed;
  }
  bool ClearAchievement(const char* name) override {
    Note("ClearAchievement", name);
    // Clearing stores false instead of erasing the entry, so GetAchievement still succeeds
    // afterwards and reports it locked.
    if (g_state.statCallsSucceed) g_state.achievements[name] = false;
    return g_state.statCallsSucceed;
  }
  // The setters have already changed the maps, so this only records the call and gives the
  // scripted answer; a false answer rolls nothing back.
  bool StoreStats() override {
    Note("StoreStats");
    return g_state.storeStatsAnswer;
  }
  // Only the call and its flag are recorded; the stats and achievements in the state keep their
  // values.
  bool ResetAllStats(bool achievementsToo) override {
    Note("ResetAllStats", achievementsToo ? "true" : "false");
    return true;
  }
  SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t, int32_t) override {
    return Async("FindOrCreateLeaderboard", name);
  }
  SteamAPICall_t FindLeaderboard(const char* name) override { return Async("FindLeaderboard", name); }
  const char* GetLeaderboardName(SteamLeaderboard_t board) override {
    auto it = g_state.boardNames.find(board);
    return it != g_state.boardNames.end() ? it->second.c_str() : "";
  }
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t, int32_t, int32_t) override {
    // The record carries the board's name rather than its handle; a board missing from boardNames
    // is logged with an empty argument. The requested range is not recorded.
    return Async("DownloadLeaderboardEntries", GetLeaderboardName(board));
  }
  // Serves the same scripted rows for whatever entries handle is passed. An index outside them
  // fails and leaves the outputs untouched.
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t, int32_t index, LeaderboardEntry_t* entry,
                                     int32_t* details, int32_t max) override {
    if (index < 0 || static_cast<size_t>(index) >= g_state.rows.size()) return false;
    const fakesteam::Row& row = g_state.rows[static_cast<size_t>(index)];
    entry->user = row.user;
    entry->globalRank = row.rank;
    entry->score = row.score;
    // Reports the row's full detail count even when fewer fit. With 5 details and max 3, this says
    // 5 while three values are copied.
    entry->details = static_cast<int32_t>(row.details.size());
    entry->ugc = 0;
    const int32_t n = std::min<int32_t>(max, static_cast<int32_t>(row.details.size()));
    for (int32_t i = 0; i < n; ++i) details[i] = row.details[static_cast<size_t>(i)];
    return true;
  }
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                        const int32_t* details, int32_t count) override {
    // Copies the details, so the caller's array need only last through the call. A negative count
    // becomes an empty list instead of a backwards range.
    g_state.uploads.push_back({board, method, score, std::vector<int32_t>(details, details + std::max(count, 0))});
    return Async("UploadLeaderboardScore", GetLeaderboardName(board));
  }
};

class Apps final : public ISteamApps {
 public:
  const char* GetCurrentGameLanguage() override { return "english"; }
  const char* GetAvailableGameLanguages() override { return "english,german"; }
};

// Keeps cloud files as name and content pairs in memory, so no disk is touched. FileWrite,
// FileRead and FileDelete work on that map, while sharing, publishing and downloading only leave
// records.
class RemoteStorage final : public ISteamRemoteStorage {
 public:
  bool FileWrite(const char* name, const void* data, int32_t length) override {
    Note("FileWrite", name);
    // A refused write keeps the file's earlier content, though the attempt is already in the log.
    if (!g_state.fileWriteAnswer || length < 0) return false;
    // Building the string from pointer and length keeps zero bytes. A length of 0 makes an empty
    // file that still exists.
    g_state.files[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(length));
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t length) override {
    Note("FileRead", name);
    auto it = g_state.files.find(name);
    // A missing file reads as 0 bytes, the same answer as an empty one; FileExists tells them
    // apart.
    if (it == g_state.files.end()) return 0;
    // Copies no more than the file holds or the caller asks for: a 10-byte file read with length 4
    // yields its first 4 bytes and returns 4.
    const int32_t n = std::min<int32_t>(length, static_cast<int32_t>(it->second.size()));
    std::memcpy(data, it->second.data(), static_cast<size_t>(n));
    return n;
  }
  // Unlike FileDelete, this leaves the file in the map, so it can still be read.
  bool FileForget(const char* name) override {
    Note("FileForget", name);
    return true;
  }
  bool FileDelete(const char* name) override {
    Note("FileDelete", name);
    // erase returns how many entries went, so deleting a file that is not there gives false.
    return g_state.files.erase(name) > 0;
  }
  SteamAPICall_t FileShare(const char* name) override { return Async("FileShare", name); }
  bool SetSyncPlatforms(const char* name, int32_t) override {
    Note("SetSyncPlatforms", name);
    return true;
  }
  bool FileExists(const char* name) override { return g_state.files.count(name) > 0; }
  bool FilePersisted(const char* name) override { return g_state.files.count(name) > 0; }
  int32_t GetFileSize(const char* name) override {
    auto it = g_state.files.find(name);
    return it != g_state.files.end() ? static_cast<int32_t>(it->second.size()) : 0;
  }
  // The figures are fixed and do not follow what has been written.
  bool GetQuota(int32_t* total, int32_t* available) override {
    *total = 1000000;
    *available = 999000;
    return true;
  }
  bool IsCloudEnabledForAccount() override { return true; }
  bool IsCloudEnabledForApp() override { return true; }
  // Nothing is written to the location; a test that needs the file there must create it.
  SteamAPICall_t UGCDownloadToLocation(UGCHandle_t, const char* location, uint32_t) override {
    return Async("UGCDownloadToLocation", location);
  }
  SteamAPICall_t PublishWorkshopFile(const char* file, const char*, AppId_t, const char*, const char*, int32_t,
                                     const char* const*, int32_t, int32_t) override {
    return Async("PublishWorkshopFile", file);
  }
};

class Screenshots final : public ISteamScreenshots {
 public:
  ScreenshotHandle AddScreenshotToLibrary(const char* file, const char*, int32_t, int32_t) override {
    Note("AddScreenshotToLibrary", file);
    // Has the top bit set, so a caller that passes the handle through a signed 32-bit integer sees
    // -16.
    return 0xFFFFFFF0u;
  }
  void HookScreenshots(bool hook) override { Note("HookScreenshots", hook ? "true" : "false"); }
};

// Queries and item updates draw their handles from one counter, so the two never share a number.
// Calls that change a query or an update go through Setter, which records them without the handle.
class UGC final : public ISteamUGC {
 public:
  UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t, int32_t, int32_t, AppId_t, AppId_t,
                                             uint32_t) override {
    Note("CreateQueryUserUGCRequest", std::to_string(account).c_str());
    return g_state.nextHandle++;
  }
  UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t, int32_t, AppId_t, AppId_t, uint32_t) override {
    Note("CreateQueryAllUGCRequest");
    return g_state.nextHandle++;
  }
  SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
    return Async("SendQueryUGCRequest", std::to_string(query).c_str());
  }
  bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) override {
    // Results are looked up by query handle, so a test must file them under the number the create
    // call returned. An unscripted query or an index past its results fails without touching
    // *details.
    auto it = g_state.queryResults.find(query);
    if (it == g_state.queryResults.end() || index >= it->second.size()) return false;
    *details = it->second[index];
    return true;
  }
  // The scripted results stay in place, so the record of this call is the only sign that a query
  // was released.
  bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override {
    Note("ReleaseQueryUGCRequest", std::to_string(query).c_str());
    return true;
  }
  bool AddRequiredTag(UGCQueryHandle_t, const char* tag) override { return Setter("AddRequiredTag", tag); }
  bool AddExcludedTag(UGCQueryHandle_t, const char* tag) override { return Setter("AddExcludedTag", tag); }
  bool SetReturnLongDescription(UGCQueryHandle_t, bool) override { return Setter("SetReturnLongDescription"); }
  bool SetReturnTotalOnly(UGCQueryHandle_t, bool) override { return Setter("SetReturnTotalOnly"); }
  bool SetAllowCachedResponse(UGCQueryHandle_t, uint32_t) override { return Setter("SetAllowCachedResponse"); }
  bool SetCloudFileNameFilter(UGCQueryHandle_t, const char* name) override {
    return Setter("SetCloudFileNameFilter", name);
  }
  bool SetMatchAnyTag(UGCQueryHandle_t, bool) override { return Setter("SetMatchAnyTag"); }
  bool SetSearchText(UGCQueryHandle_t, const char* text) override { return Setter("SetSearchText", text); }
  bool SetRankedByTrendDays(UGCQueryHandle_t, uint32_t) override { return Setter("SetRankedByTrendDays"); }
  SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t) override {
    return Async("RequestUGCDetails", std::to_string(item).c_str());
  }
  SteamAPICall_t CreateItem(AppId_t, int32_t) override { return Async("CreateItem"); }
  UGCUpdateHandle_t StartItemUpdate(AppId_t, PublishedFileId_t item) override {
    Note("StartItemUpdate", std::to_string(item).c_str());
    return g_state.nextHandle++;
  }
  bool SetItemTitle(UGCUpdateHandle_t, const char* title) override { return Setter("SetItemTitle", title); }
  bool SetItemDescription(UGCUpdateHandle_t, const char* text) override { return Setter("SetItemDescription", text); }
  bool SetItemVisibility(UGCUpdateHandle_t, int32_t) override { return Setter("SetItemVisibility"); }
  bool SetItemTags(UGCUpdateHandle_t, const char* const* tags, int32_t count) override {
    // Replaces the previous list before the scripted answer is given, so a refused call still
    // shows its tags here.
    g_state.lastTags.assign(tags, tags + count);
    return Setter("SetItemTags");
  }
  bool SetItemContent(UGCUpdateHandle_t, const char* folder) override { return Setter("SetItemContent", folder); }
  bool SetItemPreview(UGCUpdateHandle_t, const char* file) override { return Setter("SetItemPreview", file); }
  SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t, const char* note) override {
    return Async("SubmitItemUpdate", note);
  }
  // Gives the three scripted progress values for any update handle and records nothing, so
  // repeated polling does not fill the call list.
  int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t* processed, uint64_t* total) override {
    *processed = g_state.updateProcessed;
    *total = g_state.updateTotal;
    return g_state.updateStatus;
  }
  // The subscribed list does not change here; a test that wants the item to appear adds it there
  // itself.
  SteamAPICall_t SubscribeItem(PublishedFileId_t item) override {
    return Async("SubscribeItem", std::to_string(item).c_str());
  }
  SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override {
    return Async("UnsubscribeItem", std::to_string(item).c_str());
  }
  uint32_t GetNumSubscribedItems() override { return static_cast<uint32_t>(g_state.subscribed.size()); }
  uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
    // With 5 subscriptions and max 3, the first three are copied and 3 is returned.
    const uint32_t n = std::min<uint32_t>(max, static_cast<uint32_t>(g_state.subscribed.size()));
    for (uint32_t i = 0; i < n; ++i) items[i] = g_state.subscribed[i];
    return n;
  }
  uint32_t GetItemState(PublishedFileId_t item) override {
    auto it = g_state.installed.find(item);
    return it != g_state.installed.end() ? it->second.state : 0;
  }
  bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                          uint32_t* stamp) override {
    auto it = g_state.installed.find(item);
    // The item must be listed and have the bit of value 4 in its state: state 5 passes, state 3
    // fails. On failure the outputs stay as they were.
    if (it == g_state.installed.end() || (it->second.state & 4) == 0) return false;
    *size = it->second.sizeOnDisk;
    CopyText(folder, folderSize, it->second.folder);
    *stamp = 0;
    return true;
  }
  bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override {
    // Any listed item reports 10 of 20 bytes whatever its state; an unlisted one fails.
    if (g_state.installed.count(item) == 0) return false;
    *downloaded = 10;
    *total = 20;
    return true;
  }

 private:
  // One flag answers for all the query and update setters. The call is recorded before the answer,
  // so refused calls appear in the log too.
  bool Setter(const char* name, const char* argument = nullptr) {
    Note(name, argument);
    return g_state.setterAnswer;
  }
};

// These objects hold no data of their own, so one of each serves every user and pipe.
User g_user;
Friends g_friends;
Utils g_utils;
UserStats g_stats;
Apps g_apps;
RemoteStorage g_remote;
Screenshots g_screenshots;
UGC g_ugc;
// Each interface without a class here gets the address of its own byte, which makes its pointer
// distinct and not null. There is no object behind it, so a call through it would be invalid. The
// highest index in use is 19; an index of 20 needs a larger array.
char g_opaque[20];  // the interfaces the runner keeps but never calls

// Records the version string even when the interface is withheld, so a test sees what was asked
// for. Setting missingInterface to an index makes that one getter return null; a value matching no
// index withholds nothing.
template <class T>
T* Give(int32_t index, const char* version, T* object) {
  g_state.versions.push_back(version);
  return g_state.missingInterface == index ? nullptr : object;
}
template <class T>
T* Opaque(int32_t index, const char* version) {
  return Give(index, version, reinterpret_cast<T*>(&g_opaque[index]));
}

// The number in each getter is the interface's identity: missingInterface selects by it and
// g_opaque is indexed by it. The numbers must stay unique and in step with the tests. User and
// pipe handles are ignored.
class Client final : public ISteamClient {
 public:
  ISteamUser* GetISteamUser(HSteamUser, HSteamPipe, const char* v) override { return Give(0, v, &g_user); }
  ISteamFriends* GetISteamFriends(HSteamUser, HSteamPipe, const char* v) override { return Give(1, v, &g_friends); }
  ISteamUtils* GetISteamUtils(HSteamPipe, const char* v) override { return Give(2, v, &g_utils); }
  ISteamMatchmaking* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamMatchmaking>(3, v);
  }
  ISteamMatchmakingServers* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamMatchmakingServers>(4, v);
  }
  ISteamUserStats* GetISteamUserStats(HSteamUser, HSteamPipe, const char* v) override {
    return Give(5, v, &g_stats);
  }
  ISteamApps* GetISteamApps(HSteamUser, HSteamPipe, const char* v) override { return Give(6, v, &g_apps); }
  ISteamNetworking* GetISteamNetworking(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamNetworking>(7, v);
  }
  ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char* v) override {
    return Give(8, v, &g_remote);
  }
  ISteamScreenshots* GetISteamScreenshots(HSteamUser, HSteamPipe, const char* v) override {
    return Give(9, v, &g_screenshots);
  }
  ISteamHTTP* GetISteamHTTP(HSteamUser, HSteamPipe, const char* v) override { return Opaque<ISteamHTTP>(10, v); }
  ISteamUnifiedMessages* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamUnifiedMessages>(11, v);
  }
  ISteamController* GetISteamController(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamController>(12, v);
  }
  ISteamUGC* GetISteamUGC(HSteamUser, HSteamPipe, const char* v) override { return Give(13, v, &g_ugc); }
  ISteamAppList* GetISteamAppList(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamAppList>(14, v);
  }
  ISteamMusic* GetISteamMusic(HSteamUser, HSteamPipe, const char* v) override { return Opaque<ISteamMusic>(15, v); }
  ISteamMusicRemote* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamMusicRemote>(16, v);
  }
  ISteamHTMLSurface* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamHTMLSurface>(17, v);
  }
  ISteamInventory* GetISteamInventory(HSteamUser, HSteamPipe, const char* v) override {
    return Opaque<ISteamInventory>(18, v);
  }
  ISteamVideo* GetISteamVideo(HSteamUser, HSteamPipe, const char* v) override { return Opaque<ISteamVideo>(19, v); }
  // Only stored; a test can take the hook from the state and call it itself.
  void SetWarningMessageHook(SteamWarningHook hook) override { g_state.warningHook = hook; }
};

Client g_client;

// Matches object and id together, since one object may be registered for several ids. The build
// without SteamAPI_RunCallbacks has no caller for it, hence maybe_unused.
[[maybe_unused]] bool StillRegistered(CCallbackBase* callback, int32_t id) {
  for (const auto& c : g_state.callbacks) {
    if (c.first == callback && c.second == id) return true;
  }
  return false;
}

}  // namespace

// C linkage keeps the names unmangled so they can be looked up by name, and default visibility
// exports them even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// Returns the live state, not a copy, so changes take effect on the next call. The library owns
// it.
FAKE_EXPORT fakesteam::State* FakeSteam_State() { return &g_state; }

// Shares its answer with SteamAPI_InitSafe but leaves no record, so the log shows only the latter.
FAKE_EXPORT bool SteamAPI_Init() { return g_state.initSafe; }
FAKE_EXPORT bool SteamAPI_InitSafe() {
  Note("SteamAPI_InitSafe");
  return g_state.initSafe;
}
FAKE_EXPORT ISteamClient* SteamClient() { return g_state.clientGiven ? &g_client : nullptr; }
#ifndef FAKE_STEAM_WITHOUT_RUN_CALLBACKS
FAKE_EXPORT void SteamAPI_RunCallbacks() {
  ++g_state.runCallbacks;
  std::vector<fakesteam::Pending> due;
  // Taking the whole list first means an event queued by a handler waits for the next call, and
  // the loop never walks a vector that is growing.
  due.swap(g_state.pending);
  for (fakesteam::Pending& p : due) {
    if (p.isResult) {
      auto it = g_state.callResults.find(p.call);
      // A result nobody registered for is dropped, not kept for a later call.
      if (it == g_state.callResults.end()) continue;
      CCallbackBase* handler = it->second;
      // Removed before the handler runs, so each registration fires once and the handler may
      // register again without that new entry being erased. The iterator is not used after this,
      // since the handler may change the map.
      g_state.callResults.erase(it);
      handler->Run(p.bytes.data(), p.ioFailure, p.call);
      continue;
    }
    // A handler may unregister others (or itself): each is checked again before it runs.
    const auto targets = g_state.callbacks;
    // Walks a copy, because a handler that registers or unregisters would invalidate iterators
    // into the real list. Callbacks added during the event first hear the next one.
    for (const auto& c : targets) {
      if (c.second == p.callbackId && StillRegistered(c.first, c.second)) c.first->Run(p.bytes.data());
    }
  }
}
#endif
// Only counts the call; registrations and pending events stay in the state.
FAKE_EXPORT void SteamAPI_Shutdown() { ++g_state.shutdowns; }
FAKE_EXPORT HSteamUser SteamAPI_GetHSteamUser() { return 1; }
FAKE_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() { return 2; }
// Each call adds its own pair, so an object registered for two ids has two entries, and one
// registered twice for the same id runs twice per event.
FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id) {
  g_state.callbacks.emplace_back(callback, id);
}
FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
  auto& list = g_state.callbacks;
  // Drops every id the object was registered for, and does nothing if it has none.
  list.erase(std::remove_if(list.begin(), list.end(), [callback](const auto& c) { return c.first == callback; }),
             list.end());
}
#ifndef FAKE_STEAM_WITHOUT_CALL_RESULTS
FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  // A call has one handler; registering a second one replaces the first.
  g_state.callResults[call] = callback;
}
#endif
// Goes by the call handle alone, so it removes whichever handler is registered for it. A handle
// already delivered or never registered is ignored.
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase*, SteamAPICall_t call) {
  g_state.callResults.erase(call);
}

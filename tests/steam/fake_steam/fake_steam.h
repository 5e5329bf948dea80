// The stand-in Steam library of the net tests and its script. The library (fake_steam.cpp, built as
// libfake_steam*.so) exports the eleven entry points and serves the interfaces of steam/steam_sdk.h;
// a test copies it into its program folder as libsteam_api.so, opens the same file to reach this
// state through FakeSteam_State, scripts the answers and reads back every call that was made.
// Answers to callbacks and calls wait in `pending` until the runner's next SteamAPI_RunCallbacks.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "steam/steam_sdk.h"

namespace fakesteam {

struct AsyncCall {
  std::string what;  // "FindLeaderboard", "UploadLeaderboardScore", ...
  std::string text;  // its first text argument, "" when none
  SteamAPICall_t handle;
};

struct Upload {
  SteamLeaderboard_t board;
  int32_t method;
  int32_t score;
  std::vector<int32_t> details;
};

struct Row {
  CSteamID user;
  int32_t rank;
  int32_t score;
  std::vector<int32_t> details;
};

struct InstalledItem {
  uint64_t sizeOnDisk;
  std::string folder;
  uint32_t state;
};

struct Pending {
  bool isResult;
  int32_t callbackId;
  SteamAPICall_t call;
  std::vector<uint8_t> bytes;
  bool ioFailure;
};

struct State {
  // ---- The start ----
  bool initSafe = true;
  bool clientGiven = true;
  int32_t missingInterface = -1;  // the acquisition index (0 user ... 19 video) that answers null
  AppId_t appId = 480;
  bool loggedOn = true;
  CSteamID steamId = 0x0110000100000abcULL;
  bool overlayEnabled = true;

  // ---- Statistics ----
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::map<std::string, bool> achievements;
  bool statCallsSucceed = true;
  bool storeStatsAnswer = true;

  // ---- Leaderboards ----
  std::map<SteamLeaderboard_t, std::string> boardNames;
  std::vector<Row> rows;  // what every download's entries handle serves
  std::vector<Upload> uploads;

  // ---- Friends ----
  std::string personaName = "Player One";
  std::map<CSteamID, std::string> personaNames;
  bool requestUserInformationAnswer = false;

  // ---- Cloud ----
  std::map<std::string, std::string> files;
  bool fileWriteAnswer = true;

  // ---- Workshop ----
  std::vector<PublishedFileId_t> subscribed;
  std::map<PublishedFileId_t, InstalledItem> installed;
  std::map<UGCQueryHandle_t, std::vector<SteamUGCDetails_t>> queryResults;
  std::vector<std::string> lastTags;
  int32_t updateStatus = 0;
  uint64_t updateProcessed = 0, updateTotal = 0;
  bool setterAnswer = true;

  // ---- What the runner did ----
  std::vector<std::string> versions;  // interface version texts in acquisition order
  std::vector<std::string> calls;     // "Name(first argument)" of every interface call
  std::vector<AsyncCall> asyncCalls;
  std::vector<std::pair<CCallbackBase*, int32_t>> callbacks;
  std::map<SteamAPICall_t, CCallbackBase*> callResults;
  SteamWarningHook warningHook = nullptr;
  int32_t runCallbacks = 0;
  int32_t shutdowns = 0;
  SteamAPICall_t nextCall = 100;
  uint64_t nextHandle = 5000;

  std::vector<Pending> pending;

  // A callback record for every registered callback of its id.
  template <class Record>
  void Post(const Record& record) {
    pending.push_back({false, Record::kCallbackId, 0, Bytes(record), false});
  }
  // The answer of one call.
  template <class Record>
  void Answer(SteamAPICall_t call, const Record& record, bool ioFailure = false) {
    pending.push_back({true, Record::kCallbackId, call, Bytes(record), ioFailure});
  }
  // The handle of the last asynchronous call of that kind, 0 when none.
  SteamAPICall_t Last(const std::string& what) const {
    for (auto it = asyncCalls.rbegin(); it != asyncCalls.rend(); ++it) {
      if (it->what == what) return it->handle;
    }
    return 0;
  }
  int32_t Count(const std::string& what) const {
    int32_t n = 0;
    for (const AsyncCall& c : asyncCalls) n += c.what == what ? 1 : 0;
    return n;
  }
  int32_t CallCount(const std::string& prefix) const {
    int32_t n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  bool Registered(int32_t callbackId) const {
    for (const auto& c : callbacks) {
      if (c.second == callbackId) return true;
    }
    return false;
  }

 private:
  template <class Record>
  static std::vector<uint8_t> Bytes(const Record& record) {
    std::vector<uint8_t> bytes(sizeof(Record) == 0 ? 1 : sizeof(Record));
    std::memcpy(bytes.data(), &record, sizeof(Record));
    return bytes;
  }
};

}  // namespace fakesteam

extern "C" fakesteam::State* FakeSteam_State();

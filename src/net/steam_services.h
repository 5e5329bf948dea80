// The Steam services over the binding: user statistics, achievements and leaderboards; the cloud
// files and the older workshop publish; screenshots; the overlay and persona names; workshop items.
// Each runs from its Init (the binding's start) to its Shutdown; operations are called by the Steam
// builtins only while Steam is started and answer their failure value when an interface is missing.
#pragma once
#include <cstdint>

#include "net/steam_sdk.h"

// ---- Statistics and achievements ----
void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
// Once per step: stores the statistics while a change waits and they have been received.
void Steam_StoreStatsStep();
bool Steam_StatsReceived();
bool Steam_StatsChanged();

// Each answers 0 without asking the library before the statistics have arrived.
double Steam_SetAchievement(const char* name);
double Steam_GetAchievement(const char* name);
double Steam_ClearAchievement(const char* name);
double Steam_SetStatInt(const char* name, int32_t value);
double Steam_SetStatFloat(const char* name, double value);
double Steam_SetStatAvgRate(const char* name, double count, double sessionLength);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
void Steam_ResetAllStats(bool achievementsToo);

// ---- Leaderboards ----
// 1 when a find-or-create was started or is under way, 0 when not logged on.
double Leaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
// The post id, -1 when not logged on. bufferIndex -1 uploads no details.
int32_t Leaderboard_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool force);
// The request id of the download's record, -1 when not logged on.
int32_t Leaderboard_DownloadScores(const char* name, int32_t requestKind, int32_t rangeStart, int32_t rangeEnd);
void Leaderboards_Init();
void Leaderboards_Shutdown();
// The leaderboard names kept (test support and logs): their count and the i-th.
int32_t Leaderboards_Count();
const char* Leaderboards_Name(int32_t i);

// ---- Cloud files, publish ----
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
// ---- Screenshots ----
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
// ---- Friends and the overlay ----
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
// ---- Workshop items ----
void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// The Steam services over the binding: user statistics, achievements and leaderboards; the cloud
// files and the older workshop publish; screenshots; the overlay and persona names; workshop items.
// Each runs from its Init (the binding's start) to its Shutdown; operations are called by the Steam
// builtins only while Steam is started and answer their failure value when an interface is missing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "steam/steam_sdk.h"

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

// ---- Cloud operations (1 or 0 unless said otherwise) ----
double SteamCloud_IsEnabledForApp();
double SteamCloud_IsEnabledForAccount();
double SteamCloud_QuotaTotal();
double SteamCloud_QuotaFree();
double SteamCloud_FilePersisted(const char* name);
double SteamCloud_FileExists(const char* name);
double SteamCloud_FileSize(const char* name);
double SteamCloud_FileDelete(const char* name);
// Sends at most the text's own bytes, whatever length the script gives.
double SteamCloud_FileWrite(const char* name, const char* data, int32_t length);
double SteamCloud_FileWriteFile(const char* name, const char* localFile);
// The file's content, "" on any failure.
std::string SteamCloud_FileRead(const char* name);
double SteamCloud_FileShare(const char* name);
double SteamCloud_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                      const char* description);
// The local file of a name: the save area's when there, else the program folder's; "" when neither.
std::string Steam_LocalFilePath(const char* name);

// ---- Screenshots, overlay, persona names, user and application ----
// Reads and clears the request flag.
double Steam_TakeScreenshotRequested();
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
double Steam_IsOverlayEnabled();
double Steam_IsOverlayActivated();
double Steam_ActivateOverlay(int32_t index);
double Steam_ActivateOverlayBrowser(const char* url);
double Steam_ActivateOverlayUser(const char* dialog, int64_t user);
double Steam_ActivateOverlayStore(int32_t app);
std::string Steam_PersonaName();
// The request id; a name already known is posted (event 69) before this returns.
double Steam_RequestUserPersonaName(int64_t user);
double Steam_IsUserLoggedOn();
int64_t Steam_UserSteamId();
double Steam_UserAccountId();
double Steam_ApplicationId();
std::string Steam_CurrentGameLanguage();
std::string Steam_AvailableLanguages();

// ---- Workshop items ----
// Asynchronous operations answer their request id; the answer comes as an event 69 map with "id".
double SteamUGC_CreateItem(int32_t consumerApp, int32_t fileType);
int64_t SteamUGC_StartItemUpdate(int32_t consumerApp, int64_t item);
double SteamUGC_SetItemTitle(int64_t update, const char* title);
double SteamUGC_SetItemDescription(int64_t update, const char* description);
double SteamUGC_SetItemVisibility(int64_t update, int32_t visibility);
// 0 without a call when there is no tag.
double SteamUGC_SetItemTags(int64_t update, const std::vector<std::string>& tags);
double SteamUGC_SetItemContent(int64_t update, const char* folder);
double SteamUGC_SetItemPreview(int64_t update, const char* file);
double SteamUGC_SubmitItemUpdate(int64_t update, const char* changeNote);
double SteamUGC_GetItemUpdateProgress(int64_t update, int32_t mapId);
double SteamUGC_SubscribeItem(int64_t item);
double SteamUGC_UnsubscribeItem(int64_t item);
double SteamUGC_NumSubscribedItems();
double SteamUGC_GetSubscribedItems(int32_t listId);
double SteamUGC_GetItemInstallInfo(int64_t item, int32_t mapId);
double SteamUGC_GetItemUpdateInfo(int64_t item, int32_t mapId);
double SteamUGC_RequestItemDetails(int64_t item, int32_t maxAgeSeconds);
int64_t SteamUGC_CreateQueryUser(int32_t listKind, int32_t matchKind, int32_t sortOrder, int32_t page);
int64_t SteamUGC_CreateQueryUserEx(int32_t listKind, int32_t matchKind, int32_t sortOrder, int32_t page,
                                   int32_t account, int32_t creatorApp, int32_t consumerApp);
int64_t SteamUGC_CreateQueryAll(int32_t queryKind, int32_t matchKind, int32_t page);
int64_t SteamUGC_CreateQueryAllEx(int32_t queryKind, int32_t matchKind, int32_t page, int32_t creatorApp,
                                  int32_t consumerApp);
double SteamUGC_QuerySetCloudFileNameFilter(int64_t query, const char* name);
double SteamUGC_QuerySetMatchAnyTag(int64_t query, int32_t flag);
double SteamUGC_QuerySetSearchText(int64_t query, const char* text);
double SteamUGC_QuerySetRankedByTrendDays(int64_t query, int32_t days);
double SteamUGC_QueryAddRequiredTag(int64_t query, const char* tag);
double SteamUGC_QueryAddExcludedTag(int64_t query, const char* tag);
double SteamUGC_QuerySetReturnLongDescription(int64_t query, int32_t flag);
double SteamUGC_QuerySetReturnTotalOnly(int64_t query, int32_t flag);
double SteamUGC_QuerySetAllowCachedResponse(int64_t query, int32_t maxAgeSeconds);
double SteamUGC_SendQuery(int64_t query);
// -1 without a call when the destination name would leave the save area.
double SteamUGC_Download(int64_t file, const char* destination);

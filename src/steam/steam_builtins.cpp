// The Steam builtins: each answers its not-started value while Steam is off and reads its
// arguments only once it is started. Registering the group is what starts Steam.
#include <string>
#include <vector>

#include "steam/steam_binding.h"
#include "steam/steam_services.h"
#include "runtime/builtin_kit.h"
#include "runtime/value.h"

namespace {

// A real answer with its not-started value.
#define STEAM_REAL(name, offValue, expr)  \
  RZL_BUILTIN(name) {                     \
    Result_Real(result, offValue);        \
    if (!g_bSteamInitialised) return;     \
    Result_Real(result, (expr));          \
  }
// A text answer, empty while Steam is off.
#define STEAM_TEXT(name, expr)                      \
  RZL_BUILTIN(name) {                               \
    Result_String(result, "");                      \
    if (!g_bSteamInitialised) return;               \
    const std::string answer = (expr);              \
    Result_String(result, answer.c_str());          \
  }
// An int64 answer, -1 while Steam is off.
#define STEAM_INT64(name, expr)           \
  RZL_BUILTIN(name) {                     \
    Result_Int64(result, -1);             \
    if (!g_bSteamInitialised) return;     \
    Result_Int64(result, (expr));         \
  }

// ---- Overlay, cloud, screenshots, user and application ----
STEAM_REAL(F_SteamActivateOverlay, -1, Steam_ActivateOverlay(Arg_GetInt32(args, 0)))
STEAM_REAL(F_SteamIsOverlayEnabled, -1, Steam_IsOverlayEnabled())
STEAM_REAL(F_SteamIsOverlayActivated, -1, Steam_IsOverlayActivated())
STEAM_TEXT(F_SteamGetPersonaName, Steam_PersonaName())
RZL_BUILTIN(F_SteamInitialised) { Result_Real(result, g_bSteamInitialised ? 1 : 0); }
// The cloud answers split two kinds of no: -1 comes from the macro while Steam is off, 0 from the
// service when the storage interface is missing or the operation fails. A script that tests only
// for "not 1" merges the two. steam_file_write hands its count on unchecked because the service
// limits it: "hello" with 10 sends 5 bytes, with -1 sends none. steam_file_share and
// steam_publish_workshop_file answer 1 once the upload has been requested; the outcome arrives
// later and goes to the console. steam_file_read answers an empty text for Steam off, a missing
// file and an empty file alike.
STEAM_REAL(F_SteamIsCloudEnabledForApp, -1, SteamCloud_IsEnabledForApp())
STEAM_REAL(F_SteamIsCloudEnabledForAccount, -1, SteamCloud_IsEnabledForAccount())
STEAM_REAL(F_SteamFilePersisted, -1, SteamCloud_FilePersisted(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamGetQuotaTotal, -1, SteamCloud_QuotaTotal())
STEAM_REAL(F_SteamGetQuotaFree, -1, SteamCloud_QuotaFree())
STEAM_REAL(F_SteamFileWrite, -1,
           SteamCloud_FileWrite(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2)))
STEAM_REAL(F_SteamFileWriteFile, -1, SteamCloud_FileWriteFile(Arg_GetString(args, 0), Arg_GetString(args, 1)))
STEAM_TEXT(F_SteamFileRead, SteamCloud_FileRead(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamFileDelete, -1, SteamCloud_FileDelete(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamFileExists, -1, SteamCloud_FileExists(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamFileSize, -1, SteamCloud_FileSize(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamFileShare, -1, SteamCloud_FileShare(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamPublishWorkshopFile, -1,
           SteamCloud_PublishWorkshopFile(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2),
                                          Arg_GetString(args, 3)))
STEAM_REAL(F_SteamIsScreenshotRequested, -1, Steam_TakeScreenshotRequested())
STEAM_REAL(F_SteamSendScreenshot, -1,
           Steam_SendScreenshot(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)))
STEAM_REAL(F_SteamIsUserLoggedOn, -1, Steam_IsUserLoggedOn())
STEAM_INT64(F_SteamGetUserSteamId, Steam_UserSteamId())
STEAM_TEXT(F_SteamCurrentGameLanguage, Steam_CurrentGameLanguage())
STEAM_TEXT(F_SteamAvailableLanguages, Steam_AvailableLanguages())
STEAM_REAL(F_SteamActivateOverlayBrowser, 0, Steam_ActivateOverlayBrowser(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamActivateOverlayUser, 0, Steam_ActivateOverlayUser(Arg_GetString(args, 0), Arg_GetInt64(args, 1)))
STEAM_REAL(F_SteamActivateOverlayStore, 0, Steam_ActivateOverlayStore(Arg_GetInt32(args, 0)))
STEAM_REAL(F_SteamGetUserPersonaName, 0, Steam_RequestUserPersonaName(Arg_GetInt64(args, 0)))

// ---- Statistics, achievements, leaderboards ----
STEAM_REAL(F_SteamSetAchievement, -1, Steam_SetAchievement(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamGetAchievement, -1, Steam_GetAchievement(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamClearAchievement, -1, Steam_ClearAchievement(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamSetStatInt, -1, Steam_SetStatInt(Arg_GetString(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamSetStatFloat, -1, Steam_SetStatFloat(Arg_GetString(args, 0), Arg_GetReal(args, 1)))
STEAM_REAL(F_SteamSetStatAvgRate, -1,
           Steam_SetStatAvgRate(Arg_GetString(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2)))
STEAM_REAL(F_SteamGetStatInt, -1, Steam_GetStatInt(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamGetStatFloat, -1, Steam_GetStatFloat(Arg_GetString(args, 0)))
STEAM_REAL(F_SteamGetStatAvgRate, -1, Steam_GetStatFloat(Arg_GetString(args, 0)))
// The two resets set no result in any state.
RZL_BUILTIN(F_SteamResetAllStats) {
  // The body is written by hand, so it needs its own started check; the macros that normally
  // supply one also set a result. The flag is the only difference between the two resets: false
  // here, true in the one below.
  if (g_bSteamInitialised) Steam_ResetAllStats(false);
}
// Takes the same path as steam_reset_all_stats with the flag turned on, so a change to the reset
// itself belongs in Steam_ResetAllStats, where both builtins get it.
RZL_BUILTIN(F_SteamResetAllStatsAchievements) {
  // The caller's result is left as it was, so a script cannot tell from the answer whether the
  // reset ran or Steam was off.
  if (g_bSteamInitialised) Steam_ResetAllStats(true);
}
// Three answers are possible: -1 while Steam is off, 0 once it is started but the statistics have
// not come in, 1 when they have. The score builtins that follow are fixed forms of two service
// calls. An upload without a buffer passes -1 as the third argument, and one without the Ext
// ending passes false as the last: steam_upload_score_ext("a", 500, true) becomes
// Leaderboard_UploadScore("a", 500, -1, true). The downloads differ in their second argument: 0
// for the plain range, 1 around the user, 2 for friends, which takes no range from the script and
// passes 0 and 0.
STEAM_REAL(F_SteamStatsReady, -1, Steam_StatsReceived() ? 1 : 0)
STEAM_REAL(F_SteamCreateLeaderboard, -1,
           Leaderboard_Create(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)))
STEAM_REAL(F_SteamUploadScore, -1, Leaderboard_UploadScore(Arg_GetString(args, 0), Arg_GetInt32(args, 1), -1, false))
STEAM_REAL(F_SteamDownloadScoresAroundUser, -1,
           Leaderboard_DownloadScores(Arg_GetString(args, 0), 1, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)))
STEAM_REAL(F_SteamDownloadScores, -1,
           Leaderboard_DownloadScores(Arg_GetString(args, 0), 0, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)))
STEAM_REAL(F_SteamDownloadFriendsScores, -1, Leaderboard_DownloadScores(Arg_GetString(args, 0), 2, 0, 0))
STEAM_REAL(F_SteamUploadScoreBuffer, -1,
           Leaderboard_UploadScore(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), false))
STEAM_REAL(F_SteamUploadScoreExt, -1,
           Leaderboard_UploadScore(Arg_GetString(args, 0), Arg_GetInt32(args, 1), -1, Arg_GetBool(args, 2)))
STEAM_REAL(F_SteamUploadScoreBufferExt, -1,
           Leaderboard_UploadScore(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                   Arg_GetBool(args, 3)))
STEAM_REAL(F_SteamGetAppId, -1, Steam_ApplicationId())
STEAM_REAL(F_SteamGetUserAccountId, -1, Steam_UserAccountId())

// ---- Workshop items ----
STEAM_REAL(F_SteamUgcDownload, -1, SteamUGC_Download(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcCreateItem, -1, SteamUGC_CreateItem(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)))
RZL_BUILTIN(F_SteamUgcStartItemUpdate) {
  // No result is set before this check, unlike in the builtins made by STEAM_INT64. While Steam is
  // off the script therefore sees whatever the caller had placed in the result, and not -1.
  if (!g_bSteamInitialised) return;
  // The update handle is answered as an int64 because it must come back bit for bit as argument 0
  // of the item setters and the submit. A double holds every whole number only up to
  // 9007199254740992, so a handle of 9007199254740993 answered as a real would return one lower
  // and name another update. Argument 1 is read at 64 bits for the same reason, while argument 0
  // fits in 32.
  Result_Int64(result, SteamUGC_StartItemUpdate(Arg_GetInt32(args, 0), Arg_GetInt64(args, 1)));
}
// The item setters share one pattern: argument 0 is the handle that steam_ugc_start_item_update
// answered, read with Arg_GetInt64 to keep all its bits, and argument 1 is the new value. They
// belong between the start of an update and its submit, since the submit is what sends the
// collected changes. The answer is the service's own number, with -1 put in place first for Steam
// being off.
STEAM_REAL(F_SteamUgcSetItemTitle, -1, SteamUGC_SetItemTitle(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcSetItemDescription, -1,
           SteamUGC_SetItemDescription(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcSetItemVisibility, -1, SteamUGC_SetItemVisibility(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
RZL_BUILTIN(F_SteamUgcSetItemTags) {
  // This builtin is written out because its second argument has to be gathered in a loop, which
  // the single expression of STEAM_REAL cannot hold. It keeps the macro's order all the same: the
  // not-started value first, so that the early return below already leaves a valid answer.
  Result_Real(result, -1);
  // The check stands before the first use of args, which keeps the group's rule that arguments are
  // read only once Steam is started.
  if (!g_bSteamInitialised) return;
  // The handle is taken before the tags are looked at, so an argument 1 of the wrong kind does not
  // stop the call: it goes ahead with this handle and an empty list.
  const int64_t update = Arg_GetInt64(args, 0);
  // The texts of the array's first row, in order; values of other kinds are passed over.
  std::vector<std::string> tags;
  // The array is reached in place through the argument itself, without a copy. It is only read
  // here, and the tag texts are copied out into strings of their own.
  const RValue& tagArray = args[1];
  // The order of the tests matters. The mask strips the extra bits from the kind so that only the
  // base kind is compared; arr is looked at only for an array, rowCount only when arr is not null,
  // and rows[0] below only when there is at least one row. A value that fails a test, such as a
  // plain string or an array without rows, leaves the list empty.
  if ((tagArray.kind & kValueKindMask) == VALUE_ARRAY && tagArray.arr != nullptr && tagArray.arr->rowCount > 0) {
    // Further rows of a two-dimensional array are ignored: with "a" and "b" in row 0 and "c" in
    // row 1, the tags are "a" and "b".
    const ArrayRow& row = tagArray.arr->rows[0];
    // A row of length 0 runs no step, which gives the same empty list as a value that is not an
    // array.
    for (int32_t i = 0; i < row.length; ++i) {
      const RValue& cell = row.cells[i];
      // Numbers are skipped and not turned into text, so the remaining tags close up: "rpg", 5,
      // "2d" gives the two tags "rpg" and "2d". The kind is masked here for the same reason as
      // above.
      if ((cell.kind & kValueKindMask) != VALUE_STRING) continue;
      // The text may come back null even for a cell of the string kind, and building a std::string
      // from a null pointer is undefined behaviour, hence the test in the next line.
      const char* text = Value_GetText(&cell);
      // A null text still counts as a tag, an empty one, so the list has one entry for each string
      // cell of the row. Duplicates are kept as well.
      tags.emplace_back(text != nullptr ? text : "");
    }
  }
  // Replaces the -1 with the service's answer. The call is made even when no tag was found, so
  // what an empty list means is decided by SteamUGC_SetItemTags and not here.
  Result_Real(result, SteamUGC_SetItemTags(update, tags));
}
// The rest of the group follows two handle chains. An update handle goes through the setters to
// the submit and can be asked for its progress. A query handle comes from one of the four create
// builtins, passes through the query_set and query_add builtins and ends in steam_ugc_send_query,
// so filters have to be set before the send. Query handles are answered through STEAM_INT64 and
// read back with Arg_GetInt64, again to keep every bit. The on and off switches of a query are
// read as int32 and passed on as numbers, so their reading as true or false is left to the
// service.
STEAM_REAL(F_SteamUgcSetItemContent, -1, SteamUGC_SetItemContent(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcSetItemPreview, -1, SteamUGC_SetItemPreview(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcSubmitItemUpdate, -1,
           SteamUGC_SubmitItemUpdate(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcGetItemUpdateProgress, -1,
           SteamUGC_GetItemUpdateProgress(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcSubscribeItem, -1, SteamUGC_SubscribeItem(Arg_GetInt64(args, 0)))
STEAM_REAL(F_SteamUgcUnsubscribeItem, -1, SteamUGC_UnsubscribeItem(Arg_GetInt64(args, 0)))
STEAM_REAL(F_SteamUgcNumSubscribedItems, -1, SteamUGC_NumSubscribedItems())
STEAM_REAL(F_SteamUgcGetSubscribedItems, -1, SteamUGC_GetSubscribedItems(Arg_GetInt32(args, 0)))
STEAM_REAL(F_SteamUgcGetItemInstallInfo, -1,
           SteamUGC_GetItemInstallInfo(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcGetItemUpdateInfo, -1, SteamUGC_GetItemUpdateInfo(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcRequestItemDetails, -1,
           SteamUGC_RequestItemDetails(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_INT64(F_SteamUgcCreateQueryUser, SteamUGC_CreateQueryUser(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1),
                                                                 Arg_GetInt32(args, 2), Arg_GetInt32(args, 3)))
STEAM_INT64(F_SteamUgcCreateQueryUserEx,
            SteamUGC_CreateQueryUserEx(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5),
                                       Arg_GetInt32(args, 6)))
STEAM_INT64(F_SteamUgcCreateQueryAll,
            SteamUGC_CreateQueryAll(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)))
STEAM_INT64(F_SteamUgcCreateQueryAllEx,
            SteamUGC_CreateQueryAllEx(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                      Arg_GetInt32(args, 3), Arg_GetInt32(args, 4)))
STEAM_REAL(F_SteamUgcQuerySetCloudFilenameFilter, -1,
           SteamUGC_QuerySetCloudFileNameFilter(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcQuerySetMatchAnyTag, -1,
           SteamUGC_QuerySetMatchAnyTag(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcQuerySetSearchText, -1,
           SteamUGC_QuerySetSearchText(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcQuerySetRankedByTrendDays, -1,
           SteamUGC_QuerySetRankedByTrendDays(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcQueryAddRequiredTag, -1,
           SteamUGC_QueryAddRequiredTag(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcQueryAddExcludedTag, -1,
           SteamUGC_QueryAddExcludedTag(Arg_GetInt64(args, 0), Arg_GetString(args, 1)))
STEAM_REAL(F_SteamUgcQuerySetReturnLongDescription, -1,
           SteamUGC_QuerySetReturnLongDescription(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcQuerySetReturnTotalOnly, -1,
           SteamUGC_QuerySetReturnTotalOnly(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcQuerySetAllowCachedResponse, -1,
           SteamUGC_QuerySetAllowCachedResponse(Arg_GetInt64(args, 0), Arg_GetInt32(args, 1)))
STEAM_REAL(F_SteamUgcSendQuery, -1, SteamUGC_SendQuery(Arg_GetInt64(args, 0)))

#undef STEAM_REAL
#undef STEAM_TEXT
#undef STEAM_INT64

constexpr BuiltinRow kSteamRows[] = {
    {"steam_activate_overlay", &F_SteamActivateOverlay, 1, 0},
    {"steam_is_overlay_enabled", &F_SteamIsOverlayEnabled, 0, 0},
    {"steam_is_overlay_activated", &F_SteamIsOverlayActivated, 0, 0},
    {"steam_get_persona_name", &F_SteamGetPersonaName, 0, 0},
    {"steam_initialised", &F_SteamInitialised, 0, 0},
    {"steam_is_cloud_enabled_for_app", &F_SteamIsCloudEnabledForApp, 0, 0},
    {"steam_is_cloud_enabled_for_account", &F_SteamIsCloudEnabledForAccount, 0, 0},
    {"steam_file_persisted", &F_SteamFilePersisted, 1, 0},
    {"steam_get_quota_total", &F_SteamGetQuotaTotal, 0, 0},
    {"steam_get_quota_free", &F_SteamGetQuotaFree, 0, 0},
    {"steam_file_write", &F_SteamFileWrite, 3, 0},
    {"steam_file_write_file", &F_SteamFileWriteFile, 2, 0},
    {"steam_file_read", &F_SteamFileRead, 1, 0},
    {"steam_file_delete", &F_SteamFileDelete, 1, 0},
    {"steam_file_exists", &F_SteamFileExists, 1, 0},
    {"steam_file_size", &F_SteamFileSize, 1, 0},
    {"steam_file_share", &F_SteamFileShare, 1, 0},
    {"steam_publish_workshop_file", &F_SteamPublishWorkshopFile, 4, 0},
    {"steam_is_screenshot_requested", &F_SteamIsScreenshotRequested, 0, 0},
    {"steam_send_screenshot", &F_SteamSendScreenshot, 3, 0},
    {"steam_is_user_logged_on", &F_SteamIsUserLoggedOn, 0, 0},
    {"steam_get_user_steam_id", &F_SteamGetUserSteamId, 0, 0},
    {"steam_current_game_language", &F_SteamCurrentGameLanguage, 1, 0},
    {"steam_available_languages", &F_SteamAvailableLanguages, 1, 0},
    {"steam_activate_overlay_browser", &F_SteamActivateOverlayBrowser, 1, 0},
    {"steam_activate_overlay_user", &F_SteamActivateOverlayUser, 2, 0},
    {"steam_activate_overlay_store", &F_SteamActivateOverlayStore, 1, 0},
    {"steam_get_user_persona_name", &F_SteamGetUserPersonaName, 1, 0},
    {"steam_set_achievement", &F_SteamSetAchievement, 1, 0},
    {"steam_get_achievement", &F_SteamGetAchievement, 1, 0},
    {"steam_clear_achievement", &F_SteamClearAchievement, 1, 0},
    {"steam_set_stat_int", &F_SteamSetStatInt, 2, 0},
    {"steam_set_stat_float", &F_SteamSetStatFloat, 2, 0},
    {"steam_set_stat_avg_rate", &F_SteamSetStatAvgRate, 3, 0},
    {"steam_get_stat_int", &F_SteamGetStatInt, 1, 0},
    {"steam_get_stat_float", &F_SteamGetStatFloat, 1, 0},
    {"steam_get_stat_avg_rate", &F_SteamGetStatAvgRate, 1, 0},
    {"steam_reset_all_stats", &F_SteamResetAllStats, 0, 0},
    {"steam_reset_all_stats_achievements", &F_SteamResetAllStatsAchievements, 0, 0},
    {"steam_stats_ready", &F_SteamStatsReady, 0, 0},
    {"steam_create_leaderboard", &F_SteamCreateLeaderboard, 3, 0},
    {"steam_upload_score", &F_SteamUploadScore, 2, 0},
    {"steam_download_scores_around_user", &F_SteamDownloadScoresAroundUser, 3, 0},
    {"steam_download_scores", &F_SteamDownloadScores, 3, 0},
    {"steam_download_friends_scores", &F_SteamDownloadFriendsScores, 1, 0},
    {"steam_upload_score_buffer", &F_SteamUploadScoreBuffer, 3, 0},
    {"steam_upload_score_ext", &F_SteamUploadScoreExt, 3, 0},
    {"steam_upload_score_buffer_ext", &F_SteamUploadScoreBufferExt, 4, 0},
    {"steam_get_app_id", &F_SteamGetAppId, 0, 0},
    {"steam_get_user_account_id", &F_SteamGetUserAccountId, 0, 0},
    {"steam_ugc_download", &F_SteamUgcDownload, 2, 0},
    {"steam_ugc_create_item", &F_SteamUgcCreateItem, 2, 0},
    {"steam_ugc_start_item_update", &F_SteamUgcStartItemUpdate, 2, 0},
    {"steam_ugc_set_item_title", &F_SteamUgcSetItemTitle, 2, 0},
    {"steam_ugc_set_item_description", &F_SteamUgcSetItemDescription, 2, 0},
    {"steam_ugc_set_item_visibility", &F_SteamUgcSetItemVisibility, 2, 0},
    {"steam_ugc_set_item_tags", &F_SteamUgcSetItemTags, 2, 0},
    {"steam_ugc_set_item_content", &F_SteamUgcSetItemContent, 2, 0},
    {"steam_ugc_set_item_preview", &F_SteamUgcSetItemPreview, 2, 0},
    {"steam_ugc_submit_item_update", &F_SteamUgcSubmitItemUpdate, 2, 0},
    {"steam_ugc_get_item_update_progress", &F_SteamUgcGetItemUpdateProgress, 2, 0},
    {"steam_ugc_subscribe_item", &F_SteamUgcSubscribeItem, 1, 0},
    {"steam_ugc_unsubscribe_item", &F_SteamUgcUnsubscribeItem, 1, 0},
    {"steam_ugc_num_subscribed_items", &F_SteamUgcNumSubscribedItems, 0, 0},
    {"steam_ugc_get_subscribed_items", &F_SteamUgcGetSubscribedItems, 1, 0},
    {"steam_ugc_get_item_install_info", &F_SteamUgcGetItemInstallInfo, 2, 0},
    {"steam_ugc_get_item_update_info", &F_SteamUgcGetItemUpdateInfo, 2, 0},
    {"steam_ugc_request_item_details", &F_SteamUgcRequestItemDetails, 2, 0},
    {"steam_ugc_create_query_user", &F_SteamUgcCreateQueryUser, 4, 0},
    {"steam_ugc_create_query_user_ex", &F_SteamUgcCreateQueryUserEx, 7, 0},
    {"steam_ugc_create_query_all", &F_SteamUgcCreateQueryAll, 3, 0},
    {"steam_ugc_create_query_all_ex", &F_SteamUgcCreateQueryAllEx, 5, 0},
    {"steam_ugc_query_set_cloud_filename_filter", &F_SteamUgcQuerySetCloudFilenameFilter, 2, 0},
    {"steam_ugc_query_set_match_any_tag", &F_SteamUgcQuerySetMatchAnyTag, 2, 0},
    {"steam_ugc_query_set_search_text", &F_SteamUgcQuerySetSearchText, 2, 0},
    {"steam_ugc_query_set_ranked_by_trend_days", &F_SteamUgcQuerySetRankedByTrendDays, 2, 0},
    {"steam_ugc_query_add_required_tag", &F_SteamUgcQueryAddRequiredTag, 2, 0},
    {"steam_ugc_query_add_excluded_tag", &F_SteamUgcQueryAddExcludedTag, 2, 0},
    {"steam_ugc_query_set_return_long_description", &F_SteamUgcQuerySetReturnLongDescription, 2, 0},
    {"steam_ugc_query_set_return_total_only", &F_SteamUgcQuerySetReturnTotalOnly, 2, 0},
    {"steam_ugc_query_set_allow_cached_response", &F_SteamUgcQuerySetAllowCachedResponse, 2, 0},
    {"steam_ugc_send_query", &F_SteamUgcSendQuery, 1, 0},
};
// Stops the build when a row is added or lost without this number being changed too. It checks the
// count alone: a name paired with the wrong function, or a wrong argument count in a row, still
// compiles. A new builtin therefore needs its body, its row and this number.
static_assert(sizeof kSteamRows / sizeof kSteamRows[0] == 82);

}  // namespace

// Both steps run once for the group, and the rows are added whatever came of the start. A game
// that uses the steam builtins thus finds their names registered even where Steam is off, and gets
// the not-started answers from the check in each body.
void Steam_RegisterFunctions() {
  // Gives no result to test; success shows only in g_bSteamInitialised. The builtins read that
  // flag on every call and not at registration, so they follow a later change such as the
  // shutdown.
  Steam_Init();
  // The table is a constant with static storage, so the names and function pointers in it stay
  // valid until the program ends.
  Builtin_AddRows(kSteamRows);
}

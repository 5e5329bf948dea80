// The service stubs as tables: a row names the builtin, its argument count and flag, the arguments
// it reads (so their type errors stay), its fixed answer and the line it prints. Rows with checks of
// their own carry a handler.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "http/async_requests.h"
#include "runner/achievement_cache.h"
#include "runner/service_stubs.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// The fixed results a generic row can give. With kNone the result is not written at all, so the
// builtin leaves it as the caller prepared it.
enum class StubAnswer : uint8_t { kNone, kZero, kMinusOne, kEmptyText, kIdle };

// One builtin. With a null handler the row is served by F_ServiceStub, which finds it again by
// name and uses reads, answer and line. With a handler of its own those three fields have no
// effect, and the rows below leave them empty.
struct ServiceStubRow {
  // Both the name registered for scripts and the key CurrentRow searches by. It must be unique
  // across the stub and push tables, because the index keeps the first row added under a name.
  const char* name;
  BuiltinHandler handler;  // null: the table's own handler
  // The count given at registration; -1 stands for any count.
  int32_t argc;
  // Handed on to BuiltinFunction_Add as it is; the stub code does not read it.
  uint8_t flag;
  // May be shorter than argc, and the arguments past its end are then ignored: ads_setup takes two
  // arguments but reads only the first.
  const char* reads;  // a letter an argument, in order: s a text, i an integer
  StubAnswer answer;
  const char* line;  // printed on DebugConsole; null for none
};

// Used both as the line of generic rows and by the two tile handlers, so a change of wording
// reaches them together.
constexpr const char* kWinphoneLine = "Windows Phone functionality not supported on this platform\n";
constexpr const char* kPushLine = "Push notification functionality not supported on this platform\n";
constexpr const char* kSlotError = "Illegal advertising slot number";

// Declared ahead because of a cycle: F_ServiceStub needs the lookup, the lookup needs the tables,
// and the tables name handlers defined in between.
const ServiceStubRow* CurrentRow();

// Reads only the arguments given: a count-0 or any-count row may be called with fewer.
void ReadArguments(const char* reads, const RValue* args, int32_t argc) {
  // The null and terminator tests come before the count test, so the letters are never read past
  // their end. For "siii" with two arguments given, one text and one integer are read and the loop
  // stops.
  for (int32_t i = 0; reads != nullptr && reads[i] != '\0' && i < argc; ++i) {
    // The values are thrown away; the calls are made for the type errors they raise. Any letter
    // other than s is read as an integer, so a mistyped letter in a row goes unnoticed here.
    if (reads[i] == 's') {
      (void)Arg_GetString(args, i);
    } else {
      (void)Arg_GetInt32(args, i);
    }
  }
}

// The switch names each enumerator and has no default, so a new answer needs its own case or it
// behaves like kNone.
void Answer(RValue& result, StubAnswer answer) {
  switch (answer) {
    case StubAnswer::kNone: break;
    case StubAnswer::kZero: Result_Real(result, 0); break;
    case StubAnswer::kMinusOne: Result_Real(result, -1); break;
    case StubAnswer::kEmptyText: Result_String(result, ""); break;
    case StubAnswer::kIdle: Result_String(result, "IDLE"); break;
  }
}

// Handler for the rows without one of their own. The macro supplies the result, argc and args that
// the body uses. Nothing passed in says which builtin was called, so the row is looked up first;
// then the arguments are read, the line is printed and the answer is written, in that order.
RZL_BUILTIN(F_ServiceStub) {
  const ServiceStubRow* row = CurrentRow();
  // Null when no builtin is marked as current or when its name is in neither indexed table. The
  // result is then left unwritten and nothing is printed.
  if (row == nullptr) return;
  ReadArguments(row->reads, args, argc);
  // The text goes through "%s", so a percent sign in a row's line would not be taken as a format.
  if (row->line != nullptr) DebugConsole.Output("%s", row->line);
  Answer(result, row->answer);
}

// ---- Achievements

// Result 0; true when the two arguments are a name and a number and the service is there.
bool AchievementArguments(RValue& result, int32_t argc, const RValue* args) {
  // Written before the checks, so the early returns, here and in the callers, leave 0 as the
  // script's result.
  Result_Real(result, 0);
  if (argc != 2) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  // The kinds must match exactly: a number held in any kind other than VALUE_REAL is refused,
  // although the handlers read it through converting accessors afterwards.
  if (args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL) {
    Error_Report("Illegal argument type", false);
    return false;
  }
  // With valid arguments and no service the call ends quietly with result 0 and no error, so a
  // game runs unchanged where achievements are missing.
  return g_AchievementService.available;
}
// Reports the same flag that AchievementArguments tests, so a script that gets false here knows
// its posts are dropped.
RZL_BUILTIN(F_AchievementAvailable) { Result_Bool(result, g_AchievementService.available); }
// Takes effect only through the service call. The script gets 0 whether or not the post was passed
// on, so it cannot tell the two apart from the result.
RZL_BUILTIN(F_AchievementPost) {
  if (!AchievementArguments(result, argc, args)) return;
  AchievementService_Post(Arg_GetString(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AchievementIncrement) {
  if (!AchievementArguments(result, argc, args)) return;
  AchievementService_Increment(Arg_GetString(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AchievementPostScore) {
  if (!AchievementArguments(result, argc, args)) return;
  // The score is read as a 32-bit integer, while post and increment pass a float. The check above
  // still demands VALUE_REAL, so a score of 1500 has to arrive as a real and is converted here.
  AchievementService_PostScore(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
}
RZL_BUILTIN(F_AchievementEvent) {
  // Printed on OutputConsole, not on the DebugConsole that the generic stubs use.
  OutputConsole.Output("Calling F_Tavi_AchievementEvent\n");
  Result_Real(result, 0);
  // Reads the argument only for its type error. The count test keeps a call without arguments from
  // reading past the end.
  if (argc >= 1) (void)Arg_GetString(args, 0);
}

// ---- Cloud

// Result 0; true for two arguments of which at least one is a text.
bool CloudArguments(RValue& result, int32_t argc, const RValue* args) {
  // Stays the result on the failing paths of both save handlers, so 0 tells the script that no
  // request id was given out.
  Result_Real(result, 0);
  if (argc != 2) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  // Refused only when neither argument is a text. A call with one text and one number passes this
  // test and is then judged by the Arg_GetString calls in the handlers.
  if (args[0].Kind() != VALUE_STRING && args[1].Kind() != VALUE_STRING) {
    Error_Report("Illegal argument type", false);
    return false;
  }
  return true;
}
// Goes through the motions of an upload: it finds the file, reads it whole, and releases the bytes
// again. A script therefore sees the same failures for a missing or unreadable file, and gets a
// request id when the file could be read.
RZL_BUILTIN(F_CloudFileSave) {
  if (!CloudArguments(result, argc, args)) return;
  const char* name = Arg_GetString(args, 0);
  std::string path;
  // The save area is asked first, so a file the game has written hides a bundled file of the same
  // name.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_SavePath(name);
  } else if (LoadSave_BundleFileExists(name)) {
    path = LoadSave_BundlePath(name);
  }
  // Still empty when the file is in neither place. The result stays 0 and no request id is used
  // up.
  if (path.empty()) {
    DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  int64_t size = 0;
  // The buffer belongs to this function once it is returned, and it has to go back through
  // MemoryManager::Release before the handler ends.
  uint8_t* data = LoadSave_ReadWholeFile(path.c_str(), &size);
  // The file can exist and still not be readable. This message gives the full path, while the one
  // above can only give the name the script passed.
  if (data == nullptr) {
    DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  (void)Arg_GetString(args, 1);
  // No cloud takes the file here.
  MemoryManager::Release(data);
  // Taken last, so only a call that got through the reading consumes an id. It replaces the 0 that
  // CloudArguments stored.
  Result_Real(result, AsyncRequest_NextId());
}
// Needs no file, so once the arguments pass, both texts are read for their type errors and an id
// is given out at once.
RZL_BUILTIN(F_CloudStringSave) {
  if (!CloudArguments(result, argc, args)) return;
  (void)Arg_GetString(args, 0);
  (void)Arg_GetString(args, 1);
  Result_Real(result, AsyncRequest_NextId());
}
// Gives out a fresh id on each call, although this handler starts no request under it.
RZL_BUILTIN(F_CloudSynchronise) { Result_Real(result, AsyncRequest_NextId()); }

// ---- Advertising

bool AdSlotOk(int32_t slot) {
  // Valid slots are 0 to 4, both included; -1 and 5 are reported. The callers decide whether to go
  // on from the returned value, so the error report alone does not end a handler.
  if (slot >= 0 && slot <= 4) return true;
  Error_Report(kSlotError, false);
  return false;
}
// Has no effect beyond the slot error: the outcome of the check is dropped and no result is
// written.
RZL_BUILTIN(F_AdsDisable) {
  // Also registered without arguments: then there is no slot to check.
  if (argc >= 1) AdSlotOk(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AdsMove) {
  // The count is tested first because the slot is the third argument and would otherwise be read
  // past the end. The slot is checked before the other two arguments, so a bad slot is reported
  // without also raising type errors for them.
  if (argc < 3 || !AdSlotOk(Arg_GetInt32(args, 2))) return;
  (void)Arg_GetInt32(args, 0);
  (void)Arg_GetInt32(args, 1);
}
RZL_BUILTIN(F_AdsDisplaySize) {
  // Serves both the width and the height. The 0 is written before the slot check, so a bad slot
  // also leaves a size of 0 along with its error.
  Result_Real(result, 0);
  if (argc >= 1) AdSlotOk(Arg_GetInt32(args, 0));
}

// ---- Analytics

RZL_BUILTIN(F_AnalyticsEventExt) {
  // The row is registered for any count, so the handler itself must cope with no arguments at all.
  if (argc < 1) return;
  (void)Arg_GetString(args, 0);
  // One or two arguments hold no complete pair after the event name, so there is nothing to check.
  if (argc < 3) return;
  // Integer division leaves out a last argument without a partner. Six arguments give (6 - 1) / 2
  // = 2 pairs, and the sixth is not looked at.
  const int32_t pairs = (argc - 1) / 2;
  for (int32_t p = 0; p < pairs; ++p) {
    // Pair p sits at 1 + 2p and 2 + 2p, behind the event name at 0: arguments 1 and 2 for the
    // first pair, 3 and 4 for the second. The number must be a VALUE_REAL.
    if (args[1 + 2 * p].Kind() != VALUE_STRING || args[2 + 2 * p].Kind() != VALUE_REAL) {
      Error_Display("malformed analytics parameter must be string, number pair", false);
      // Stops at the first bad pair, so one call shows at most one message.
      return;
    }
  }
}

// ---- Phone tiles

struct TileParameter {
  // Compared with the name of the builtin being called, so it must be spelled as in kStubRows.
  const char* name;
  // The parameter name shown between the brackets of the error line.
  const char* parameter;
};
// Used only to word the message for wrong arguments. A tile builtin that shares F_WinphoneTile but
// has no entry here would fail without printing anything.
constexpr TileParameter kTileParameters[] = {
    {"winphone_tile_title", "title"},
    {"winphone_tile_back_title", "title"},
    {"winphone_tile_back_content", "content"},
    {"winphone_tile_back_content_wide", "content"},
    {"winphone_tile_front_image", "filename"},
    {"winphone_tile_front_image_small", "filename"},
    {"winphone_tile_front_image_wide", "filename"},
    {"winphone_tile_back_image", "filename"},
    {"winphone_tile_back_image_wide", "filename"},
    {"winphone_tile_icon_image", "filename"},
    {"winphone_tile_small_icon_image", "filename"},
    {"winphone_tile_small_background_image", "filename"},
};
// Shared by the tile builtins that take exactly one text. Valid and invalid calls both return 0
// and differ only in the line printed.
RZL_BUILTIN(F_WinphoneTile) {
  Result_Real(result, 0);
  if (argc == 1 && args[0].Kind() == VALUE_STRING) {
    DebugConsole.Output("%s", kWinphoneLine);
    return;
  }
  // The shared handler learns which builtin it is serving from g_CurrentBuiltin. Without one the
  // name becomes "", which matches no entry, so the loop prints nothing.
  const char* name = g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "";
  for (const TileParameter& t : kTileParameters) {
    // The names in the table are distinct, so at most one line is printed even though the loop
    // runs on. Calling winphone_tile_title with a number prints "incorrect arguments to
    // winphone_tile_title( title )".
    if (std::strcmp(t.name, name) == 0) DebugConsole.Output("incorrect arguments to %s( %s )\n", t.name, t.parameter);
  }
}
RZL_BUILTIN(F_WinphoneTileCycleImages) {
  Result_Real(result, 0);
  // Only the first file name is checked to be a text; the other eight may be of any kind. The
  // upper limit has to be tested here because the row is registered for any count.
  if (argc >= 1 && argc <= 9 && args[0].Kind() == VALUE_STRING) {
    DebugConsole.Output("%s", kWinphoneLine);
    return;
  }
  DebugConsole.Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  // Unlike the tiles with one argument, which only print, this one also reports an error. A count
  // outside 1 to 9 and a first argument that is not a text both end here.
  Error_Report("Illegal argument count", false);
}

// ---- Tablets, consoles

RZL_BUILTIN(F_Win8) {
  // Serves the whole of kWin8Rows. It does not look at its arguments, so wrong types raise nothing
  // here, and each call prints the line again.
  DebugConsole.Output("Windows8 functionality not supported\n");
  Result_Real(result, 0);
}
// Answers -1 without printing or reading arguments, so scripts that poll these builtins do not
// fill the console.
RZL_BUILTIN(F_ConsoleService) { Result_Real(result, -1); }

using A = StubAnswer;
// The stubs registered by ServiceStubs_RegisterFunctions. Several services appear under two names,
// and both rows must be changed together to keep them alike. As an example,
// achievement_send_challenge with "ssiis" reads texts at 0, 1 and 4 and integers at 2 and 3, then
// answers 0. A row with an empty reads string accepts arguments of any type, since none is read.
constexpr ServiceStubRow kStubRows[] = {
    // Achievements, leaderboards and challenges
    {"achievement_login", nullptr, 0, 0, "", A::kNone, nullptr},
    {"Tavi_LoginAchievements", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_logout", nullptr, 0, 0, "", A::kNone, nullptr},
    {"Tavi_LogoutAchievements", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_available", F_AchievementAvailable, 0, 0, "", A::kNone, nullptr},
    {"Tavi_AchievementsAvailable", F_AchievementAvailable, 0, 0, "", A::kNone, nullptr},
    {"achievement_post", F_AchievementPost, 2, 0, "", A::kNone, nullptr},
    {"Tavi_PostAchievement", F_AchievementPost, 2, 0, "", A::kNone, nullptr},
    {"achievement_increment", F_AchievementIncrement, 2, 0, "", A::kNone, nullptr},
    {"achievement_post_score", F_AchievementPostScore, 2, 0, "", A::kNone, nullptr},
    {"Tavi_PostScore", F_AchievementPostScore, 2, 0, "", A::kNone, nullptr},
    {"achievement_event", F_AchievementEvent, 1, 0, "", A::kNone, nullptr},
    {"achievement_show", nullptr, 2, 0, "", A::kNone, nullptr},
    {"achievement_reset", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_show_achievements", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_show_leaderboards", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_load_friends", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_get_challenges", nullptr, 0, 0, "", A::kNone, nullptr},
    {"achievement_load_leaderboard", nullptr, 4, 0, "siii", A::kZero, nullptr},
    {"achievement_get_pic", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"achievement_get_info", nullptr, 1, 0, "s", A::kZero, nullptr},
    {"achievement_load_progress", nullptr, 0, 0, "", A::kZero, nullptr},
    {"achievement_send_challenge", nullptr, 5, 0, "ssiis", A::kZero, nullptr},
    {"achievement_show_challenge_notifications", nullptr, 3, 0, "iii", A::kNone, nullptr},
    {"achievement_login_status", nullptr, 0, 0, "", A::kZero, nullptr},
    {"Tavi_OF_IsOnline", nullptr, 0, 0, "", A::kZero, nullptr},
    {"achievement_map_achievement", nullptr, 2, 0, "ss", A::kNone, nullptr},
    {"Tavi_OF_AddAchievement", nullptr, 2, 0, "ss", A::kNone, nullptr},
    {"achievement_map_leaderboard", nullptr, 3, 0, "ssi", A::kNone, nullptr},
    {"Tavi_OF_AddLeaderboard", nullptr, 3, 0, "ssi", A::kNone, nullptr},
    {"openfeint_start", nullptr, 0, 0, "", A::kNone, nullptr},
    {"Tavi_OF_StartDashboard", nullptr, 0, 0, "", A::kNone, nullptr},
    {"openfeint_send_challenge", nullptr, 3, 0, "sss", A::kNone, nullptr},
    {"Tavi_OF_SendChallenge", nullptr, 3, 0, "sss", A::kNone, nullptr},
    {"openfeint_send_social", nullptr, 3, 0, "sss", A::kNone, nullptr},
    {"Tavi_OF_SendSocial", nullptr, 3, 0, "sss", A::kNone, nullptr},
    {"openfeint_send_invite", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"Tavi_OF_SendInvite", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"openfeint_set_url", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"Tavi_OF_SetURL", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"openfeint_accept_challenge", nullptr, 0, 0, "", A::kEmptyText, nullptr},
    {"Tavi_OF_AcceptChallenge", nullptr, 0, 0, "", A::kEmptyText, nullptr},
    {"openfeint_send_result", nullptr, 2, 0, "is", A::kNone, nullptr},
    {"Tavi_OF_SendChallengeResult", nullptr, 2, 0, "is", A::kNone, nullptr},
    // Cloud storage
    {"cloud_file_save", F_CloudFileSave, 2, 1, "", A::kNone, nullptr},
    {"cloud_string_save", F_CloudStringSave, 2, 1, "", A::kNone, nullptr},
    {"cloud_synchronise", F_CloudSynchronise, 0, 1, "", A::kNone, nullptr},
    // Advertising, clickable areas and the store
    {"ads_enable", nullptr, 3, 0, "iii", A::kNone, nullptr},
    {"Tavi_EnableAds", nullptr, 5, 0, "ii", A::kNone, nullptr},
    {"ads_disable", F_AdsDisable, 1, 0, "", A::kNone, nullptr},
    {"Tavi_DisableAds", F_AdsDisable, 0, 0, "", A::kNone, nullptr},
    {"ads_move", F_AdsMove, 3, 0, "", A::kNone, nullptr},
    {"ads_get_display_width", F_AdsDisplaySize, 1, 0, "", A::kNone, nullptr},
    {"ads_get_display_height", F_AdsDisplaySize, 1, 0, "", A::kNone, nullptr},
    {"ads_event", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"ads_event_preload", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"ads_setup", nullptr, 2, 0, "s", A::kNone, nullptr},
    {"ads_interstitial_available", nullptr, 0, 0, "", A::kZero, nullptr},
    {"ads_interstitial_display", nullptr, 0, 0, "", A::kZero, nullptr},
    {"ads_engagement_available", nullptr, 1, 0, "", A::kZero, nullptr},
    {"ads_engagement_active", nullptr, 1, 0, "", A::kZero, nullptr},
    {"ads_engagement_launch", nullptr, 1, 0, "", A::kNone, nullptr},
    {"ads_set_reward_callback", nullptr, 1, 0, "", A::kNone, nullptr},
    {"clickable_add", nullptr, 6, 0, "", A::kNone, nullptr},
    {"clickable_add_ext", nullptr, 8, 0, "", A::kNone, nullptr},
    {"clickable_change", nullptr, 4, 0, "", A::kNone, nullptr},
    {"clickable_change_ext", nullptr, 5, 0, "", A::kNone, nullptr},
    {"clickable_delete", nullptr, 1, 0, "", A::kNone, nullptr},
    {"clickable_exists", nullptr, 1, 0, "", A::kNone, nullptr},
    {"clickable_set_style", nullptr, 2, 0, "", A::kNone, nullptr},
    {"shop_leave_rating", nullptr, 4, 0, "ssss", A::kNone, nullptr},
    {"Tavi_LeaveRating", nullptr, 4, 0, "ssss", A::kNone, nullptr},
    // Social network
    {"facebook_init", nullptr, 0, 0, "", A::kZero, nullptr},
    {"facebook_logout", nullptr, 0, 0, "", A::kZero, nullptr},
    {"facebook_login", nullptr, 2, 0, "ii", A::kZero, nullptr},
    {"facebook_graph_request", nullptr, 4, 0, "ssii", A::kZero, nullptr},
    {"facebook_dialog", nullptr, 3, 0, "sii", A::kZero, nullptr},
    {"facebook_post_message", nullptr, 7, 0, "sssssss", A::kZero, nullptr},
    {"facebook_send_invite", nullptr, 5, 0, "ssssi", A::kZero, nullptr},
    {"facebook_launch_offerwall", nullptr, 1, 0, "", A::kZero, nullptr},
    {"facebook_check_permission", nullptr, 1, 0, "", A::kZero, nullptr},
    {"facebook_request_read_permissions", nullptr, 1, 0, "", A::kZero, nullptr},
    {"facebook_request_publish_permissions", nullptr, 1, 0, "", A::kZero, nullptr},
    {"facebook_status", nullptr, 0, 0, "", A::kIdle, nullptr},
    {"facebook_user_id", nullptr, 0, 0, "", A::kEmptyText, nullptr},
    {"facebook_accesstoken", nullptr, 0, 0, "", A::kEmptyText, nullptr},
    // Analytics
    {"analytics_event", nullptr, 1, 0, "s", A::kNone, nullptr},
    {"analytics_event_ext", F_AnalyticsEventExt, -1, 0, "", A::kNone, nullptr},
    // Phone tiles
    {"winphone_tile_title", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_back_title", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_back_content", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_back_content_wide", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_front_image", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_front_image_small", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_front_image_wide", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_back_image", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_back_image_wide", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_icon_image", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_small_icon_image", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_small_background_image", F_WinphoneTile, 1, 0, "", A::kNone, nullptr},
    {"winphone_tile_count", nullptr, 1, 0, "", A::kNone, kWinphoneLine},
    {"winphone_tile_background_color", nullptr, 1, 0, "", A::kNone, kWinphoneLine},
    {"winphone_tile_background_colour", nullptr, 1, 0, "", A::kNone, kWinphoneLine},
    {"winphone_tile_wide_content", nullptr, 2, 0, "", A::kZero, kWinphoneLine},
    {"winphone_tile_cycle_images", F_WinphoneTileCycleImages, -1, 0, "", A::kNone, nullptr},
};

// Kept apart because these rows have their own registration function. They still rely on
// F_ServiceStub, so CurrentRow must index this table as well. Only the first row prints; the other
// three answer -1, so a script that walks the notifications finds none.
constexpr ServiceStubRow kPushRows[] = {
    {"push_local_notification", nullptr, 4, 0, "", A::kZero, kPushLine},
    {"push_get_first_local_notification", nullptr, 1, 0, "", A::kMinusOne, nullptr},
    {"push_get_next_local_notification", nullptr, 1, 0, "", A::kMinusOne, nullptr},
    {"push_cancel_local_notification", nullptr, 1, 0, "", A::kMinusOne, nullptr},
};

// These rows name their handler directly and need no lookup, reading or answer, so they use the
// plain BuiltinRow form and are left out of CurrentRow's index.
const BuiltinRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", F_Win8, 4, 0},
    {"win8_livetile_tile_clear", F_Win8, 0, 0},
    {"win8_livetile_badge_notification", F_Win8, 1, 0},
    {"win8_livetile_badge_clear", F_Win8, 0, 0},
    {"win8_livetile_queue_enable", F_Win8, 1, 0},
    {"win8_appbar_enable", F_Win8, 1, 0},
    {"win8_appbar_add_element", F_Win8, 6, 0},
    {"win8_appbar_remove_element", F_Win8, 1, 0},
    {"win8_share_image", F_Win8, 3, 0},
    {"win8_share_screenshot", F_Win8, 2, 0},
    {"win8_share_file", F_Win8, 3, 0},
    {"win8_share_url", F_Win8, 3, 0},
    {"win8_share_text", F_Win8, 3, 0},
    {"win8_settingscharm_add_entry", F_Win8, 2, 0},
    {"win8_settingscharm_add_html_entry", F_Win8, 3, 0},
    {"win8_settingscharm_add_xaml_entry", F_Win8, 4, 0},
    {"win8_settingscharm_set_xaml_property", F_Win8, 4, 0},
    {"win8_settingscharm_get_xaml_property", F_Win8, 3, 0},
    {"win8_settingscharm_remove_entry", F_Win8, 1, 0},
    {"win8_search_enable", F_Win8, 1, 0},
    {"win8_search_disable", F_Win8, 0, 0},
    {"win8_search_add_suggestions", F_Win8, 1, 0},
    {"win8_device_touchscreen_available", F_Win8, 0, 0},
    {"win8_secondarytile_pin", F_Win8, 8, 0},
    {"win8_secondarytile_delete", F_Win8, 1, 0},
    {"win8_secondarytile_badge_notification", F_Win8, 2, 0},
    {"win8_livetile_notification_begin", F_Win8, 1, 0},
    {"win8_livetile_notification_secondary_begin", F_Win8, 2, 0},
    {"win8_livetile_notification_expiry", F_Win8, 1, 0},
    {"win8_livetile_notification_tag", F_Win8, 1, 0},
    {"win8_livetile_notification_text_add", F_Win8, 1, 0},
    {"win8_livetile_notification_image_add", F_Win8, 1, 0},
    {"win8_livetile_notification_end", F_Win8, 0, 0},
};
// The same plain form as the table above, with F_ConsoleService behind each name. Only the
// argument counts differ from row to row, and -1 again accepts any count. A builtin that should
// give something other than -1 needs a handler of its own.
const BuiltinRow kConsoleRows[] = {
    {"ps4_share_screenshot_enable", F_ConsoleService, 1, 1},
    {"ps4_share_video_enable", F_ConsoleService, 1, 1},
    {"xboxone_get_user_count", F_ConsoleService, 0, 1},
    {"xboxone_get_user", F_ConsoleService, 1, 1},
    {"xboxone_get_activating_user", F_ConsoleService, 1, 1},
    {"xboxone_user_is_active", F_ConsoleService, 1, 1},
    {"xboxone_user_is_guest", F_ConsoleService, 1, 1},
    {"xboxone_user_is_signed_in", F_ConsoleService, 1, 1},
    {"xboxone_user_is_remote", F_ConsoleService, 1, 1},
    {"xboxone_gamedisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxone_appdisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxone_user_id_for_user", F_ConsoleService, 1, 1},
    {"xboxone_agegroup_for_user", F_ConsoleService, 1, 1},
    {"xboxone_gamerscore_for_user", F_ConsoleService, 1, 1},
    {"xboxone_reputation_for_user", F_ConsoleService, 1, 1},
    {"xboxone_user_for_pad", F_ConsoleService, 1, 1},
    {"xboxone_pad_count_for_user", F_ConsoleService, 1, 1},
    {"xboxone_pad_for_user", F_ConsoleService, 2, 1},
    {"xboxone_sponsor_for_user", F_ConsoleService, 2, 1},
    {"xboxone_show_account_picker", F_ConsoleService, 2, 1},
    {"xboxone_sprite_add_from_gamerpicture", F_ConsoleService, 4, 1},
    {"xboxone_show_profile_card_for_user", F_ConsoleService, 2, 1},
    {"xboxone_generate_player_session_id", F_ConsoleService, 0, 1},
    {"xboxone_set_savedata_user", F_ConsoleService, 1, 1},
    {"xboxone_get_savedata_user", F_ConsoleService, 0, 1},
    {"xboxone_get_file_error", F_ConsoleService, 0, 1},
    {"xboxone_was_terminated", F_ConsoleService, 0, 1},
    {"xboxone_is_suspending", F_ConsoleService, 0, 1},
    {"xboxone_is_constrained", F_ConsoleService, 0, 1},
    {"xboxone_suspend", F_ConsoleService, 0, 1},
    {"xboxone_show_help", F_ConsoleService, 1, 1},
    {"xboxone_check_privilege", F_ConsoleService, 3, 1},
    {"xboxone_fire_event", F_ConsoleService, -1, 1},
    {"xboxone_get_stats_for_user", F_ConsoleService, -1, 1},
    {"xboxone_stats_setup", F_ConsoleService, 2, 1},
    {"xboxone_stats_set_stat_real", F_ConsoleService, 3, 1},
    {"xboxone_stats_set_stat_int", F_ConsoleService, 3, 1},
    {"xboxone_stats_set_stat_string", F_ConsoleService, 3, 1},
    {"xboxone_stats_delete_stat", F_ConsoleService, 2, 1},
    {"xboxone_stats_get_stat", F_ConsoleService, 2, 1},
    {"xboxone_stats_get_stat_names", F_ConsoleService, 1, 1},
    {"xboxone_stats_add_user", F_ConsoleService, 1, 1},
    {"xboxone_stats_remove_user", F_ConsoleService, 1, 1},
    {"xboxone_stats_flush_user", F_ConsoleService, 2, 1},
    {"xboxone_stats_get_leaderboard", F_ConsoleService, 6, 1},
    {"xboxone_stats_get_social_leaderboard", F_ConsoleService, 7, 1},
    {"xboxone_achievements_set_progress", F_ConsoleService, 3, 1},
    {"xboxone_set_rich_presence", F_ConsoleService, 3, 1},
    {"xboxone_matchmaking_create", F_ConsoleService, 4, 1},
    {"xboxone_matchmaking_find", F_ConsoleService, 3, 1},
    {"xboxone_matchmaking_start", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_stop", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_session_get_users", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_session_leave", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_send_invites", F_ConsoleService, 3, 1},
    {"xboxone_matchmaking_set_joinable_session", F_ConsoleService, 2, 1},
    {"xboxone_matchmaking_join_invite", F_ConsoleService, 4, 1},
    {"xboxone_matchmaking_join_session", F_ConsoleService, 3, 1},
    {"xboxone_chat_add_user_to_channel", F_ConsoleService, 2, 1},
    {"xboxone_chat_remove_user_from_channel", F_ConsoleService, 2, 1},
    {"xboxone_chat_set_muted", F_ConsoleService, 1, 1},
    {"xboxone_set_service_configuration_id", F_ConsoleService, 1, 1},
    {"xboxone_read_player_leaderboard", F_ConsoleService, 4, 1},
    {"xboxlive_get_user_count", F_ConsoleService, 0, 1},
    {"xboxlive_get_user", F_ConsoleService, 1, 1},
    {"xboxlive_get_activating_user", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_active", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_guest", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_signed_in", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_signing_in", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_remote", F_ConsoleService, 1, 1},
    {"xboxlive_gamedisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_appdisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_gamertag_for_user", F_ConsoleService, -1, 1},
    {"xboxlive_user_id_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_agegroup_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_gamerscore_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_reputation_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_user_for_pad", F_ConsoleService, 1, 1},
    {"xboxlive_pad_count_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_pad_for_user", F_ConsoleService, 2, 1},
    {"xboxlive_sponsor_for_user", F_ConsoleService, 2, 1},
    {"xboxlive_show_account_picker", F_ConsoleService, 2, 1},
    {"xboxlive_sprite_add_from_gamerpicture", F_ConsoleService, 4, 1},
    {"xboxlive_show_profile_card_for_user", F_ConsoleService, 2, 1},
    {"xboxlive_generate_player_session_id", F_ConsoleService, 0, 1},
    {"xboxlive_read_player_leaderboard", F_ConsoleService, 4, 1},
    {"xboxlive_set_savedata_user", F_ConsoleService, 1, 1},
    {"xboxlive_get_savedata_user", F_ConsoleService, 0, 1},
    {"xboxlive_get_file_error", F_ConsoleService, 0, 1},
    {"uwp_was_terminated", F_ConsoleService, 0, 1},
    {"uwp_is_suspending", F_ConsoleService, 0, 1},
    {"uwp_is_constrained", F_ConsoleService, 0, 1},
    {"uwp_suspend", F_ConsoleService, 0, 1},
    {"uwp_show_help", F_ConsoleService, 1, 1},
    {"uwp_check_privilege", F_ConsoleService, 3, 1},
    {"xboxlive_fire_event", F_ConsoleService, -1, 1},
    {"xboxlive_get_stats_for_user", F_ConsoleService, -1, 1},
    {"xboxlive_stats_setup", F_ConsoleService, 2, 1},
    {"xboxlive_stats_set_stat_real", F_ConsoleService, 3, 1},
    {"xboxlive_stats_set_stat_int", F_ConsoleService, 3, 1},
    {"xboxlive_stats_set_stat_string", F_ConsoleService, 3, 1},
    {"xboxlive_stats_delete_stat", F_ConsoleService, 2, 1},
    {"xboxlive_stats_get_stat", F_ConsoleService, 2, 1},
    {"xboxlive_stats_get_stat_names", F_ConsoleService, 1, 1},
    {"xboxlive_stats_add_user", F_ConsoleService, 1, 1},
    {"xboxlive_stats_remove_user", F_ConsoleService, 1, 1},
    {"xboxlive_stats_flush_user", F_ConsoleService, 2, 1},
    {"xboxlive_stats_get_leaderboard", F_ConsoleService, 6, 1},
    {"xboxlive_stats_get_social_leaderboard", F_ConsoleService, 7, 1},
    {"xboxlive_achievements_set_progress", F_ConsoleService, 3, 1},
    {"xboxlive_set_rich_presence", F_ConsoleService, 3, 1},
    {"xboxlive_matchmaking_create", F_ConsoleService, 4, 1},
    {"xboxlive_matchmaking_find", F_ConsoleService, 3, 1},
    {"xboxlive_matchmaking_start", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_stop", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_session_get_users", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_session_leave", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_send_invites", F_ConsoleService, 3, 1},
    {"xboxlive_matchmaking_set_joinable_session", F_ConsoleService, 2, 1},
    {"xboxlive_matchmaking_join_invite", F_ConsoleService, 4, 1},
    {"xboxlive_matchmaking_join_session", F_ConsoleService, 3, 1},
    {"xboxlive_chat_add_user_to_channel", F_ConsoleService, 2, 1},
    {"xboxlive_chat_remove_user_from_channel", F_ConsoleService, 2, 1},
    {"xboxlive_chat_set_muted", F_ConsoleService, 2, 1},
    {"xboxlive_set_service_configuration_id", F_ConsoleService, 1, 1},
    {"psn_get_leaderboard_score_range", F_ConsoleService, 4, 1},
    {"psn_default_user_name", F_ConsoleService, 0, 1},
    {"psn_name_for_pad", F_ConsoleService, 1, 1},
    {"psn_unlock_trophy", F_ConsoleService, 2, 1},
    {"psn_get_trophy_unlock_state", F_ConsoleService, 1, 1},
    {"psn_init_np_libs", F_ConsoleService, 3, 1},
    {"psn_exit_np_libs", F_ConsoleService, 0, 1},
    {"psn_get_leaderboard_score", F_ConsoleService, 2, 1},
    {"psn_post_leaderboard_score", F_ConsoleService, 3, 1},
    {"psn_post_leaderboard_score_comment", F_ConsoleService, 4, 1},
    {"psn_check_np_availability", F_ConsoleService, 2, 1},
    {"psn_tick_error_dialog", F_ConsoleService, 0, 1},
    {"psn_get_friends_scores", F_ConsoleService, 4, 1},
    {"psn_name_for_user", F_ConsoleService, 1, 1},
    {"psn_default_user", F_ConsoleService, 0, 1},
    {"psn_user_for_pad", F_ConsoleService, 1, 1},
    {"matchmaking_reset_create_params", F_ConsoleService, 0, 1},
    {"matchmaking_add_create_param", F_ConsoleService, 2, 1},
    {"matchmaking_session_create", F_ConsoleService, 2, 1},
    {"matchmaking_session_get_users", F_ConsoleService, 1, 1},
    {"matchmaking_session_get_owner", F_ConsoleService, 1, 1},
    {"matchmaking_session_set_closed", F_ConsoleService, 1, 1},
    {"matchmaking_session_set_open", F_ConsoleService, 1, 1},
    {"matchmaking_session_set_hidden", F_ConsoleService, 1, 1},
    {"matchmaking_reset_find_params", F_ConsoleService, 0, 1},
    {"matchmaking_add_find_param", F_ConsoleService, 3, 1},
    {"matchmaking_session_find", F_ConsoleService, 0, 1},
    {"matchmaking_session_join", F_ConsoleService, 1, 1},
    {"matchmaking_session_leave", F_ConsoleService, 1, 1},
    {"matchmaking_session_update", F_ConsoleService, 1, 1},
    {"matchmaking_start", F_ConsoleService, 2, 1},
    {"matchmaking_stop", F_ConsoleService, 0, 1},
    {"matchmaking_session_invite_start", F_ConsoleService, 1, 1},
    {"matchmaking_send_invites_no_ui", F_ConsoleService, 4, 1},
    {"matchmaking_send_invites", F_ConsoleService, 3, 1},
    {"matchmaking_tick_invites", F_ConsoleService, 0, 1},
    {"matchmaking_join_invite", F_ConsoleService, 1, 1},
    {"psn_set_content_restriction", F_ConsoleService, 1, 1},
    {"psn_load_modules", F_ConsoleService, 0, 1},
    {"psn_get_avatar_url", F_ConsoleService, 1, 1},
    {"psn_get_tus_data", F_ConsoleService, 2, 1},
    {"psn_set_tus_data", F_ConsoleService, 4, 1},
    {"psn_get_tus_variable", F_ConsoleService, 2, 1},
    {"psn_set_tus_variable", F_ConsoleService, 3, 1},
    {"psn_delete_tus_data", F_ConsoleService, 2, 1},
    {"psn_content_restriction_add", F_ConsoleService, 2, 1},
    {"psn_net_check", F_ConsoleService, 1, 1},
    {"psn_setup_trophies", F_ConsoleService, 0, 1},
    {"psn_tick", F_ConsoleService, 0, 1},
    {"psn_init_trophy", F_ConsoleService, 1, 1},
    {"psn_np_status", F_ConsoleService, 1, 1},
    {"psn_show_error_dialog", F_ConsoleService, 1, 1},
    {"psn_check_free_space", F_ConsoleService, 2, 1},
    {"video_open", F_ConsoleService, 1, 1},
    {"video_close", F_ConsoleService, 0, 1},
    {"video_draw", F_ConsoleService, 0, 1},
    {"video_set_volume", F_ConsoleService, 1, 1},
};

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to maintain.
template <size_t N>
void AddStubRows(const ServiceStubRow (&rows)[N]) {
  for (const ServiceStubRow& row : rows) {
    // A null handler becomes F_ServiceStub here. A further table with such rows must also be added
    // to the index in CurrentRow, or its builtins will find no row and do nothing.
    BuiltinFunction_Add(row.name, row.handler != nullptr ? row.handler : &F_ServiceStub, row.argc, row.flag);
  }
}

// The row of the builtin being called, by its name (every generic row is called through the table).
const ServiceStubRow* CurrentRow() {
  // Built once, on the first call, and kept for later ones. The map is never deleted, so a stub
  // called late in shutdown can still use it.
  static const auto* const index = [] {
    auto* map = new std::unordered_map<std::string_view, const ServiceStubRow*>();
    // The keys are views of the row names and the values point at the rows. Both live in static
    // tables, so nothing is copied and nothing can dangle. Rows with their own handler are indexed
    // too, but only F_ServiceStub asks for a row.
    for (const ServiceStubRow& row : kStubRows) map->emplace(row.name, &row);
    for (const ServiceStubRow& row : kPushRows) map->emplace(row.name, &row);
    return map;
  }();
  // Tested before the name is read, so a direct call of the handler outside a builtin call gets no
  // row instead of reading through null.
  if (g_CurrentBuiltin == nullptr) return nullptr;
  const auto found = index->find(g_CurrentBuiltin->name);
  return found != index->end() ? found->second : nullptr;
}

}  // namespace

// The three registration functions do not depend on each other or on their order, and the index in
// CurrentRow is built from the tables whether or not their rows were registered.
void ServiceStubs_RegisterWin8Functions() { Builtin_AddRows(kWin8Rows); }

void ServiceStubs_RegisterPushFunctions() {
  StartupConsole.Output("InitPushFunctions...");
  AddStubRows(kPushRows);
}

// Registers two kinds of rows: the stub table needs AddStubRows to fill in the shared handler,
// while the console rows already name theirs.
void ServiceStubs_RegisterFunctions() {
  AddStubRows(kStubRows);
  Builtin_AddRows(kConsoleRows);
}


// Turns a finished request into a map with its id, status and up to three texts. A negative status
// means the data is an error text, a positive one means it is the answer, and 0 means it holds a
// description followed by the answer. The request is only read and stays with the caller; the new
// map's id goes out through mapId.
int32_t Cloud_BuildResultMap(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const int32_t status = request->httpStatus;
  int32_t length = request->received;
  // With no buffer, or with a negative count, the data is treated as empty. The texts chosen below
  // are then empty strings and not null.
  if (request->data == nullptr || length < 0) length = 0;
  // The received count may exceed what the buffer holds, so the copy is limited to the capacity:
  // 5000 received into 4096 bytes copies 4096.
  if (length > request->capacity) length = request->capacity;
  // Two zero bytes behind the data: the second text of a status-0 answer always ends.
  std::vector<char> copy(static_cast<size_t>(length) + 2, '\0');
  // The test avoids passing a null source to memcpy, which is not allowed even for a length of 0.
  if (length > 0) std::memcpy(copy.data(), request->data, static_cast<size_t>(length));
  // The texts below all point into the local copy, which is gone after the return, so the map must
  // not keep these pointers.
  const char* first = copy.data();
  const char* error = status < 0 ? first : nullptr;
  // For status 0 the answer starts behind the first text's terminator. With the data "ok", a zero
  // byte and "body", strlen gives 2 and the answer starts at offset 3. With "ok" alone, offset 3
  // is the second added zero, so the answer is empty and still inside the copy.
  const char* answer = status > 0 ? first : (status == 0 ? first + std::strlen(first) + 1 : nullptr);
  // Set only for status 0, where the first text is a description. For other statuses that same
  // text is already the error or the answer.
  const char* description = status == 0 ? first : nullptr;
  *mapId = CreateDsMap(5, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "errorString",
                       0.0, error, "resultString", 0.0, answer, "status", static_cast<double>(status),
                       static_cast<const char*>(nullptr), "description", 0.0, description);
  // The same number is returned for each status; success or failure is told only by the entries of
  // the map.
  return 67;
}

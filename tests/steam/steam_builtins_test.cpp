// The Steam builtins as a group: their registration and their answers while Steam is not started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steam/steam_binding.h"
#include "runtime/builtin.h"
#include "steam_fixture.h"
#include "support/builtin_call.h"

namespace {

using steamfix::Library;
using steamfix::SteamTest;
using vm::I64;
using vm::Num;
using vm::Str;

class steam_builtins : public SteamTest {};

// One expected registration. The name is compared by its characters and argc exactly.
struct Row {
  const char* name;
  int32_t argc;
};

// The group's names and argument counts in registration order.
const Row kRows[] = {
    {"steam_activate_overlay", 1}, {"steam_is_overlay_enabled", 0}, {"steam_is_overlay_activated", 0},
    {"steam_get_persona_name", 0}, {"steam_initialised", 0}, {"steam_is_cloud_enabled_for_app", 0},
    {"steam_is_cloud_enabled_for_account", 0}, {"steam_file_persisted", 1}, {"steam_get_quota_total", 0},
    {"steam_get_quota_free", 0}, {"steam_file_write", 3}, {"steam_file_write_file", 2}, {"steam_file_read", 1},
    {"steam_file_delete", 1}, {"steam_file_exists", 1}, {"steam_file_size", 1}, {"steam_file_share", 1},
    {"steam_publish_workshop_file", 4}, {"steam_is_screenshot_requested", 0}, {"steam_send_screenshot", 3},
    {"steam_is_user_logged_on", 0}, {"steam_get_user_steam_id", 0}, {"steam_current_game_language", 1},
    {"steam_available_languages", 1}, {"steam_activate_overlay_browser", 1}, {"steam_activate_overlay_user", 2},
    {"steam_activate_overlay_store", 1}, {"steam_get_user_persona_name", 1}, {"steam_set_achievement", 1},
    {"steam_get_achievement", 1}, {"steam_clear_achievement", 1}, {"steam_set_stat_int", 2},
    {"steam_set_stat_float", 2}, {"steam_set_stat_avg_rate", 3}, {"steam_get_stat_int", 1},
    {"steam_get_stat_float", 1}, {"steam_get_stat_avg_rate", 1}, {"steam_reset_all_stats", 0},
    {"steam_reset_all_stats_achievements", 0}, {"steam_stats_ready", 0}, {"steam_create_leaderboard", 3},
    {"steam_upload_score", 2}, {"steam_download_scores_around_user", 3}, {"steam_download_scores", 3},
    {"steam_download_friends_scores", 1}, {"steam_upload_score_buffer", 3}, {"steam_upload_score_ext", 3},
    {"steam_upload_score_buffer_ext", 4}, {"steam_get_app_id", 0}, {"steam_get_user_account_id", 0},
    {"steam_ugc_download", 2}, {"steam_ugc_create_item", 2}, {"steam_ugc_start_item_update", 2},
    {"steam_ugc_set_item_title", 2}, {"steam_ugc_set_item_description", 2}, {"steam_ugc_set_item_visibility", 2},
    {"steam_ugc_set_item_tags", 2}, {"steam_ugc_set_item_content", 2}, {"steam_ugc_set_item_preview", 2},
    {"steam_ugc_submit_item_update", 2}, {"steam_ugc_get_item_update_progress", 2}, {"steam_ugc_subscribe_item", 1},
    {"steam_ugc_unsubscribe_item", 1}, {"steam_ugc_num_subscribed_items", 0}, {"steam_ugc_get_subscribed_items", 1},
    {"steam_ugc_get_item_install_info", 2}, {"steam_ugc_get_item_update_info", 2},
    {"steam_ugc_request_item_details", 2}, {"steam_ugc_create_query_user", 4}, {"steam_ugc_create_query_user_ex", 7},
    {"steam_ugc_create_query_all", 3}, {"steam_ugc_create_query_all_ex", 5},
    {"steam_ugc_query_set_cloud_filename_filter", 2}, {"steam_ugc_query_set_match_any_tag", 2},
    {"steam_ugc_query_set_search_text", 2}, {"steam_ugc_query_set_ranked_by_trend_days", 2},
    {"steam_ugc_query_add_required_tag", 2}, {"steam_ugc_query_add_excluded_tag", 2},
    {"steam_ugc_query_set_return_long_description", 2}, {"steam_ugc_query_set_return_total_only", 2},
    {"steam_ugc_query_set_allow_cached_response", 2}, {"steam_ugc_send_query", 1},
};

TEST_F(steam_builtins, TheGroupRegistersItsNamesInOrderWithTheirCounts) {
  StartBuiltins(0);
  // These two sizes are asserted, not just expected, because the loop indexes both tables up to 81
  // and a shorter one would be read past its end. Adding a builtin means changing the list and the
  // number 82 in three places.
  ASSERT_EQ(std::size(kRows), 82u);
  ASSERT_EQ(BuiltinFunctionTable.count, 82);
  for (int32_t i = 0; i < 82; ++i) {
    // Position counts as well as content: records[4] has to be steam_initialised with 0 arguments,
    // so two swapped entries fail at both of their indexes.
    const BuiltinFunction& f = BuiltinFunctionTable.records[i];
    EXPECT_STREQ(f.name, kRows[i].name) << i;
    EXPECT_EQ(f.argc, kRows[i].argc) << kRows[i].name;
    EXPECT_EQ(f.flag, 0) << kRows[i].name;
  }
}

// Every builtin while Steam is off: its not-started answer, and no argument is read (a text where a
// number belongs would raise an error if it were).
void ExpectNotStartedAnswers() {
  // The answer expected of one builtin. The value is compared for Real alone; the Int64 check uses
  // a literal -1, and Text and Untouched ignore it.
  struct Off {
    const char* name;
    enum { Real, Text, Int64, Untouched } kind;
    double value;
  };
  // Twenty-four of the 82 builtins, with examples of each kind of answer. Neighbours can differ:
  // the four query creators answer an int64 -1, while steam_ugc_start_item_update leaves its
  // result alone. A new builtin is covered here once it has a row.
  const Off offs[] = {
      {"steam_initialised", Off::Real, 0}, {"steam_stats_ready", Off::Real, -1},
      {"steam_get_user_steam_id", Off::Int64, -1}, {"steam_activate_overlay_store", Off::Real, 0},
      {"steam_activate_overlay_browser", Off::Real, 0}, {"steam_activate_overlay_user", Off::Real, 0},
      {"steam_get_user_persona_name", Off::Real, 0}, {"steam_get_persona_name", Off::Text, 0},
      {"steam_file_read", Off::Text, 0}, {"steam_current_game_language", Off::Text, 0},
      {"steam_available_languages", Off::Text, 0}, {"steam_ugc_create_query_user", Off::Int64, -1},
      {"steam_ugc_create_query_user_ex", Off::Int64, -1}, {"steam_ugc_create_query_all", Off::Int64, -1},
      {"steam_ugc_create_query_all_ex", Off::Int64, -1}, {"steam_reset_all_stats", Off::Untouched, 0},
      {"steam_reset_all_stats_achievements", Off::Untouched, 0}, {"steam_ugc_start_item_update", Off::Untouched, 0},
      {"steam_activate_overlay", Off::Real, -1}, {"steam_upload_score", Off::Real, -1},
      {"steam_ugc_download", Off::Real, -1}, {"steam_ugc_send_query", Off::Real, -1},
      {"steam_get_app_id", Off::Real, -1}, {"steam_file_write", Off::Real, -1},
  };
  for (const Off& o : offs) {
    RValue result{};
    // The result starts as a text so that a leftover shows: a Text row that wrote nothing would
    // not pass if "kept" survived, and an Untouched row must come back undefined.
    Value_SetString(&result, "kept");
    std::vector<RValue> args;
    // Eight arguments exceed the largest count in kRows, 7 for steam_ugc_create_query_user_ex, so
    // an argument read by mistake still finds a text and not the end of the vector.
    for (int32_t i = 0; i < 8; ++i) args.push_back(Str("not a number"));
    vm::CallBuiltinInto(&result, o.name, args);
    vm::FreeAll(args);
    // An empty error is the evidence that no number was read from the texts. Taking it in each
    // round ties a failure to the builtin named in the message.
    EXPECT_EQ(vm::TakeReportedError(), "") << o.name;
    switch (o.kind) {
      case Off::Real:
        EXPECT_EQ(result.kind, VALUE_REAL) << o.name;
        // The value matters as much as the kind: steam_stats_ready answers -1 here, but 0 once
        // Steam is started and the statistics have not arrived.
        EXPECT_EQ(result.real, o.value) << o.name;
        break;
      case Off::Text:
        EXPECT_EQ(vm::Text(result), "") << o.name;
        break;
      case Off::Int64:
        // A real -1 would fail here, since scripts receive ids and handles as 64-bit integers.
        EXPECT_EQ(result.kind, VALUE_INT64) << o.name;
        EXPECT_EQ(result.v64, -1) << o.name;
        break;
      case Off::Untouched:  // the call's own default result
        EXPECT_EQ(result.kind, VALUE_UNDEFINED) << o.name;
        break;
    }
    // The result may own a string, so each round releases it before the next one declares a new
    // result.
    Value_Free(&result);
  }
}

TEST_F(steam_builtins, WithoutAnApplicationEveryBuiltinAnswersItsNotStartedValue) {
  StartBuiltins(0);
  ExpectNotStartedAnswers();
}

TEST_F(steam_builtins, AFailedStartAnswersLikeNoApplicationAndCallsNothing) {
  // Set before StartBuiltins, since a start that had already succeeded would not be undone by it.
  fake().initSafe = false;
  StartBuiltins(480);
  ASSERT_FALSE(Steam_IsInitialised());
  // The failed start may have logged calls of its own. Clearing them makes the empty log below
  // speak for the builtins alone.
  fake().calls.clear();
  ExpectNotStartedAnswers();
  EXPECT_TRUE(fake().calls.empty());
}

TEST_F(steam_builtins, StartedBuiltinsReachTheServices) {
  StartBuiltins(480);
  ASSERT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(vm::RealOf("steam_initialised", {}), 1);
  // Started but without statistics: 0, neither the -1 of a stopped Steam nor the 1 that follows
  // the record.
  EXPECT_EQ(vm::RealOf("steam_stats_ready", {}), 0);
  // Post just queues the record; Step has to run before the builtin can see it. The record carries
  // 480, the application started above.
  fake().Post(UserStatsReceived_t{480, kSteamResultOK, 0});
  Step();
  EXPECT_EQ(vm::RealOf("steam_stats_ready", {}), 1);
  EXPECT_EQ(vm::RealOf("steam_set_stat_int", {Str("kills"), Num(4)}), 1);
  EXPECT_EQ(vm::RealOf("steam_get_stat_int", {Str("kills")}), 4);
  // A reset leaves the result as the call made it, started or not.
  EXPECT_TRUE(vm::Call("steam_reset_all_stats", {}).IsUndefined());
  // The false argument resets the statistics and leaves the achievements in place.
  EXPECT_EQ(fake().CallCount("ResetAllStats(false)"), 1);
  EXPECT_EQ(vm::RealOf("steam_upload_score_ext", {Str("b"), Num(5), Num(1)}), 1);
  const vm::Result update = vm::Call("steam_ugc_start_item_update", {Num(480), I64(77)});
  // With Steam off the same builtin leaves an undefined result, so the int64 kind shows that the
  // call got past the start check.
  EXPECT_EQ(update.Kind(), VALUE_INT64);
}

}  // namespace

// Workshop items through the Steam builtins against the stand-in library: the asynchronous answers,
// queries, tags, item folders and downloads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "steam/steam_binding.h"
#include "sockets/net_fixture.h"
#include "steam_fixture.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

namespace {

using steamfix::Event;
using steamfix::SteamTest;
using vm::I64;
using vm::Num;
using vm::Str;
namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A hand-made library record. The title is cut to the array's size and always terminated by
// snprintf. The tags, the 3 votes and the owner are the same for each item, so a test can check
// them without setting them. The owner's low 32 bits are 0x777, which is the 1911 expected as
// account_id_owner.
SteamUGCDetails_t Details(PublishedFileId_t id, const char* title) {
  SteamUGCDetails_t d{};
  d.publishedFileId = id;
  d.result = kSteamResultOK;
  std::snprintf(d.title, sizeof d.title, "%s", title);
  std::snprintf(d.tags, sizeof d.tags, "%s", "a,b");
  d.owner = 0x0110000100000777ULL;
  d.votesUp = 3;
  return d;
}

// Copies a script map into a std::map while holding the data structure lock, so the checks run on
// texts without it. A value without text is shown through std::to_string, so the real 1.0 reads
// "1.000000". An id that names no map gives an empty result, the same as a map without entries.
std::map<std::string, std::string> MapKeys(int32_t id) {
  std::map<std::string, std::string> keys;
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(id);
  for (DsMapEntry* e = map != nullptr ? map->FindFirst() : nullptr; e != nullptr; e = map->Next(e)) {
    const char* k = Value_GetText(&e->key);
    const char* v = Value_GetText(&e->value);
    keys[k != nullptr ? k : "?"] = v != nullptr ? v : std::to_string(e->value.real);
  }
  return keys;
}

class steam_ugc : public SteamTest {
 protected:
  // The base fixture is set up before the builtins start. A failed assertion here is fatal, so the
  // body of the test does not run without an initialised library.
  void SetUp() override {
    SteamTest::SetUp();
    StartBuiltins();
    ASSERT_TRUE(Steam_IsInitialised());
  }
};

// Each row pairs a builtin with the library call it makes and the answer the test feeds back.
// Every row runs twice: once with a normal answer and once with the io flag set, which must turn
// the event's result from 1 into 0.
TEST_F(steam_ugc, AnswersArriveAsSteamEventsWithTheRequestId) {
  struct Case {
    const char* eventType;
    const char* call;
    std::function<int32_t()> request;
    std::function<void(SteamAPICall_t, bool io)> answer;
    const char* itemKey;  // "published_file_id" when the answer carries the item
  };
  auto& f = fake();
  const Case cases[] = {
      {"ugc_create_item", "CreateItem", [] { return vm::Call("steam_ugc_create_item", {Num(480), Num(0)}).Id(); },
       [&f](SteamAPICall_t c, bool io) { f.Answer(c, CreateItemResult_t{kSteamResultOK, 77, true}, io); },
       "published_file_id"},
      {"ugc_update_item", "SubmitItemUpdate",
       [] { return vm::Call("steam_ugc_submit_item_update", {I64(5001), Str("note")}).Id(); },
       [&f](SteamAPICall_t c, bool io) { f.Answer(c, SubmitItemUpdateResult_t{kSteamResultOK, false}, io); },
       nullptr},
      {"ugc_subscribe_item", "SubscribeItem", [] { return vm::Call("steam_ugc_subscribe_item", {I64(77)}).Id(); },
       [&f](SteamAPICall_t c, bool io) {
         f.Answer(c, RemoteStorageSubscribePublishedFileResult_t{kSteamResultOK, 77}, io);
       },
       "published_file_id"},
      {"ugc_unsubscribe_item", "UnsubscribeItem",
       [] { return vm::Call("steam_ugc_unsubscribe_item", {I64(77)}).Id(); },
       [&f](SteamAPICall_t c, bool io) {
         f.Answer(c, RemoteStorageUnsubscribePublishedFileResult_t{kSteamResultOK, 77}, io);
       },
       "published_file_id"},
      {"ugc_item_details", "RequestUGCDetails",
       [] { return vm::Call("steam_ugc_request_item_details", {I64(77), Num(60)}).Id(); },
       [&f](SteamAPICall_t c, bool io) {
         // The item key is null for this row because the item id is expected only in the pass
         // without an I/O failure. It is checked by the special case further down instead.
         f.Answer(c, SteamUGCRequestUGCDetailsResult_t{Details(77, "Castle"), true}, io);
       },
       nullptr},
      {"ugc_query", "SendQueryUGCRequest", [] { return vm::Call("steam_ugc_send_query", {I64(5002)}).Id(); },
       [&f](SteamAPICall_t c, bool io) {
         f.Answer(c, SteamUGCQueryCompleted_t{5002, kSteamResultOK, 0, 0, false}, io);
       },
       nullptr},
      {"ugc_download", "UGCDownloadToLocation",
       [] { return vm::Call("steam_ugc_download", {I64(66), Str("maps/one.map")}).Id(); },
       [&f](SteamAPICall_t c, bool io) {
         // The name in the answer, "one.map", differs from the requested "maps/one.map", so the
         // event shows which of the two fills original_filename and which fills dest_filename.
         f.Answer(c, RemoteStorageDownloadUGCResult_t{kSteamResultOK, 66, 480, 4, "one.map", 0}, io);
       },
       nullptr},
  };
  // The I/O failure pass comes second and repeats the same requests, so a failed answer must be
  // matched to its own new request id and not to the one from the first pass.
  for (bool io : {false, true}) {
    for (const Case& c : cases) {
      const int32_t id = c.request();
      ASSERT_GE(id, 0) << c.eventType;
      // The request has to come first: Last looks up the handle of the newest call with this name,
      // and the answer is tied to that handle.
      c.answer(fake().Last(c.call), io);
      const std::vector<Event> seen = Step();
      // Exactly one event per answer. The check is fatal because the lines below index seen[0].
      ASSERT_EQ(seen.size(), 1u) << c.eventType;
      EXPECT_EQ(seen[0].number, 69);
      EXPECT_EQ(seen[0]["event_type"], c.eventType);
      EXPECT_EQ(seen[0]["id"], std::to_string(id)) << c.eventType;
      EXPECT_EQ(seen[0]["result"], io ? "0" : "1") << c.eventType;
      if (c.itemKey != nullptr) {
        // Item ids arrive as 64-bit integers, which the event shows with the prefix "i64:". This
        // holds in both passes, so the item stays known to the script even when the call failed.
        EXPECT_EQ(seen[0][c.itemKey], "i64:77") << c.eventType;
      }
      if (std::strcmp(c.eventType, "ugc_item_details") == 0) {
        EXPECT_EQ(seen[0].Has("title"), !io);  // the details only with a result of 1
        EXPECT_EQ(seen[0].Has("published_file_id"), !io);
        EXPECT_EQ(seen[0]["cached_data"], "1");
      }
      if (std::strcmp(c.eventType, "ugc_download") == 0) {
        EXPECT_EQ(seen[0]["dest_filename"], "maps/one.map");
        EXPECT_EQ(seen[0]["original_filename"], "one.map");
        EXPECT_EQ(seen[0]["ugc_handle"], "i64:66");
      }
      if (std::strcmp(c.eventType, "ugc_create_item") == 0) {
        EXPECT_EQ(seen[0]["legal_agreement_required"], "1");
      }
    }
  }
}

// The handle goes through the whole life of a query: created, sent, answered, listed in the event
// and released by the runtime without a call from the script.
TEST_F(steam_ugc, QueryAnswersListTheirItemsAndReleaseTheQuery) {
  const int64_t query = vm::Call("steam_ugc_create_query_all", {Num(0), Num(0), Num(1)}).v.v64;
  // The items are stored under the handle the builtin returned, so they have to be set after the
  // query is made and before the answer is delivered.
  fake().queryResults[static_cast<UGCQueryHandle_t>(query)] = {Details(11, "One"), Details(12, "Two")};
  vm::Call("steam_ugc_send_query", {I64(query)});
  // The answer reports 2 items in this page out of 40 matching ones, so num_results and
  // total_matching cannot be mixed up unnoticed.
  fake().Answer(fake().Last("SendQueryUGCRequest"),
                SteamUGCQueryCompleted_t{static_cast<UGCQueryHandle_t>(query), kSteamResultOK, 2, 40, false});
  std::vector<Event> seen = Step();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["num_results"], "2");
  EXPECT_EQ(seen[0]["total_matching"], "40");
  EXPECT_EQ(seen[0]["ugc_query_handle"], "i64:" + std::to_string(query));
  ASSERT_EQ(seen[0].results.size(), 2u);
  EXPECT_EQ(seen[0].results[0]["title"], "One");
  EXPECT_EQ(seen[0].results[1]["published_file_id"], "i64:12");
  EXPECT_EQ(seen[0].results[1]["tags"], "a,b");
  EXPECT_EQ(seen[0].results[1]["votes_up"], "3");
  EXPECT_EQ(seen[0].results[1]["account_id_owner"], "1911");  // the owner's low 32 bits
  EXPECT_EQ(seen[0].results[1].size(), 27u);
  // The count uses the full call text with the handle, so releasing a different query or releasing
  // this one twice would fail here.
  EXPECT_EQ(fake().CallCount("ReleaseQueryUGCRequest(" + std::to_string(query) + ")"), 1);
  // A result of 1 with no results has no list; a failed answer releases its query too.
  for (int32_t result : {kSteamResultOK, 2}) {
    fake().calls.clear();
    vm::Call("steam_ugc_send_query", {I64(query)});
    fake().Answer(fake().Last("SendQueryUGCRequest"),
                  SteamUGCQueryCompleted_t{static_cast<UGCQueryHandle_t>(query), result, 0, 0, false});
    seen = Step();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].Has("results_list"));
    EXPECT_EQ(fake().CallCount("ReleaseQueryUGCRequest"), 1);
  }
}

// The row is 1.5, "red", "blue". The number is skipped and the two texts keep their order, so the
// library gets two tags out of three values.
TEST_F(steam_ugc, TagsPassOnlyTheTexts) {
  RValue tags = vm::Undef();
  vm::MakeRow(&tags, {1.5});
  vm::Put(&tags, 1, Str("red"));
  vm::Put(&tags, 2, Str("blue"));
  EXPECT_EQ(vm::RealOf("steam_ugc_set_item_tags", {I64(5001), tags}), 1);
  EXPECT_EQ(fake().lastTags, (std::vector<std::string>{"red", "blue"}));
  // RealOf leaves its arguments with the caller, so the array has to be released here.
  Value_Free(&tags);
  // No text among the values, or no array at all: 0 without a call.
  RValue numbers = vm::Undef();
  vm::MakeRow(&numbers, {1, 2});
  fake().calls.clear();
  EXPECT_EQ(vm::RealOf("steam_ugc_set_item_tags", {I64(5001), numbers}), 0);
  EXPECT_EQ(vm::RealOf("steam_ugc_set_item_tags", {I64(5001), Str("red")}), 0);
  EXPECT_EQ(fake().CallCount("SetItemTags"), 0);
  Value_Free(&numbers);
}

TEST_F(steam_ugc, InstallInfoOfAnItemNotInstalledClearsTheMapAndAddsNothing) {
  // The map starts with an entry, so an empty map after the failed lookup proves that it was
  // cleared and not merely left alone.
  const int32_t map = CreateDsMap(1, "old", 1.0, static_cast<const char*>(nullptr));
  EXPECT_EQ(vm::RealOf("steam_ugc_get_item_install_info", {I64(99), Num(map)}), 0);
  EXPECT_TRUE(MapKeys(map).empty());
  fs::create_directories(Save() / "items" / "98");
  fake().installed[98] = {1234, (Save() / "items" / "98").string(), 4};
  EXPECT_EQ(vm::RealOf("steam_ugc_get_item_install_info", {I64(98), Num(map)}), 1);
  const auto keys = MapKeys(map);
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.at("folder"), (Save() / "items" / "98").string());
  EXPECT_EQ(vm::RealOf("steam_ugc_get_item_update_info", {I64(98), Num(map)}), 1);
  EXPECT_EQ(MapKeys(map).size(), 7u);
  EXPECT_EQ(vm::RealOf("steam_ugc_get_item_update_info", {I64(97), Num(map)}), 0);
  EXPECT_TRUE(MapKeys(map).empty());
}

// The same relative name is resolved against two folders. With "content" only in the program
// folder that one is used; once the save folder has it too, the save folder wins.
TEST_F(steam_ugc, ContentFolderAndPreviewAreFoundInEitherPlace) {
  fs::create_directories(Program() / "content");
  std::ofstream(Program() / "preview.png") << "p";
  EXPECT_EQ(vm::RealOf("steam_ugc_set_item_content", {I64(5001), Str("content")}), 1);
  EXPECT_EQ(fake().calls.back(), "SetItemContent(" + (Program() / "content").string() + ")");
  fs::create_directories(Save() / "content");
  EXPECT_EQ(vm::RealOf("steam_ugc_set_item_content", {I64(5001), Str("content")}), 1);
  EXPECT_EQ(fake().calls.back(), "SetItemContent(" + (Save() / "content").string() + ")");
  // The preview exists only in the program folder, so the lookup falls back to it although the
  // save folder now exists with content of its own.
  EXPECT_EQ(vm::RealOf("steam_ugc_set_item_preview", {I64(5001), Str("preview.png")}), 1);
  EXPECT_EQ(fake().calls.back(), "SetItemPreview(" + (Program() / "preview.png").string() + ")");
  // The record is emptied first, so its being empty at the end shows that neither missing path
  // reached the library.
  fake().calls.clear();
  std::string log = netfix::CaptureDebug([] {
    EXPECT_EQ(vm::RealOf("steam_ugc_set_item_content", {I64(5001), Str("nothing")}), 0);
    EXPECT_EQ(vm::RealOf("steam_ugc_set_item_preview", {I64(5001), Str("nothing.png")}), 0);
  });
  EXPECT_EQ(log, "ERROR:failed to find content directory nothing\nERROR:failed to find preview file nothing.png\n");
  EXPECT_TRUE(fake().calls.empty());
}

TEST_F(steam_ugc, UpdateProgressNamesItsStatus) {
  const int32_t map = DsMapCreate();
  struct Case {
    int32_t status;
    const char* name;
  };
  // Status 9 has no name of its own and must give "unknown" instead of failing. The same map
  // serves all four rounds, so the count of four keys also shows that repeated calls do not pile
  // up entries.
  for (const Case& c : {Case{0, "Invalid"}, Case{3, "UploadingContent"}, Case{5, "CommittingChanges"},
                        Case{9, "unknown"}}) {
    fake().updateStatus = c.status;
    fake().updateProcessed = 5;
    fake().updateTotal = 10;
    EXPECT_EQ(vm::RealOf("steam_ugc_get_item_update_progress", {I64(5001), Num(map)}), 1);
    const auto keys = MapKeys(map);
    EXPECT_EQ(keys.at("status_string"), c.name);
    EXPECT_EQ(keys.size(), 4u);
  }
}

TEST_F(steam_ugc, DownloadDestinationsStayInTheSaveArea) {
  // Refused are a leading "..", an absolute path, a backslash, a path that climbs out later and an
  // empty name. In "a/../../x" the first ".." only cancels "a", and the second one leaves the
  // root.
  for (const char* refused : {"../x", "/etc/x", "a\\b", "a/../../x", ""}) {
    EXPECT_EQ(vm::RealOf("steam_ugc_download", {I64(66), Str(refused)}), -1) << refused;
  }
  EXPECT_EQ(fake().Count("UGCDownloadToLocation"), 0);
  // Two dots inside a name are not a parent step, so "maps/x..y" is accepted and reaches the
  // library with the save root in front.
  EXPECT_GE(vm::RealOf("steam_ugc_download", {I64(66), Str("maps/x..y")}), 0);
  EXPECT_EQ(fake().asyncCalls.back().text, std::string(LoadSave_GetSaveRoot()) + "maps/x..y");
}

TEST_F(steam_ugc, ItemFoldersAreReadableAndNeverWritable) {
  // An item subscribed at start is whitelisted then; one installed later when the library says so,
  // unless the news is about another application.
  const fs::path early = Program().parent_path() / "workshop" / "21";
  const fs::path late = Program().parent_path() / "workshop" / "22";
  fs::create_directories(early);
  fs::create_directories(late);
  fake().subscribed = {21};
  fake().installed[21] = {1, early.string(), 4};
  // SetUp already started the builtins without a subscribed item. The state is reset so that the
  // second start finds item 21.
  Steam_ResetForTest();
  std::string log = StartBuiltins();
  EXPECT_TRUE(Contains(log, "Found 1 subscribed items\n")) << log;
  EXPECT_TRUE(Contains(log, "Adding Workshop Item to whitelist: " + early.string() + "\n")) << log;
  fake().installed[22] = {1, late.string(), 4};
  fake().Post(ItemInstalled_t{481, 22});
  EXPECT_TRUE(Step().empty());
  EXPECT_FALSE(FileWhitelist_Matches(FileWhitelistKind::Read, (late / "f").c_str()));
  fake().Post(ItemInstalled_t{480, 22});
  const std::vector<Event> seen = Step();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["event_type"], "ugc_item_installed");
  EXPECT_EQ(seen[0]["published_file_id"], "i64:22");
  for (const fs::path& folder : {early, late}) {
    const std::string file = (folder / "level.dat").string();
    EXPECT_TRUE(FileWhitelist_Matches(FileWhitelistKind::Read, file.c_str())) << file;
    EXPECT_FALSE(FileWhitelist_Matches(FileWhitelistKind::Write, file.c_str())) << file;
    // An empty mapped path means that there is no place to write to, so the folder is closed to
    // writing on this route as well as in the write whitelist.
    EXPECT_EQ(LoadSave_MapWritePath(file.c_str()), "") << file;
  }
}

// Three notices are posted, but the one for application 481 is dropped. The other two keep the
// order in which they were posted.
TEST_F(steam_ugc, SubscriptionNewsOfThisApplicationIsPosted) {
  fake().Post(RemoteStoragePublishedFileSubscribed_t{31, 480});
  fake().Post(RemoteStoragePublishedFileUnsubscribed_t{32, 480});
  fake().Post(RemoteStoragePublishedFileSubscribed_t{33, 481});
  const std::vector<Event> seen = Step();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["event_type"], "ugc_item_subscribed");
  EXPECT_EQ(seen[0]["published_file_id"], "i64:31");
  EXPECT_EQ(seen[1]["event_type"], "ugc_item_unsubscribed");
}

TEST_F(steam_ugc, SubscribedItemsFillTheList) {
  fake().subscribed = {7, 8, 9};
  EXPECT_EQ(vm::RealOf("steam_ugc_num_subscribed_items", {}), 3);
  const int32_t list = DsListCreate();
  EXPECT_EQ(vm::RealOf("steam_ugc_get_subscribed_items", {Num(list)}), 3);
  CDS_List* l = DsList_Find(list);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->GetCount(), 3);
  EXPECT_EQ(l->GetItem(2)->v64, 9);
  // The list still holds three ids, so a count of 0 afterwards shows that the builtin empties it
  // before filling.
  fake().subscribed.clear();
  EXPECT_EQ(vm::RealOf("steam_ugc_get_subscribed_items", {Num(list)}), 0);
  EXPECT_EQ(l->GetCount(), 0);
  EXPECT_EQ(vm::RealOf("steam_ugc_get_subscribed_items", {Num(-1)}), 0);
}

TEST_F(steam_ugc, QueriesAreMadeForThisApplication) {
  vm::Call("steam_ugc_create_query_user", {Num(0), Num(0), Num(0), Num(1)});
  EXPECT_EQ(fake().calls.back(), "CreateQueryUserUGCRequest(" + std::to_string(0xabc) + ")");
  // All seven arguments differ, so the 55 in the recorded call can only be the fifth one, the
  // account.
  const vm::Result q = vm::Call("steam_ugc_create_query_user_ex", {Num(1), Num(2), Num(3), Num(4), Num(55), Num(6), Num(7)});
  EXPECT_EQ(q.Kind(), VALUE_INT64);
  EXPECT_EQ(fake().calls.back(), "CreateQueryUserUGCRequest(55)");
  const struct {
    const char* builtin;
    const char* call;
  } setters[] = {{"steam_ugc_query_set_cloud_filename_filter", "SetCloudFileNameFilter(x)"},
                 {"steam_ugc_query_set_search_text", "SetSearchText(x)"},
                 {"steam_ugc_query_add_required_tag", "AddRequiredTag(x)"},
                 {"steam_ugc_query_add_excluded_tag", "AddExcludedTag(x)"}};
  for (const auto& s : setters) {
    EXPECT_EQ(vm::RealOf(s.builtin, {I64(q.v.v64), Str("x")}), 1) << s.builtin;
    EXPECT_EQ(fake().calls.back(), s.call);
  }
  fake().setterAnswer = false;
  EXPECT_EQ(vm::RealOf("steam_ugc_query_set_match_any_tag", {I64(q.v.v64), Num(1)}), 0);
}

}  // namespace

// Cloud files, the older workshop publish, screenshots, the overlay and persona names, through the
// Steam builtins against the stand-in library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "http/async_requests.h"
#include "steam/steam_binding.h"
#include "sockets/net_fixture.h"
#include "steam_fixture.h"
#include "support/builtin_call.h"

namespace {

using steamfix::Event;
using steamfix::SteamTest;
using vm::I64;
using vm::Num;
using vm::Str;
namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class steam_cloud : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    StartBuiltins();
    // Stops a test whose start failed, as its builtins would give their not-started answers and
    // hide the real cause.
    ASSERT_TRUE(Steam_IsInitialised());
  }
  // The share answers of the handles, in order, each with its result.
  void AnswerShares(const std::vector<int32_t>& results, bool io = false) {
    // Collects the handles of the whole test, oldest first, including shares answered earlier. A
    // second use in one test would therefore begin again with the first share.
    std::vector<SteamAPICall_t> shares;
    for (const auto& c : fake().asyncCalls) {
      if (c.what == "FileShare") shares.push_back(c.handle);
    }
    // The shorter of the two lists sets the end: extra results are dropped, and shares without a
    // result stay unanswered.
    for (size_t i = 0; i < results.size() && i < shares.size(); ++i) {
      fake().Answer(shares[i], RemoteStorageFileShareResult_t{results[i], 0, {}}, io);
    }
  }
};

TEST_F(steam_cloud, OverlayDialogsOpenByIndex) {
  // The position in this array is the number a script passes: 0 opens Friends and 5 opens
  // Achievements.
  const char* names[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(vm::RealOf("steam_activate_overlay", {Num(i)}), 1) << i;
    EXPECT_EQ(fake().calls.back(), std::string("ActivateGameOverlay(") + names[i] + ")");
  }
  fake().calls.clear();
  // One past the last index and one below the first. Both answer 0, and the empty log afterwards
  // shows that the library was not asked.
  for (double outside : {6.0, -1.0}) EXPECT_EQ(vm::RealOf("steam_activate_overlay", {Num(outside)}), 0) << outside;
  EXPECT_TRUE(fake().calls.empty());
}

TEST_F(steam_cloud, OverlayStateFollowsItsCallback) {
  EXPECT_EQ(vm::RealOf("steam_is_overlay_activated", {}), 0);
  struct Case {
    uint8_t active;
    const char* line;
    double state;
  };
  // The order matters: the second case starts from the active state left by the first, so its 0
  // proves a change and not just the initial value.
  for (const Case& c : {Case{1, "Steam overlay now active\n", 1}, Case{0, "Steam overlay now inactive\n", 0}}) {
    fake().Post(GameOverlayActivated_t{c.active});
    std::string log;
    StepCapturing(&log);
    EXPECT_TRUE(Contains(log, c.line)) << log;
    EXPECT_EQ(vm::RealOf("steam_is_overlay_activated", {}), c.state);
  }
  // Enabled and activated are separate answers: this one is still 1 although the overlay has just
  // become inactive.
  EXPECT_EQ(vm::RealOf("steam_is_overlay_enabled", {}), 1);
}

TEST_F(steam_cloud, AScreenshotRequestIsReportedOnce) {
  // The hook is set during the start. Without it Steam takes the screenshot itself and sends no
  // request for the program to handle.
  EXPECT_EQ(fake().CallCount("HookScreenshots(true)"), 1);
  EXPECT_EQ(vm::RealOf("steam_is_screenshot_requested", {}), 0);
  fake().Post(ScreenshotRequested_t{});
  Step();
  EXPECT_EQ(vm::RealOf("steam_is_screenshot_requested", {}), 1);
  // Reading the request clears it, so a script that asks twice in one step sees it the first time
  // only.
  EXPECT_EQ(vm::RealOf("steam_is_screenshot_requested", {}), 0);
}

TEST_F(steam_cloud, ScreenshotsComeFromTheSaveAreaOrTheProgramFolder) {
  std::ofstream(Program() / "shot.png") << "png";
  // The handle is 2^32 - 16 and must reach the script as a positive number; read as a signed
  // 32-bit value it would be -16.
  EXPECT_EQ(vm::RealOf("steam_send_screenshot", {Str("shot.png"), Num(4), Num(4)}), 4294967280.0);  // unsigned
  // The library receives the full path in the program folder, not the bare name the script gave.
  EXPECT_EQ(fake().calls.back(), "AddScreenshotToLibrary(" + (Program() / "shot.png").string() + ")");
  std::string log = netfix::CaptureDebug(
      [] { EXPECT_EQ(vm::RealOf("steam_send_screenshot", {Str("missing.png"), Num(4), Num(4)}), -1); });
  EXPECT_EQ(log, "steam_send_screenshot: failed to find file missing.png\n");
}

TEST_F(steam_cloud, WritesSendTheBytesTheyHave) {
  // A local file of 10 bytes: 10 bytes in the cloud.
  std::ofstream(Save() / "local.bin", std::ios::binary) << std::string("0123456789");
  // The cloud name comes first and the local name second.
  EXPECT_EQ(vm::RealOf("steam_file_write_file", {Str("cloud.bin"), Str("local.bin")}), 1);
  EXPECT_EQ(fake().files["cloud.bin"], "0123456789");
  struct Case {
    const char* data;
    double length;
    std::string stored;
  };
  // The length is held between 0 and the text's own size: 100 stores the 3 bytes of "abc", 2 cuts
  // it to "ab", and -5 stores an empty file. Each of these still counts as a successful write.
  const Case cases[] = {{"abc", 100, "abc"}, {"abc", 2, "ab"}, {"abc", -5, ""}, {"", 3, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(vm::RealOf("steam_file_write", {Str("a"), Str(c.data), Num(c.length)}), 1) << c.length;
    EXPECT_EQ(fake().files["a"], c.stored) << c.data << " " << c.length;
  }
  // Every write forgets the file first and syncs it to every platform after.
  EXPECT_EQ(fake().CallCount("FileForget(a)"), 4);
  // Four matches the four cases above; the earlier write went to cloud.bin and is not counted. The
  // count has to come before the next write to "a".
  EXPECT_EQ(fake().CallCount("SetSyncPlatforms(a)"), 4);
  fake().fileWriteAnswer = false;
  EXPECT_EQ(vm::RealOf("steam_file_write", {Str("a"), Str("x"), Num(1)}), 0);
  std::string log =
      netfix::CaptureDebug([] { EXPECT_EQ(vm::RealOf("steam_file_write_file", {Str("c"), Str("nowhere")}), 0); });
  EXPECT_EQ(log, "Failed to find local file nowhere\n");
}

TEST_F(steam_cloud, ReadsAnswerTheTextOrNothing) {
  fake().files["save"] = "hello";
  fake().files["empty"] = "";
  EXPECT_EQ(vm::TextOf("steam_file_read", {Str("save")}), "hello");
  // An empty file and a missing one both read as "", so a script needs steam_file_exists to tell
  // them apart.
  EXPECT_EQ(vm::TextOf("steam_file_read", {Str("empty")}), "");
  std::string log = netfix::CaptureDebug([] { EXPECT_EQ(vm::TextOf("steam_file_read", {Str("none")}), ""); });
  EXPECT_EQ(log, "File read failed: file does not exist\n");
  EXPECT_EQ(vm::RealOf("steam_file_exists", {Str("save")}), 1);
  EXPECT_EQ(vm::RealOf("steam_file_size", {Str("save")}), 5);
  EXPECT_EQ(vm::RealOf("steam_file_delete", {Str("save")}), 1);
  EXPECT_EQ(vm::RealOf("steam_file_exists", {Str("save")}), 0);
}

TEST_F(steam_cloud, APublishSharesThenPublishesOneAtATime) {
  fake().files["level.dat"] = "x";
  EXPECT_EQ(vm::RealOf("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
  EXPECT_EQ(fake().Count("FileShare"), 1);  // no preview: one share
  std::string log = netfix::CaptureDebug([] {
    // The first publish is still waiting for its share, so an identical request is refused and not
    // queued.
    EXPECT_EQ(vm::RealOf("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 0);
  });
  EXPECT_EQ(log, "Workshop publish already in progress...\n");
  EXPECT_EQ(fake().Count("PublishWorkshopFile"), 0);
  AnswerShares({kSteamResultOK});
  // The publish call is made while this step delivers the share's answer, which is why its count
  // was still 0 before it.
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "File share success\n")) << log;
  // Asserted because Last would give handle 0 if there were no such call, and the answer below
  // would then belong to nothing.
  ASSERT_EQ(fake().Count("PublishWorkshopFile"), 1);
  fake().Answer(fake().Last("PublishWorkshopFile"), RemoteStoragePublishFileResult_t{kSteamResultOK, 55, false});
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "workshop publish success\n")) << log;
  // Finished: the next publish is accepted.
  EXPECT_EQ(vm::RealOf("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
}

TEST_F(steam_cloud, APublishWhoseShareFailsEndsWithoutPublishing) {
  fake().files["level.dat"] = "x";
  fake().files["shot.png"] = "y";
  EXPECT_EQ(vm::RealOf("steam_publish_workshop_file", {Str("level.dat"), Str("shot.png"), Str("T"), Str("D")}), 1);
  // A named preview is shared as well as the file, so two answers are due before publishing.
  ASSERT_EQ(fake().Count("FileShare"), 2);
  // The first share succeeds and the second fails with result 2. One failure is enough to end the
  // publish.
  AnswerShares({kSteamResultOK, 2});
  std::string log;
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "File share failed with error: 2\n")) << log;
  EXPECT_EQ(fake().Count("PublishWorkshopFile"), 0);
  // The publish has ended: a preview that is not in the cloud refuses at once, a good one starts.
  log = netfix::CaptureDebug([] {
    EXPECT_EQ(vm::RealOf("steam_publish_workshop_file", {Str("level.dat"), Str("none.png"), Str("T"), Str("D")}), 0);
  });
  EXPECT_EQ(log, "Write file \"none.png\" to remote storage first\n");
  // Accepting this one also shows that the refused request just before it did not leave a publish
  // in progress.
  EXPECT_EQ(vm::RealOf("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
}

TEST_F(steam_cloud, SharesNeedTheFileInTheCloud) {
  std::string log = netfix::CaptureDebug([] { EXPECT_EQ(vm::RealOf("steam_file_share", {Str("nope")}), 0); });
  EXPECT_EQ(log, "File share failed: \"nope\" does not exist, must write first\n");
  fake().files["yes"] = "1";
  EXPECT_EQ(vm::RealOf("steam_file_share", {Str("yes")}), 1);
  // The result says OK but the call is marked as an I/O failure. The mark wins, so the result code
  // is not consulted for the message.
  AnswerShares({kSteamResultOK}, true);
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "File share failed : IO Failure\n")) << log;
  fake().loggedOn = false;
  // The file is still in the cloud, so this refusal comes from the lost logon, which is checked at
  // each call and not just at the start.
  log = netfix::CaptureDebug([] { EXPECT_EQ(vm::RealOf("steam_file_share", {Str("yes")}), 0); });
  EXPECT_EQ(log, "File share failed: must be logged on\n");
}

TEST_F(steam_cloud, AKnownPersonaNamePostsItsEventBeforeTheBuiltinReturns) {
  fake().personaNames[42] = "Friend";
  // requestUserInformationAnswer is false by default, meaning the name is already known and needs
  // no fetch.
  const int32_t id = vm::Call("steam_get_user_persona_name", {I64(42)}).Id();
  // Already in the request list: the next pump delivers it with the same id.
  const std::vector<Event> seen = Step();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["event_type"], "user_persona_name");
  EXPECT_EQ(seen[0]["id"], std::to_string(id));
  EXPECT_EQ(seen[0]["persona_name"], "Friend");
  // The id travels as text with an i64: prefix, which keeps it a 64-bit integer rather than a real
  // that could lose digits.
  EXPECT_EQ(seen[0]["steamid"], "i64:42");
  // A name still to be fetched answers an id of its own and posts nothing.
  fake().requestUserInformationAnswer = true;
  const int32_t later = vm::Call("steam_get_user_persona_name", {I64(43)}).Id();
  // Ids grow with each request, and the two pending requests get different ones, so a script can
  // match each later event to its call.
  EXPECT_GT(later, id);
  EXPECT_NE(later, vm::Call("steam_get_user_persona_name", {I64(44)}).Id());
  EXPECT_TRUE(Step().empty());
}

TEST_F(steam_cloud, UserAndApplicationQueries) {
  EXPECT_EQ(vm::TextOf("steam_get_persona_name", {}), "Player One");
  EXPECT_EQ(vm::RealOf("steam_get_app_id", {}), 480);
  // The account id is the low 32 bits of the Steam id: 0x0110000100000abc gives 0xabc, which is
  // 2748.
  EXPECT_EQ(vm::RealOf("steam_get_user_account_id", {}), 0xabc);
  vm::Result id = vm::Call("steam_get_user_steam_id", {});
  EXPECT_EQ(id.Kind(), VALUE_INT64);
  // The script value is signed and the Steam id unsigned, so it is cast before comparing the same
  // 64 bits.
  EXPECT_EQ(static_cast<uint64_t>(id.v.v64), fake().steamId);
  EXPECT_EQ(vm::TextOf("steam_current_game_language", {Num(0)}), "english");
  EXPECT_EQ(vm::TextOf("steam_available_languages", {Num(0)}), "english,german");
  EXPECT_EQ(vm::RealOf("steam_activate_overlay_store", {Num(480)}), 1);
  EXPECT_EQ(vm::RealOf("steam_activate_overlay_browser", {Str("https://example.org/")}), 1);
  EXPECT_EQ(vm::RealOf("steam_activate_overlay_user", {Str("steamid"), I64(9)}), 1);
  // The dialog name goes first and the user second, with the int64 argument arriving as the plain
  // number 9.
  EXPECT_EQ(fake().calls.back(), "ActivateGameOverlayToUser(steamid,9)");
}

}  // namespace

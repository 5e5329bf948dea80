// The Steam binding's start, pump and shutdown, the statistics and achievements, and leaderboards,
// against the stand-in library in a program folder of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "http/async_requests.h"
#include "steam/steam_binding.h"
#include "steam/steam_services.h"
#include "sockets/net_fixture.h"
#include "steam_fixture.h"

namespace {

using steamfix::Event;
using steamfix::Library;
using steamfix::SteamTest;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Helpers for the leaderboard tests. A request for an unknown board first triggers a find; the
// test answers that call by hand, and the answer takes effect in the next Step.
class steam_stats : public SteamTest {
 protected:
  // A board the stand-in knows under a handle; the pending find answered with it.
  void AnswerFind(const std::string& name, SteamLeaderboard_t board, bool found = true, bool io = false) {
    // The name is registered before the answer, so the library can already name the handle when
    // the find is handled.
    fake().boardNames[board] = name;
    fake().Answer(fake().Last("FindLeaderboard"), LeaderboardFindResult_t{board, static_cast<uint8_t>(found ? 1 : 0)},
                  io);
  }
  // A known board: found before the test's requests.
  void KnownBoard(const std::string& name, SteamLeaderboard_t board) {
    // A throwaway download makes the binding look the board up. Its traces are then wiped from the
    // library's records and the request table, so the test's own counts start at zero and no event
    // of this download turns up later.
    Leaderboard_DownloadScores(name.c_str(), 0, 1, 1);
    AnswerFind(name, board);
    Step();
    fake().asyncCalls.clear();
    fake().uploads.clear();
    AsyncRequest_DeleteAll();
  }
  // The download's answer with the stand-in's rows.
  std::vector<Event> AnswerDownload(SteamLeaderboard_t board, int32_t count, bool io = false) {
    // The answer goes to the latest download call, so a test with several pending downloads cannot
    // use this helper for the earlier ones.
    fake().Answer(fake().Last("DownloadLeaderboardEntries"), LeaderboardScoresDownloaded_t{board, 9, count}, io);
    return Step();
  }
};

// An id of zero means no Steam at all. The fixture has opened the library itself, which is why its
// state can be inspected to show that the start called nothing in it.
TEST_F(steam_stats, ApplicationIdZeroLoadsNothingAndWritesNoFile) {
  const std::string log = Start(0);
  EXPECT_EQ(log, "");
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_FALSE(fs::exists(Program() / "steam_appid.txt"));
  EXPECT_TRUE(fake().calls.empty());
  EXPECT_TRUE(fake().versions.empty());
}

TEST_F(steam_stats, StartWritesTheApplicationIdBesideTheProgram) {
  const std::string log = Start(480);
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(ReadText(Program() / "steam_appid.txt"), "480");
  EXPECT_TRUE(Contains(log, "steamfile:" + (Program() / "steam_appid.txt").string() + "\n")) << log;
  EXPECT_TRUE(Contains(log, "LoadSteamLib and _steamInit both ok\n")) << log;
  EXPECT_TRUE(Contains(log, "g_bSteamInitialised being set to true")) << log;
  EXPECT_EQ(fake().CallCount("RequestCurrentStats"), 1);
  // The user-stats service listens for its three callbacks while Steam runs.
  for (int32_t id : {1101, 1102, 1103}) EXPECT_TRUE(fake().Registered(id)) << id;
}

// The minus sign only suppresses the file: -480 still starts Steam as application 480.
TEST_F(steam_stats, NegativeApplicationIdWritesNoFile) {
  const std::string log = Start(-480);
  EXPECT_TRUE(Contains(log, "Steam being initialised with appId 480\n")) << log;
  EXPECT_FALSE(fs::exists(Program() / "steam_appid.txt"));
  EXPECT_TRUE(Steam_IsInitialised());
}

// A failed start still counts as the one attempt. Later starts log that Steam is already
// initialised, although Steam_IsInitialised stays false, and they do not try the library again.
TEST_F(steam_stats, WithoutTheLibrarySteamStaysOffAndLaterStartsOnlyLog) {
  Prepare(Library::None);
  const std::string log = Start(480);
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_TRUE(Contains(log, "ERROR: Failed to load steam_api.dll error ")) << log;
  EXPECT_TRUE(Contains(log, "Failed LoadSteamLib() call: Error loading steam_api.dll\n")) << log;
  EXPECT_TRUE(Contains(log, "SteamInit failed: Error loading steam_api.dll\n")) << log;
  EXPECT_EQ(Start(480), "Steam already initialised\n");
  EXPECT_EQ(Start(480), "Steam already initialised\n");
  // The pump and the shutdown have nothing to do.
  Step();
  Steam_Shutdown();
}

// The program folder is left empty and a working library is placed in the save area, which is also
// made the current folder. If either were searched, the start would succeed.
TEST_F(steam_stats, TheLibraryComesFromTheProgramFolderOnly) {
  // A library in the current folder, the save area or on the loader's path is never taken.
  Prepare(Library::None);
  fs::copy_file(fs::path(LUMENAR_NET_FIXTURE_DIR) / "libfake_steam.so", Save() / "libsteam_api.so");
  const fs::path here = fs::current_path();
  fs::current_path(Save());
  const std::string log = Start(480);
  // The current folder belongs to the whole process, so it is restored before the checks and
  // before TearDown deletes the tree.
  fs::current_path(here);
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_TRUE(Contains(log, "SteamInit failed: Error loading steam_api.dll\n")) << log;
}

// SteamAPI_RunCallbacks is required. The zero count for SteamAPI_InitSafe shows that entry points
// are resolved before the library is initialised, so a partial library is never started.
TEST_F(steam_stats, AMissingRequiredEntryPointKeepsSteamOff) {
  Prepare(Library::WithoutRunCallbacks);
  const std::string log = Start(480);
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_TRUE(Contains(log, "ERROR: Failed to find function SteamAPI_RunCallbacks error ")) << log;
  EXPECT_TRUE(Contains(log, "SteamInit failed: Failed to find steam api functions\n")) << log;
  EXPECT_EQ(fake().CallCount("SteamAPI_InitSafe"), 0);
  EXPECT_EQ(Start(480), "Steam already initialised\n");
}

// Here the library loads completely but refuses to initialise, and the start must stop before it
// asks for a single interface.
TEST_F(steam_stats, AFailedInitSafeKeepsSteamOff) {
  fake().initSafe = false;
  const std::string log = Start(480);
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_TRUE(Contains(log, "SteamAPI_InitSafe() failed\n")) << log;
  EXPECT_TRUE(Contains(log, "SteamInit failed: ")) << log;
  EXPECT_TRUE(fake().versions.empty());
}

// SteamAPI_RegisterCallResult is optional, unlike SteamAPI_RunCallbacks: the start succeeds and
// requests are accepted with valid ids, but their answers have no way back.
TEST_F(steam_stats, WithoutRegisterCallResultLeaderboardIdsNeverGetAnAnswer) {
  Prepare(Library::WithoutCallResults);
  const std::string log = Start(480);
  ASSERT_TRUE(Steam_IsInitialised());
  EXPECT_TRUE(Contains(log, "ERROR: Failed to find function SteamAPI_RegisterCallResult error ")) << log;
  const int32_t id = Leaderboard_DownloadScores("board", 0, 1, 10);
  EXPECT_GE(id, 0);
  EXPECT_EQ(Leaderboard_UploadScore("board", 5, -1, false), 1);
  // The find is answered as usual. Were it handled, the waiting upload would be sent during one of
  // the next three steps.
  AnswerFind("board", 7);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Step().empty());
  // The answer never reached a handler: nothing was sent.
  EXPECT_TRUE(fake().uploads.empty());
}

TEST_F(steam_stats, InterfacesAreAcquiredByTheirVersionTextsInOrder) {
  Start(480);
  // The order matters as well as the texts, because acquisition stops at the first interface that
  // is missing.
  const std::vector<std::string> want = {
      "SteamUser018", "SteamFriends015", "SteamUtils007", "SteamMatchMaking009", "SteamMatchMakingServers002",
      "STEAMUSERSTATS_INTERFACE_VERSION011", "STEAMAPPS_INTERFACE_VERSION007", "SteamNetworking005",
      "STEAMREMOTESTORAGE_INTERFACE_VERSION013", "STEAMSCREENSHOTS_INTERFACE_VERSION002",
      "STEAMHTTP_INTERFACE_VERSION002", "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", "SteamController003",
      "STEAMUGC_INTERFACE_VERSION007", "STEAMAPPLIST_INTERFACE_VERSION001", "STEAMMUSIC_INTERFACE_VERSION001",
      "STEAMMUSICREMOTE_INTERFACE_VERSION001", "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
      "STEAMINVENTORY_INTERFACE_V001", "STEAMVIDEO_INTERFACE_V001"};
  EXPECT_EQ(fake().versions, want);
  EXPECT_NE(fake().warningHook, nullptr);
  // The library calls this hook with a severity and a text; the text must reach the debug console
  // unchanged, without an added prefix or newline.
  const std::string shown = netfix::CaptureDebug([this] { fake().warningHook(1, "careful\n"); });
  EXPECT_EQ(shown, "careful\n");
}

TEST_F(steam_stats, AMissingInterfaceStopsTheAcquisitionButTheStartCompletes) {
  // The index counts from zero, so five interfaces are acquired and the sixth request fails. That
  // gives six recorded versions, and ugc, which comes later in the order, is never asked for.
  fake().missingInterface = 5;  // user stats
  Start(480);
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(fake().versions.size(), 6u);
  EXPECT_EQ(Steam_Context().userStats, nullptr);
  EXPECT_EQ(Steam_Context().ugc, nullptr);
  // Operations of a missing interface fail without a call.
  EXPECT_EQ(Leaderboard_UploadScore("b", 1, -1, false), -1);
  EXPECT_EQ(Leaderboard_Create("b", 1, 1), 0);
  EXPECT_EQ(Steam_SetAchievement("a"), 0);
}

TEST_F(steam_stats, CallbacksOfAnotherApplicationAreIgnored) {
  Start(480);
  struct Case {
    uint64_t gameId;
    bool counts;
  };
  // The second id is 4294967776, whose low 32 bits are 480, so it passes only if the comparison
  // drops the high half. The matching id comes last because the received flag stays set once a
  // callback has counted.
  const Case cases[] = {{481, false}, {(uint64_t{1} << 32) | 480, false}, {480, true}};
  for (const Case& c : cases) {
    fake().Post(UserStatsReceived_t{c.gameId, kSteamResultOK, fake().steamId});
    std::string log;
    StepCapturing(&log);
    EXPECT_EQ(Steam_StatsReceived(), c.counts) << c.gameId;
    EXPECT_EQ(Contains(log, "Received stats and achievements from Steam\n"), c.counts) << log;
  }
}

TEST_F(steam_stats, StatisticsCallbacksLogTheirResults) {
  Start(480);
  struct Case {
    int32_t id;
    int32_t result;
    const char* line;
  };
  // Each row is a callback id, its result and the expected log line. The achievement callback is
  // posted without a result, so the 1 in its row is not used.
  const Case cases[] = {
      {1101, 2, "RequestStats - failed: 2\n"},
      {1102, 1, "StoreStats - success\n"},
      {1102, 8, "StoreStats - some failed to validate\n"},
      {1102, 3, "Error storing stats\n"},
      {1103, 1, "achievement store SUCCESS\n"},
  };
  for (const Case& c : cases) {
    if (c.id == 1101) fake().Post(UserStatsReceived_t{480, c.result, 0});
    if (c.id == 1102) fake().Post(UserStatsStored_t{480, c.result});
    if (c.id == 1103) fake().Post(UserAchievementStored_t{480, false, "ACH", 0, 0});
    std::string log;
    StepCapturing(&log);
    EXPECT_TRUE(Contains(log, c.line)) << c.line << " in " << log;
  }
  // The failed request in the first row must not mark the statistics as received, and neither may
  // the store callbacks that follow it.
  EXPECT_FALSE(Steam_StatsReceived());
}

TEST_F(steam_stats, BeforeTheStatisticsArriveEveryCallGivesZeroWithoutTheLibrary) {
  Start(480);
  // The library is given non-zero values, so a zero answer can only come from the binding's own
  // check and not from the library's defaults.
  fake().intStats["kills"] = 7;
  fake().floatStats["speed"] = 2.5f;
  fake().achievements["ACH"] = true;
  // The start has already made calls such as RequestCurrentStats; dropping them lets the later
  // check demand an empty list.
  fake().calls.clear();
  const double answers[] = {
      Steam_SetAchievement("ACH"), Steam_GetAchievement("ACH"), Steam_ClearAchievement("ACH"),
      Steam_SetStatInt("kills", 1), Steam_SetStatFloat("speed", 1), Steam_SetStatAvgRate("rate", 1, 2),
      Steam_GetStatInt("kills"),    Steam_GetStatFloat("speed"),
  };
  for (double a : answers) EXPECT_EQ(a, 0);
  Steam_ResetAllStats(true);
  EXPECT_TRUE(fake().calls.empty());
  EXPECT_FALSE(Steam_StatsChanged());
  // None of the refused calls may leave a change behind, or this step would send a store.
  Step();
  EXPECT_EQ(fake().CallCount("StoreStats"), 0);
}

TEST_F(steam_stats, OnceTheStatisticsArriveCallsReachTheLibrary) {
  StartWithStats();
  fake().intStats["kills"] = 7;
  fake().floatStats["speed"] = 2.5f;
  fake().achievements["DONE"] = true;
  fake().achievements["NOT_YET"] = false;
  EXPECT_EQ(Steam_GetStatInt("kills"), 7);
  // Unknown names make the library call fail, and the binding turns that into 0, the same answer
  // as a real zero or an achievement not yet earned.
  EXPECT_EQ(Steam_GetStatInt("unknown"), 0);
  EXPECT_EQ(Steam_GetStatFloat("speed"), 2.5);
  EXPECT_EQ(Steam_GetAchievement("DONE"), 1);
  EXPECT_EQ(Steam_GetAchievement("NOT_YET"), 0);
  EXPECT_EQ(Steam_GetAchievement("unknown"), 0);
  // Reading alone must not mark a change; only the successful set below does.
  EXPECT_FALSE(Steam_StatsChanged());
  EXPECT_EQ(Steam_SetStatInt("kills", 9), 1);
  EXPECT_EQ(fake().intStats["kills"], 9);
  EXPECT_TRUE(Steam_StatsChanged());
  // A huge real narrows to the float range rather than overflowing the conversion.
  EXPECT_EQ(Steam_SetStatFloat("speed", 1e300), 1);
  // With the library refusing, a set reports 0 even though the statistics have arrived.
  fake().statCallsSucceed = false;
  EXPECT_EQ(Steam_SetAchievement("X"), 0);
}

TEST_F(steam_stats, StoreStatsRunsOncePerStepWhileAChangeWaits) {
  StartWithStats();
  fake().calls.clear();
  Step();
  EXPECT_EQ(fake().CallCount("StoreStats"), 0);  // nothing changed
  ASSERT_EQ(Steam_SetAchievement("ACH"), 1);
  // A refused store keeps the change waiting, so the count goes from 1 in this step to 2 in the
  // next. Once accepted it reaches 3 and stays there through two idle steps.
  fake().storeStatsAnswer = false;
  std::string log;
  StepCapturing(&log);
  EXPECT_EQ(log, "StoreStats called\n");
  Step();
  EXPECT_EQ(fake().CallCount("StoreStats"), 2);  // refused: tried again the next step
  fake().storeStatsAnswer = true;
  Step();
  Step();
  Step();
  EXPECT_EQ(fake().CallCount("StoreStats"), 3);
  EXPECT_FALSE(Steam_StatsChanged());
  // A reset counts as a change whatever the library answers.
  Steam_ResetAllStats(false);
  EXPECT_EQ(fake().CallCount("ResetAllStats(false)"), 1);
  // Although the earlier change was stored, the reset sets the flag again, and this step brings
  // the count to 4.
  Step();
  EXPECT_EQ(fake().CallCount("StoreStats"), 4);
}

TEST_F(steam_stats, LoggedOffLeaderboardCallsRefuse) {
  Start(480);
  fake().loggedOn = false;
  // Taken before the refused calls to show that the refused download does not use up an
  // asynchronous id.
  const int32_t idBefore = AsyncRequest_NextId();
  std::string log = netfix::CaptureDebug([] {
    EXPECT_EQ(Leaderboard_Create("b", 1, 0), 0);
    EXPECT_EQ(Leaderboard_UploadScore("b", 1, -1, false), -1);
    EXPECT_EQ(Leaderboard_DownloadScores("b", 0, 1, 2), -1);
  });
  EXPECT_EQ(log,
            "Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
            "Download scores failed: must be logged on\n");
  EXPECT_EQ(AsyncRequest_NextId(), idBefore);
  EXPECT_TRUE(fake().asyncCalls.empty());
  // The post ids are not used up by refused uploads.
  fake().loggedOn = true;
  // The first accepted upload gets post id 1 although one was refused before it, so post ids are
  // handed out only after the log-on check.
  EXPECT_EQ(Leaderboard_UploadScore("b", 1, -1, false), 1);
}

// Both uploads wait on a single find and get post ids 1 and 2 at once. When the board is found the
// queue is sent newest first, so score 20 goes out before 10.
TEST_F(steam_stats, TwoUploadsToAnUnknownBoardMakeOneFindAndAreSentLaterFirstWithKeepBest) {
  Start(480);
  EXPECT_EQ(Leaderboard_UploadScore("hall", 10, -1, true), 1);
  EXPECT_EQ(Leaderboard_UploadScore("hall", 20, -1, true), 2);
  EXPECT_EQ(fake().Count("FindLeaderboard"), 1);
  EXPECT_TRUE(fake().uploads.empty());
  AnswerFind("hall", 77);
  std::string log;
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "found leaderboard: hall\n")) << log;
  EXPECT_TRUE(Contains(log, "Sending queued LB post: hall, 20 \nSending queued LB post: hall, 10 \n")) << log;
  ASSERT_EQ(fake().uploads.size(), 2u);
  EXPECT_EQ(fake().uploads[0].score, 20);
  EXPECT_EQ(fake().uploads[1].score, 10);
  // Both were requested with force, but a queued upload goes out as keep-best. With the newest
  // sent first, forcing would let the older score 10 overwrite 20.
  for (const auto& u : fake().uploads) {
    EXPECT_EQ(u.method, kSteamLeaderboardKeepBest);
    EXPECT_EQ(u.board, 77u);
  }
  // Once found, a forced upload goes at once with force-update, and the answers post their maps.
  EXPECT_EQ(Leaderboard_UploadScore("hall", 30, -1, true), 3);
  EXPECT_EQ(fake().uploads.back().method, kSteamLeaderboardForceUpdate);
  EXPECT_EQ(fake().Count("FindLeaderboard"), 1);
  const auto& calls = fake().asyncCalls;
  std::vector<SteamAPICall_t> uploads;
  // The call list also holds the find, so the uploads are filtered out in the order they were
  // sent: 20, 10, then 30.
  for (const auto& c : calls) {
    if (c.what == "UploadLeaderboardScore") uploads.push_back(c.handle);
  }
  ASSERT_EQ(uploads.size(), 3u);
  // The first answer says the score changed, the second that it did not, and the third arrives as
  // an I/O failure.
  fake().Answer(uploads[0], LeaderboardScoreUploaded_t{1, 77, 20, 1, 1, 2});
  fake().Answer(uploads[1], LeaderboardScoreUploaded_t{1, 77, 10, 0, 1, 1});
  fake().Answer(uploads[2], LeaderboardScoreUploaded_t{0, 77, 30, 0, 0, 0}, true);
  const std::vector<Event> seen = StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "uploaded score 20 to lb hall - score was updated\n")) << log;
  EXPECT_TRUE(Contains(log, "uploaded score 10 to lb hall - score was not updated\n")) << log;
  EXPECT_TRUE(Contains(log, "IO Error uploading score 30 to \"hall\"\n")) << log;
  ASSERT_EQ(seen.size(), 3u);
  // Rows hold post id, success, updated and score in answer order. Post id 2 leads because score
  // 20 was sent first. An upload that succeeds without beating the old score still reports success
  // 1, with updated 0.
  const std::vector<std::vector<std::string>> want = {
      {"2", "1", "1", "20"}, {"1", "1", "0", "10"}, {"3", "0", "0", "30"}};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].number, 69);
    EXPECT_EQ(seen[i]["event_type"], "leaderboard_upload");
    EXPECT_EQ(seen[i]["lb_name"], "hall");
    EXPECT_EQ((std::vector<std::string>{seen[i]["post_id"], seen[i]["success"], seen[i]["updated"], seen[i]["score"]}),
              want[i]);
  }
}

TEST_F(steam_stats, BufferDetailsAreSentAsPaddedWordsUpTo256Bytes) {
  Start(480);
  KnownBoard("hall", 5);
  struct Case {
    int32_t position;
    size_t words;
    bool truncated;
  };
  // The buffer's position, not its size of 400, sets how many bytes go out. 300 is cut to 256
  // bytes or 64 words, 256 fits exactly without a warning, 5 bytes round up to 2 words, and 0
  // sends none.
  const Case cases[] = {{300, 64, true}, {256, 64, false}, {5, 2, false}, {0, 0, false}};
  for (const Case& c : cases) {
    const int32_t buffer = Buffer_Create(400, kBufferFixed, 1);
    IBuffer* b = Buffer_Get(buffer);
    // Byte i holds i + 1 modulo 256, so the 256th byte wraps to 0 and every word shows which bytes
    // it was built from.
    for (int32_t i = 0; i < 400; ++i) b->data[i] = static_cast<uint8_t>(i + 1);
    b->position = c.position;
    fake().uploads.clear();
    const std::string log = netfix::CaptureDebug([&] { Leaderboard_UploadScore("hall", 1, buffer, false); });
    ASSERT_EQ(fake().uploads.size(), 1u);
    const std::vector<int32_t>& words = fake().uploads[0].details;
    EXPECT_EQ(words.size(), c.words) << c.position;
    EXPECT_EQ(Contains(log, "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 "
                            "bytes\n"),
              c.truncated)
        << log;
    if (c.position == 5) {
      // The first byte lands in the lowest bits: bytes 1, 2, 3, 4 make 0x04030201, and the lone
      // fifth byte fills the low end of the next word.
      EXPECT_EQ(static_cast<uint32_t>(words[0]), 0x04030201u);
      EXPECT_EQ(static_cast<uint32_t>(words[1]), 0x00000005u);  // zero-padded
    }
    if (c.words == 64) {
      EXPECT_EQ(static_cast<uint32_t>(words[63]), 0x00FFFEFDu);  // bytes 253, 254, 255, 0
    }
    Buffer_DeleteIndex(buffer);
  }
  // An unknown buffer uploads without details.
  fake().uploads.clear();
  // No buffer with index 99 is there at this point. Only the details are lost; the score itself is
  // still sent.
  const std::string log = netfix::CaptureDebug([] { Leaderboard_UploadScore("hall", 1, 99, false); });
  EXPECT_EQ(log, "buffer index 99 does not exist - no data will be uploaded\n");
  ASSERT_EQ(fake().uploads.size(), 1u);
  EXPECT_TRUE(fake().uploads[0].details.empty());
}

TEST_F(steam_stats, ADownloadWithNoEntriesGivesTheEmptyJsonText) {
  Start(480);
  // The board is still unknown, so the request waits with its id already given out, and the log
  // line below shows the same id once it is sent.
  const int32_t id = Leaderboard_DownloadScores("hall", 0, 1, 10);
  AnswerFind("hall", 5);
  std::string log;
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "Sending queued LB get: hall, " + std::to_string(id) + ", 0, 1, 10 \n")) << log;
  // The find was answered in the previous step, which also sent the download; this second answer
  // completes it.
  const std::vector<Event> seen = AnswerDownload(5, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].number, 69);
  EXPECT_EQ(seen[0]["event_type"], "leaderboard_download");
  EXPECT_EQ(seen[0]["id"], std::to_string(id));
  EXPECT_EQ(seen[0]["status"], "0");
  EXPECT_EQ(seen[0]["lb_name"], "hall");
  EXPECT_EQ(seen[0]["num_entries"], "0");
  // Zero entries still give a complete JSON object, so a script can parse the text without a
  // special case.
  EXPECT_EQ(seen[0]["entries"], "{\n\"entries\": [\n]}");
}

TEST_F(steam_stats, DownloadEntriesBecomeEscapedJsonWithTheirDetails) {
  Start(480);
  KnownBoard("hall", 5);
  // The name holds a quote, a newline, a backslash and a tab; each must be escaped for the entries
  // text to stay valid JSON.
  fake().personaNames[1] = "Ann \"the\" Best\nline\\two\t";
  fake().personaNames[2] = "Bo";
  // The two detail words are the bytes "abcd" and "e" followed by three zeros. Those 8 bytes in
  // base64 are "YWJjZGUAAAA=", padding included. The first row has no details, so its entry has no
  // data key.
  fake().rows = {{1, 1, 900, {}}, {2, 2, 800, {0x64636261, 0x65}}};
  const int32_t id = Leaderboard_DownloadScores("hall", 2, 0, 0);
  // The board is already known, so the download is sent within the call, without waiting for a
  // step.
  ASSERT_EQ(fake().Count("DownloadLeaderboardEntries"), 1);
  const std::vector<Event> seen = AnswerDownload(5, 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["id"], std::to_string(id));
  EXPECT_EQ(seen[0]["num_entries"], "2");
  EXPECT_EQ(seen[0]["entries"],
            "{\n\"entries\": [\n"
            "{ \"name\":\"Ann \\\"the\\\" Best\\nline\\\\two\\t\" , \"score\":900 , \"rank\":1 },\n"
            "{ \"name\":\"Bo\" , \"score\":800 , \"rank\":2, \"data\":\"YWJjZGUAAAA=\" }\n"
            "]}");
}

TEST_F(steam_stats, ADownloadKeepsAtMost100Entries) {
  Start(480);
  KnownBoard("hall", 5);
  // Row i has rank i + 1, so the last of the 101 rows is rank 101, the one that must be missing
  // from the result.
  for (int32_t i = 0; i < 101; ++i) fake().rows.push_back({static_cast<CSteamID>(i), i + 1, 1000 - i, {}});
  Leaderboard_DownloadScores("hall", 0, 1, 101);
  std::string log;
  fake().Answer(fake().Last("DownloadLeaderboardEntries"), LeaderboardScoresDownloaded_t{5, 9, 101});
  const std::vector<Event> seen = StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "got scores for lb:hall 100 entries\n")) << log;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["num_entries"], "100");
  // The last kept entry has to close the array without a trailing comma, which shows that the
  // separator follows the cut count and not the 101 in the answer.
  EXPECT_TRUE(Contains(seen[0]["entries"], "\"rank\":100 }\n]}"));
  EXPECT_FALSE(Contains(seen[0]["entries"], "\"rank\":101"));
}

TEST_F(steam_stats, AFailedDownloadReportsStatusMinusOne) {
  Start(480);
  KnownBoard("hall", 5);
  const int32_t id = Leaderboard_DownloadScores("hall", 0, 1, 2);
  std::string log;
  // The answer claims three entries but carries the I/O flag, so its contents must be ignored.
  fake().Answer(fake().Last("DownloadLeaderboardEntries"), LeaderboardScoresDownloaded_t{5, 9, 3}, true);
  const std::vector<Event> seen = StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "Download leaderboard scores: IO Failure\n")) << log;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["id"], std::to_string(id));
  // The event still arrives with its id, so a waiting script can give up. The name, entries and
  // count all read 0 instead of being left out.
  EXPECT_EQ(seen[0]["status"], "-1");
  EXPECT_EQ(seen[0]["lb_name"], "0");
  EXPECT_EQ(seen[0]["entries"], "0");
  EXPECT_EQ(seen[0]["num_entries"], "0");
}

TEST_F(steam_stats, AFailedFindDropsTheWaitingRequestsAndForgetsTheName) {
  Start(480);
  // Three requests for "ghost" share one find and "other" needs its own, which makes two finds in
  // all.
  const int32_t first = Leaderboard_DownloadScores("ghost", 0, 1, 2);
  Leaderboard_UploadScore("ghost", 3, -1, false);
  const int32_t second = Leaderboard_DownloadScores("ghost", 1, -2, 2);
  Leaderboard_DownloadScores("other", 0, 1, 2);
  ASSERT_EQ(fake().Count("FindLeaderboard"), 2);
  // The first call is the find for "ghost". Handle 0 with a found flag of 0 and no I/O error is a
  // final "no such board", so there is no retry.
  fake().Answer(fake().asyncCalls[0].handle, LeaderboardFindResult_t{0, 0});
  std::string log;
  const std::vector<Event> seen = StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "Failed to find leaderboard \"ghost\"\n")) << log;
  // Only the two downloads report back; the upload waiting between them is dropped without an
  // event.
  ASSERT_EQ(seen.size(), 2u);
  std::vector<std::string> ids;
  for (const Event& e : seen) {
    EXPECT_EQ(e["status"], "-1");
    ids.push_back(e["id"]);
  }
  // Waiting requests are worked through newest first, here as with queued uploads, so the second
  // download fails before the first.
  EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(second), std::to_string(first)}));
  EXPECT_TRUE(fake().uploads.empty());
  // The other board's request still waits; the name is forgotten, so asking again finds again.
  ASSERT_EQ(Leaderboards_Count(), 1);
  EXPECT_STREQ(Leaderboards_Name(0), "other");
  Leaderboard_UploadScore("ghost", 4, -1, false);
  // The three finds are "ghost", "other" and "ghost" again.
  EXPECT_EQ(fake().Count("FindLeaderboard"), 3);
}

TEST_F(steam_stats, AFindThatFailsOnIoIsRetriedWithTheSameCall) {
  Start(480);
  // Create returns 1 when the request is under way, not when the board exists. Repeating it for
  // the same name also gives 1 but makes no second call.
  EXPECT_EQ(Leaderboard_Create("made", 2, 1), 1);
  EXPECT_EQ(Leaderboard_Create("made", 2, 1), 1);  // already under way
  ASSERT_EQ(fake().Count("FindOrCreateLeaderboard"), 1);
  Leaderboard_UploadScore("made", 6, -1, false);
  EXPECT_EQ(fake().Count("FindLeaderboard"), 0);  // the create's find serves it
  // The same empty result as for a missing board, but with the I/O flag set. That flag alone
  // decides between retrying and dropping the waiting requests.
  fake().Answer(fake().Last("FindOrCreateLeaderboard"), LeaderboardFindResult_t{0, 0}, true);
  std::string log;
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "IO Error finding leaderboard \"made\" - retrying\n")) << log;
  // The retry must create again: a plain find would fail if the board had not been made yet.
  EXPECT_EQ(fake().Count("FindOrCreateLeaderboard"), 2);
  fake().boardNames[12] = "made";
  fake().Answer(fake().Last("FindOrCreateLeaderboard"), LeaderboardFindResult_t{12, 1});
  Step();
  // The upload stayed queued through the failed attempt and is sent to board 12 once the retry is
  // answered.
  ASSERT_EQ(fake().uploads.size(), 1u);
  EXPECT_EQ(fake().uploads[0].board, 12u);
}

TEST_F(steam_stats, ALongNameIsCutTo127BytesAndNeverReadPast) {
  Start(480);
  // A block of exactly the name and its terminator: the sanitizer sees any read past it, and the
  // kept 128-byte records must end in a terminator of their own before they are printed.
  const std::string given(200, 'n');
  // 200 characters and the terminator make 201 bytes, with nothing readable after them in the
  // block.
  std::vector<char> block(given.c_str(), given.c_str() + 201);
  std::string log = netfix::CaptureDebug([&] {
    Leaderboard_UploadScore(block.data(), 1, -1, false);
    Leaderboard_UploadScore(block.data(), 2, -1, false);
  });
  const std::string cut(127, 'n');
  ASSERT_EQ(fake().Count("FindLeaderboard"), 1);  // the cut names compare equal
  EXPECT_EQ(fake().asyncCalls[0].text, cut);
  ASSERT_EQ(Leaderboards_Count(), 1);
  EXPECT_EQ(std::string(Leaderboards_Name(0)), cut);
  // A failed find makes the binding print the stored name, which tests that the record ends after
  // 127 characters.
  fake().Answer(fake().Last("FindLeaderboard"), LeaderboardFindResult_t{0, 0});
  StepCapturing(&log);
  EXPECT_TRUE(Contains(log, "Failed to find leaderboard \"" + cut + "\"\n")) << log;
}

TEST_F(steam_stats, ShutdownStopsTheServicesAndTheLibrary) {
  StartWithStats();
  // A find left pending keeps a call result registered with the library, which the shutdown has to
  // remove along with the callbacks.
  Leaderboard_DownloadScores("hall", 0, 1, 2);  // its find never answers
  std::string log = netfix::CaptureDebug([] { Steam_Shutdown(); });
  EXPECT_TRUE(Contains(log, "Steam_Shutdown\n")) << log;
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(fake().shutdowns, 1);
  EXPECT_TRUE(fake().callbacks.empty());
  EXPECT_TRUE(fake().callResults.empty());
  // The count is kept so that the following step can show the pump no longer enters the library
  // once it is shut down.
  const int32_t runs = fake().runCallbacks;
  Step();
  EXPECT_EQ(fake().runCallbacks, runs);
  // A later start (the game's restart) starts afresh.
  Start(480);
  EXPECT_TRUE(Steam_IsInitialised());
}

}  // namespace

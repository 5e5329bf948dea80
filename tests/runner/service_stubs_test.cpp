// The achievement queue and its cache file (with a fake service), the drain of queued script calls,
// the fixed answers of the services this platform lacks, and the window, clipboard and process
// builtins.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
#include "data/file_layer.h"
#include "http/async_requests.h"
#include "http/queued_script_calls.h"
#include "platform/desktop_session.h"
#include "platform/window_sdl.h"
#include "runner/achievement_cache.h"
#include "runner/achievement_service_double.h"
#include "runner/main_loop.h"
#include "runner/platform_builtins.h"
#include "runner/platform_layer.h"
#include "runner/service_stubs.h"
#include "runtime/builtin.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "runner_game_fixture.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "world/desktop_builtins.h"

namespace {

namespace fs = std::filesystem;
using vm::Num;
using vm::Str;

// Stream iterators over a file that failed to open are already at their end, so a missing file
// reads as "". A test that must tell missing from empty asks fs::exists instead.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the
// file, so the bytes are on disk before the code under test looks for them. Missing parent folders
// are made first, and an existing file is replaced whole.
void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes the bytes by shifting, low byte first, so the expected image does not depend on the byte
// order of the machine: 7 becomes 07 00 00 00.
std::string LE32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// One record of the cache file.
std::string Record(int32_t kind, const std::string& name, uint32_t value) {
  // The layout is four bytes of kind, the name, its zero byte, and four bytes of value, so "a"
  // takes 10 bytes. The zero is built with a length because appending the literal "\0" would add
  // nothing.
  return LE32(static_cast<uint32_t>(kind)) + name + std::string(1, '\0') + LE32(value);
}

// Copies the bits rather than converting the number: the queue and its file hold a kind 2 value as
// the raw bits of its float.
uint32_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The message of the last error report ("" when none), forgotten afterwards.
std::string TakeMessage() {
  const std::string report = vm::TakeReportedError();
  // The wanted text lies between the four characters ":\n\n\n" and the next line starting with
  // '#'. A report without the first marker is taken from its start, one without the second up to
  // its end, so an unexpected layout still shows up in a failed comparison.
  size_t start = report.find(":\n\n\n");
  start = start == std::string::npos ? 0 : start + 4;
  size_t end = report.find("\n#", start);
  if (end == std::string::npos) end = report.size();
  return report.substr(start, end - start);
}

// What the consoles print while f runs (they print only outside -headless; no dialog shows).
std::string Printed(const std::function<void()>& f) {
  // Both settings are process-wide, so they are saved here and put back after the capture. f has
  // to return normally, because plain statements after it end the capture and restore the
  // settings.
  const bool headless = g_ConsoleSettings.headless;
  const uint8_t dialogs = g_ErrorState.dialogsOn;
  g_ConsoleSettings.headless = false;
  g_ErrorState.dialogsOn = 0;
  testing::internal::CaptureStdout();
  f();
  const std::string out = testing::internal::GetCapturedStdout();
  g_ConsoleSettings.headless = headless;
  g_ErrorState.dialogsOn = dialogs;
  return out;
}

// A save area of its own for each test.
class SaveAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together give each test its own folder, and remove_all clears what an
    // interrupted run may have left there.
    root_ = fs::path(testing::TempDir()) / (std::string("lumenar_stubs_") + info->test_suite_name() + info->name());
    fs::remove_all(root_);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Tarn");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
    fs::create_directories(root_ / "program");
    // The tests write and look for files here directly, so this path has to match the data home
    // and the game name set above.
    save_ = root_ / "data" / "Tarn";
    fs::create_directories(save_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path CacheFile() const { return save_ / "playerachievementcache.dat"; }

  fs::path root_;
  fs::path save_;
};

// ---- The achievement queue and its file

// Records what the pump hands over (the runner tests' double of the service); a test decides
// whether the post goes out.
struct FakeService {
  // These two are references to the fields of g_FakeAchievements, not copies: clearing posted or
  // setting sendOk here changes what the double itself sees.
  static inline std::vector<std::string>& posted = g_FakeAchievements.posted;
  static inline bool& sendOk = g_FakeAchievements.sendOk;
  // Call this after the queue has been filled if the first step is to post: from here on the
  // service counts as available, and the next Platform_StepTick may hand over the head entry.
  static void Install() {
    posted.clear();
    sendOk = true;
    g_AchievementService.available = true;
  }
};

class stubs_AchievementCache : public SaveAreaTest {
 protected:
  void SetUp() override {
    // The queue and the service state outlive a test, so both are cleared here as well as in
    // TearDown; entries from another suite would otherwise shift every count and order checked
    // below.
    SaveAreaTest::SetUp();
    AchievementCache_Clear();
    AchievementService_Reset();
  }
  void TearDown() override {
    AchievementCache_Clear();
    AchievementService_Reset();
    SaveAreaTest::TearDown();
  }
  // Walks the list from head to tail, so a comparison checks the order as well as the contents. An
  // entry reads name/kind/value, for example "a/1/7"; a score shows the integer value of its float
  // bits.
  static std::vector<std::string> Queue() {
    std::vector<std::string> out;
    for (const AchievementCacheEntry* e = AchievementCache_Head(); e != nullptr; e = e->next) {
      out.push_back(e->name + "/" + std::to_string(e->kind) + "/" + std::to_string(e->value));
    }
    return out;
  }
};

TEST_F(stubs_AchievementCache, LoadsRecordsInFileOrderAndWritesThemBackByteForByte) {
  const std::string image = Record(1, "a", 7) + Record(2, "bc", FloatBits(12.5f));
  // 4+1+1+4 = 10 bytes for "a" and 4+2+1+4 = 11 for "bc". The check guards the helper itself,
  // since a wrong image would make the comparisons below meaningless.
  ASSERT_EQ(image.size(), 21u);
  WriteFile(CacheFile(), image);

  AchievementCache_Load();
  EXPECT_EQ(Queue(), (std::vector<std::string>{"a/1/7", "bc/2/" + std::to_string(FloatBits(12.5f))}));
  // Loading again does not stack the file on what is queued.
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 2);

  // With the old file gone, the bytes read back can only have been written by the shutdown.
  fs::remove(CacheFile());
  Platform_Shutdown();
  EXPECT_EQ(ReadFile(CacheFile()), image);

  // A later pass starts empty, with the service unavailable, and reads the file again.
  g_AchievementService.available = true;
  // The service was marked available just before, so the false checked below has to come from this
  // call.
  AchievementCache_Start();
  EXPECT_EQ(AchievementCache_Count(), 0);
  EXPECT_FALSE(g_AchievementService.available);
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 2);
}

TEST_F(stubs_AchievementCache, ARecordCutShortIsNotLoaded) {
  // One whole record stands before each damaged tail: the load has to keep it and drop only the
  // part that ends too early.
  const std::string whole = Record(1, "a", 7);
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"name without its zero byte", LE32(1) + "bc"},
      {"value cut short", LE32(1) + "bc" + std::string(1, '\0') + "\x01\x02"},
      {"kind cut short", "\x01\x00"},
  };
  for (const Case& c : cases) {
    // The queue is emptied between cases so that the entry compared below comes from this case's
    // file and not from the one before.
    AchievementCache_Clear();
    WriteFile(CacheFile(), whole + c.tail);
    AchievementCache_Load();
    EXPECT_EQ(Queue(), std::vector<std::string>{"a/1/7"}) << c.what;
  }
}

TEST_F(stubs_AchievementCache, AnEmptyQueueLeavesAnExistingFileUntouched) {
  // The text is no valid record on purpose: if the shutdown rewrote or removed the file, the
  // comparison would notice.
  WriteFile(CacheFile(), "not touched");
  Platform_Shutdown();
  EXPECT_EQ(ReadFile(CacheFile()), "not touched");
  // Nor is a missing file made.
  fs::remove(CacheFile());
  Platform_Shutdown();
  EXPECT_FALSE(fs::exists(CacheFile()));
}

TEST_F(stubs_AchievementCache, TheQueueNeverExceeds2049Entries) {
  std::string image;
  for (int i = 0; i < 2048; ++i) image += Record(1, "n", static_cast<uint32_t>(i));
  WriteFile(CacheFile(), image);
  AchievementCache_Load();
  // One below the limit, so the next add is the last one accepted.
  ASSERT_EQ(AchievementCache_Count(), 2048);
  AchievementCache_Add(1, "x", 1);
  EXPECT_EQ(AchievementCache_Count(), 2049);
  // The add itself brings the file up to date, without waiting for a shutdown: the 2048 loaded
  // records are followed by the new one.
  EXPECT_EQ(ReadFile(CacheFile()), image + Record(1, "x", 1));
  // A full queue takes no more and leaves the file alone.
  AchievementCache_Add(1, "y", 2);
  EXPECT_EQ(AchievementCache_Count(), 2049);
  EXPECT_EQ(ReadFile(CacheFile()), image + Record(1, "x", 1));

  // A longer file loads no further.
  for (int i = 0; i < 20; ++i) image += Record(1, "m", static_cast<uint32_t>(i));
  // The image still holds only the 2048 "n" records, since "x" was never added to it. With 20 more
  // it has 2068, and the load has to stop after the first "m".
  WriteFile(CacheFile(), image);
  AchievementCache_Clear();
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 2049);
}

TEST_F(stubs_AchievementCache, WithoutTheServiceThePumpLeavesTheQueueAlone) {
  AchievementCache_Add(1, "a", 7);
  // The service was reset in SetUp and never made available, so no step may post, wait or reorder
  // anything.
  for (int i = 0; i < 5; ++i) Platform_StepTick();
  EXPECT_EQ(AchievementCache_State(), kAchievementIdle);
  EXPECT_EQ(AchievementCache_Count(), 1);
}

TEST_F(stubs_AchievementCache, AFailedPostWaits600StepsAtTheTail) {
  AchievementCache_Add(1, "a", 7);
  AchievementCache_Add(2, "bc", FloatBits(2.5f));
  FakeService::Install();

  Platform_StepTick();
  // The double notes a post as kind:name:value. Only the head entry goes out; the second has to
  // wait until the first is settled.
  EXPECT_EQ(FakeService::posted, std::vector<std::string>{"1:a:7"});
  EXPECT_EQ(AchievementCache_State(), kAchievementWaiting);
  Platform_StepTick();  // no verdict yet
  EXPECT_EQ(AchievementCache_State(), kAchievementWaiting);

  // The verdict is only noted here; the queue and the state change at the next step, which is why
  // each verdict in this test is followed by a tick.
  AchievementCache_ServiceVerdict(false);
  Platform_StepTick();
  EXPECT_EQ(AchievementCache_State(), kAchievementBackOff);
  EXPECT_EQ(Queue(), (std::vector<std::string>{"bc/2/" + std::to_string(FloatBits(2.5f)), "a/1/7"}));
  // The file is rewritten in the new order at once, so a restart during the wait would load "bc"
  // first as well.
  EXPECT_EQ(ReadFile(CacheFile()), Record(2, "bc", FloatBits(2.5f)) + Record(1, "a", 7));

  // The wait is exact: after 600 steps the pump is still backing off, the 601st only returns it to
  // idle, and the 602nd makes the next post. An off-by-one in the countdown fails one of these
  // checks.
  for (int i = 0; i < 600; ++i) Platform_StepTick();
  EXPECT_EQ(AchievementCache_State(), kAchievementBackOff);
  EXPECT_EQ(FakeService::posted.size(), 1u);
  Platform_StepTick();
  EXPECT_EQ(AchievementCache_State(), kAchievementIdle);
  Platform_StepTick();
  ASSERT_EQ(FakeService::posted.size(), 2u);
  EXPECT_EQ(FakeService::posted[1], "2:bc:" + std::to_string(2.5f));  // a score goes as its float

  // Accepted: the entry leaves the queue and the file.
  AchievementCache_ServiceVerdict(true);
  Platform_StepTick();
  EXPECT_EQ(AchievementCache_State(), kAchievementIdle);
  EXPECT_EQ(Queue(), std::vector<std::string>{"a/1/7"});
  EXPECT_EQ(ReadFile(CacheFile()), Record(1, "a", 7));

  // The last one accepted: no file is left to send it again at the next start.
  Platform_StepTick();
  AchievementCache_ServiceVerdict(true);
  Platform_StepTick();
  EXPECT_EQ(AchievementCache_Count(), 0);
  EXPECT_FALSE(fs::exists(CacheFile()));
}

TEST_F(stubs_AchievementCache, UnknownKindsAndRefusedPostsBackOff) {
  // Kind 9 is not one the pump can post. Its entry is dropped instead of moved to the tail,
  // because retrying it could never succeed, but the pump still backs off before it looks at "a".
  AchievementCache_Add(9, "odd", 1);
  AchievementCache_Add(1, "a", 7);
  FakeService::Install();
  Platform_StepTick();
  EXPECT_TRUE(FakeService::posted.empty());
  EXPECT_EQ(Queue(), std::vector<std::string>{"a/1/7"});
  EXPECT_EQ(AchievementCache_State(), kAchievementBackOff);
  // The full wait is still ahead: the step that enters the back-off does not count towards it.
  EXPECT_EQ(AchievementCache_BackOff(), kAchievementBackOffSteps);

  // A post that never goes out waits no verdict: it backs off at the tail at once.
  AchievementCache_Clear();
  AchievementCache_Add(1, "a", 7);
  AchievementCache_Add(1, "b", 8);
  FakeService::sendOk = false;
  // Two steps end with "b" in front, so "a" was tried and moved exactly once. That also shows that
  // the clear above ended the earlier back-off; otherwise neither step would have touched the
  // queue.
  Platform_StepTick();
  Platform_StepTick();
  EXPECT_EQ(AchievementCache_State(), kAchievementBackOff);
  EXPECT_EQ(Queue(), (std::vector<std::string>{"b/1/8", "a/1/7"}));
}

// Two runs of a game: the first queues a request, the second finds it in the game's own save area
// (the cache is read once the archive has named that area, not before).
TEST_F(stubs_AchievementCache, AGameReadsBackWhatItsLastRunQueued) {
  rungame::Reset();
  rungame::GameSpec game;
  game.objects = {{"obj_marker", false, {}}};
  game.rooms = {{"rm_only", 60, false, 0, {}}};
  game.roomOrder = {0};
  // Static, so that the behaviour below can use it without a capture; it also collects the notes
  // of both runs in one list.
  static std::vector<std::string> seen;
  seen.clear();
  rungame::Behaviour(0) = [](CInstance*) {
    // The head is read before anything is added, so it shows what the load alone brought in:
    // nothing in the first run, "gem" in the second.
    seen.push_back(AchievementCache_Head() != nullptr ? AchievementCache_Head()->name : "(empty)");
    AchievementCache_Add(1, "gem", 3);
    // Asks for the end of the game; without it the runner would go on stepping the room and
    // RunRunner would not return.
    RunState_SetPendingRoomChange(kRoomChangeEndGame);
  };
  const std::string path = rungame::WriteArchive(game, "achievements");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  LoadSave_SetGameName("Tarn");  // as a fresh process finds it before the archive is read
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"(empty)", "gem"}));
  rungame::Reset();
  std::remove(path.c_str());
}

// ---- Queued script calls

struct ScriptLog {
  static inline std::vector<std::string> calls;
};

void RecordCall(CInstance* self, CInstance* other, RValue*, int32_t argc, RValue** args) {
  // The plain "call(" appears only when both self and other are null, so an instance passed by
  // mistake changes the line. Arguments 5 and "x" give "call(5,x)".
  std::string line = self == nullptr && other == nullptr ? "call(" : "instance call(";
  for (int32_t i = 0; i < argc; ++i) line += (i ? "," : "") + vm::Text(*args[i]);
  ScriptLog::calls.push_back(line + ")");
}

// Fails in the way a script does without throwing: it sets the pending flag and leaves a text. The
// caller has to check the flag after the return. The old text is dropped before its pointer is
// overwritten, so its reference is not lost.
void FailingScript(CInstance*, CInstance*, RValue*, int32_t, RValue**) {
  ScriptLog::calls.push_back("fail");
  g_ErrorState.pendingError = 1;
  SharedString_Drop(g_ErrorState.pendingErrorText);
  g_ErrorState.pendingErrorText = SharedString_New("the script broke");
}

// Queues a call of itself again.
void RequeueScript(CInstance*, CInstance*, RValue*, int32_t, RValue**) {
  ScriptLog::calls.push_back("requeue");
  // Looks the queue up by the id the drain uses, so the new call lands in the very queue being
  // drained. Index 3 is this script's own place in the table built by the fixture, and 0 is its
  // argument count; the two have to stay in step with SetUp.
  auto* q = static_cast<CDS_Queue*>(DsQueueTable.Get(ScriptCallQueue_Id()));
  RValue index = Num(3);
  RValue count = Num(0);
  q->Enqueue(&index);
  q->Enqueue(&count);
}

// These live as long as the program, since the scripts built in SetUp keep pointers to them.
constexpr CompiledFunction kRecord("rzl_Script_record", &RecordCall);
constexpr CompiledFunction kFail("rzl_Script_fail", &FailingScript);
constexpr CompiledFunction kRequeue("rzl_Script_requeue", &RequeueScript);

class stubs_QueuedScriptCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptLog::calls.clear();
    // Scripts 0 (records its call), 2 (fails) and 3 (queues itself again); 1 is a hole.
    const CompiledFunction* functions[] = {&kRecord, nullptr, &kFail, &kRequeue};
    // The table is built by hand, with names and pointers of equal length. The hole at 1 gets an
    // empty name and a null script, so the drain has to check the slot as well as the range.
    ScriptTable.count = 4;
    ScriptTable.scripts = static_cast<CScript**>(Memory_Alloc(sizeof(CScript*) * 4));
    ScriptTable.names = static_cast<char**>(Memory_Alloc(sizeof(char*) * 4));
    for (int32_t i = 0; i < 4; ++i) {
      ScriptTable.names[i] = String_Duplicate(functions[i] != nullptr ? functions[i]->name : "");
      ScriptTable.scripts[i] = nullptr;
      if (functions[i] == nullptr) continue;
      ScriptTable.scripts[i] = new CScript();
      ScriptTable.scripts[i]->m_compiled = functions[i];
      ScriptTable.scripts[i]->m_codeIndex = i;
    }
    queue_ = Ds_QueueCreate();
    ScriptCallQueue_SetId(queue_);
  }
  void TearDown() override {
    // The id is withdrawn before the queue is deleted, so the pump can no longer reach it. The
    // slot is nulled afterwards, since the table would otherwise keep a pointer to freed memory.
    ScriptCallQueue_SetId(-1);
    if (auto* q = static_cast<CDS_Queue*>(DsQueueTable.Get(queue_))) {
      delete q;
      DsQueueTable.slots[queue_] = nullptr;
    }
    Script_ClearTable();
  }
  // Values go in flat, call after call: script index, argument count, then that many arguments.
  // {0, 2, 5, "x", 0, 0} is script 0 with two arguments followed by script 0 with none.
  void Put(std::vector<RValue> values) {
    auto* q = static_cast<CDS_Queue*>(DsQueueTable.Get(queue_));
    for (RValue& v : values) q->Enqueue(&v);
    vm::FreeAll(values);
  }
  int32_t Left() const { return DsQueueSize(queue_); }

  int32_t queue_ = -1;
};

TEST_F(stubs_QueuedScriptCalls, EachCallRunsWithItsArgumentsAndNoInstance) {
  Put({Num(0), Num(2), Num(5), Str("x"), Num(0), Num(0)});
  Async_ProcessRequests();  // the step's pump drains the queue first
  EXPECT_EQ(ScriptLog::calls, (std::vector<std::string>{"call(5,x)", "call()"}));
  EXPECT_EQ(Left(), 0);
}

TEST_F(stubs_QueuedScriptCalls, BadCallsAreDroppedWithTheirArguments) {
  struct Case {
    const char* what;
    std::vector<RValue> values;
    std::vector<std::string> calls;
  };
  std::vector<Case> cases;
  // A bad index costs only its own value: the text is passed over, then 0 is the index, 1 the
  // count and 9 the argument.
  cases.push_back({"an index given as a text is skipped; the next value is the index",
                   {Str("0"), Num(0), Num(1), Num(9)}, {"call(9)"}});
  // Both bad values are passed over one at a time; the two zeros left are script 0 with no
  // arguments.
  cases.push_back({"a negative or NaN index is skipped", {Num(-1), Num(NAN), Num(0), Num(0)}, {"call()"}});
  // Here the index is a number, so its count is honoured: 7 is dropped together with its two
  // arguments 1 and 2, and reading resumes at 0, 1, 3. Without that, the argument 1 would be taken
  // for a script index.
  cases.push_back({"a script outside the table goes with its arguments",
                   {Num(7), Num(2), Num(1), Num(2), Num(0), Num(1), Num(3)}, {"call(3)"}});
  cases.push_back({"a hole in the table goes with its arguments", {Num(1), Num(1), Num(4), Num(0), Num(0)},
                   {"call()"}});
  // The count reaches past the end, so all that follows is discarded, including the trailing 0, 0
  // that would have made a call of its own.
  cases.push_back({"a count beyond the queue takes the rest", {Num(0), Num(1e9), Num(1), Num(0), Num(0)}, {}});
  // Index and count are both used up and no argument is taken, so the next call starts right after
  // them: 0, 1, 6.
  cases.push_back({"a negative count runs nothing", {Num(0), Num(-3), Num(0), Num(1), Num(6)}, {"call(6)"}});
  cases.push_back({"a count given as a text runs nothing", {Num(0), Str("1"), Num(0), Num(0)}, {"call()"}});
  // The lone index is removed too; left behind, it would pair up with the first value queued
  // later.
  cases.push_back({"an index without its count", {Num(0)}, {}});
  for (Case& c : cases) {
    ScriptLog::calls.clear();
    Put(std::move(c.values));
    Platform_RunQueuedScriptCalls();
    EXPECT_EQ(ScriptLog::calls, c.calls) << c.what;
    // Nothing may stay behind in any case, because a leftover value would shift the reading of
    // every later call.
    EXPECT_EQ(Left(), 0) << c.what;
  }
}

TEST_F(stubs_QueuedScriptCalls, CallsQueuedDuringADrainWaitForTheNext) {
  // The first drain runs script 3, which adds 3 and 0 at the tail, then "once". The two values
  // left are that new call. The drain has to stop at what was queued when it began, or a script
  // that queues itself would keep it running for ever.
  Put({Num(3), Num(0), Num(0), Num(1), Str("once")});
  Platform_RunQueuedScriptCalls();
  EXPECT_EQ(ScriptLog::calls, (std::vector<std::string>{"requeue", "call(once)"}));
  EXPECT_EQ(Left(), 2);
  Platform_RunQueuedScriptCalls();
  EXPECT_EQ(ScriptLog::calls, (std::vector<std::string>{"requeue", "call(once)", "requeue"}));
  EXPECT_EQ(Left(), 2);
}

TEST_F(stubs_QueuedScriptCalls, AFailingScriptIsReportedAndTheDrainGoesOn) {
  ScriptErrorCatcher catcher;
  Put({Num(2), Num(0), Num(0), Num(1), Str("after")});
  Platform_RunQueuedScriptCalls();
  EXPECT_EQ(ScriptLog::calls, (std::vector<std::string>{"fail", "call(after)"}));
  EXPECT_EQ(TakeMessage(), "the script broke");
  EXPECT_TRUE(catcher.Raised().empty());  // not fatal
  // The flag has to be cleared as the failure is reported, so that it is not taken for a failure
  // of a later script.
  EXPECT_EQ(g_ErrorState.pendingError, 0);
}

TEST_F(stubs_QueuedScriptCalls, NoQueueRunsNothing) {
  ScriptErrorCatcher catcher;
  // Queues a valid call and then withdraws the id, so an empty log shows that the missing id
  // stopped the call, not a lack of work.
  Put({Num(0), Num(0)});
  ScriptCallQueue_SetId(-1);
  Platform_RunQueuedScriptCalls();
  EXPECT_TRUE(ScriptLog::calls.empty());
  // A queue the game destroyed is no error either.
  ScriptCallQueue_SetId(queue_ + 40);
  Platform_RunQueuedScriptCalls();
  EXPECT_TRUE(ScriptLog::calls.empty());
  EXPECT_EQ(vm::TakeReportedError(), "");
}

// ---- Service stubs

class stubs_ServiceBuiltins : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    // The builtin table is process-wide. Emptying it first leaves just the rows registered here,
    // which the scans over the table and the count of 183 rely on.
    BuiltinFunction_FreeAll();
    PlatformBuiltins_RegisterFunctions();
    ServiceStubs_RegisterWin8Functions();
    ServiceStubs_RegisterPushFunctions();
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    AchievementCache_Clear();
    AchievementService_Reset();
    SaveAreaTest::TearDown();
  }
  // Calls with the builtin's own argument count (three for any count) of undefined values.
  static vm::Result CallAnyArguments(const char* name, int32_t argc) {
    std::vector<RValue> args;
    // A negative count marks a builtin that takes any number; three values are passed so that such
    // a handler still has arguments to look at.
    for (int32_t i = 0; i < (argc < 0 ? 3 : argc); ++i) args.push_back(vm::Undef());
    return vm::Call(name, std::move(args));
  }
};

TEST_F(stubs_ServiceBuiltins, FixedAnswers) {
  ScriptErrorCatcher catcher;
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* answer;  // "undefined", a number, or a quoted text
  };
  std::vector<Case> cases;
  cases.push_back({"facebook_status", {}, "\"IDLE\""});
  cases.push_back({"facebook_user_id", {}, "\"\""});
  cases.push_back({"facebook_accesstoken", {}, "\"\""});
  cases.push_back({"facebook_login", {Num(1), Num(2)}, "0"});
  cases.push_back({"facebook_post_message", {Str("a"), Str("b"), Str("c"), Str("d"), Str("e"), Str("f"), Str("g")},
                   "0"});
  cases.push_back({"openfeint_accept_challenge", {}, "\"\""});
  cases.push_back({"Tavi_OF_AcceptChallenge", {}, "\"\""});
  cases.push_back({"achievement_login", {}, "undefined"});
  cases.push_back({"achievement_available", {}, "0"});
  cases.push_back({"achievement_load_progress", {}, "0"});
  cases.push_back({"achievement_load_leaderboard", {Str("board"), Num(1), Num(2), Num(3)}, "0"});
  cases.push_back({"achievement_get_pic", {Str("me")}, "undefined"});
  cases.push_back({"achievement_map_leaderboard", {Str("a"), Str("b")}, "undefined"});
  cases.push_back({"ads_interstitial_available", {}, "0"});
  cases.push_back({"ads_engagement_active", {Num(1)}, "0"});
  cases.push_back({"clickable_add", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}, "undefined"});
  cases.push_back({"push_get_first_local_notification", {Num(1)}, "-1"});
  cases.push_back({"push_cancel_local_notification", {Num(1)}, "-1"});
  cases.push_back({"winphone_tile_count", {Num(1)}, "undefined"});
  cases.push_back({"winphone_tile_wide_content", {Str("a"), Str("b")}, "0"});
  cases.push_back({"analytics_event", {Str("start")}, "undefined"});
  for (Case& c : cases) {
    vm::Result r = vm::Call(c.fn, std::move(c.args));
    // Texts are put in quotes so that an empty text, undefined and the number 0 cannot be mistaken
    // for one another.
    std::string got = r.IsUndefined() ? "undefined"
                      : r.Kind() == VALUE_STRING ? "\"" + r.Text() + "\""
                                                 : vm::Text(r.v);
    EXPECT_EQ(got, c.answer) << c.fn;
    // Taken after each call, so an error report is pinned to the function that caused it and is
    // not carried into the next row.
    EXPECT_EQ(TakeMessage(), "") << c.fn;
  }
  EXPECT_TRUE(catcher.Raised().empty());

  // Every game-console and video name answers -1 whatever it is given.
  int32_t consoleNames = 0;
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& f = BuiltinFunctionTable.records[i];
    const std::string name = f.name;
    bool console = false;
    for (const char* prefix : {"xboxone_", "xboxlive_", "uwp_", "psn_", "ps4_", "matchmaking_", "video_"}) {
      // Searching backwards from position 0 can match only at the start, so this is a plain prefix
      // test.
      console = console || name.rfind(prefix, 0) == 0;
    }
    if (!console) continue;
    ++consoleNames;
    EXPECT_EQ(f.flag, 1) << name;
    EXPECT_EQ(CallAnyArguments(f.name, f.argc).Real(), -1.0) << name;
  }
  // Without a count the loop would pass even if it matched nothing. Adding or removing a name with
  // one of these prefixes means changing this number.
  EXPECT_EQ(consoleNames, 183);

  // Every tablet name prints its line and answers 0.
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& f = BuiltinFunctionTable.records[i];
    if (std::strncmp(f.name, "win8_", 5) != 0) continue;
    // Starts at a value no builtin here answers, so the 0 checked below must come from the call.
    double answer = -5;
    EXPECT_EQ(Printed([&] { answer = CallAnyArguments(f.name, f.argc).Real(); }),
              "Windows8 functionality not supported\n")
        << f.name;
    EXPECT_EQ(answer, 0.0) << f.name;
  }
}

TEST_F(stubs_ServiceBuiltins, PrintedLines) {
  ScriptErrorCatcher catcher;
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    std::string line;
  };
  const std::string phone = "Windows Phone functionality not supported on this platform\n";
  std::vector<Case> cases;
  // A wrong argument type prints the usage line, while the correct call further down prints the
  // platform line; neither raises a script error, which the check after the loop confirms.
  cases.push_back({"winphone_tile_title", {Num(3)}, "incorrect arguments to winphone_tile_title( title )\n"});
  cases.push_back(
      {"winphone_tile_back_content", {Num(3)}, "incorrect arguments to winphone_tile_back_content( content )\n"});
  cases.push_back({"winphone_tile_small_background_image", {Num(3)},
                   "incorrect arguments to winphone_tile_small_background_image( filename )\n"});
  cases.push_back({"winphone_tile_title", {Str("Tarn")}, phone});
  cases.push_back({"winphone_tile_background_colour", {Num(0)}, phone});
  cases.push_back({"winphone_tile_cycle_images", {Str("a.png"), Str("b.png")}, phone});
  cases.push_back({"push_local_notification", {Num(0), Num(0), Str("t"), Str("m")},
                   "Push notification functionality not supported on this platform\n"});
  cases.push_back({"achievement_event", {Str("won")}, "Calling F_Tavi_AchievementEvent\n"});
  cases.push_back({"cloud_file_save", {Str("nofile.sav"), Str("d")}, "ERROR!!! :: Failed to open file: nofile.sav\n"});
  for (Case& c : cases) {
    const std::string printed = Printed([&] { vm::Call(c.fn, std::move(c.args)); });
    EXPECT_EQ(printed, c.line) << c.fn;
  }
  EXPECT_EQ(TakeMessage(), "");

  // Ten images are too many: the line, then the count error.
  std::vector<RValue> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Str("f.png"));
  // One image more than the nine allowed. Only the start of the output is compared, because the
  // error report that follows may print as well.
  const std::string printed = Printed([&] { vm::Call("winphone_tile_cycle_images", std::move(ten)); });
  EXPECT_EQ(printed.rfind("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
                          "filename9 )\n",
                          0),
            0u)
      << printed;
  EXPECT_EQ(TakeMessage(), "Illegal argument count");
}

TEST_F(stubs_ServiceBuiltins, ArgumentChecks) {
  ScriptErrorCatcher catcher;
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    // A row with a count is run through vm::CallHandler with exactly that count, the others
    // through vm::Call.
    int32_t argc;  // -1: as given
    const char* message;
  };
  std::vector<Case> cases;
  // Slots 0 to 4 are valid: 5 and -1 are refused on either side, and 4 is accepted as the last
  // one.
  cases.push_back({"ads_disable", {Num(5)}, -1, "Illegal advertising slot number"});
  cases.push_back({"ads_disable", {Num(-1)}, -1, "Illegal advertising slot number"});
  cases.push_back({"ads_disable", {Num(4)}, -1, ""});
  cases.push_back({"Tavi_DisableAds", {}, -1, ""});  // registered without its slot: nothing to read
  cases.push_back({"Tavi_DisableAds", {Num(9)}, -1, "Illegal advertising slot number"});
  cases.push_back({"ads_move", {Num(10), Num(20), Num(5)}, -1, "Illegal advertising slot number"});
  cases.push_back({"ads_move", {Num(10), Num(20), Num(0)}, -1, ""});
  cases.push_back({"ads_get_display_width", {Num(7)}, -1, "Illegal advertising slot number"});
  // The name has to be a text and the progress a number; these two rows break one condition each.
  // A numeric text such as "50" is not converted.
  cases.push_back({"achievement_post", {Num(3), Num(50)}, -1, "Illegal argument type"});
  cases.push_back({"achievement_post", {Str("a"), Str("50")}, -1, "Illegal argument type"});
  cases.push_back({"achievement_post", {Str("a")}, 1, "Illegal argument count"});
  cases.push_back({"achievement_post_score", {Str("a"), Num(5), Num(6)}, -1, "Illegal argument count"});
  cases.push_back({"achievement_post", {Str("a"), Num(50)}, -1, ""});
  cases.push_back({"cloud_string_save", {Num(1), Num(2)}, -1, "Illegal argument type"});
  cases.push_back({"cloud_string_save", {Str("a")}, 1, "Illegal argument count"});
  // After the event name the arguments are read in pairs. Here the second half of the pair is a
  // text; in the next row "k", 1 is a good pair, but 2, 3 starts with a number.
  cases.push_back({"analytics_event_ext", {Str("e"), Str("k"), Str("v")}, -1,
                   "malformed analytics parameter must be string, number pair"});
  cases.push_back({"analytics_event_ext", {Str("e"), Str("k"), Num(1), Num(2), Num(3)}, -1,
                   "malformed analytics parameter must be string, number pair"});
  cases.push_back({"analytics_event_ext", {Str("e"), Str("k"), Num(1)}, -1, ""});
  cases.push_back({"analytics_event_ext", {}, -1, ""});
  cases.push_back({"achievement_map_leaderboard", {Str("a"), Str("b"), Num(3)}, -1, ""});
  for (Case& c : cases) {
    if (c.argc >= 0) {
      vm::Result r;
      r.v = vm::CallHandler(c.fn, c.args, c.argc);
      vm::FreeAll(c.args);
    } else {
      vm::Call(c.fn, std::move(c.args));
    }
    EXPECT_EQ(TakeMessage(), c.message) << c.fn;
  }
  EXPECT_TRUE(catcher.Raised().empty());
  // A refused call still answers 0, the same as an accepted one, so a game can tell them apart
  // only by the report. The call leaves a message, which is taken below so that no later test
  // finds it.
  EXPECT_EQ(vm::RealOf("achievement_post", {Num(3), Num(50)}), 0.0);
  TakeMessage();
}

TEST_F(stubs_ServiceBuiltins, AchievementBuiltinsReachOnlyAnAvailableService) {
  ScriptErrorCatcher catcher;
  FakeService::Install();
  // Install has just switched the service on; it is switched off again so that the first post has
  // to be held back by this flag alone.
  g_AchievementService.available = false;
  EXPECT_EQ(vm::RealOf("achievement_post", {Str("gem"), Num(50)}), 0.0);
  EXPECT_TRUE(FakeService::posted.empty());

  g_AchievementService.available = true;
  EXPECT_EQ(vm::RealOf("achievement_available", {}), 1.0);
  EXPECT_EQ(vm::RealOf("Tavi_PostAchievement", {Str("gem"), Num(50)}), 0.0);
  EXPECT_EQ(vm::RealOf("achievement_increment", {Str("gem"), Num(2.5)}), 0.0);
  // Progress and increments go out as floats, but a score is cut to a whole number: 120.7 arrives
  // as 120, not rounded up to 121.
  EXPECT_EQ(vm::RealOf("achievement_post_score", {Str("board"), Num(120.7)}), 0.0);
  EXPECT_EQ(FakeService::posted, (std::vector<std::string>{"post:gem:" + std::to_string(50.0f),
                                                           "increment:gem:" + std::to_string(2.5f),
                                                           "score:board:120"}));
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(stubs_ServiceBuiltins, CloudSavesAnswerTheNextRequestId) {
  ScriptErrorCatcher catcher;
  // Asking for the next id does not use it up, and neither do the saves: all five calls answer the
  // same number, and the last check finds it unchanged.
  const double next = AsyncRequest_NextId();
  EXPECT_EQ(vm::RealOf("cloud_string_save", {Str("data"), Str("slot 1")}), next);
  EXPECT_EQ(vm::RealOf("cloud_string_save", {Str("data"), Str("slot 1")}), next);
  EXPECT_EQ(vm::RealOf("cloud_synchronise", {}), next);
  WriteFile(save_ / "game.sav", "saved");
  EXPECT_EQ(vm::RealOf("cloud_file_save", {Str("game.sav"), Str("slot 1")}), next);
  // This file exists only in the program folder, so the call has to look there after the save
  // area, where game.sav was found.
  WriteFile(root_ / "program" / "bundled.txt", "bundled");
  EXPECT_EQ(vm::RealOf("cloud_file_save", {Str("bundled.txt"), Str("slot 1")}), next);
  EXPECT_EQ(AsyncRequest_NextId(), next);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(stubs_ServiceBuiltins, CloudResultMaps) {
  struct Case {
    int32_t status;
    // With status 0 the data may hold two texts split by a zero byte: the description first, then
    // the result. 7+1+8 = 16 is given as the length, since a plain literal would end at the zero.
    // A negative status makes the data the error, a positive one makes it the result, and fields
    // not filled read "0".
    std::string data;
    const char* error;
    const char* answer;
    const char* description;
  } cases[] = {
      {-1, "offline", "offline", "0", "0"},
      {0, std::string("my save\0the data", 16), "0", "the data", "my save"},
      {0, "only a description", "0", "", "only a description"},
      {2, "conflict", "0", "conflict", "0"},
      {1, "", "0", "", "0"},
  };
  for (const Case& c : cases) {
    auto* request = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(c.data.size()), nullptr, nullptr, nullptr,
                                         true);
    if (!c.data.empty()) std::memcpy(request->data, c.data.data(), c.data.size());
    // The request is filled by hand, as if its answer had arrived: bytes, received length and
    // status have to agree before the map is built from them.
    request->received = static_cast<int32_t>(c.data.size());
    request->httpStatus = c.status;
    int32_t id = -1;
    EXPECT_EQ(Cloud_BuildResultMap(request, nullptr, &id), 67);
    DsMap* map = DsMap_GetByIndex(id);
    ASSERT_NE(map, nullptr);
    // A missing key reads as "(absent)", which differs from a key that is there with an empty
    // text. The key made for the search is freed here; the entry belongs to the map and is not.
    auto text = [map](const char* key) {
      RValue k = Str(key);
      const DsMapEntry* e = map->Find(&k);
      std::string out = e == nullptr ? "(absent)" : vm::Text(e->value);
      Value_Free(&k);
      return out;
    };
    EXPECT_EQ(text("id"), std::to_string(request->id)) << c.status;
    EXPECT_EQ(text("status"), std::to_string(c.status)) << c.status;
    EXPECT_EQ(text("errorString"), c.error) << c.status;
    EXPECT_EQ(text("resultString"), c.answer) << c.status;
    EXPECT_EQ(text("description"), c.description) << c.status;
    // Both are released in each round, so that no map or request is left in the global tables for
    // later tests.
    DsMap_DestroyById(id);
    AsyncRequest_Remove(request);
  }
}

// ---- Window, clipboard and process

class stubs_WindowProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    DesktopBuiltins_AddHandleRows();
    DesktopBuiltins_AddProcessRows();
    DesktopBuiltins_AddClipboardRows();
  }
  void TearDown() override { BuiltinFunction_FreeAll(); }
};

TEST_F(stubs_WindowProcess, PriorityLevelsAskNoRealTimeClass) {
  // Levels -3 to 3 map to fixed nice values, and anything outside gives 0 instead of being
  // clamped. Nice runs from -20 to 19, so the lowest level stops at 19 and not at 20.
  const struct {
    int32_t level;
    int32_t nice;
  } cases[] = {{1, -5}, {2, -10}, {3, -20}, {-1, 5}, {-2, 10}, {-3, 19}, {0, 0}, {7, 0}, {-4, 0}, {100, 0}};
  for (const auto& c : cases) EXPECT_EQ(ProcessPriority_NiceOf(c.level), c.nice) << c.level;
}

// An ordinary user may give priority up but not take it back, so both outcomes are allowed:
// lowering reaches 5, or stays put when the process already started above 5, and raising reaches
// -20 or changes nothing. The child reports its findings only through its exit code.
TEST_F(stubs_WindowProcess, SetProgramPriorityChangesTheNiceValueOrIsRefusedQuietly) {
  // In a child of its own: the test program keeps its priority.
  EXPECT_EXIT(
      {
        ScriptErrorCatcher catcher;
        const int base = getpriority(PRIO_PROCESS, 0);
        vm::Call("set_program_priority", {Num(-1)});
        const int lowered = getpriority(PRIO_PROCESS, 0);
        vm::Call("set_program_priority", {Num(3)});  // refused without the privilege
        const int raised = getpriority(PRIO_PROCESS, 0);
        const bool ok = (lowered == 5 || (base > 5 && lowered == base)) && (raised == -20 || raised == lowered) &&
                        vm::TakeReportedError().empty();
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(stubs_WindowProcess, HandlesArePointerValues) {
  for (const char* fn : {"window_handle", "window_device"}) {
    vm::Result r = vm::Call(fn);
    EXPECT_EQ(r.Kind(), VALUE_PTR) << fn;
  }
  // The builtin has to hand out the window layer's own pointer, even while no window is open.
  EXPECT_EQ(vm::Call("window_handle").v.ptr, PlatformWindow_Handle());
  EXPECT_FALSE(Window_HasFocus());  // no window, no focus
}

TEST_F(stubs_WindowProcess, ClipboardText) {
  // The driver has to be chosen before the video start-up, which reads it; offscreen needs no
  // display. If that fails too, the test is skipped, not failed.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!PlatformWindow_InitVideo()) GTEST_SKIP() << "no video driver";
  // The last character takes two bytes in UTF-8, so text that was cut or converted on the way
  // would not compare equal.
  vm::Call("clipboard_set_text", {Str("Tarnwhistle \xC3\xA9")});
  EXPECT_EQ(vm::RealOf("clipboard_has_text", {}), 1.0);
  EXPECT_EQ(vm::TextOf("clipboard_get_text", {}), "Tarnwhistle \xC3\xA9");
  // Setting an empty text counts as having none, and reading it then gives "" rather than the
  // earlier text.
  vm::Call("clipboard_set_text", {Str("")});
  EXPECT_EQ(vm::RealOf("clipboard_has_text", {}), 0.0);
  EXPECT_EQ(vm::TextOf("clipboard_get_text", {}), "");
}

}  // namespace

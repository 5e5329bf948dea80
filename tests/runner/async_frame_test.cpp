// Asynchronous buffer saves and loads run from the frame: the file is written in the step that
// follows the request, and asynchronous event 72 reaches the instances with its map as async_load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "world/instance.h"
#include "runner/main_loop.h"
#include "runner_game_fixture.h"
#include "support/builtin_call.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"

using rungame::Behaviour;

namespace {

namespace fs = std::filesystem;

// Slots in the fixture's behaviour table. The object's event list below refers to its handlers by
// these same numbers.
constexpr int32_t kCreate = 0;
constexpr int32_t kAsync = 1;
constexpr int32_t kStep = 2;

class AsyncFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    rungame::Reset();
    // The old value is kept before the variable is overwritten, so that TearDown can put it back.
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedData_ = v;
    // The random suffix keeps runs that share the temporary folder from deleting each other's
    // files.
    root_ = fs::path(testing::TempDir()) / ("lumenar_async_frame_" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    rungame::Reset();
    // An empty string stands for a variable that was unset, and also for one that was set but
    // empty; both end up unset.
    if (savedData_.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
    }
    fs::remove_all(root_);
  }

  // The save-area files of that name below the test's data folder.
  std::vector<fs::path> Found(const std::string& name) const {
    // The search is recursive, so a caller needs only the file name and not the folders the save
    // area adds.
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      if (e.path().filename() == name) out.push_back(e.path());
    }
    return out;
  }

  fs::path root_;
  std::string savedData_;
};

TEST_F(AsyncFrameTest, BufferSavesRunFromTheFrameAndPostEvent72) {
  // The behaviours are lambdas without captures, so what they share with the test body has to be
  // static. Statics outlive a test, which is why they are set again by hand before each run.
  static int32_t requestId;
  static std::vector<std::string> seen;
  static int steps;
  requestId = -1;
  seen.clear();
  steps = 0;
  Behaviour(kCreate) = [](CInstance*) {
    const int32_t buffer = Buffer_Create(4, 1, 1);
    RValue v;
    Value_Clear(&v);
    Value_SetReal(&v, 0x41424344);
    Buffer_WriteByIndex(buffer, 5, &v);
    // The size of 4 given here is the file size checked at the end.
    requestId = BufferAsync_Save(buffer, "slot.bin", 0, 4);
  };
  Behaviour(kAsync) = [](CInstance*) {
    RValue idKey = vm::Str("id");
    RValue statusKey = vm::Str("status");
    // The map is looked up inside the handler because its id is back to -1 once the event is over.
    RValue id = vm::CallBuiltin("ds_map_find_value", {vm::Num(AsyncLoadMapId), idKey});
    RValue status = vm::CallBuiltin("ds_map_find_value", {vm::Num(AsyncLoadMapId), statusKey});
    Value_Free(&idKey);
    Value_Free(&statusKey);
    seen.push_back("event 72 id " + std::to_string(static_cast<int>(id.real)) + " status " +
                   std::to_string(static_cast<int>(status.real)));
    // The results are freed only after their numbers have been copied into the text.
    Value_Free(&id);
    Value_Free(&status);
  };
  Behaviour(kStep) = [](CInstance*) {
    seen.push_back("step");
    // The game ends on the second step, which leaves the first step's asynchronous phase time to
    // deliver the event. Without this request nothing in the test would stop the run.
    if (++steps == 2) RunState_SetPendingRoomChange(kRoomChangeEndGame);
  };
  rungame::GameSpec game;
  // The last number of each triple is the behaviour slot, so {7, 72, kAsync} ties asynchronous
  // event 72 to the handler above.
  game.objects = {{"obj_saver", false, {{0, 0, kCreate}, {7, 72, kAsync}, {3, 0, kStep}}}};
  game.rooms = {{"rm_only", 60, false, -1, {{0, 0, 0, 100001}}}};
  game.roomOrder = {0};
  const std::string path = rungame::WriteArchive(game, "async");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);

  // Still -1 if the create event never ran.
  ASSERT_GE(requestId, 0);
  // The step event runs before the asynchronous phase of the same step.
  EXPECT_EQ(seen, (std::vector<std::string>{"step", "event 72 id " + std::to_string(requestId) + " status 1",
                                            "step"}));
  const std::vector<fs::path> files = Found("slot.bin");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path().filename(), "default");
  EXPECT_EQ(fs::file_size(files[0]), 4u);
  EXPECT_EQ(AsyncLoadMapId, -1);  // only while the event runs
}

}  // namespace

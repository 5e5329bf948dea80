#include "devtools/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "runtime/builtin.h"
#include "runtime/devtools_interface.h"
#include "runtime/value.h"

namespace {

int64_t g_now = 0;
int64_t g_tick = 0;  // added on every read: the profiler's own bookkeeping time
int64_t FakeClock() {
  g_now += g_tick;
  return g_now;
}

void NoHandler(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

class profiler_Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    g_tick = 0;
    profiler_.clock = &FakeClock;
    profiler_.gamePath = "/games/demo.win";
    profiler_.Init("", 0);
    // Recording only happens while enabled; the debugger link would switch it on.
    profiler_.SetEnabled(true);
  }
  void TearDown() override { profiler_.Free(); }

  // A timed region of the given length.
  void Timed(int32_t kind, int32_t index, int64_t length) {
    profiler_.Begin(kind, index);
    g_now += length;
    profiler_.End();
  }

  Profiler profiler_;
};

TEST_F(profiler_Recording, DumpMergesOneKeyFromSeveralPlacesOfTheTree) {
  static const int32_t builtin = BuiltinFunction_Add("b_profiled", &NoHandler, 0, 0) - 1;
  ASSERT_GE(builtin, 0);
  profiler_.FrameStart();
  EXPECT_TRUE(g_ProfilerRecording);
  // The same builtin called from two scripts: two nodes, one line.
  profiler_.Begin(kProfilerKindCode, 5);
  Timed(kProfilerKindBuiltin, builtin, 2000);
  g_now += 1000;
  profiler_.End();
  profiler_.Begin(kProfilerKindCode, 6);
  Timed(kProfilerKindBuiltin, builtin, 1000);
  profiler_.End();
  Timed(kProfilerKindSection, 12, 4000);
  g_now += 1000;
  profiler_.FrameEnd();
  EXPECT_EQ(profiler_.Nodes().size(), 6u);
  EXPECT_EQ(profiler_.DumpText("/games/demo.win", "Linux"),
            "/games/demo.win (Linux)\n\n"
            "Frame Count:                   1\n"
            "Frame total ms:                9\n"
            "Average frame time(ms):        9.00\n"
            "Average step time(ms):         0.00\n"
            "\n"
            "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
            "[DrawRoom]                                         4.000        4.000        1.000\n"
            "b_profiled                                         3.000        1.500        2.000\n"
            "<?>                                                3.000        3.000        1.000\n"
            "<?>                                                1.000        1.000        1.000\n");
}

TEST_F(profiler_Recording, ADumpWithoutFramesReadsZero) {
  // Nodes exist, but no frame was recorded: no division by zero.
  profiler_.Begin(kProfilerKindSection, 4);
  g_now += 500;
  profiler_.End();
  const std::string text = profiler_.DumpText("", "Linux");
  EXPECT_NE(text.find("Average frame time(ms):        0.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[HandleStep]                                       0.000        0.500        0.000\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

TEST_F(profiler_Recording, NodeTableDoublesAtTheHundredAndTwentyEighthNode) {
  profiler_.FrameStart();
  ASSERT_EQ(profiler_.Nodes().size(), 1u);
  for (int32_t i = 0; i < 126; ++i) Timed(kProfilerKindCode, i, 1);
  EXPECT_EQ(profiler_.Nodes().size(), 127u);
  EXPECT_EQ(profiler_.NodeCapacity(), 128u);
  Timed(kProfilerKindCode, 126, 1);
  EXPECT_EQ(profiler_.Nodes().size(), 128u);
  EXPECT_EQ(profiler_.NodeCapacity(), 256u);
  // A key begun again under the same parent finds its node.
  Timed(kProfilerKindCode, 0, 1);
  EXPECT_EQ(profiler_.Nodes().size(), 128u);
  EXPECT_EQ(profiler_.Nodes()[1].calls, 2u);
  profiler_.FrameEnd();
}

TEST_F(profiler_Recording, PausedOrDisabledFramesRecordNothing) {
  const struct {
    bool enabled, paused;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    profiler_.SetEnabled(c.enabled);
    profiler_.SetPaused(c.paused);
    profiler_.FrameStart();
    EXPECT_FALSE(g_ProfilerRecording);
    profiler_.FrameEnd();
    EXPECT_EQ(profiler_.FrameCount(), 0);
  }
  // Enabled before Init (the header switched debugging off): no tree to record into.
  Profiler uninitialised;
  uninitialised.SetEnabled(true);
  uninitialised.FrameStart();
  EXPECT_FALSE(g_ProfilerRecording);
  // Pausing inside a recorded frame stops the recording at once.
  profiler_.SetEnabled(true);
  profiler_.SetPaused(false);
  profiler_.FrameStart();
  EXPECT_TRUE(g_ProfilerRecording);
  profiler_.SetPaused(true);
  EXPECT_FALSE(g_ProfilerRecording);
}

TEST_F(profiler_Recording, BookkeepingTimeIsLeftOutOfEveryNode) {
  profiler_.FrameStart();
  g_tick = 5;  // every clock read costs 5 microseconds
  profiler_.Begin(kProfilerKindSection, 4);
  profiler_.Begin(kProfilerKindSection, 5);
  g_now += 100;
  profiler_.End();
  g_now += 100;
  profiler_.End();
  g_tick = 0;
  // The time between each Begin's two clock reads is left out of the outer node and of the nested one.
  EXPECT_EQ(profiler_.Nodes()[2].totalTime, 100u + 5u);
  EXPECT_EQ(profiler_.Nodes()[1].totalTime, 200u + 5u + 5u + 5u);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(profiler_Recording, DumpFileAtTheIntervalAndAtExit) {
  const std::string path = ::testing::TempDir() + "profiler_dump_test/dump.txt";
  std::remove(path.c_str());
  profiler_.Init(path, 1);
  profiler_.SetEnabled(true);
  auto frame = [this](int64_t length) {
    profiler_.FrameStart();
    g_now += length;
    profiler_.FrameEnd();
  };
  frame(1000);  // notes the time
  frame(500000);
  EXPECT_EQ(ReadFile(path), "") << "not yet a second since the first frame";
  frame(600000);
  EXPECT_NE(ReadFile(path).find("Frame Count:                   3\n"), std::string::npos);
  frame(1000);
  profiler_.DumpAtExit();
  EXPECT_NE(ReadFile(path).find("Frame Count:                   4\n"), std::string::npos);
  std::remove(path.c_str());
  // Without a path the exit writes nothing.
  profiler_.Init("", 0);
  profiler_.DumpAtExit();
  EXPECT_EQ(ReadFile(path), "");
}

// The words a grow buffer received, as 32-bit values.
std::vector<uint32_t> Words(IBuffer* buffer) {
  std::vector<uint32_t> words(static_cast<size_t>(buffer->position) / 4);
  std::memcpy(words.data(), buffer->GetDataPtr(), words.size() * 4);
  return words;
}
float AsFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

TEST_F(profiler_Recording, CaptureForTheDebuggerHoldsTotalsTreeAndFrameWords) {
  const int32_t id = Buffer_Create(16, kBufferGrow, 1);
  IBuffer* buffer = Buffer_Get(id);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(profiler_.CaptureOn()) << "no dump file asked for";

  // Before any frame, and during one, only a 0 and nothing is reset.
  profiler_.WriteCapture(buffer);
  profiler_.FrameStart();
  Timed(kProfilerKindSection, 12, 300);
  profiler_.WriteCapture(buffer);
  EXPECT_EQ(Words(buffer), (std::vector<uint32_t>{0, 0}));
  g_now += 100;
  profiler_.FrameEnd();
  // A frame with only the root: three words, no per-node words.
  profiler_.Reset();
  profiler_.FrameStart();
  g_now += 50;
  profiler_.FrameEnd();
  const std::vector<int32_t> rootOnly = {50, 0, 1};
  EXPECT_EQ(std::vector<int32_t>(profiler_.Capture().end() - 3, profiler_.Capture().end()), rootOnly);

  buffer->Seek(0, 0);
  profiler_.FrameStart();
  profiler_.Begin(kProfilerKindCode, 7);
  Timed(kProfilerKindBuiltin, 3, 200);
  profiler_.End();
  g_now += 100;
  profiler_.FrameEnd();
  profiler_.WriteCapture(buffer);
  const std::vector<uint32_t> words = Words(buffer);
  ASSERT_GE(words.size(), 5u);
  EXPECT_EQ(words[0], 2u);  // frames since the reset
  EXPECT_EQ(AsFloat(words[1]), 0.35f);  // 50 + 300 microseconds
  EXPECT_EQ(AsFloat(words[2]), 0.0f);
  EXPECT_EQ(words[4], 3u);  // root, code unit 7, builtin 3 below it
  // {kind x 100000 + index, calls, total, first child, next sibling} per node.
  const std::vector<uint32_t> tree = {0, 0, 0, 1, 0xFFFFFFFFu, 100007, 1, 200, 2, 0xFFFFFFFFu,
                                      3, 1, 200, 0xFFFFFFFFu, 0xFFFFFFFFu};
  ASSERT_GE(words.size(), 5u + tree.size() + 1);
  EXPECT_EQ(std::vector<uint32_t>(words.begin() + 5, words.begin() + 5 + static_cast<long>(tree.size())), tree);
  // Then the capture flag and every frame's words since the last capture was taken: {frame time,
  // step time, node count} and per node {kind x 100000 + index, time this frame, next << 16 | first}.
  const std::vector<uint32_t> capture = {1,
                                         400, 0, 2, 0, 0, 0xFFFF0001u, 600012, 300, 0xFFFFFFFFu,
                                         50, 0, 1,
                                         300, 0, 3, 0, 0, 0xFFFF0001u, 100007, 200, 0xFFFF0002u, 3, 200, 0xFFFFFFFFu};
  EXPECT_EQ(std::vector<uint32_t>(words.begin() + 5 + static_cast<long>(tree.size()), words.end()), capture);
  // The capture is emptied and the totals reset.
  EXPECT_TRUE(profiler_.Capture().empty());
  EXPECT_EQ(profiler_.FrameCount(), 0);
  EXPECT_EQ(profiler_.Nodes().size(), 1u);
  Buffer_DeleteIndex(id);
}

TEST_F(profiler_Recording, ADumpFileTurnsTheCaptureOff) {
  profiler_.Init(::testing::TempDir() + "profile.txt", 0);
  EXPECT_FALSE(profiler_.CaptureOn());
}

}  // namespace

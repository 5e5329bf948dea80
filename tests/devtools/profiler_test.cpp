#include "devtools/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/builtin.h"
#include "runtime/devtools_interface.h"

namespace {

int64_t g_now = 0;
int64_t g_tick = 0;  // added on every read: the profiler's own bookkeeping time
int64_t FakeClock() {
  g_now += g_tick;
  return g_now;
}

void NoHandler(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

class ProfilerTest : public ::testing::Test {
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

TEST_F(ProfilerTest, DumpMergesOneKeyFromSeveralPlacesOfTheTree) {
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

TEST_F(ProfilerTest, ADumpWithoutFramesReadsZero) {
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

TEST_F(ProfilerTest, NodeTableDoublesAtTheHundredAndTwentyEighthNode) {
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

TEST_F(ProfilerTest, PausedOrDisabledFramesRecordNothing) {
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
  // Pausing inside a recorded frame stops the recording at once.
  profiler_.SetEnabled(true);
  profiler_.SetPaused(false);
  profiler_.FrameStart();
  EXPECT_TRUE(g_ProfilerRecording);
  profiler_.SetPaused(true);
  EXPECT_FALSE(g_ProfilerRecording);
}

TEST_F(ProfilerTest, BookkeepingTimeIsLeftOutOfEveryNode) {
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

TEST_F(ProfilerTest, DumpFileAtTheIntervalAndAtExit) {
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

}  // namespace

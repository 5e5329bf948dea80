// The frame drives the developer tools: the debug overlay begins and is drawn every frame (fps_real
// reads its figure), and the profiler, once enabled, records the step's engine sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/al/kwopenal.h"
#include "devtools/debug_overlay.h"
#include "devtools/profiler.h"
#include "runner/audio_pages.h"
#include "runner/main_loop.h"
#include "runner_game_fixture.h"
#include "runtime/devtools_interface.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"

using rungame::Behaviour;

namespace {

constexpr int32_t kStep = 0;

class DevToolsFrameTest : public testing::Test {
 protected:
  void SetUp() override { rungame::Reset(); }
  void TearDown() override { rungame::Reset(); }

  // A one-room game whose step event runs `step` and ends the game after `steps` steps.
  static std::string Game(const char* name) {
    rungame::GameSpec game;
    game.objects = {{"obj_probe", false, {{3, 0, kStep}}}};
    game.rooms = {{"rm_only", 60, false, -1, {{0, 0, 0, 100001}}}};
    game.roomOrder = {0};
    return rungame::WriteArchive(game, name);
  }
};

TEST_F(DevToolsFrameTest, FpsRealReadsTheOverlaysFigureOfTheLastFrame) {
  static std::vector<std::pair<double, float>> seen;
  static int32_t frames;
  seen.clear();
  frames = g_DebugOverlay.frameCounter;
  Behaviour(kStep) = [](CInstance* self) {
    RValue v;
    Value_Clear(&v);
    ASSERT_TRUE(Variable_GetById(reinterpret_cast<KWObjectBase*>(self), BuiltinVariable_Find("fps_real"), 0, &v));
    seen.emplace_back(v.real, g_DebugOverlay.fpsReal);
    // The step runs inside the overlay's frame, after its "Total" marker opened.
    EXPECT_TRUE(g_DebugOverlay.started);
    EXPECT_GE(g_DebugOverlay.used, 4);  // Total, Garbage Collector, IO&Tavi, Update
    if (seen.size() == 3) RunState_SetPendingRoomChange(kRoomChangeEndGame);
  };
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", Game("fps_real")}), 0);
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].second, 0.0f) << i;
    EXPECT_EQ(seen[i].first, static_cast<double>(seen[i].second)) << i;
  }
  // Every frame is drawn, the one whose step ends the game too.
  EXPECT_EQ(g_DebugOverlay.frameCounter - frames, 3);
}

TEST_F(DevToolsFrameTest, AnEnabledProfilerRecordsTheStepsSections) {
  static int32_t steps;
  static std::vector<uint32_t> keys;
  steps = 0;
  keys.clear();
  Behaviour(kStep) = [](CInstance*) {
    // Enabled from inside the game, as the debugger link would: the next frames record.
    g_Profiler.SetEnabled(true);
    if (++steps == 3) {
      for (const ProfilerNode& n : g_Profiler.Nodes()) keys.push_back(n.key);
      RunState_SetPendingRoomChange(kRoomChangeEndGame);
    }
  };
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", Game("profiled")}), 0);
  auto has = [](uint32_t kind, uint32_t index) {
    return std::find(keys.begin(), keys.end(), kind << 28 | index) != keys.end();
  };
  const struct {
    uint32_t section;
    const char* name;
  } sections[] = {{21, "DoAStep"}, {4, "HandleStep"}, {7, "UpdateActiveLists"}, {8, "HandleAlarm"},
                  {10, "HandleOther"}, {5, "HandleInstanceMovement"}, {0, "HandleCollision"},
                  {20, "RoomSpeedSync"}, {11, "ParticleSystem_UpdateAll"}, {17, "SoundTick"}};
  for (const auto& s : sections) EXPECT_TRUE(has(6, s.section)) << s.name;
  EXPECT_TRUE(has(1, 0)) << "the step event's code unit";
}

TEST(DevToolsFrameWaitTest, TheProfilersOwnTimeIsLeftOutOfTheElapsedFrame) {
  // Every reading of the clock takes 1000 microseconds: each section the profiler opens costs it
  // one reading of its own, so two sections in a frame make 2000 of overhead.
  static int64_t now;
  now = 0;
  g_Profiler.clock = [] { return now += 1000; };
  g_Profiler.Init("", 0);
  g_Profiler.SetEnabled(true);
  g_Profiler.FrameStart();
  for (int32_t i = 0; i < 2; ++i) {
    g_Profiler.Begin(kProfilerKindSection, kSectionDoAStep);
    g_Profiler.End();
  }
  g_Profiler.FrameEnd();
  g_Profiler.FrameStart();
  ASSERT_EQ(g_Profiler.LastFrameOverhead(), 2000u);

  Run_InitState();
  const struct {
    bool recording;
    int64_t wait;
  } cases[] = {{false, 10000}, {true, 12000}};
  for (const auto& c : cases) {
    g_ProfilerRecording = c.recording;
    g_RunState.frameStart = 1000000;
    EXPECT_EQ(RoomSpeedSync_ComputeWait(1006666), c.wait) << c.recording;
  }
  g_Profiler.Free();
  g_Profiler.clock = nullptr;
  g_ProfilerRecording = false;
}

}  // namespace

namespace {

std::vector<std::string> PageTexts(int32_t switchWord) {
  std::vector<std::string> texts;
  for (const OverlayPageText& t : Runner_AudioPages(switchWord).texts) texts.push_back(t.text);
  return texts;
}

}  // namespace

// The switch word's audio bits choose the pages the overlay draws over the frame.
TEST(DevToolsAudioPagesTest, TheSwitchWordsAudioBitsChooseThePages) {
  ALCcontext* context = alcCreateContext(nullptr, nullptr);
  ALCcontext* saved = alcGetCurrentContext();
  alcMakeContextCurrent(context);
  const std::vector<std::string> sources = {"Audio Debug!", "Active Sources"};
  const std::vector<std::string> sync = {"Audio Sync Count 0"};
  std::vector<std::string> both = sources;
  both.insert(both.end(), sync.begin(), sync.end());
  EXPECT_EQ(PageTexts(0), std::vector<std::string>{});
  EXPECT_EQ(PageTexts(kOverlayPanel | kOverlayFpsLine | kOverlayMenu), std::vector<std::string>{});
  EXPECT_EQ(PageTexts(kOverlayAudioPage), sources);
  EXPECT_EQ(PageTexts(kOverlaySyncPage), sync);
  EXPECT_EQ(PageTexts(kOverlayAudioPage | kOverlaySyncPage | kOverlayPanel), both);
  alcMakeContextCurrent(saved);
  alcDestroyContext(context);
}

/*
 * Tests three small runtime pieces: the frame timer, the narrowing of UTF-16 text and the message
 * box. The timer tests replace the clock with FakeClock, so time moves only when a test changes
 * g_now. The message box test swaps in recording functions and changes global settings and
 * services, which it puts back at its end.
 */
#include "runtime/frame_clock.h"
#include "doubles/desktop_boxes_double.h"
#include "doubles/frame_clock_double.h"
#include "runtime/notice_box.h"
#include "runtime/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"

namespace {

// The fake time in microseconds, the unit in which a rate of 60 gives a period of 16666.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5000000;
    FrameClockDouble_Use(FakeClock);
  }
  void TearDown() override { FrameClockDouble_Use(nullptr); }
};

TEST_F(FrameTimerTest, FixedRateAdvancesByTheTruncatedPeriod) {
  struct Case {
    double rate;
    int64_t period;
  };
  // The period is 1000000 / rate with the fraction dropped: 1000000 / 60 = 16666.67 becomes 16666,
  // and 1000000 / 144 = 6944.4 becomes 6944.
  const Case cases[] = {{60, 16666}, {30, 33333}, {1, 1000000}, {144, 6944}, {0.5, 2000000}};
  for (const Case& c : cases) {
    FrameTimer t;
    t.SetRate(c.rate);
    EXPECT_EQ(t.m_lastTime, g_now);
    EXPECT_EQ(t.m_lastDuration, 0);
    g_now += 123456;  // a fixed rate never reads the clock after the reset
    t.Tick();
    t.Tick();
    EXPECT_EQ(t.m_lastDuration, c.period) << c.rate;
    // Two ticks add two periods to the start time, so for 60 this is 5000000 + 33332 = 5033332,
    // whatever g_now says.
    EXPECT_EQ(t.m_lastTime, 5000000 + 2 * c.period) << c.rate;
    EXPECT_EQ(t.GetSpeed(), c.rate);
    // SetRate takes its start time from the clock, so the next case needs the clock back at
    // 5000000.
    g_now = 5000000;
  }
}

TEST_F(FrameTimerTest, MeasuredRateFollowsTheClock) {
  FrameTimer fresh;
  EXPECT_EQ(fresh.GetSpeed(), 30.0);  // never ticked

  FrameTimer t;
  t.SetRate(60);
  // Going from fixed to measured must also drop the start time of 5000000 that SetRate(60) stored.
  t.SetRate(0);
  EXPECT_EQ(t.m_lastTime, 0);  // measured mode starts at the clock's origin
  EXPECT_EQ(t.GetSpeed(), 30.0);
  t.Tick();  // spans the time since the origin: a small speed for one frame
  EXPECT_EQ(t.m_lastDuration, 5000000);
  // The speed is 1000000 / duration: 1000000 / 5000000 = 0.2 here, and 1000000 / 10000 = 100 after
  // the next tick.
  EXPECT_DOUBLE_EQ(t.GetSpeed(), 0.2);
  g_now += 10000;
  t.Tick();
  EXPECT_DOUBLE_EQ(t.GetSpeed(), 100.0);
  t.Tick();  // no time passed: the default speed
  EXPECT_EQ(t.m_lastDuration, 0);
  EXPECT_EQ(t.GetSpeed(), 30.0);

  // A negative rate counts as measured mode: the tick lands on the clock's own time and not on a
  // computed period.
  FrameTimer negative;
  negative.SetRate(-5);
  g_now += 20000;
  negative.Tick();
  EXPECT_EQ(negative.m_lastTime, g_now);
}

TEST_F(FrameTimerTest, TinyRateDoesNotOverflow) {
  FrameTimer t;
  // 1000000 / 1e-300 is 1e306, far beyond int64_t, so the duration has to be limited before the
  // conversion; it must still come out positive.
  t.SetRate(1e-300);
  t.Tick();
  EXPECT_GT(t.m_lastDuration, 0);
  EXPECT_EQ(t.GetSpeed(), 1e-300);
}

TEST(Utf16ToNarrowTest, KeepsTheLowByteOfEachUnit) {
  struct Case {
    std::u16string text;
    std::string narrow;
  };
  const Case cases[] = {
      {u"", ""}, {u"abc", "abc"}, {u"\u00E9", "\xE9"}, {u"\u20AC", "\xAC"}, {u"a\u0141b", "aAb"},  // U+0141 keeps 0x41
  };
  for (const Case& c : cases) {
    char* out = Utf16_ToNarrow(c.text.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), c.narrow);
    // The narrowed text is a fresh allocation that the caller releases with Memory_Free.
    Memory_Free(out);
  }
  EXPECT_EQ(Utf16_ToNarrow(nullptr), nullptr);
}

std::vector<std::string> g_shown;
int g_leaves = 0;
// Returns 7 so that a result passed through from the box differs from the 0 of the headless path.
int32_t Record(const char* text, const char* caption) {
  g_shown.push_back(std::string(caption) + "|" + text);
  return 7;
}
void CountLeave() { ++g_leaves; }

TEST(ShowMessageBoxTest, LeavesFullScreenThenShowsWithTheCaption) {
  // Both globals are copied first because the rest of the process shares them; the last lines
  // restore them.
  const bool headless = g_ConsoleSettings.headless;
  const RuntimeServices services = g_Services;
  g_Services.leaveFullscreenForDialog = CountLeave;
  DesktopBoxes_RecordMessageBoxes(Record);
  g_shown.clear();
  g_leaves = 0;

  g_ConsoleSettings.headless = false;
  EXPECT_EQ(ShowMessageBoxUtf8("first"), 7);
  g_Services.windowCaption = []() -> const char* { return "Tarnwhistle"; };
  EXPECT_EQ(ShowMessageBoxUtf8("h\xC3\xA9llo"), 7);
  g_ConsoleSettings.headless = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBoxUtf8("hidden"), 0);
  // No box reaches anyone under -headless: the text goes to standard error instead.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hidden\n");

  EXPECT_EQ(g_shown, (std::vector<std::string>{"|first", "Tarnwhistle|h\xC3\xA9llo"}));
  // Three and not two: the headless call shows no box but still asks to leave full screen.
  EXPECT_EQ(g_leaves, 3);

  DesktopBoxes_RecordMessageBoxes(nullptr);
  g_Services = services;
  g_ConsoleSettings.headless = headless;
}

}  // namespace

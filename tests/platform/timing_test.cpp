#include "platform/timing.h"

#include <csignal>

#include <gtest/gtest.h>

#include "platform/stop_signal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace {

int g_pumps;
int64_t g_firstPumpAt;
void CountingPump() {
  if (g_pumps++ == 0) g_firstPumpAt = Timing_Time();
}
int64_t g_lastPumpAt;
int64_t g_pumpBeforeLastAt;
void TimingPump() {
  g_pumpBeforeLastAt = g_lastPumpAt;
  g_lastPumpAt = Timing_Time();
}

struct SleepCase {
  int64_t request;
  bool expectPump;
};

class SleepTest : public testing::TestWithParam<SleepCase> {
 protected:
  void SetUp() override {
    Timing_Init();
    Timing_SetSleepMargin(10);
    Timing_SetAlternateSync(false);
    g_pumps = 0;
  }
};

TEST_P(SleepTest, WaitsAtLeastTheRequestAndPumpsOnlyWhenWaiting) {
  const SleepCase c = GetParam();
  int64_t start = Timing_Time();
  Timing_SleepMicros(c.request, CountingPump);
  int64_t took = Timing_Time() - start;
  EXPECT_EQ(g_pumps > 0, c.expectPump);
  if (c.request > 0) {
    EXPECT_GE(took, c.request);
  }
  // Only that the wait ends: a loaded machine may hold the thread well past the request.
  EXPECT_LT(took, std::max<int64_t>(c.request, 0) + 1000000);
}

INSTANTIATE_TEST_SUITE_P(Requests, SleepTest,
                         testing::Values(SleepCase{0, false}, SleepCase{-5, false}, SleepCase{9000, true},
                                         SleepCase{12000, true}),
                         [](const testing::TestParamInfo<SleepCase>& info) {
                           int64_t r = info.param.request;
                           return (r < 0 ? "minus" + std::to_string(-r) : std::to_string(r)) + "us";
                         });

// The earliest first pump over a few tries: a loaded machine can oversleep any single try, never undersleep.
int64_t EarliestFirstPump(int64_t request) {
  int64_t best = INT64_MAX;
  for (int attempt = 0; attempt < 5; ++attempt) {
    g_pumps = 0;
    int64_t start = Timing_Time();
    Timing_SleepMicros(request, CountingPump);
    best = std::min(best, g_firstPumpAt - start);
  }
  return best;
}

TEST_F(SleepTest, CoarseSleepEndsOneMarginBeforeTheDeadline) {
  // 12 ms with a 10 ms margin: 2 ms on the timer, then spinning; 9 ms spins from the start.
  int64_t coarse = EarliestFirstPump(12000);
  EXPECT_GE(coarse, 2000);
  EXPECT_LT(coarse, 9000);
  EXPECT_LT(EarliestFirstPump(9000), 1000);
}

TEST_F(SleepTest, AlternateSyncOnlySpins) {
  Timing_SetAlternateSync(true);
  EXPECT_LT(EarliestFirstPump(15000), 1000);
  Timing_SetAlternateSync(false);
}

// The wait works toward a deadline 3 s after its start: every pump but the last came before it,
// however late a loaded machine lets the wait end (the 5 s asked for would pump until 5 s).
TEST_F(SleepTest, LongRequestsAreCutToThreeSeconds) {
  Timing_SetSleepMargin(5000);  // all of the wait pumps
  g_lastPumpAt = g_pumpBeforeLastAt = 0;
  int64_t start = Timing_Time();
  Timing_SleepMicros(5000000, TimingPump);
  int64_t took = Timing_Time() - start;
  EXPECT_GE(took, 3000000);
  ASSERT_GT(g_pumpBeforeLastAt, 0);
  // Cut, not the 5 s asked for. The wait reads its own start a moment after this test's, so its
  // deadline can fall a little past start + 3 s: the bound sits well between the two.
  EXPECT_LT(g_pumpBeforeLastAt - start, 4000000);
}

// A stop request ends the wait early, whether it was there before the wait or comes during its
// coarse part or its pumping part; the pump still runs once, so the window's side sees the request.
TEST_F(SleepTest, AStopRequestEndsTheWaitEarly) {
  const struct {
    const char* when;
    int64_t afterUs;  // the signal's time from the wait's start; negative: before it
    int32_t marginMs;  // a margin longer than the wait makes all of it the pumping part
  } cases[] = {{"before", -1, 10}, {"in the coarse sleep", 50000, 10}, {"while pumping", 50000, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Timing_SetSleepMargin(c.marginMs);
    StopSignal_Install();
    g_pumps = 0;
    if (c.afterUs < 0) std::raise(SIGTERM);
    std::atomic<bool> done{false};
    std::thread sender([&] {
      if (c.afterUs < 0) return;
      const int64_t at = Timing_Time() + c.afterUs;
      while (!done.load() && Timing_Time() < at) Timing_SleepMs(1);
      if (!done.load()) std::raise(SIGTERM);
    });
    const int64_t start = Timing_Time();
    Timing_SleepMicros(2000000, CountingPump);
    const int64_t took = Timing_Time() - start;
    done.store(true);
    sender.join();
    EXPECT_TRUE(StopSignal_Requested());
    EXPECT_GE(g_pumps, 1);
    EXPECT_LT(took, 1000000);
  }
  Timing_SetSleepMargin(10);
  // A fresh install clears the request for the tests after this one.
  StopSignal_Install();
  StopSignal_Uninstall();
}

TEST(ClockTest, IsMonotonicInMicroseconds) {
  Timing_Init();
  int64_t a = Timing_Time();
  Timing_SleepMs(5);
  int64_t b = Timing_Time();
  EXPECT_GE(b - a, 5000);
  EXPECT_LT(b - a, 1000000);
}

}  // namespace

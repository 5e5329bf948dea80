/*
 * Checks the mutex, threads, wakeable sleep and thread-local slots across real threads. Thread
 * entry points are lambdas without captures, so what they share with a test lives in static
 * variables. A test waits for its Thread with Event_Wait before it reads what the worker wrote.
 * Clock readings are in microseconds, while the sleeps take milliseconds.
 */
#include "platform/threads.h"
#include "platform/timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(MutexTest, IsRecursiveAndExcludesOtherThreads) {
  Mutex m("TestMutex");
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.Lock());  // same thread enters again
  m.Unlock();
  m.Unlock();

  static Mutex shared("Shared");
  static int counter;
  counter = 0;
  auto work = [](Thread*) -> int {
    for (int i = 0; i < 20000; ++i) {
      shared.Lock();
      ++counter;
      shared.Unlock();
    }
    return 0;
  };
  Thread a, b;
  ASSERT_TRUE(a.Start(work, nullptr));
  ASSERT_TRUE(b.Start(work, nullptr));
  Event_Wait(&a);
  Event_Wait(&b);
  // Each worker adds 20000, so an increment lost between two unlocked threads would leave less
  // than 40000.
  EXPECT_EQ(counter, 40000);
  shared.Destroy();
  m.Destroy();
}

TEST(ThreadTest, StopProtocolAndRunningFlag) {
  Thread t;
  EXPECT_EQ(t.m_running, 0);
  auto loop = [](Thread* self) -> int {
    while (!self->StopRequested()) Timing_SleepMs(1);
    return 7;
  };
  int arg = 5;
  ASSERT_TRUE(t.Start(loop, &arg));
  EXPECT_EQ(t.m_argument, &arg);
  // The worker's loop ends only on this request; without it the wait below would hang.
  t.RequestStop();
  Event_Wait(&t);
  EXPECT_EQ(t.m_running, 0);
}

// A paced sleep lasts its time unless woken; a wake from another thread ends the sleep in
// progress, and every later sleep returns at once.
TEST(PacedSleepTest, WakeEndsTheSleepAndEveryLaterOne) {
  PacedSleep pace;
  int64_t start = Timing_Time();
  pace.SleepMs(30);
  EXPECT_GE(Timing_Time() - start, 30000);
  std::thread waker([&] {
    Timing_SleepMs(50);
    pace.Wake();
  });
  start = Timing_Time();
  pace.SleepMs(10000);
  const int64_t woken = Timing_Time() - start;
  waker.join();
  // The 10 s sleep should end after about 50 ms; 5 s leaves room for a loaded machine.
  EXPECT_LT(woken, 5000000);
  start = Timing_Time();
  for (int i = 0; i < 3; ++i) pace.SleepMs(10000);
  EXPECT_LT(Timing_Time() - start, 5000000);
}

TEST(ThreadTest, MainMarkerIsClearOnWorkerThreads) {
  Thread_MarkMain();
  EXPECT_TRUE(Thread_IsMain());
  // Starts at -1, so a 0 proves that the worker ran.
  static std::atomic<int> seen{-1};
  Thread t;
  ASSERT_TRUE(t.Start([](Thread*) -> int { seen = Thread_IsMain() ? 1 : 0; return 0; }, nullptr));
  Event_Wait(&t);
  EXPECT_EQ(seen.load(), 0);
}

TEST(TlsTest, ValuesArePerThread) {
  int32_t index = Tls_Alloc();
  ASSERT_GE(index, 0);
  Tls_SetValue(index, 42);
  static int32_t s_index;
  static std::atomic<intptr_t> other{-1};
  s_index = index;
  Thread t;
  ASSERT_TRUE(t.Start([](Thread*) -> int { other = Tls_GetValue(s_index); return 0; }, nullptr));
  Event_Wait(&t);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(Tls_GetValue(index), 42);
}

}  // namespace

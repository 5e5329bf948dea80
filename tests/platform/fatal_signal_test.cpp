#include "platform/fatal_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// Inside the handler: the report names the code and the faulting address on standard error, where
// the death test reads it.
void Report(uint32_t code, const void* address) {
  std::fprintf(stderr, "report code=%08x address=%p\n", code, address);
  std::fflush(stderr);
}

void Fault(int kind) {
  FatalSignal_Install(&Report);
  if (kind == 0) {
    volatile int* p = reinterpret_cast<int*>(0x10);
    *p = 1;
  }
  std::raise(kind == 1 ? SIGFPE : SIGILL);
}

TEST(FatalSignalDeathTest, TheReportRunsAndTheProcessEndsWithCodeOne) {
  EXPECT_EXIT(Fault(0), testing::ExitedWithCode(1), "report code=c0000005 address=0x10");
  EXPECT_EXIT(Fault(1), testing::ExitedWithCode(1), "report code=c0000094");
  EXPECT_EXIT(Fault(2), testing::ExitedWithCode(1), "report code=c000001d");
}

TEST(FatalSignalTest, UninstallPutsThePreviousHandlerBack) {
  static int seen = 0;
  struct sigaction mine {};
  mine.sa_handler = [](int) { ++seen; };
  sigemptyset(&mine.sa_mask);
  struct sigaction before {};
  sigaction(SIGFPE, &mine, &before);
  FatalSignal_Install(&Report);
  FatalSignal_Uninstall();
  std::raise(SIGFPE);
  EXPECT_EQ(seen, 1);
  sigaction(SIGFPE, &before, nullptr);
}

}  // namespace

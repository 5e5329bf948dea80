/*
 * Checks fatal signal reporting from the fault to the exit code. A death test's child process
 * installs Report and then faults; the handler writes the code and address and ends the process
 * with code 1. The other tests stay in the test process: one checks that uninstalling brings back
 * the handler that was there before, the other the hex output the report is built from.
 */
#include "platform/fatal_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// The handler writes with the platform's signal-safe writes only; standard output goes to standard
// error, where the death test reads it.
void Report(int signal, FatalSignalInfo* info, void*) {
  FatalSignal_Write("report code=");
  FatalSignal_WriteHex(FatalSignal_Code(signal), 8);
  FatalSignal_Write(" address=");
  FatalSignal_WriteHex(reinterpret_cast<uintptr_t>(FatalSignal_Address(info)), 1);
  FatalSignal_Write("\n");
  FatalSignal_Exit();
}

void Fault(int kind) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  FatalSignal_Install(&Report);
  if (kind == 0) {
    // A small address other than zero shows that the report carries the real fault address.
    // Volatile keeps the compiler from dropping the store.
    volatile int* p = reinterpret_cast<int*>(0x10);
    *p = 1;
  }
  std::raise(kind == 1 ? SIGFPE : SIGILL);
}

TEST(FatalSignalDeathTest, TheReportRunsAndTheProcessEndsWithCodeOne) {
  EXPECT_EXIT(Fault(0), testing::ExitedWithCode(1), "report code=c0000005 address=10");
  // The code is padded to eight digits. Raised signals have no faulting memory access, so the
  // address is left out of the match.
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
  // Had Report still been installed, it would have ended the whole test process here.
  std::raise(SIGFPE);
  EXPECT_EQ(seen, 1);
  sigaction(SIGFPE, &before, nullptr);
}

}  // namespace

// The handler's number writing stands in for printf, which a signal handler may not call.
TEST(FatalSignalTest, HexWritesPadToTheDigitsAskedAndStopAtSixteen) {
  const struct {
    uint64_t value;
    // A minimum, not a fixed width: 0x20 prints as "20" for 0 or 1, and 5 with 8 gives "00000005".
    // A request for 40 stops at 16, the most digits a 64-bit value can need.
    int32_t minDigits;
    const char* text;
  } cases[] = {
      {0, 1, "0"},       {0x20, 1, "20"},      {0x20, 0, "20"},          {0x5, 8, "00000005"},
      {0xC0000005u, 8, "c0000005"}, {0xFFFFFFFFFFFFFFFFull, 1, "ffffffffffffffff"},
      {1, 40, "0000000000000001"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    FatalSignal_WriteHex(c.value, c.minDigits);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.value;
  }
}

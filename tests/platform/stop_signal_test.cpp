#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>

// The program installs the handlers at its first moment: a stop that comes before the start-up's
// own install (while the constructors run) is kept by it, and one inherited as ignored is caught.
TEST(StopSignalTest, AStopBeforeTheStartUpsInstallIsKeptAndAnIgnoredOneCaught) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  struct sigaction before {};
  sigaction(SIGINT, &ignored, &before);
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    StopSignal_InstallEarly();
    std::raise(signal);
    EXPECT_TRUE(StopSignal_Requested());
    StopSignal_Install();
    EXPECT_TRUE(StopSignal_Requested()) << "the start-up keeps it";
    EXPECT_TRUE(StopSignal_BreaksScripts());
    // Any later install starts afresh.
    StopSignal_Install();
    EXPECT_FALSE(StopSignal_Requested());
    StopSignal_Uninstall();
  }
  // The dispositions go back to what was inherited.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, &before, nullptr);
}

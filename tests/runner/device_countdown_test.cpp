// The main loop's device countdown: a resize is applied for nine frames and the device reset on the
// tenth; a full-screen change resets on the next frame.
#include <gtest/gtest.h>

#include <vector>

#include "runner/main_loop.h"
#include "input/window.h"
#include "runtime/subsystem_interfaces.h"

namespace {

TEST(device_ResetCountdown, AResizeAppliesForNineFramesThenResetsAndAFullScreenChangeResetsAtOnce) {
  Run_InitState();
  Run_InstallServices();
  // The countdown each frame leaves: above 1 a frame applies the size and counts down, at 1 it
  // resets the device and stops.
  for (const int32_t countdown : {10, 1}) {
    g_MainWindow.sizeCountdown = countdown;
    std::vector<int32_t> left;
    for (int32_t frame = 0; frame < 12; ++frame) {
      g_RunState.running = 1;
      g_RunState.frameWaitOn = 0;
      Mainloop_Process();
      left.push_back(g_MainWindow.sizeCountdown);
    }
    std::vector<int32_t> expected;
    for (int32_t c = countdown - 1; c >= 1; --c) expected.push_back(c);
    while (expected.size() < 12) expected.push_back(0);
    EXPECT_EQ(left, expected) << "countdown " << countdown;
  }
  SubsystemInterfaces_ResetAll();
  Run_InitState();
}

}  // namespace

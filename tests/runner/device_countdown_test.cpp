// The main loop's device countdown: a resize is applied for nine frames and the device reset on the
// tenth; a full-screen change resets on the next frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/main_loop.h"
#include "input/window.h"
#include "runtime/subsystem_interfaces.h"

namespace {

std::vector<std::string>& Frames() {
  static std::vector<std::string> frames;
  return frames;
}

TEST(device_ResetCountdown, AResizeAppliesForNineFramesThenResetsAndAFullScreenChangeResetsAtOnce) {
  g_Gfx.applyWindowSize = [] { Frames().push_back("apply"); };
  g_Gfx.resetDevice = [] { Frames().push_back("reset"); };
  g_Gfx.frameEnd = [](bool) {
    Frames().push_back("frame");
    return true;
  };
  Run_InitState();
  Run_InstallServices();
  struct Case {
    int32_t countdown;
    int32_t applies;
  };
  for (const Case c : {Case{10, 9}, Case{1, 0}}) {
    Frames().clear();
    g_MainWindow.sizeCountdown = c.countdown;
    for (int32_t frame = 0; frame < 12; ++frame) {
      g_RunState.running = 1;
      g_RunState.frameWaitOn = 0;
      Mainloop_Process();
    }
    std::vector<std::string> expected;
    for (int32_t i = 0; i < c.applies; ++i) expected.insert(expected.end(), {"apply", "frame"});
    expected.insert(expected.end(), {"reset", "frame"});
    while (expected.size() < static_cast<size_t>(12 + c.applies + 1)) expected.push_back("frame");
    EXPECT_EQ(Frames(), expected) << "countdown " << c.countdown;
    EXPECT_EQ(g_MainWindow.sizeCountdown, 0);
  }
  SubsystemInterfaces_ResetAll();
  Run_InitState();
}

}  // namespace

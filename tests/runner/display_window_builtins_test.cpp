// The display_* and window_* builtins over the runner's window record and the device settings.
#include "gfx/display_builtins.h"
#include "runner/display_window_builtins.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/batch.h"
#include "gfx/display.h"
#include "runner/main_loop.h"
#include "input/window.h"
#include "runtime/builtin.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"
#include "world/objects_fixture.h"

namespace {

// Any result that is not a real comes back as -999, a number no expectation here uses, so a wrong
// result kind fails the comparison.
double Real(const char* fn, std::vector<RValue> args = {}) {
  RValue r = vm::CallBuiltin(fn, args);
  const double d = r.Kind() == VALUE_REAL ? r.real : -999;
  Value_Free(&r);
  return d;
}

// Each test writes straight into the global display, batch, window and run state, so the fixture
// copies them before the test and puts them back after it. gtest calls TearDown even when an
// assertion has failed.
class WindowBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowBuiltins_RegisterFunctions();
    savedDisplay_ = g_Display;
    savedBatch_ = g_Batch;
    savedWindow_ = g_MainWindow;
    savedMargin_ = g_RunState.sleepMargin;
    // Starts from default values, so a method or margin set by an earlier test cannot satisfy a
    // getter here.
    g_DisplayBuiltins = DisplayBuiltinState{};
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    g_Display = savedDisplay_;
    g_Batch = savedBatch_;
    g_MainWindow = savedWindow_;
    g_RunState.sleepMargin = savedMargin_;
  }
  objfix::GameScope game_;  // headless
  DisplaySettings savedDisplay_;
  BatchState savedBatch_;
  MainWindow savedWindow_;
  int32_t savedMargin_ = 0;
};

TEST_F(WindowBuiltins, SettersKeepOnlyTheValuesTheyAccept) {
  struct Step {
    const char* setter;
    double value;
    const char* getter;
    double expected;
  };
  // The rows run in order on one shared state, and a refused value shows as the getter still
  // giving the previous row's value: 5 leaves the buffer method at 2, and 7 leaves the timing
  // method at 1. The sizeable, border and stay-on-top rows set 1 and still read 0.
  const Step steps[] = {
      {"display_set_windows_vertex_buffer_method", 2, "display_get_windows_vertex_buffer_method", 2},
      {"display_set_windows_vertex_buffer_method", 5, "display_get_windows_vertex_buffer_method", 2},
      {"display_set_windows_vertex_buffer_method", 1, "display_get_windows_vertex_buffer_method", 1},
      {"display_set_windows_vertex_buffer_method", 0, "display_get_windows_vertex_buffer_method", 0},
      {"display_set_timing_method", 1, "display_get_timing_method", 1},
      {"display_set_timing_method", 7, "display_get_timing_method", 1},
      {"display_set_timing_method", 0, "display_get_timing_method", 0},
      {"display_set_sleep_margin", 25, "display_get_sleep_margin", 25},
      {"window_set_sizeable", 1, "window_get_sizeable", 0},
      {"window_set_showborder", 1, "window_get_showborder", 0},
      {"window_set_stayontop", 1, "window_get_stayontop", 0},
      {"window_set_colour", 0x123456, "window_get_colour", 0x123456},
      {"window_set_color", 0xFF, "window_get_color", 0xFF},
      {"window_set_cursor", -1, "window_get_cursor", -1},
  };
  for (const Step& s : steps) {
    Real(s.setter, {vm::Num(s.value)});
    EXPECT_EQ(Real(s.getter), s.expected) << s.setter << "(" << s.value << ")";
  }
  // The setter answers 0 even for 2, a value it accepts, so only the getter tells whether a value
  // was kept.
  EXPECT_EQ(Real("display_set_windows_vertex_buffer_method", {vm::Num(2)}), 0);
  EXPECT_EQ(Real("display_get_orientation"), 0);
}

TEST_F(WindowBuiltins, FullScreenResetAndAlternateSyncAskTheNextFrameForADeviceReset) {
  g_MainWindow.fullscreen = false;
  g_MainWindow.sizeCountdown = 0;
  Real("window_set_fullscreen", {vm::Num(1)});
  EXPECT_EQ(g_MainWindow.sizeCountdown, 1);
  EXPECT_EQ(Real("window_get_fullscreen"), 1);

  // Set back to 0 before the next call, so that the 1 read later can only come from that call.
  g_MainWindow.sizeCountdown = 0;
  // 4 + 256 is 260, or 0x104, whose low byte is 4. The second argument becomes the vsync flag.
  Real("display_reset", {vm::Num(4 + 256), vm::Num(0)});
  EXPECT_EQ(g_Display.antialias, 4) << "the level's low byte";
  EXPECT_FALSE(g_Display.vsync);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 1);
  // A level of 3 is not kept: antialias drops to 0 instead of staying at the earlier 4.
  Real("display_reset", {vm::Num(3), vm::Num(1)});
  EXPECT_EQ(g_Display.antialias, 0);
  EXPECT_TRUE(g_Display.vsync);

  // A plain desktop interface refuses the alternate sync and asks for nothing.
  g_MainWindow.sizeCountdown = 0;
  g_Display.manualVSync = false;
  g_Display.plainInterface = true;
  EXPECT_EQ(Real("display_set_windows_alternate_sync", {vm::Num(1)}), 0);
  EXPECT_EQ(Real("display_get_windows_alternate_sync"), 0);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 0);
  // The same call now goes through, which shows that the plain interface flag alone caused the
  // refusal.
  g_Display.plainInterface = false;
  Real("display_set_windows_alternate_sync", {vm::Num(1)});
  EXPECT_EQ(Real("display_get_windows_alternate_sync"), 1);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 1);
}

TEST_F(WindowBuiltins, VisibleRectsAnswerAnArrayOfEightPerDisplay) {
  RValue r = vm::CallBuiltin("window_get_visible_rects", {vm::Num(0), vm::Num(0), vm::Num(100), vm::Num(100)});
  // Must stop the test on failure, because the next lines follow the array pointer.
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  ASSERT_EQ(r.arr->rowCount, 1);
  // A multiple of 8 is all that is asked, so the number of displays does not matter and an empty
  // row passes too.
  EXPECT_EQ(r.arr->rows[0].length % 8, 0);
  Value_Free(&r);
}

}  // namespace

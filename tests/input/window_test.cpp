// The main window: key mapping, the window procedure's handling of each event, and a real window
// under the off-screen video driver (created, pumped as the runner pumps it, resized, quit).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "platform/window_sdl.h"
#include "archive/archive.h"
#include "archive/archive_header.h"
#include "doubles/window_input_double.h"
#include "gfx/display.h"
#include "input/display_warp_double.h"
#include "archive/options.h"
#include "runner/main_loop.h"
#include "runner/platform_layer.h"
#include "input/window.h"
#include "runner/window_services.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "runtime/subsystem_interfaces.h"

namespace {

// ---- Key mapping ----

TEST(KeyMapping, DesktopKeysGiveTheScriptsVirtualKeys) {
  // Both keys of a left and right pair share one code and differ only in the flag: Left Shift and
  // Right Shift give 16, with false and true. Num Lock matters for the keypad: "Keypad 9" gives
  // 105 with it on and 33, the PageUp code, with it off, while "Keypad +" gives 107 either way.
  const struct {
    const char* name;
    bool numLock;
    int32_t vk;
    bool right;
  } cases[] = {
      {"Left", true, 37, false},       {"Up", true, 38, false},          {"Right", true, 39, false},
      {"Down", true, 40, false},       {"A", true, 65, false},           {"Z", true, 90, false},
      {"0", true, 48, false},          {"9", true, 57, false},           {"F1", true, 112, false},
      {"F12", true, 123, false},       {"Return", true, 13, false},      {"Keypad Enter", true, 13, false},
      {"Escape", true, 27, false},     {"Space", true, 32, false},       {"Backspace", true, 8, false},
      {"Tab", true, 9, false},         {"Left Shift", true, 16, false},  {"Right Shift", true, 16, true},
      {"Left Ctrl", true, 17, false},  {"Right Ctrl", true, 17, true},   {"Left Alt", true, 18, false},
      {"Right Alt", true, 18, true},   {"Pause", true, 19, false},       {"CapsLock", true, 20, false},
      {"PageUp", true, 33, false},     {"PageDown", true, 34, false},    {"End", true, 35, false},
      {"Home", true, 36, false},       {"Insert", true, 45, false},      {"Delete", true, 46, false},
      {"PrintScreen", true, 44, false}, {"Left GUI", true, 91, false},   {"Right GUI", true, 92, true},
      {"Menu", true, 93, false},       {"Keypad 0", true, 96, false},    {"Keypad 5", true, 101, false},
      {"Keypad 9", true, 105, false},  {"Keypad *", true, 106, false},   {"Keypad +", true, 107, false},
      {"Keypad -", true, 109, false},  {"Keypad .", true, 110, false},   {"Keypad /", true, 111, false},
      {"Numlock", true, 144, false},   {"ScrollLock", true, 145, false}, {";", true, 186, false},
      {"=", true, 187, false},         {",", true, 188, false},          {"-", true, 189, false},
      {".", true, 190, false},         {"/", true, 191, false},          {"`", true, 192, false},
      {"[", true, 219, false},         {"\\", true, 220, false},         {"]", true, 221, false},
      {"'", true, 222, false},
      // Without Num Lock the keypad gives the keys printed on it.
      {"Keypad 4", false, 37, false},  {"Keypad 8", false, 38, false},   {"Keypad 6", false, 39, false},
      {"Keypad 2", false, 40, false},  {"Keypad 7", false, 36, false},   {"Keypad 1", false, 35, false},
      {"Keypad 9", false, 33, false},  {"Keypad 3", false, 34, false},   {"Keypad 0", false, 45, false},
      {"Keypad .", false, 46, false},  {"Keypad 5", false, 12, false},   {"Keypad +", false, 107, false},
  };
  for (const auto& c : cases) {
    // Starts at the opposite of the expected side, so a call that leaves the flag unwritten fails
    // for left and right keys alike.
    bool right = !c.right;
    EXPECT_EQ(Platform_VirtualKeyFromKeyName(c.name, c.numLock, &right), c.vk) << c.name;
    EXPECT_EQ(right, c.right) << c.name;
  }
  // An unknown name gives 0, and the side pointer may be null here.
  EXPECT_EQ(Platform_VirtualKeyFromKeyName("no such key", true, nullptr), 0);
}

// ---- The window procedure ----

struct Recorded {
  // Kept in order of arrival and padded with 0 to four numbers, so a test can compare a whole
  // entry at once.
  std::vector<std::vector<int32_t>> calls;  // {kind, a, b, c}
  int32_t ioClears = 0;
  int32_t gameEnds = 0;
  int32_t devices = 0;
};
// The lambdas below capture nothing and reach the record through this global. Assigning a fresh
// Recorded to it is how a test forgets the events so far.
Recorded g_rec;

enum : int32_t { kDown = 1, kUp, kChar, kMove, kMouseDown, kMouseUp, kWheelUp, kWheelDown };

// Tests also call this halfway through to start a new record. It resets the run state and the
// pause but leaves g_MainWindow alone, so the focus, the capture count and a size countdown carry
// over.
void InstallRecorders() {
  g_rec = Recorded{};
  g_WindowInput.keyDown = [](int32_t k, int32_t m, bool r) { g_rec.calls.push_back({kDown, k, m, r ? 1 : 0}); };
  g_WindowInput.keyUp = [](int32_t k, int32_t m) { g_rec.calls.push_back({kUp, k, m, 0}); };
  g_WindowInput.character = [](int32_t u) { g_rec.calls.push_back({kChar, u, 0, 0}); };
  g_WindowInput.mouseMove = [](int32_t x, int32_t y) { g_rec.calls.push_back({kMove, x, y, 0}); };
  g_WindowInput.mouseDown = [](int32_t b, int32_t x, int32_t y) { g_rec.calls.push_back({kMouseDown, b, x, y}); };
  g_WindowInput.mouseUp = [](int32_t b, int32_t x, int32_t y) { g_rec.calls.push_back({kMouseUp, b, x, y}); };
  // The last two arguments are dropped, so a wheel entry holds its kind and the modifiers,
  // followed by zeros.
  g_WindowInput.wheelUp = [](int32_t m, int32_t, int32_t) { g_rec.calls.push_back({kWheelUp, m, 0, 0}); };
  g_WindowInput.wheelDown = [](int32_t m, int32_t, int32_t) { g_rec.calls.push_back({kWheelDown, m, 0, 0}); };
  // Counted apart from the calls, so a device change does not shift the positions or the size that
  // tests check there.
  g_WindowInput.devicesChanged = [] { ++g_rec.devices; };
  // The windows made here start no gamepads (the input library's, which these tests do not run).
  g_WindowInput.createPads = [] {};
  g_WindowInput.startPads = [] {};
  g_Input.ioClear = [] { ++g_rec.ioClears; };
  g_Services.gameEnd = [] { ++g_rec.gameEnds; };
  // Quits and pauses are read from the run state and the platform layer.
  g_RunState.running = 1;
  g_RunState.quitRequested = 0;
  Platform_ResetPause();
}

// Picks the key presses out of the mixed record in order, so a test can compare a key sequence
// whatever was reported in between.
std::vector<int32_t> KeysDown() {
  std::vector<int32_t> keys;
  for (const auto& c : g_rec.calls) {
    if (c[0] == kDown) keys.push_back(c[1]);
  }
  return keys;
}
std::vector<int32_t> KeysUp() {
  std::vector<int32_t> keys;
  for (const auto& c : g_rec.calls) {
    if (c[0] == kUp) keys.push_back(c[1]);
  }
  return keys;
}

// Fields not set here keep the defaults of PlatformEvent.
PlatformEvent Key(PlatformEventKind kind, int32_t key, bool right = false, int32_t mods = 0, bool repeat = false) {
  PlatformEvent e;
  e.kind = kind;
  e.key = key;
  e.rightSide = right;
  e.modifiers = mods;
  e.repeat = repeat;
  return e;
}

// Size events use this too, with x and y as the new width and height. Focus events pass zeros.
PlatformEvent At(PlatformEventKind kind, int32_t x, int32_t y, int32_t button = 0) {
  PlatformEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

// Feeds events straight to Window_HandleEvent with no real window. The handler works on globals,
// so SetUp puts the window record, the load settings and the hooks into a known state and TearDown
// puts them back or resets them.
class WindowProcTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be copied before InstallRecorders replaces gameEnd, or TearDown would restore the
    // recorder instead of the real service.
    saved_ = g_Services;
    g_MainWindow = MainWindow{};
    // Size events are compared with this size: a report of 640 by 480 counts as no change.
    g_MainWindow.seenWidth = 640;
    g_MainWindow.seenHeight = 480;
    g_ArchiveSettings = ArchiveLoadSettings{};
    g_Options.altEnterFullscreen = true;
    InstallRecorders();
  }
  void TearDown() override {
    g_Services = saved_;
    InputInterface_Reset();
    g_WindowInput = WindowInputDouble{};
    Platform_ResetPause();
    g_MainWindow = MainWindow{};
    g_ArchiveSettings = ArchiveLoadSettings{};
  }
  RuntimeServices saved_;
};

// Shift reports its generic code alone: the input polls its two sides.
TEST_F(WindowProcTest, AltAndCtrlReportTheGenericThenTheSideKeyShiftTheGenericAlone) {
  using K = PlatformEventKind;
  // One list serves both press and release, as the generic code comes first in each. Left Alt
  // gives 18 then 164 and right Alt 18 then 165, while Shift gives 16 for either side and a plain
  // key such as 65 is reported once.
  const struct {
    int32_t key;
    bool right;
    std::vector<int32_t> keys;
  } cases[] = {
      {18, false, {18, 164}}, {18, true, {18, 165}}, {17, false, {17, 162}},
      {17, true, {17, 163}},  {16, true, {16}}, {16, false, {16}}, {65, false, {65}},
  };
  for (const auto& c : cases) {
    // A fresh record per row makes front() below the first report of this row's press.
    InstallRecorders();
    Window_HandleEvent(Key(K::kKeyDown, c.key, c.right, kPlatformModShift, true));
    Window_HandleEvent(Key(K::kKeyUp, c.key, c.right));
    EXPECT_EQ(KeysDown(), c.keys) << c.key;
    EXPECT_EQ(KeysUp(), c.keys) << c.key;
    // Modifiers and the repeat flag reach every report.
    EXPECT_EQ(g_rec.calls.front()[2], kPlatformModShift);
    EXPECT_EQ(g_rec.calls.front()[3], 1);
  }
}

// Key code 115 is F4, three after the 112 of F1. During a game change the handler calls gameEnd
// and still reports the key; at other times it does neither.
TEST_F(WindowProcTest, AltF4EndsTheGameOnlyDuringAGameChange) {
  g_ArchiveSettings.gameChangeInProgress = true;
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 115, false, kPlatformModAlt));
  EXPECT_EQ(g_rec.gameEnds, 1);
  EXPECT_EQ(KeysDown(), (std::vector<int32_t>{115}));

  // Otherwise the window closes (a quit is posted) and the key is not reported.
  InstallRecorders();
  g_ArchiveSettings.gameChangeInProgress = false;
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 115, false, kPlatformModAlt));
  EXPECT_EQ(g_rec.gameEnds, 0);
  EXPECT_TRUE(KeysDown().empty());

  // F4 alone is a plain key.
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 115));
  EXPECT_EQ(KeysDown(), (std::vector<int32_t>{115}));
}

TEST_F(WindowProcTest, AltEnterSwitchesFullScreenWhenTheOptionAllows) {
  // The switch does not swallow the key: 13 is reported as well. The countdown starts at 1 here,
  // where a size change from the desktop starts it at 10.
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 13, false, kPlatformModAlt));
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_EQ(g_MainWindow.sizeCountdown, 1);
  EXPECT_EQ(KeysDown(), (std::vector<int32_t>{13}));
  // A held key sends repeats, and acting on them would flip the mode back and forth. The repeat
  // leaves full screen on, and the next fresh press turns it off.
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 13, false, kPlatformModAlt, true));  // repeat
  EXPECT_TRUE(Window_GetFullscreen());
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 13, false, kPlatformModAlt));
  EXPECT_FALSE(Window_GetFullscreen());

  g_Options.altEnterFullscreen = false;
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 13, false, kPlatformModAlt));
  EXPECT_FALSE(Window_GetFullscreen());
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 13));
  g_Options.altEnterFullscreen = true;
  Window_HandleEvent(Key(PlatformEventKind::kKeyDown, 13));  // Enter without Alt
  EXPECT_FALSE(Window_GetFullscreen());
}

// The count goes up by one per press and down by one per release, whichever button it is. Here it
// runs 1, 2, 1, 0 and then stays at 0.
TEST_F(WindowProcTest, MouseCaptureCountsHeldButtons) {
  using K = PlatformEventKind;
  Window_HandleEvent(At(K::kMouseDown, 5, 6, 1));
  Window_HandleEvent(At(K::kMouseDown, 5, 6, 2));
  EXPECT_EQ(g_MainWindow.captureCount, 2);
  Window_HandleEvent(At(K::kMouseUp, 7, 8, 2));
  EXPECT_EQ(g_MainWindow.captureCount, 1);
  Window_HandleEvent(At(K::kMouseUp, 7, 8, 1));
  EXPECT_EQ(g_MainWindow.captureCount, 0);
  // A release whose press the window never saw does not go below 0.
  Window_HandleEvent(At(K::kMouseUp, 7, 8, 3));
  EXPECT_EQ(g_MainWindow.captureCount, 0);
  // Five events give five reports: the unmatched release of button 3 changes no count but still
  // reaches the input.
  ASSERT_EQ(g_rec.calls.size(), 5u);
  EXPECT_EQ(g_rec.calls[0], (std::vector<int32_t>{kMouseDown, 1, 5, 6}));
  EXPECT_EQ(g_rec.calls[4], (std::vector<int32_t>{kMouseUp, 3, 7, 8}));
}

TEST_F(WindowProcTest, TextMoveWheelAndDevicesReachTheLiveInput) {
  using K = PlatformEventKind;
  PlatformEvent c;
  c.kind = K::kChar;
  c.unit = 0xE9;
  Window_HandleEvent(c);
  // Positions outside the client area are passed on unclipped, negative ones included.
  Window_HandleEvent(At(K::kMouseMove, -3, 700));
  PlatformEvent wheel;
  wheel.kind = K::kMouseWheel;
  wheel.delta = 1;
  wheel.modifiers = kPlatformModCtrl | kPlatformModLeftButton;
  Window_HandleEvent(wheel);
  // The sign picks the direction and the amount is not passed on: -2 makes a single wheel-down
  // report, so the record ends up with four entries (text, move, wheel up, wheel down).
  wheel.delta = -2;
  Window_HandleEvent(wheel);
  PlatformEvent device;
  device.kind = K::kDeviceChange;
  Window_HandleEvent(device);
  ASSERT_EQ(g_rec.calls.size(), 4u);
  EXPECT_EQ(g_rec.calls[0], (std::vector<int32_t>{kChar, 0xE9, 0, 0}));
  EXPECT_EQ(g_rec.calls[1], (std::vector<int32_t>{kMove, -3, 700, 0}));
  EXPECT_EQ(g_rec.calls[2], (std::vector<int32_t>{kWheelUp, kPlatformModCtrl | kPlatformModLeftButton, 0, 0}));
  EXPECT_EQ(g_rec.calls[3][0], kWheelDown);
  EXPECT_EQ(g_rec.devices, 1);
}

TEST_F(WindowProcTest, SizeChangesArmTheCountdown) {
  using K = PlatformEventKind;
  // The size the window already has is no change (the first report after creation).
  Window_HandleEvent(At(K::kSizeChanged, 640, 480));
  EXPECT_FALSE(g_MainWindow.sizeChanged);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 0);

  // The new size is stored as pending and the countdown is armed with 10.
  Window_HandleEvent(At(K::kSizeChanged, 800, 600));
  EXPECT_TRUE(g_MainWindow.sizeChanged);
  EXPECT_EQ(g_MainWindow.pendingWidth, 800);
  EXPECT_EQ(g_MainWindow.pendingHeight, 600);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 10);

  // One zero side makes the whole pending size invalid: 0 by 600 gives -1 for both, not for the
  // width alone.
  Window_HandleEvent(At(K::kSizeChanged, 0, 600));
  EXPECT_EQ(g_MainWindow.pendingWidth, -1);
  EXPECT_EQ(g_MainWindow.pendingHeight, -1);

  // Nothing in full screen.
  g_MainWindow = MainWindow{};
  // Set directly on the record because Window_SetFullscreen would start the countdown at 1 and
  // spoil the check below.
  g_MainWindow.fullscreen = true;
  Window_HandleEvent(At(K::kSizeChanged, 1920, 1080));
  EXPECT_FALSE(g_MainWindow.sizeChanged);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 0);
}

TEST_F(WindowProcTest, FocusClearsTheInputAndTracksActivity) {
  // The result flags deactivation for a loss of focus and not for a gain, while the input is
  // cleared on both, so the clears go from 1 to 2.
  EXPECT_TRUE(Window_HandleEvent(At(PlatformEventKind::kFocusLost, 0, 0)).deactivated);
  EXPECT_FALSE(Window_IsActive());
  EXPECT_EQ(g_rec.ioClears, 1);
  EXPECT_FALSE(Window_HandleEvent(At(PlatformEventKind::kFocusGained, 0, 0)).deactivated);
  EXPECT_TRUE(Window_IsActive());
  EXPECT_EQ(g_rec.ioClears, 2);
}

// display_mouse_set moves the pointer only while the window has the focus: the runner's window
// services answer the window record's own flag.
TEST_F(WindowProcTest, ThePointerMovesOnlyWhileTheWindowIsActive) {
  Runner_InstallWindowServices();
  // The list of moves outlives a single test, so it is emptied before use and again at the end.
  DisplayWarpDouble_Moves().clear();
  Window_HandleEvent(At(PlatformEventKind::kFocusLost, 0, 0));
  Display_SetMouse(10, 20);
  EXPECT_TRUE(DisplayWarpDouble_Moves().empty()) << "moved while another window has the focus";
  Window_HandleEvent(At(PlatformEventKind::kFocusGained, 0, 0));
  Display_SetMouse(30, 40);
  // The request made without the focus is dropped, not held back: 10, 20 does not turn up after
  // the focus returns.
  const std::vector<std::array<int32_t, 2>> moved = {{30, 40}};
  EXPECT_EQ(DisplayWarpDouble_Moves(), moved);
  DisplayWarpDouble_Moves().clear();
}

TEST_F(WindowProcTest, CursorValuesPickTheirTableEntry) {
  // Several values can share an entry: 0 and -2 give 0, -1 and -5 give 1, -12 and -21 give 10, -13
  // and -18 give 11.
  const struct {
    int32_t value;
    int32_t index;
  } cases[] = {{0, 0},   {-2, 0},   {-1, 1},   {-5, 1},   {-3, 2},   {-4, 3},   {-6, 4},  {-7, 5},
               {-8, 6},  {-9, 7},   {-10, 8},  {-11, 9},  {-12, 10}, {-21, 10}, {-13, 11}, {-18, 11},
               {-19, 12}, {-20, 13}, {-22, 14}};
  for (const auto& c : cases) {
    // No row expects -99. Without this reset, a row that shares its entry with the one before,
    // such as -21 after -12, would pass even if the call set nothing.
    g_MainWindow.cursorTableIndex = -99;
    Window_SetCursor(c.value);
    EXPECT_EQ(g_MainWindow.cursorTableIndex, c.index) << c.value;
    EXPECT_EQ(Window_GetCursor(), c.value);
  }
  // Outside the table only the value is kept.
  Window_SetCursor(-20);
  // 5 lies above the table's values and -23 below them. Both calls leave the index at 13, the
  // entry chosen by -20.
  Window_SetCursor(5);
  EXPECT_EQ(Window_GetCursor(), 5);
  EXPECT_EQ(g_MainWindow.cursorTableIndex, 13);
  Window_SetCursor(-23);
  EXPECT_EQ(g_MainWindow.cursorTableIndex, 13);
}

// Entering full screen copies the client size into the windowed size, so 320 by 200 is remembered
// for the way back.
TEST_F(WindowProcTest, FullScreenKeepsTheWindowedSize) {
  g_MainWindow.clientWidth = 320;
  g_MainWindow.clientHeight = 200;
  Window_SetFullscreen(true);
  EXPECT_EQ(g_MainWindow.windowedWidth, 320);
  EXPECT_EQ(g_MainWindow.windowedHeight, 200);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 1);
  // Cleared by hand so that a second switch would show up as a 1.
  g_MainWindow.sizeCountdown = 0;
  Window_SetFullscreen(true);  // unchanged: nothing
  EXPECT_EQ(g_MainWindow.sizeCountdown, 0);
}

// ---- A real window under the off-screen driver ----

class RealWindowTest : public WindowProcTest {
 protected:
  void SetUp() override {
    // Must come before the video is started, since SDL reads the driver name at that point.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The skip returns from SetUp here, before anything has been saved.
    if (!PlatformWindow_InitVideo()) GTEST_SKIP() << "no video driver";
    WindowProcTest::SetUp();
    // The pump does nothing off the main thread, so the thread running the test has to be marked
    // as that one.
    Thread_MarkMain();
    g_ConsoleSettings.headless = false;
    savedFlags_ = g_ArchiveHeader.flags;
    g_ArchiveHeader.flags = kHeaderFlagResizable | kHeaderFlagShowCursor;
    Runner_InstallWindowServices();
  }
  void TearDown() override {
    // googletest calls TearDown after a skip as well. Going on would write the never-filled saved
    // flags and services over the globals.
    if (IsSkipped()) return;
    // The window has to go first: the base TearDown replaces the window record and the services.
    DestroyMainWindow();
    g_ArchiveHeader.flags = savedFlags_;
    WindowProcTest::TearDown();
  }
  // Pumps until the queue is empty (a few rounds: injected events come back through the queue).
  static void Pump() {
    for (int i = 0; i < 3; ++i) ProcessMessages();
  }
  uint32_t savedFlags_ = 0;
};

TEST_F(RealWindowTest, CreatePumpResizeAndQuit) {
  CreateMainWindow(320, 240);
  ASSERT_TRUE(Window_Exists());
  EXPECT_EQ(g_MainWindow.drawWidth, 320);
  EXPECT_EQ(g_MainWindow.drawHeight, 240);
  EXPECT_STREQ(Window_GetCaption(), ArchiveHeader_Caption());
  EXPECT_EQ(Window_GetCursor(), g_Options.showCursor ? kCursorDefault : kCursorNone);
  Pump();
  // Drops whatever the creation of the window reported, so the lists below start with the injected
  // events.
  InstallRecorders();

  // Keys arrive mapped, Alt twice, control characters after their key, text as UTF-16 units.
  ASSERT_TRUE(PlatformWindow_InjectKey("Left Alt", true, false, kPlatformModAlt, true));
  ASSERT_TRUE(PlatformWindow_InjectKey("Left", true, false, 0, true));
  ASSERT_TRUE(PlatformWindow_InjectKey("Backspace", true, false, 0, true));
  ASSERT_TRUE(PlatformWindow_InjectText("\xC3\xA9\xF0\x9F\x98\x80"));  // e-acute, then one emoji
  ASSERT_TRUE(PlatformWindow_InjectMouseButton(1, true, 10, 20));
  ASSERT_TRUE(PlatformWindow_InjectMouseButton(1, false, 11, 21));
  ASSERT_TRUE(PlatformWindow_InjectMouseWheel(-1));
  Pump();
  // Left Alt gives 18 and 164, the Left arrow 37 and Backspace 8.
  EXPECT_EQ(KeysDown(), (std::vector<int32_t>{18, 164, 37, 8}));
  std::vector<int32_t> units;
  for (const auto& c : g_rec.calls) {
    if (c[0] == kChar) units.push_back(c[1]);
  }
  // The 8 is the control character of Backspace. Bytes C3 A9 make the one unit 0xE9. The emoji is
  // U+1F600, too large for one unit: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
  // 0xD83D and lower ten 0x200 give 0xDE00.
  EXPECT_EQ(units, (std::vector<int32_t>{8, 0xE9, 0xD83D, 0xDE00}));
  int32_t downs = 0, ups = 0, wheels = 0;
  for (const auto& c : g_rec.calls) {
    // Adds 1 for a report that matches in full, so a duplicate fails the check below just as a
    // missing one does.
    downs += c[0] == kMouseDown && c[1] == 1 && c[2] == 10 && c[3] == 20;
    ups += c[0] == kMouseUp && c[1] == 1 && c[2] == 11 && c[3] == 21;
    wheels += c[0] == kWheelDown;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(wheels, 1);
  EXPECT_EQ(g_MainWindow.captureCount, 0);

  // A size change from the desktop arms the countdown with the new client size.
  PlatformWindow_SetClientSize(400, 300);
  Pump();
  EXPECT_TRUE(g_MainWindow.sizeChanged);
  EXPECT_EQ(g_MainWindow.pendingWidth, 400);
  EXPECT_EQ(g_MainWindow.pendingHeight, 300);
  EXPECT_EQ(g_MainWindow.sizeCountdown, 10);

  // Losing the focus to another program pauses the next step; gaining it back asks for nothing.
  ASSERT_TRUE(PlatformWindow_InjectFocus(false));
  Pump();
  EXPECT_FALSE(Window_IsActive());
  Platform_StepTick();
  EXPECT_TRUE(Platform_IsPaused());
  ASSERT_TRUE(PlatformWindow_InjectFocus(true));
  Pump();
  EXPECT_TRUE(Window_IsActive());
  // The pause lasts until a later step: with the focus back, this one finds no reason to pause and
  // the state reads false again.
  Platform_StepTick();
  EXPECT_FALSE(Platform_IsPaused());

  // A quit stops the pump at once; what came after it stays queued for the next pump.
  Platform_PostQuit();
  ASSERT_TRUE(PlatformWindow_InjectKey("A", true, false, 0, true));
  ProcessMessages();
  EXPECT_EQ(g_RunState.quitRequested, 1);
  EXPECT_EQ(g_RunState.running, 0);
  // Still the 8 of the earlier Backspace, so the A behind the quit has not been delivered.
  EXPECT_EQ(KeysDown().back(), 8);
  // Cleared so the last check can show that the quit was used up and is not raised a second time.
  // The running flag stays 0, and the pump delivers the key all the same.
  g_RunState.quitRequested = 0;
  ProcessMessages();
  EXPECT_EQ(KeysDown().back(), 65);
  EXPECT_EQ(g_RunState.quitRequested, 0);
}

TEST_F(RealWindowTest, AQuitPostedBeforeTheWindowGoesDoesNotReachTheNextOne) {
  CreateMainWindow(200, 100);
  ASSERT_TRUE(Window_Exists());
  Platform_PostQuit();
  // The quit is still waiting at this point. Either this call or the next creation has to discard
  // it, or the new window would end the game on its first pump.
  DestroyMainWindow();
  EXPECT_FALSE(Window_Exists());
  CreateMainWindow(200, 100);
  ASSERT_TRUE(Window_Exists());
  // Also sets quitRequested to 0, so the check after the pump sees what the pump itself raised.
  InstallRecorders();
  Pump();
  EXPECT_EQ(g_RunState.quitRequested, 0);
}

TEST_F(RealWindowTest, PumpDoesNothingHeadlessOrOffTheMainThread) {
  CreateMainWindow(200, 100);
  ASSERT_TRUE(Window_Exists());
  Pump();
  InstallRecorders();
  // This one key waits through two pumps that must do nothing and is delivered by the last one as
  // 66. That shows the idle pumps leave the queue as it was instead of emptying it.
  ASSERT_TRUE(PlatformWindow_InjectKey("B", true, false, 0, true));

  g_ConsoleSettings.headless = true;
  ProcessMessages();
  EXPECT_TRUE(KeysDown().empty());

  g_ConsoleSettings.headless = false;
  // Starts as true, so the check also fails if the worker never writes its answer.
  bool workerSawKey = true;
  Thread worker;
  // Lives on this test's stack, as does the flag it points to, so the test must not return while
  // the worker runs.
  struct Ctx {
    bool* saw;
  } ctx{&workerSawKey};
  ASSERT_TRUE(worker.Start(
      [](Thread* t) {
        // Headless is off again by now, which leaves the thread as the one reason for this pump to
        // do nothing.
        ProcessMessages();
        *static_cast<Ctx*>(t->m_argument)->saw = !g_rec.calls.empty();
        return 0;
      },
      &ctx));
  // The worker reads the record without a lock, so it must finish before the flag is read and
  // before this thread pumps again.
  Event_Wait(&worker);
  EXPECT_FALSE(workerSawKey);

  ProcessMessages();
  EXPECT_EQ(KeysDown(), (std::vector<int32_t>{66}));
}

// Without a window, creation still stores the draw size and the caption, so code that asks for
// them gets the same answers.
TEST_F(RealWindowTest, HeadlessMakesNoWindow) {
  g_ConsoleSettings.headless = true;
  CreateMainWindow(320, 240);
  EXPECT_FALSE(Window_Exists());
  EXPECT_EQ(g_MainWindow.drawWidth, 320);
  EXPECT_STREQ(Window_GetCaption(), ArchiveHeader_Caption());
  // Put back here because neither TearDown touches this setting.
  g_ConsoleSettings.headless = false;
}

}  // namespace

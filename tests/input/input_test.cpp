// Keyboard and mouse input: real desktop events pushed through the window's pump and IO_Update (the
// edges of a step, keyboard_string, the events with their sub-numbers), the window-to-room mapping,
// the virtual keys from options.ini and the saved game, and -record / -playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "archive/subsystem_loader.h"
#include "data/buffer.h"
#include "data/ini_file.h"
#include "world/world_interface.h"
#include "world/objects_fixture.h"
#include "platform/gamepad_sdl.h"
#include "platform/threads.h"
#include "platform/window_sdl.h"
#include "room/running_room.h"
#include "archive/archive_header.h"
#include "input/input_settings.h"
#include "input/input_events.h"
#include "input/input_install.h"
#include "input/input_record.h"
#include "world/instance.h"
#include "input/io_state.h"
#include "input/keyboard_builtins.h"
#include "runtime/draw_interface.h"
#include "world/object_type.h"
#include "input/virtual_keys.h"
#include "input/window.h"
#include "runner/window_services.h"
#include "input/window_mapping.h"
#include "runtime/console.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "runtime/constants.h"
#include "runtime/services.h"
#include "runtime/subsystem_interfaces.h"
#include "draw/draw_install.h"
#include "draw/room_draw.h"
#include "gfx/display.h"

namespace {

// A real window under the off-screen driver with the input installed and started.
class input_pump : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!PlatformWindow_InitVideo()) GTEST_SKIP() << "no video driver";
    Thread_MarkMain();
    savedServices_ = g_Services;
    savedHeadless_ = g_ConsoleSettings.headless;
    savedFlags_ = g_ArchiveHeader.flags;
    savedOptions_ = g_InputSettings;
    g_ArchiveHeader.flags = 0;
    Subsystem_Load(kInputSubsystem);
    Runner_InstallWindowServices();
    g_ConsoleSettings.headless = false;
    CreateMainWindow(640, 480);
    ASSERT_TRUE(Window_Exists());
    IO_Start();
    Step();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    IO_End();
    DestroyMainWindow();
    SubsystemInterfaces_ResetAll();
    g_Services = savedServices_;
    g_ConsoleSettings.headless = savedHeadless_;
    g_ArchiveHeader.flags = savedFlags_;
    g_InputSettings = savedOptions_;
  }
  // Pumps until the queue is empty (injected events come back through the queue).
  static void Pump() {
    for (int i = 0; i < 3; ++i) ProcessMessages();
  }
  // What the main loop does between two steps, then the step's input update.
  static void Step() {
    Pump();
    IO_CopyLivePointerInput();
    IO_Update();
  }
  static void Key(const char* name, bool down, bool repeat = false) {
    ASSERT_TRUE(PlatformWindow_InjectKey(name, down, repeat, 0, true)) << name;
  }
  static void Click(int32_t button, bool down, int32_t x = 0, int32_t y = 0) {
    ASSERT_TRUE(PlatformWindow_InjectMouseButton(button, down, x, y));
  }

  RuntimeServices savedServices_{};
  bool savedHeadless_ = false;
  uint32_t savedFlags_ = 0;
  InputSettings savedOptions_;
};

struct Edge {
  int32_t down, pressed, released;
  bool operator==(const Edge&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Edge& e) {
  return os << "{" << e.down << "," << e.pressed << "," << e.released << "}";
}
Edge KeyEdge(int32_t key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
Edge MouseEdge(int32_t b) { return {Input_GetMouseButtonState(b, 0), IO_MousePressed(b, 0), IO_MouseReleased(b, 0)}; }

TEST_F(input_pump, EachStepSeesTheEdgesOfWhatArrivedBeforeIt) {
  using Action = std::function<void()>;
  const struct {
    const char* name;
    std::vector<Action> steps;  // what arrives before each step
    std::function<Edge()> read;
    Edge expected;
  } cases[] = {
      {"key press and release between steps", {[] { Key("A", true); Key("A", false); }}, [] { return KeyEdge(65); },
       {0, 1, 1}},
      {"key press", {[] { Key("A", true); }}, [] { return KeyEdge(65); }, {1, 1, 0}},
      {"key held a step later", {[] { Key("A", true); }, [] {}}, [] { return KeyEdge(65); }, {1, 0, 0}},
      {"auto-repeat does not press again", {[] { Key("A", true); }, [] { Key("A", true, true); }},
       [] { return KeyEdge(65); }, {1, 0, 0}},
      {"key release", {[] { Key("A", true); }, [] { Key("A", false); }}, [] { return KeyEdge(65); }, {0, 0, 1}},
      {"right Shift is polled", {[] { Key("Right Shift", true); }}, [] { return KeyEdge(161); }, {1, 1, 0}},
      {"right Shift released", {[] { Key("Right Shift", true); }, [] { Key("Right Shift", false); }},
       [] { return KeyEdge(161); }, {0, 0, 1}},
      {"left Alt sends both codes", {[] { Key("Left Alt", true); }}, [] { return KeyEdge(164); }, {1, 1, 0}},
      {"a key let go while another of its eight goes down", {[] { Key("A", true); }, [] {
         Key("A", false);
         Key("B", true);
       }},
       [] { return KeyEdge(65); }, {0, 0, 1}},
      {"the other key of the eight", {[] { Key("A", true); }, [] {
         Key("A", false);
         Key("B", true);
       }},
       [] { return KeyEdge(66); }, {1, 1, 0}},
      {"a key stays held while another of its eight is let go", {[] {
         Key("A", true);
         Key("B", true);
       }, [] { Key("B", false); }, [] {}},
       [] { return KeyEdge(65); }, {1, 0, 0}},
      {"keys far apart in one step", {[] {
         Key("Backspace", true);
         Key("Z", true);
         Key("Z", false);
       }},
       [] { return KeyEdge(90); }, {0, 1, 1}},
      {"io_clear before the step drops what the pump brought", {[] {
         Key("A", true);
         Pump();
         IO_ClearState();
       }},
       [] { return KeyEdge(65); }, {0, 0, 0}},
      {"after io_clear a held key's release and press come again", {[] { Key("A", true); }, [] {
         IO_ClearState();
         Key("A", false);
         Key("A", true);
         Pump();
       }},
       [] { return KeyEdge(65); }, {1, 1, 1}},
      {"click within one step reports the release only", {[] { Click(1, true); Click(1, false); }},
       [] { return MouseEdge(1); }, {0, 0, 1}},
      {"right press", {[] { Click(2, true); }}, [] { return MouseEdge(2); }, {1, 1, 0}},
      {"middle held", {[] { Click(3, true); }, [] {}}, [] { return MouseEdge(3); }, {1, 0, 0}},
      {"middle release", {[] { Click(3, true); }, [] { Click(3, false); }}, [] { return MouseEdge(3); }, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    IO_ClearState();
    Step();
    for (const Action& a : c.steps) {
      a();
      Step();
    }
    EXPECT_EQ(c.read(), c.expected) << c.name;
  }
}

TEST_F(input_pump, HeldKeysLastKeyAndWheel) {
  Key("A", true);
  Key("B", true);
  Step();
  EXPECT_EQ(Input_GetKey(), 66);
  EXPECT_EQ(Input_GetLastKey(), 66);
  Key("B", false);
  Step();
  EXPECT_EQ(Input_GetKey(), 65);  // back to the key still held
  Key("A", false);
  Step();
  EXPECT_EQ(Input_GetKey(), 0);
  EXPECT_EQ(Input_GetLastKey(), 66);

  // A script's keyboard_key lasts until the next step; keys above 255 are refused.
  Input_SetKey(300);
  EXPECT_EQ(Input_GetKey(), 0);
  Input_SetKey(70);
  EXPECT_EQ(Input_GetKey(), 70);
  Step();
  EXPECT_EQ(Input_GetKey(), 0);

  ASSERT_TRUE(PlatformWindow_InjectMouseWheel(2));
  Step();
  EXPECT_TRUE(IO_WheelUp(0));
  EXPECT_FALSE(IO_WheelDown(0));
  Step();
  EXPECT_FALSE(IO_WheelUp(0));
  ASSERT_TRUE(PlatformWindow_InjectMouseWheel(-1));
  Step();
  EXPECT_TRUE(IO_WheelDown(0));

  // Losing the focus clears what is held.
  Key("C", true);
  Click(1, true, 5, 5);
  Step();
  ASSERT_TRUE(IO_KeyDown(67));
  IO_Clear();
  Step();
  EXPECT_FALSE(IO_KeyDown(67));
  EXPECT_FALSE(Input_GetMouseButtonState(1, 0));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
}

// Shift goes down as the generic key 16, which is also the last and the held key; its sides are
// read by polling and never become the last key.
using shift_last_key = input_pump;
TEST_F(shift_last_key, ShiftIsTheGenericKeyAndItsSidesArePolled) {
  const struct {
    const char* name;
    const char* held;  // held before Shift, or null
    const char* shift;
    int32_t side, otherSide;
  } cases[] = {
      {"left Shift", nullptr, "Left Shift", 160, 161},
      {"right Shift", nullptr, "Right Shift", 161, 160},
      {"left Shift over A", "A", "Left Shift", 160, 161},
  };
  for (const auto& c : cases) {
    IO_ClearState();
    Step();
    if (c.held != nullptr) {
      Key(c.held, true);
      Step();
    }
    Key(c.shift, true);
    Step();
    EXPECT_EQ(Input_GetLastKey(), 16) << c.name;
    EXPECT_EQ(Input_GetKey(), 16) << c.name;
    EXPECT_EQ(KeyEdge(16), (Edge{1, 1, 0})) << c.name;
    EXPECT_EQ(KeyEdge(c.side), (Edge{1, 1, 0})) << c.name;
    EXPECT_EQ(KeyEdge(c.otherSide), (Edge{0, 0, 0})) << c.name;
    Step();
    EXPECT_EQ(KeyEdge(c.side), (Edge{1, 0, 0})) << c.name;
    Key(c.shift, false);
    Step();
    EXPECT_EQ(Input_GetLastKey(), 16) << c.name;
    EXPECT_EQ(KeyEdge(c.side), (Edge{0, 0, 1})) << c.name;
    EXPECT_EQ(KeyEdge(16), (Edge{0, 0, 1})) << c.name;
    if (c.held != nullptr) {
      EXPECT_EQ(Input_GetKey(), 65) << c.name;  // back to the key still held
      Key(c.held, false);
      Step();
    }
  }
}

TEST_F(input_pump, AltCombinationsTypeNothing) {
  Input_SetKeyboardString("ab");
  Input_SetLastChar('b');
  // Alt+X and Alt+Enter come as a key-down (with its text event, for X) and type nothing.
  ASSERT_TRUE(PlatformWindow_InjectKey("Left Alt", true, false, kPlatformModAlt, true));
  ASSERT_TRUE(PlatformWindow_InjectKey("X", true, false, kPlatformModAlt, true));
  ASSERT_TRUE(PlatformWindow_InjectText("x"));
  ASSERT_TRUE(PlatformWindow_InjectKey("X", false, false, kPlatformModAlt, true));
  ASSERT_TRUE(PlatformWindow_InjectKey("Return", true, false, kPlatformModAlt, true));
  ASSERT_TRUE(PlatformWindow_InjectKey("Return", false, false, kPlatformModAlt, true));
  ASSERT_TRUE(PlatformWindow_InjectKey("Left Alt", false, false, 0, true));
  Step();
  EXPECT_STREQ(Input_GetKeyboardString(), "ab");
  EXPECT_EQ(Input_GetLastChar(), 'b');
  EXPECT_TRUE(IO_KeyPressed(88));  // the key itself still counts

  // Once Alt is up, the same keys type again; Ctrl+Alt (AltGr on some desktops) types too.
  Key("X", true);
  ASSERT_TRUE(PlatformWindow_InjectText("x"));
  ASSERT_TRUE(PlatformWindow_InjectKey("Q", true, false, kPlatformModAlt | kPlatformModCtrl, true));
  ASSERT_TRUE(PlatformWindow_InjectText("@"));
  Key("Return", true);
  Step();
  EXPECT_STREQ(Input_GetKeyboardString(), "abx@");
  EXPECT_EQ(Input_GetLastChar(), 13);
}

TEST_F(input_pump, KeyboardStringTypingBackspaceAndItsLimit) {
  ASSERT_TRUE(PlatformWindow_InjectText("ab\xC3\xA9"));
  Step();
  EXPECT_STREQ(Input_GetKeyboardString(), "ab\xC3\xA9");
  EXPECT_EQ(Input_GetLastChar(), 0xE9);
  Key("Backspace", true);
  Step();
  EXPECT_STREQ(Input_GetKeyboardString(), "ab");
  EXPECT_EQ(Input_GetLastChar(), 8);

  // Backspace on an empty string leaves it empty.
  Input_SetKeyboardString("");
  Key("Backspace", true);
  Step();
  EXPECT_STREQ(Input_GetKeyboardString(), "");
  EXPECT_EQ(Input_GetLastChar(), 8);

  // Typing past 1,023 characters keeps the last one, then the new one.
  Input_SetKeyboardString("");
  std::string typed;
  for (int i = 0; i < 1023; ++i) typed += static_cast<char>('a' + i % 26);
  for (size_t at = 0; at < typed.size(); at += 30) ASSERT_TRUE(PlatformWindow_InjectText(typed.substr(at, 30).c_str()));
  Step();
  EXPECT_EQ(g_KeyboardStringLength, 1023);
  EXPECT_EQ(std::string(Input_GetKeyboardString()), typed);
  ASSERT_TRUE(PlatformWindow_InjectText("Z"));
  Step();
  EXPECT_EQ(std::string(Input_GetKeyboardString()), std::string(1, typed.back()) + "Z");

  // An assigned text keeps 1,024 characters, and typing goes on from it.
  Input_SetKeyboardString(std::string(2000, 'x').c_str());
  EXPECT_EQ(std::string(Input_GetKeyboardString()), std::string(1024, 'x'));
  ASSERT_TRUE(PlatformWindow_InjectText("y"));
  Step();
  EXPECT_STREQ(Input_GetKeyboardString(), "xy");

  // keyboard_lastchar takes one byte, sign-extended.
  Input_SetLastChar(0x1C1);
  EXPECT_EQ(Input_GetLastChar(), -63);
}

// ---- Events ----

class input_events : public input_pump {
 protected:
  void SetUp() override {
    input_pump::SetUp();
    if (IsSkipped()) return;
    game_ = new objfix::GameScope();
    g_ConsoleSettings.headless = false;
    savedHooks_ = g_InstanceHooks;
    // Every instance wears a 21 x 21 sprite with its origin in the middle, not precise.
    g_InstanceHooks.spriteExists = [](int32_t) { return true; };
    g_InstanceHooks.spriteFrameCount = [](int32_t) { return 1; };
    g_InstanceHooks.spriteGeometry = [](int32_t, SpriteGeometry* g) {
      *g = SpriteGeometry{0, 0, 20, 20, 10, 10, 21, 21, false};
      return true;
    };
  }
  void TearDown() override {
    if (IsSkipped()) return;
    g_InstanceHooks = savedHooks_;
    delete game_;
    input_pump::TearDown();
  }
  // The (type, sub-number) of every event performed since the last call.
  static std::vector<std::pair<int32_t, int32_t>> Performed() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const objfix::Hit& h : objfix::Hits()) out.emplace_back(h.context.eventType, h.context.eventNumber);
    objfix::Hits().clear();
    return out;
  }
  objfix::GameScope* game_ = nullptr;
  InstanceHooks savedHooks_{};
};

TEST_F(input_events, MouseEventsCarryTheirSubNumbers) {
  const int32_t subs[] = {0, 3, 4, 7, 8, 10, 11, 12, 13, 50, 53, 56, 57, 60, 61};
  std::vector<objfix::EventSpec> events;
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(subs)); ++k) events.push_back({EVENT_MOUSE, subs[k], k});
  objfix::ArchiveImage image;
  ASSERT_TRUE(objfix::LoadObjects(image, {objfix::Object("obj_button", -100, events)}));
  game_->StartRoom(640, 480);
  g_RunRoom->AddInstance(100, 100, 0);
  Object_Lists_Build();
  using P = std::vector<std::pair<int32_t, int32_t>>;

  // Over the instance, the left button goes down: its button events come before its press events.
  ASSERT_TRUE(PlatformWindow_InjectMouseMove(100, 100));
  Click(1, true, 100, 100);
  Step();
  HandleMouse();
  EXPECT_EQ(InputEvents_MouseX(), 100);
  EXPECT_EQ(Performed(), (P{{6, 0}, {6, 50}, {6, 4}, {6, 12}, {6, 53}, {6, 10}}));

  // Released with the wheel turned up: no button, the release events, the wheel.
  Click(1, false, 100, 100);
  ASSERT_TRUE(PlatformWindow_InjectMouseWheel(1));
  Step();
  HandleMouse();
  EXPECT_EQ(Performed(), (P{{6, 3}, {6, 7}, {6, 13}, {6, 56}, {6, 60}}));

  // Away from it, a right click within one step: only its release is seen, the instance is left.
  ASSERT_TRUE(PlatformWindow_InjectMouseMove(300, 300));
  Click(2, true, 300, 300);
  Click(2, false, 300, 300);
  ASSERT_TRUE(PlatformWindow_InjectMouseWheel(-1));
  Step();
  HandleMouse();
  EXPECT_EQ(Performed(), (P{{6, 13}, {6, 57}, {6, 11}, {6, 61}}));
}

TEST_F(input_events, KeyboardEventsAndTheNoKeyPasses) {
  objfix::ArchiveImage image;
  ASSERT_TRUE(objfix::LoadObjects(
      image, {objfix::Object("obj_keys", -100,
                             {{EVENT_KEYBOARD, 65, 0}, {EVENT_KEYPRESS, 65, 1}, {EVENT_KEYRELEASE, 65, 2},
                              {EVENT_KEYBOARD, 0, 3}, {EVENT_KEYBOARD, 1, 4}, {EVENT_KEYPRESS, 0, 5},
                              {EVENT_KEYPRESS, 1, 6}, {EVENT_KEYRELEASE, 0, 7}, {EVENT_KEYRELEASE, 1, 8}})}));
  game_->StartRoom(640, 480);
  g_RunRoom->AddInstance(0, 0, 0);
  Object_Lists_Build();
  using P = std::vector<std::pair<int32_t, int32_t>>;

  Step();
  HandleKeyboard();
  EXPECT_EQ(Performed(), (P{{5, 0}, {9, 0}, {10, 0}}));
  Key("A", true);
  Key("A", false);
  Step();
  HandleKeyboard();
  EXPECT_EQ(Performed(), (P{{5, 65}, {9, 65}, {10, 65}, {5, 1}, {9, 1}, {10, 1}}));
}

// Whatever set the step's keys (the pump, virtual keys, a recording), the pass sends every key from
// 8 on that is down, pressed or released, in ascending order, and the any-key passes after them.
TEST_F(input_events, KeyboardPassSendsEveryKeyOfTheStepInOrder) {
  std::vector<objfix::EventSpec> events;
  for (int32_t type : {EVENT_KEYBOARD, EVENT_KEYPRESS, EVENT_KEYRELEASE}) {
    for (int32_t number : {0, 1, 7, 8, 65, 66, 71, 72, 128}) {
      // Codes repeat past the fixture's count: the hits are told apart by their event.
      events.push_back({type, number, static_cast<int32_t>(events.size()) % objfix::kEventCodeCount});
    }
  }
  objfix::ArchiveImage image;
  ASSERT_TRUE(objfix::LoadObjects(image, {objfix::Object("obj_keys", -100, events)}));
  game_->StartRoom(640, 480);
  g_RunRoom->AddInstance(0, 0, 0);
  Object_Lists_Build();
  using P = std::vector<std::pair<int32_t, int32_t>>;
  const P none{{5, 0}, {9, 0}, {10, 0}};
  const P any{{5, 1}, {9, 1}, {10, 1}};
  const auto join = [](P a, const P& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* name;
    std::vector<int32_t> down, pressed, released;
    P expected;
  } cases[] = {
      {"no key", {}, {}, {}, none},
      {"keys below 8 are not sent", {7}, {7}, {7}, none},
      // Keys above 128 have no object lists.
      {"key 8 and key 128", {}, {8}, {128}, join({{5, 8}, {9, 8}, {10, 128}}, any)},
      {"a key held over steps", {66}, {}, {}, {{5, 66}, {5, 1}, {9, 0}, {10, 0}}},
      {"keys of one word and the next",
       {66, 72},
       {65},
       {71},
       join({{5, 65}, {9, 65}, {5, 66}, {10, 71}, {5, 72}}, {{5, 1}, {9, 1}, {10, 1}})},
  };
  for (const auto& c : cases) {
    IO_ClearKeys();
    for (int32_t k : c.down) g_IOFrame.keyDown[k] = 1;
    for (int32_t k : c.pressed) g_IOFrame.keyPressed[k] = 1;
    for (int32_t k : c.released) g_IOFrame.keyReleased[k] = 1;
    Performed();
    HandleKeyboard();
    EXPECT_EQ(Performed(), c.expected) << c.name;
  }

  // Event code may clear a key still to come in the same pass: that key is not sent.
  IO_ClearKeys();
  g_IOFrame.keyDown[65] = g_IOFrame.keyDown[66] = 1;
  const int32_t keyboard65 = 4;  // the code of (5, 65) in the list above
  objfix::Behaviour(keyboard65) = [](CInstance*, CInstance*) { IO_ClearKey(66); };
  Performed();
  HandleKeyboard();
  EXPECT_EQ(Performed(), (P{{5, 65}, {5, 1}, {9, 0}, {10, 0}}));
  objfix::Behaviour(keyboard65) = nullptr;
  IO_ClearKeys();
}

// ---- Window to room ----

class input_mapping : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_MainWindow;
    savedHeader_ = g_ArchiveHeader;
    g_MainWindow.exists = false;
    g_MainWindow.clientWidth = 800;
    g_MainWindow.clientHeight = 400;
    g_ArchiveHeader.flags = kHeaderFlagKeepAspect;
    g_ArchiveHeader.applicationSurfaceWidth = 320;
    g_ArchiveHeader.applicationSurfaceHeight = 240;
    ViewPort_Reset();
  }
  void TearDown() override {
    ViewPort_Reset();
    g_MainWindow = saved_;
    g_ArchiveHeader = savedHeader_;
  }
  static void MouseAt(int32_t x, int32_t y) {
    g_IOFrame.deviceX[0] = x;
    g_IOFrame.deviceY[0] = y;
  }
  MainWindow saved_;
  ArchiveHeaderState savedHeader_{};
};

TEST_F(input_mapping, LetterboxedMouseThroughTheRoomAndItsViews) {
  objfix::GameScope game;
  game.StartRoom(320, 240);
  // 800 x 400 holds a 533-wide image of the 4:3 surface, 133 pixels in from each side.
  const IntRect r = Window_GetAppSurfaceRect();
  EXPECT_EQ(r.left, 133);
  EXPECT_EQ(r.top, 0);
  const struct {
    int32_t wx, wy, rx, ry;
  } plain[] = {{400, 200, 160, 120}, {133, 0, 0, 0}, {666, 399, 319, 239}};
  for (const auto& c : plain) {
    MouseAt(c.wx, c.wy);
    EXPECT_EQ(IO_DeviceMouseX(0), c.rx) << c.wx;
    EXPECT_EQ(IO_DeviceMouseY(0), c.ry) << c.wy;
  }
  // A client with no width left keeps the last position.
  MouseAt(400, 200);
  EXPECT_EQ(IO_DeviceMouseX(0), 160);
  g_MainWindow.clientWidth = 0;
  MouseAt(0, 0);
  EXPECT_EQ(IO_DeviceMouseX(0), 160);
  EXPECT_EQ(IO_DeviceMouseY(0), 120);
  g_MainWindow.clientWidth = 800;

  // A view of the region (1000, 1000) drawn over the whole surface, then turned half a circle.
  g_RunRoom->m_views[0].visible = true;
  ViewPort_Register(0, 0, 0, 320, 240, 1000, 1000, 320, 240, 0, -1, -1);
  MouseAt(400, 200);
  EXPECT_EQ(IO_DeviceMouseX(0), 1160);
  EXPECT_EQ(IO_DeviceMouseY(0), 1120);
  EXPECT_EQ(ViewPort_Find(400, 200), 0);
  ViewPort_Register(0, 0, 0, 320, 240, 1000, 1000, 320, 240, 180, -1, -1);
  MouseAt(133, 0);
  EXPECT_EQ(IO_DeviceMouseX(0), 1320);
  EXPECT_EQ(IO_DeviceMouseY(0), 1240);
  int32_t wx = 0;
  int32_t wy = 0;
  ViewPort_RoomToWindow(0, 1320, 1240, &wx, &wy);
  EXPECT_EQ(wx, 0);
  EXPECT_EQ(wy, 0);
  // A view drawn to a surface is no screen view: the room's size maps the point again.
  ViewPort_Register(0, 0, 0, 320, 240, 1000, 1000, 320, 240, 0, 5, -1);
  MouseAt(400, 200);
  EXPECT_EQ(IO_DeviceMouseX(0), 160);
  EXPECT_EQ(ViewPort_Find(400, 200), -1);
}

// ---- Virtual keys ----

class input_virtual_keys : public input_pump {
 protected:
  void SetUp() override {
    input_pump::SetUp();
    if (IsSkipped()) return;
    Constant_RegisterBuiltins();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Constant_FreeAll();
    input_pump::TearDown();
  }
  // The pointer moves there, then the left button goes down or up.
  static void Touch(int32_t x, int32_t y, bool down) {
    ASSERT_TRUE(PlatformWindow_InjectMouseMove(x, y));
    Click(1, down, x, y);
  }
};

constexpr const char* kOptionsIni =
    "[IO_VIRTUAL_BUTTONS]\n"
    "NUM_BUTTONS=4\n"
    "TEXTURE=buttons.png\n"
    "[IO_BUTTON_0]\n"
    "X=10\nY=20\nW=30\nH=40\nU=1\nV=2\nKEY=VK_LEFT\n"
    "[IO_BUTTON_1]\n"
    "X=100\nY=0\nW=10\nH=10\nKEY=MB_LEFT\nBUTTON=MB_RIGHT\n"
    "[IO_BUTTON_2]\n"
    "KEY=q\n"
    "[IO_BUTTON_3]\n"
    "KEY=VK_NOSUCHKEY\nBUTTON=9\n";

TEST_F(input_virtual_keys, OptionsIniKeysReactToTouches) {
  VirtualKeys_Free();
  IniFile* ini = new IniFile();
  IniFile_OpenFromText(ini, kOptionsIni);
  VirtualKeys_LoadOptions(ini);  // read before the input starts
  IniFile_Destroy(ini);
  IO_Start();
  const VirtualKey* k = VirtualKeys_Table();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[0].flags, kVirtualKeyInUse);
  EXPECT_EQ(k[0].key, 37);
  EXPECT_EQ(k[0].x2, 40);
  EXPECT_EQ(k[0].y2, 60);
  EXPECT_EQ(k[0].u, 1);
  EXPECT_EQ(k[1].key, 0);
  EXPECT_EQ(k[1].button, 2);
  EXPECT_EQ(k[2].key, 'q');
  EXPECT_EQ(k[3].key, 0);
  EXPECT_EQ(k[3].button, 0);
  EXPECT_EQ(k[4].flags, 0);
  EXPECT_EQ(VirtualKey_FindFree(), 4);

  Step();
  // The touch begins: pressed; it goes on: down; it ends: released.
  Touch(15, 25, true);
  Step();
  EXPECT_EQ(KeyEdge(37), (Edge{0, 1, 0}));
  Step();
  EXPECT_EQ(KeyEdge(37), (Edge{1, 0, 0}));
  Touch(15, 25, false);
  Step();
  EXPECT_EQ(KeyEdge(37), (Edge{0, 0, 1}));
  // A button slot presses the right mouse button of device 0.
  Touch(105, 5, true);
  Step();
  EXPECT_TRUE(IO_MousePressed(2, 0));
  Touch(105, 5, false);
  Step();

  // Slots from 32 on never react.
  VirtualKey* table = VirtualKeys_Table();
  table[40] = VirtualKey{kVirtualKeyInUse, 40, 200, 200, 260, 260, 60, 60, 0, 0, 90, 0};
  Touch(220, 220, true);
  Step();
  Step();
  EXPECT_EQ(KeyEdge(90), (Edge{0, 0, 0}));
}

// Touches reach the virtual keys through the GUI transform of device_mouse_x_to_gui: with a GUI of
// half the window's size, window (200, 200) is GUI (100, 100).
using gui_mapping = input_virtual_keys;
TEST_F(gui_mapping, VirtualKeysAreHitInGuiCoordinates) {
  Subsystem_Load(kDrawSubsystem);
  const RoomDrawHooks savedHooks = g_RoomDrawHooks;
  const RoomDrawState savedGui = g_RoomDraw;
  const int32_t savedWidth = g_Display.backWidth, savedHeight = g_Display.backHeight;
  g_Display.backWidth = 640;
  g_Display.backHeight = 480;
  g_RoomDrawHooks.appSurfaceRect = [] { return RoomDrawRect{0, 0, 640, 480}; };
  g_RoomDraw.guiWidth = 320;
  g_RoomDraw.guiHeight = 240;
  float view[16], sx = 0, sy = 0, tx = 0, ty = 0;
  Graphics_BuildGUIMatrices(view, g_RoomDraw.guiInverse, &sx, &sy, &tx, &ty);  // as the GUI pass does
  IO_Start();
  VirtualKey* table = VirtualKeys_Table();
  ASSERT_NE(table, nullptr);
  table[0] = VirtualKey{kVirtualKeyInUse, 0, 100, 100, 120, 120, 20, 20, 0, 0, 75, 0};
  const struct {
    int32_t x, y;
    bool hit;
  } cases[] = {{200, 200, true}, {238, 238, true}, {100, 100, false}, {240, 200, false}, {199, 210, false}};
  for (const auto& c : cases) {
    Touch(c.x, c.y, true);
    Step();
    EXPECT_EQ(IO_KeyPressed(75), c.hit ? 1 : 0) << c.x << "," << c.y;
    Touch(c.x, c.y, false);
    Step();
    Step();
  }
  float gx = 0, gy = 0;
  g_Draw.mouseToGui(200, 200, &gx, &gy);
  EXPECT_EQ(gx, 100);
  EXPECT_EQ(gy, 100);
  g_RoomDraw = savedGui;
  g_RoomDrawHooks = savedHooks;
  g_Display.backWidth = savedWidth;
  g_Display.backHeight = savedHeight;
}

TEST_F(input_virtual_keys, OnlyShownKeysInUseAreHandedToTheDrawing) {
  IO_Start();
  VirtualKey* table = VirtualKeys_Table();
  ASSERT_NE(table, nullptr);
  static std::vector<int32_t> drawn;
  static int calls = 0;
  drawn.clear();
  calls = 0;
  const DrawInterface saved = g_Draw;
  g_Draw.drawVirtualKeys = [](const int32_t* rects, int32_t count) {
    ++calls;
    drawn.assign(rects, rects + count * 4);
  };
  table[0] = VirtualKey{kVirtualKeyInUse, 0, 0, 0, 10, 10, 10, 10, 0, 0, 65, 0};  // hidden
  VirtualKeys_Draw();
  EXPECT_EQ(calls, 0);

  table[1] = VirtualKey{kVirtualKeyInUse | kVirtualKeyShown, 1, 5, 6, 25, 36, 20, 30, 0, 0, 66, 0};
  table[2] = VirtualKey{kVirtualKeyShown, 2, 1, 1, 2, 2, 1, 1, 0, 0, 67, 0};  // deleted slot
  table[100] = VirtualKey{kVirtualKeyInUse | kVirtualKeyShown, 100, 50, 60, 70, 80, 20, 20, 0, 0, 68, 0};
  VirtualKeys_Draw();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(drawn, (std::vector<int32_t>{5, 6, 25, 36, 50, 60, 70, 80}));
  g_Draw = saved;
}

TEST(input_saved_game, VirtualKeyBlockRoundTripAndRefusals) {
  VirtualKeys_Free();
  VirtualKeys_Start();
  VirtualKey* t = VirtualKeys_Table();
  t[3] = VirtualKey{3, 3, 1, 2, 11, 22, 10, 20, 7, 8, 37, 0};
  t[127] = VirtualKey{1, 127, -5, -6, 5, 6, 10, 12, 0, 0, 0, 3};
  Buffer_Standard buffer(16, kBufferGrow, 1);
  VirtualKeys_Save(&buffer);
  EXPECT_EQ(buffer.GetUsedSize(), 8 + 44 * 128);
  std::vector<uint8_t> bytes(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.GetUsedSize());

  VirtualKeys_ClearAll();
  buffer.Seek(0, 0);
  ASSERT_TRUE(VirtualKeys_Load(&buffer));
  t = VirtualKeys_Table();
  EXPECT_EQ(t[3].key, 37);
  EXPECT_EQ(t[3].flags, 3);
  EXPECT_EQ(t[3].y2, 22);
  EXPECT_EQ(t[127].button, 3);
  EXPECT_EQ(t[127].x1, -5);
  EXPECT_EQ(VirtualKeys_Count(), 128);

  // Refused blocks change nothing: a wrong magic, a count above the table, a block cut short.
  const auto refused = [&](std::vector<uint8_t> block, const char* why) {
    VirtualKeys_ClearAll();
    t[0].key = 99;
    Buffer_Standard b(static_cast<int32_t>(block.size()), kBufferFixed, 1);
    b.WriteBytes(block.data(), static_cast<int64_t>(block.size()), 1);
    b.Seek(0, 0);
    EXPECT_FALSE(VirtualKeys_Load(&b)) << why;
    EXPECT_EQ(VirtualKeys_Table()[0].key, 99) << why;
    EXPECT_EQ(VirtualKeys_Count(), 128) << why;
  };
  std::vector<uint8_t> wrongMagic = bytes;
  wrongMagic[0] = 0x52;
  refused(wrongMagic, "magic");
  std::vector<uint8_t> tooMany = bytes;
  tooMany[4] = 129;
  refused(tooMany, "count above 128");
  refused(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8 + 44 * 2 + 10), "cut short");
  VirtualKeys_Free();
}

// ---- Recording and playback ----

class input_record : public input_pump {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "input_record_test.rec";
    std::remove(path_.c_str());
    input_pump::SetUp();
  }
  void TearDown() override {
    input_pump::TearDown();
    std::remove(path_.c_str());
  }
  std::vector<uint8_t> FileBytes() const {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path_.c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return bytes;
  }
  std::string path_;
};

TEST_F(input_record, PlaybackReproducesEveryRecordAndKeepsTheLastKeysHeld) {
  g_InputSettings.record = true;
  g_InputSettings.playback = false;
  g_InputSettings.recordFile = path_;
  IO_Start();
  const std::vector<std::function<void()>> script = {
      [] { Key("A", true); },
      [] {
        ASSERT_TRUE(PlatformWindow_InjectMouseMove(40, 50));
        Click(1, true, 40, 50);
        Click(1, false, 41, 51);
      },
      [] { ASSERT_TRUE(PlatformWindow_InjectText("hi")); },
      [] {
        Key("A", false);
        Key("Right", true);
        Key("Right", false);
        ASSERT_TRUE(PlatformWindow_InjectMouseWheel(1));
      },
      [] { Key("Space", true); },
  };
  std::vector<std::vector<uint8_t>> states;
  for (const auto& s : script) {
    s();
    Step();
    std::vector<uint8_t> record(kInputRecordSize);
    InputRecord_Pack(record.data());
    states.push_back(record);
  }
  IO_End();
  const std::vector<uint8_t> file = FileBytes();
  ASSERT_EQ(file.size(), script.size() * kInputRecordSize);
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_TRUE(std::equal(states[i].begin(), states[i].end(), file.begin() + i * kInputRecordSize)) << i;
  }

  // Played back (recording asked as well: playback wins and nothing is written).
  IO_ClearState();
  g_InputSettings.playback = true;
  IO_Start();
  for (size_t i = 0; i < states.size(); ++i) {
    Key("Z", true);  // live input never reaches the frame during playback
    Step();
    std::vector<uint8_t> record(kInputRecordSize);
    InputRecord_Pack(record.data());
    EXPECT_EQ(record, states[i]) << "step " << i + 1;
  }
  EXPECT_FALSE(IO_KeyDown(90));
  EXPECT_TRUE(IO_KeyPressed(32));
  EXPECT_STREQ(Input_GetKeyboardString(), "hi");
  // Past the end: what was held in the last step stays held, nothing is pressed.
  Step();
  EXPECT_TRUE(IO_KeyDown(32));
  EXPECT_FALSE(IO_KeyPressed(32));
  EXPECT_STREQ(Input_GetKeyboardString(), "hi");
  IO_End();
  EXPECT_EQ(FileBytes().size(), script.size() * kInputRecordSize);
}

// ---- Builtins ----

TEST(input_builtins, MouseButtonCheckRules) {
  IO_ClearState();
  EXPECT_TRUE(MouseButton_Check(MouseArray::kDown, 0, 0));  // mb_none with nothing held
  EXPECT_FALSE(MouseButton_Check(MouseArray::kDown, -1, 0));
  g_IOFrame.mouseDown[1] = 1;  // right
  EXPECT_FALSE(MouseButton_Check(MouseArray::kDown, 0, 0));
  EXPECT_TRUE(MouseButton_Check(MouseArray::kDown, -1, 0));
  EXPECT_TRUE(MouseButton_Check(MouseArray::kDown, 2, 0));
  EXPECT_FALSE(MouseButton_Check(MouseArray::kDown, 5, 0));
  EXPECT_FALSE(MouseButton_Check(MouseArray::kPressed, 2, 0));
  EXPECT_FALSE(MouseButton_Check(MouseArray::kDown, 2, 10));
  IO_ClearState();
}

double CallReal(const char* fn, std::vector<RValue> args) {
  RValue r = vm::CallBuiltin(fn, args);
  const double d = r.Kind() == VALUE_REAL ? r.real : -999;
  Value_Free(&r);
  return d;
}

TEST(input_builtins, KeysPressedByScriptsAndTheHeadlessWaits) {
  objfix::GameScope game;  // headless
  Keyboard_RegisterFunctions();
  IO_Start();
  IO_Update();
  CallReal("keyboard_key_press", {vm::Num(65)});
  EXPECT_EQ(CallReal("keyboard_check_direct", {vm::Num(65)}), 1);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  CallReal("keyboard_key_release", {vm::Num(65)});
  EXPECT_EQ(CallReal("keyboard_check_direct", {vm::Num(65)}), 0);
  EXPECT_EQ(CallReal("keyboard_check_direct", {vm::Num(400)}), 0);
  // Without a window nothing could end a wait: both return at once.
  g_IOLive.lastKey = 12;
  CallReal("keyboard_wait", {});
  EXPECT_EQ(Input_GetLastKey(), 0);
  CallReal("mouse_wait", {});
  EXPECT_EQ(IO_GetMouseLastButton(0), 0);
  g_IOFrame.mousePressed[0] = 1;
  EXPECT_EQ(CallReal("mouse_check_button_pressed", {vm::Num(-1)}), 1);
  EXPECT_EQ(CallReal("mouse_check_button", {vm::Num(0)}), 1);
  IO_End();
  BuiltinFunction_FreeAll();
}

// Key 0 is "no key", key 1 "any key"; keys 2-255 name themselves; other numbers are never held.
TEST(input_builtins, KeyboardCheckReadsTheStepsStates) {
  objfix::GameScope game;  // headless
  Keyboard_RegisterFunctions();
  IO_Start();
  IO_Update();
  struct Case {
    double key;
    double check, pressed, released;
  };
  const Case nothing[] = {{0, 1, 1, 1}, {1, 0, 0, 0}, {65, 0, 0, 0}, {-3, 0, 0, 0}, {300, 0, 0, 0}};
  for (const Case& c : nothing) {
    EXPECT_EQ(CallReal("keyboard_check", {vm::Num(c.key)}), c.check) << c.key;
    EXPECT_EQ(CallReal("keyboard_check_pressed", {vm::Num(c.key)}), c.pressed) << c.key;
    EXPECT_EQ(CallReal("keyboard_check_released", {vm::Num(c.key)}), c.released) << c.key;
  }
  IO_LiveKeyDown(65, 0, false);
  IO_Update();  // the step the key went down in
  const Case down[] = {{0, 0, 0, 1}, {1, 1, 1, 0}, {65, 1, 1, 0}, {66, 0, 0, 0}, {65.9, 1, 1, 0}};
  for (const Case& c : down) {
    EXPECT_EQ(CallReal("keyboard_check", {vm::Num(c.key)}), c.check) << c.key;
    EXPECT_EQ(CallReal("keyboard_check_pressed", {vm::Num(c.key)}), c.pressed) << c.key;
    EXPECT_EQ(CallReal("keyboard_check_released", {vm::Num(c.key)}), c.released) << c.key;
  }
  IO_Update();  // held: no longer pressed
  EXPECT_EQ(CallReal("keyboard_check", {vm::Num(65)}), 1);
  EXPECT_EQ(CallReal("keyboard_check_pressed", {vm::Num(65)}), 0);
  IO_LiveKeyUp(65, 0);
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check", {vm::Num(65)}), 0);
  EXPECT_EQ(CallReal("keyboard_check_released", {vm::Num(65)}), 1);
  IO_End();
  BuiltinFunction_FreeAll();
}

TEST(input_builtins, LegacyJoystickOnAVirtualStick) {
  objfix::GameScope game;
  Keyboard_RegisterFunctions();
  if (!PlatformPads_Start()) GTEST_SKIP() << "no controller layer";
  // Without a joystick: the documented failure values.
  EXPECT_EQ(CallReal("joystick_exists", {vm::Num(1)}), 0);
  EXPECT_EQ(CallReal("joystick_direction", {vm::Num(1)}), 101);
  EXPECT_EQ(CallReal("joystick_pov", {vm::Num(1)}), -1);
  const int32_t stick = PlatformPads_AttachVirtual(false, 2, 4, 1, 0x1234, 0x4321, "Legacy stick");
  ASSERT_GE(stick, 0);
  EXPECT_EQ(CallReal("joystick_exists", {vm::Num(1)}), 1);
  EXPECT_EQ(CallReal("joystick_exists", {vm::Num(2)}), 0);
  EXPECT_EQ(CallReal("joystick_axes", {vm::Num(7)}), 2);  // any id but 2 is the first joystick
  EXPECT_EQ(CallReal("joystick_buttons", {vm::Num(1)}), 4);
  EXPECT_EQ(CallReal("joystick_has_pov", {vm::Num(1)}), 1);
  RValue name = vm::CallBuiltin("joystick_name", {vm::Num(1)});
  ASSERT_EQ(name.Kind(), VALUE_STRING);
  EXPECT_STREQ(name.str->m_text, "Legacy stick");
  Value_Free(&name);
  // At rest: centred, no direction, no hat.
  EXPECT_EQ(CallReal("joystick_xpos", {vm::Num(1)}), 0);
  EXPECT_EQ(CallReal("joystick_direction", {vm::Num(1)}), 101);
  EXPECT_EQ(CallReal("joystick_pov", {vm::Num(1)}), -1);
  // Up and to the left, the hat right, button 2 held.
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(stick, 0, -32768));
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(stick, 1, -32768));
  ASSERT_TRUE(PlatformPads_SetVirtualHat(stick, 0, 2));
  ASSERT_TRUE(PlatformPads_SetVirtualButton(stick, 1, true));
  EXPECT_EQ(CallReal("joystick_xpos", {vm::Num(1)}), -1);
  EXPECT_EQ(CallReal("joystick_direction", {vm::Num(1)}), 103);
  EXPECT_EQ(CallReal("joystick_pov", {vm::Num(1)}), 90);
  EXPECT_EQ(CallReal("joystick_check_button", {vm::Num(1), vm::Num(2)}), 1);
  EXPECT_EQ(CallReal("joystick_check_button", {vm::Num(1), vm::Num(1)}), 0);
  EXPECT_EQ(CallReal("joystick_check_button", {vm::Num(1), vm::Num(33)}), 0);
  PlatformPads_DetachVirtual(stick);
  PlatformPads_Stop();
  BuiltinFunction_FreeAll();
}

}  // namespace

// Touch gestures from fingers injected through the window's event queue, on a fake clock: each step
// pumps the queue, builds the frame's input and runs the recognisers at the clock's reading; the
// events reach a small compiled game whose handlers keep each event's data map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/subsystem_loader.h"
#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "input/gesture_builtins.h"
#include "input/input_events.h"
#include "input/input_install.h"
#include "input/io_state.h"
#include "input/touch_gestures.h"
#include "platform/threads.h"
#include "platform/window_sdl.h"
#include "room/running_room.h"
#include "input/window.h"
#include "runner/window_services.h"
#include "runtime/builtin.h"
#include "runtime/builtin_variables.h"
#include "runtime/console.h"
#include "runtime/input_interface.h"
#include "runtime/services.h"
#include "runtime/subsystem_interfaces.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

namespace {

constexpr int64_t kFrame = 16667;  // one step at 60 steps a second
constexpr int32_t kFingerDown = 0, kFingerMove = 1, kFingerUp = 2;

// What one performed Gesture event saw.
struct Seen {
  int32_t number;  // the event number: the kind, or 64 + kind
  int32_t object;
  int32_t map;                         // event_data while it ran
  std::map<std::string, double> data;  // and what its map held
};

std::vector<Seen>& SeenEvents() {
  static std::vector<Seen> seen;
  return seen;
}

void Record(CInstance* self) {
  Seen s{g_EventContext.eventNumber, self->m_objectIndex, EventDataMapId, {}};
  if (DsMap* map = DsMap_GetByIndex(EventDataMapId)) {
    for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) s.data[vm::Text(e->key)] = e->value.real;
  }
  SeenEvents().push_back(s);
}

// Objects: 0 a pad under every point with every instance event, 1 a watcher of the global tap and
// flick, 2 a small target in the lower right with drag end and flick only.
enum : int32_t { kPad = 0, kWatcher = 1, kTarget = 2 };

class gesture : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!PlatformWindow_InitVideo()) GTEST_SKIP() << "no video driver";
    Thread_MarkMain();
    savedServices_ = g_Services;
    savedHeadless_ = g_ConsoleSettings.headless;
    savedVersion2_ = Version2Mode;
    Subsystem_Load(kInputSubsystem);
    Runner_InstallWindowServices();
    g_ConsoleSettings.headless = false;
    CreateMainWindow(640, 480);
    ASSERT_TRUE(Window_Exists());
    IO_Start();
    game_ = new objfix::GameScope();
    g_ConsoleSettings.headless = false;
    savedHooks_ = g_InstanceHooks;
    // Sprite 0 covers the whole room from its origin; sprite 1 is 100 x 100.
    g_InstanceHooks.spriteExists = [](int32_t s) { return s == 0 || s == 1; };
    g_InstanceHooks.spriteFrameCount = [](int32_t) { return 1; };
    g_InstanceHooks.spriteGeometry = [](int32_t s, SpriteGeometry* g) {
      *g = s == 0 ? SpriteGeometry{0, 0, 639, 479, 0, 0, 640, 480, false}
                  : SpriteGeometry{0, 0, 99, 99, 0, 0, 100, 100, false};
      return true;
    };
    std::vector<objfix::EventSpec> padEvents;
    for (int32_t k = 0; k <= kGestureRotateEnd; ++k) padEvents.push_back({EVENT_GESTURE, k, k});
    objfix::ObjectSpec pad = objfix::Object("obj_pad", -100, padEvents);
    pad.sprite = 0;
    objfix::ObjectSpec watcher = objfix::Object(
        "obj_watcher", -100,
        {{EVENT_GESTURE, kGestureGlobalBase + kGestureTap, 13}, {EVENT_GESTURE, kGestureGlobalBase + kGestureFlick, 14}});
    objfix::ObjectSpec target =
        objfix::Object("obj_target", -100, {{EVENT_GESTURE, kGestureDragEnd, 15}, {EVENT_GESTURE, kGestureFlick, 16}});
    target.sprite = 1;
    objfix::ArchiveImage image;
    ASSERT_TRUE(objfix::LoadObjects(image, {pad, watcher, target}));
    for (int32_t code = 0; code <= 16; ++code) {
      objfix::Behaviour(code) = [](CInstance* self, CInstance*) { Record(self); };
    }
    game_->StartRoom(640, 480);
    g_RunRoom->AddInstance(0, 0, kPad);
    g_RunRoom->AddInstance(0, 0, kWatcher);
    g_RunRoom->AddInstance(500, 300, kTarget);
    Object_Lists_Build();
    g_GestureSettings = GestureSettings{};
    Version2Mode = true;
    Gestures_PixelsPerInch(&dpiX_, &dpiY_);
    SeenEvents().clear();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Gestures_Clear();
    EXPECT_EQ(Gestures_HistoryCount(), 0);
    EXPECT_EQ(Gestures_GestureCount(), 0);
    FreeAllDataStructures();
    SeenEvents().clear();
    for (int32_t code = 0; code <= 16; ++code) objfix::Behaviour(code) = nullptr;
    g_InstanceHooks = savedHooks_;
    delete game_;
    IO_End();
    DestroyMainWindow();
    SubsystemInterfaces_ResetAll();
    g_Services = savedServices_;
    g_ConsoleSettings.headless = savedHeadless_;
    Version2Mode = savedVersion2_;
    g_GestureSettings = GestureSettings{};
  }

  // Inches to window pixels at the screen's density.
  int32_t Px(double inches) const { return static_cast<int32_t>(std::lround(inches * dpiX_)); }
  static void Finger(int64_t id, int32_t action, int32_t x, int32_t y) {
    ASSERT_TRUE(PlatformWindow_InjectFinger(id, action, x, y));
  }
  // One step: what arrived becomes the frame's input and the recognisers run at the clock's
  // reading, which then moves on by `advance`. Answers the events the step performed.
  std::vector<Seen> Step(int64_t advance = kFrame) {
    for (int i = 0; i < 3; ++i) ProcessMessages();
    IO_CopyLivePointerInput();
    IO_Update();
    Gestures_UpdateAt(now_);
    now_ += advance;
    std::vector<Seen> out = SeenEvents();
    SeenEvents().clear();
    return out;
  }
  static std::vector<int32_t> Numbers(const std::vector<Seen>& seen) {
    std::vector<int32_t> out;
    for (const Seen& s : seen) out.push_back(s.number);
    return out;
  }
  static const Seen* Find(const std::vector<Seen>& seen, int32_t number, int32_t object = kPad) {
    for (const Seen& s : seen) {
      if (s.number == number && s.object == object) return &s;
    }
    return nullptr;
  }
  static std::set<std::string> Keys(const Seen& s) {
    std::set<std::string> out;
    for (const auto& [k, v] : s.data) out.insert(k);
    return out;
  }

  int64_t now_ = 5000000;
  float dpiX_ = 96, dpiY_ = 96;
  objfix::GameScope* game_ = nullptr;
  InstanceHooks savedHooks_{};
  RuntimeServices savedServices_{};
  bool savedHeadless_ = false;
  bool savedVersion2_ = false;
};

using Numbers_t = std::vector<int32_t>;

TEST_F(gesture, FingersFeedDevicesOneToNineInTheOrderTheyGoDown) {
  Finger(70, kFingerDown, 10, 20);
  Finger(30, kFingerDown, 30, 40);
  Step();
  EXPECT_FALSE(Input_GetMouseButtonState(1, 0));  // the mouse stays the mouse
  EXPECT_TRUE(Input_GetMouseButtonState(1, 1) && IO_MousePressed(1, 1));
  EXPECT_TRUE(Input_GetMouseButtonState(1, 2) && IO_MousePressed(1, 2));
  EXPECT_EQ(IO_DeviceWindowX(1), 10);
  EXPECT_EQ(IO_DeviceWindowY(1), 20);
  EXPECT_EQ(IO_DeviceWindowX(2), 30);
  EXPECT_EQ(IO_DeviceWindowY(2), 40);

  // The first finger lifts and a new one takes its device; the second one moves.
  Finger(70, kFingerUp, 11, 21);
  Finger(30, kFingerMove, 35, 45);
  Step();
  EXPECT_TRUE(IO_MouseReleased(1, 1));
  EXPECT_FALSE(Input_GetMouseButtonState(1, 1));
  EXPECT_TRUE(Input_GetMouseButtonState(1, 2) && !IO_MousePressed(1, 2));
  EXPECT_EQ(IO_DeviceWindowX(2), 35);
  Finger(90, kFingerDown, 50, 60);
  Step();
  EXPECT_TRUE(Input_GetMouseButtonState(1, 1));
  EXPECT_EQ(IO_DeviceWindowX(1), 50);
  EXPECT_FALSE(Input_GetMouseButtonState(1, 3));
}

TEST_F(gesture, OnlyLayerGamesRecogniseGesturesFromTheMousePhase) {
  Version2Mode = false;
  Finger(1, kFingerDown, 100, 100);
  for (int i = 0; i < 3; ++i) ProcessMessages();
  IO_CopyLivePointerInput();
  IO_Update();
  HandleMouse();
  EXPECT_EQ(Gestures_HistoryCount(), 0);
  Finger(1, kFingerUp, 100, 100);
  for (int i = 0; i < 3; ++i) ProcessMessages();
  IO_Update();
  HandleMouse();
  EXPECT_TRUE(SeenEvents().empty());

  Version2Mode = true;
  Finger(1, kFingerDown, 100, 100);
  for (int i = 0; i < 3; ++i) ProcessMessages();
  IO_Update();
  HandleMouse();
  EXPECT_EQ(Gestures_HistoryCount(), 1);
  EXPECT_EQ(Gestures_GestureCount(), 1);
}

TEST_F(gesture, APressHeldStillBecomesADragThatReportsOnlyMovingSteps) {
  Finger(1, kFingerDown, 100, 100);
  std::vector<Seen> all;
  // 0.2 s held still: the drag starts once the drag time has passed.
  for (int i = 0; i < 12; ++i) {
    const std::vector<Seen> seen = Step();
    all.insert(all.end(), seen.begin(), seen.end());
  }
  ASSERT_EQ(Numbers(all), (Numbers_t{kGestureDragStart}));
  const Seen& start = all[0];
  EXPECT_EQ(start.data.at("rawposX"), 100);
  EXPECT_EQ(start.data.at("rawstartposY"), 100);
  EXPECT_EQ(start.data.at("touch"), 1);

  EXPECT_TRUE(Step().empty());
  Finger(1, kFingerMove, 110, 96);
  std::vector<Seen> moved = Step();
  ASSERT_EQ(Numbers(moved), (Numbers_t{kGestureDragging}));
  EXPECT_EQ(moved[0].data.at("rawdiffX"), 10);
  EXPECT_EQ(moved[0].data.at("rawdiffY"), -4);
  EXPECT_EQ(moved[0].data.at("diffX"), 10);  // no views: the room is the window
  EXPECT_EQ(moved[0].data.at("rawstartposX"), 100);
  // The one-finger map and nothing else.
  EXPECT_EQ(Keys(moved[0]),
            (std::set<std::string>{"gesture", "touch", "posX", "posY", "rawposX", "rawposY", "guiposX", "guiposY",
                                   "diffX", "diffY", "rawdiffX", "rawdiffY", "guidiffX", "guidiffY", "rawstartposX",
                                   "rawstartposY", "guistartposX", "guistartposY", "viewstartposX", "viewstartposY"}));
  EXPECT_TRUE(Step().empty());

  // A slow release is no flick.
  Finger(1, kFingerUp, 110, 96);
  std::vector<Seen> end = Step();
  ASSERT_EQ(Numbers(end), (Numbers_t{kGestureDragEnd}));
  EXPECT_EQ(end[0].data.at("isflick"), 0);
  EXPECT_EQ(end[0].data.size(), 21u);
}

TEST_F(gesture, TapsCountedOrOnlyTheDoubleTap) {
  struct Case {
    bool tapCount;
    std::vector<Numbers_t> steps;  // the events of each step: down, up, down, up
  };
  const Case cases[] = {
      {true,
       {{},
        {kGestureTap, kGestureGlobalBase + kGestureTap},
        {},
        {kGestureTap, kGestureGlobalBase + kGestureTap, kGestureDoubleTap}}},
      {false, {{}, {}, {}, {kGestureDoubleTap}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tapCount ? "tap count on" : "tap count off");
    Gestures_Clear();
    g_GestureSettings.tapCount = c.tapCount;
    std::vector<std::vector<Seen>> got;
    for (int i = 0; i < 4; ++i) {
      Finger(1, i % 2 == 0 ? kFingerDown : kFingerUp, 200, 150);
      got.push_back(Step());
    }
    ASSERT_EQ(got.size(), c.steps.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Numbers(got[i]), c.steps[i]) << "step " << i;
    if (c.tapCount) {
      ASSERT_EQ(got[1].size(), 2u);
      ASSERT_EQ(got[3].size(), 3u);
      EXPECT_EQ(got[1][0].data.at("tapcount"), 1);
      EXPECT_EQ(got[1][1].object, kWatcher);
      EXPECT_EQ(got[3][0].data.at("tapcount"), 2);
    }
    // Afterwards the finished gestures go quietly.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Step().empty());
    EXPECT_EQ(Gestures_GestureCount(), 0);
  }
}

TEST_F(gesture, AFastReleaseFlicksAndEachEventKeepsItsOwnInstances) {
  Finger(1, kFingerDown, 100, 100);
  for (int i = 0; i < 12; ++i) Step();
  // Onto the target in one step, then up.
  Finger(1, kFingerMove, 550, 350);
  ASSERT_EQ(Numbers(Step()), (Numbers_t{kGestureDragging}));
  Finger(1, kFingerUp, 550, 350);
  const std::vector<Seen> end = Step();
  // The drag end goes to the instances the drag started over; the flick also to those under the
  // release point.
  ASSERT_EQ(Numbers(end), (Numbers_t{kGestureDragEnd, kGestureFlick, kGestureFlick, kGestureGlobalBase + kGestureFlick}));
  EXPECT_EQ(end[0].object, kPad);
  EXPECT_EQ(end[0].data.at("isflick"), 1);
  EXPECT_EQ(end[1].object, kPad);
  EXPECT_EQ(end[2].object, kTarget);
  EXPECT_EQ(end[3].object, kWatcher);
  EXPECT_EQ(EventDataMapId, -1);

  // The maps live until the recognisers next run, or until shutdown releases them.
  ASSERT_NE(DsMap_GetByIndex(end[0].map), nullptr);
  Gestures_Clear();
  EXPECT_EQ(DsMap_GetByIndex(end[0].map), nullptr);
  EXPECT_EQ(DsMap_GetByIndex(end[1].map), nullptr);
}

TEST_F(gesture, AReleaseOnTheSameClockReadingIsNoFlick) {
  Finger(1, kFingerDown, 100, 100);
  for (int i = 0; i < 12; ++i) Step();
  Finger(1, kFingerMove, 550, 350);
  Step(0);  // the next step reads the same clock
  Finger(1, kFingerUp, 550, 350);
  const std::vector<Seen> end = Step();
  ASSERT_EQ(Numbers(end), (Numbers_t{kGestureDragEnd}));
  EXPECT_EQ(end[0].data.at("isflick"), 0);
}

TEST_F(gesture, FingersMovingApartPinchOutAndLiftingOneEndsIt) {
  const int32_t step = Px(0.05);
  int32_t ax = 280, bx = 360;
  Finger(1, kFingerDown, ax, 240);
  Finger(2, kFingerDown, bx, 240);
  Step();
  std::vector<Seen> all;
  for (int i = 0; i < 4; ++i) {
    ax -= step;
    bx += step;
    Finger(1, kFingerMove, ax, 240);
    Finger(2, kFingerMove, bx, 240);
    const std::vector<Seen> seen = Step();
    all.insert(all.end(), seen.begin(), seen.end());
  }
  const Seen* start = Find(all, kGesturePinchStart);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->data.at("relativescale"), 1);
  EXPECT_EQ(start->data.size(), 23u);
  EXPECT_EQ(start->data.at("touch2"), 2);
  EXPECT_EQ(start->data.at("rawmidpointX"), 320);
  const Seen* out = Find(all, kGesturePinchOut);
  ASSERT_NE(out, nullptr);
  EXPECT_GT(out->data.at("relativescale"), 1.0);
  EXPECT_GT(out->data.at("absolutescale"), 1.0);
  EXPECT_EQ(Find(all, kGesturePinchIn), nullptr);
  EXPECT_EQ(Find(all, kGestureRotateStart), nullptr);

  Finger(2, kFingerUp, bx, 240);
  const std::vector<Seen> end = Step();
  ASSERT_NE(Find(end, kGesturePinchEnd), nullptr);
  EXPECT_EQ(Find(end, kGesturePinchEnd)->data.at("absolutescale"), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Find(Step(), kGesturePinchEnd), nullptr);
}

TEST_F(gesture, AStillFingerAndOneMovingSidewaysStartNoPinch) {
  int32_t by = 240;
  Finger(1, kFingerDown, 280, 240);
  Finger(2, kFingerDown, 360, by);
  Step();
  for (int i = 0; i < 6; ++i) {
    by += Px(0.05);
    Finger(2, kFingerMove, 360, by);
    const std::vector<Seen> seen = Step();
    for (int32_t k = kGesturePinchStart; k <= kGesturePinchEnd; ++k) EXPECT_EQ(Find(seen, k), nullptr) << k;
  }
}

// Two fingers on a line through the middle of the window at `degrees` (0: the second finger
// straight below the first, 90: to its right).
void PlaceTurningFingers(int32_t radius, double degrees, int32_t action) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const int32_t dx = static_cast<int32_t>(std::lround(radius * std::sin(a)));
  const int32_t dy = static_cast<int32_t>(std::lround(radius * std::cos(a)));
  ASSERT_TRUE(PlatformWindow_InjectFinger(1, action, 320 - dx, 240 - dy));
  ASSERT_TRUE(PlatformWindow_InjectFinger(2, action, 320 + dx, 240 + dy));
}

TEST_F(gesture, ATurnStartsARotationThatCrossesZeroInSmallPositiveSteps) {
  const int32_t radius = Px(1.5);
  double degrees = -13;
  PlaceTurningFingers(radius, degrees, kFingerDown);
  Step();
  std::vector<Seen> all;
  // A degree a step: ten degrees within 0.2 s, then on across the angle 0.
  for (int i = 0; i < 20; ++i) {
    degrees += 1;
    PlaceTurningFingers(radius, degrees, kFingerMove);
    const std::vector<Seen> seen = Step();
    all.insert(all.end(), seen.begin(), seen.end());
  }
  const Seen* start = Find(all, kGestureRotateStart);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->data.size(), 23u);
  EXPECT_EQ(start->data.at("rawpivotX"), 320);
  EXPECT_EQ(start->data.at("relativeangle"), 0);
  int32_t rotating = 0;
  double last = 0;
  for (const Seen& s : all) {
    if (s.number != kGestureRotating) continue;
    ++rotating;
    EXPECT_GT(s.data.at("relativeangle"), 0.0);
    EXPECT_LT(s.data.at("relativeangle"), 3.0);
    last = s.data.at("absoluteangle");
  }
  EXPECT_GE(rotating, 8);
  EXPECT_GT(last, 6.0);
  EXPECT_LT(last, 12.0);
  EXPECT_EQ(Find(all, kGesturePinchStart), nullptr);

  ASSERT_TRUE(PlatformWindow_InjectFinger(1, kFingerUp, 320, 240 - radius));
  const std::vector<Seen> end = Step();
  const Seen* e = Find(end, kGestureRotateEnd);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->data.at("relativeangle"), 0);
  EXPECT_EQ(e->data.at("absoluteangle"), last);
}

TEST_F(gesture, ATurnThatReversesInsideTheWindowStartsNoRotation) {
  const int32_t radius = Px(1.5);
  double degrees = 30;
  PlaceTurningFingers(radius, degrees, kFingerDown);
  Step();
  // Nine degrees one way, then back three, all before the fingers have been down for the rotate
  // time: the net turn of six degrees is over the rotate angle, but the window holds a reversal.
  for (int i = 0; i < 24; ++i) {
    if (i < 9) degrees += 1;
    else if (i < 12) degrees -= 1;
    PlaceTurningFingers(radius, degrees, kFingerMove);
    EXPECT_EQ(Find(Step(), kGestureRotateStart), nullptr) << "step " << i;
  }
}

TEST_F(gesture, SettingsBuiltinsStoreWhatTheyAreGiven) {
  // Only layer games have them.
  int32_t id = -1;
  Version2Mode = false;
  Gesture_RegisterFunctions();
  ASSERT_FALSE(BuiltinFunction_FindId("gesture_get_double_tap_time", &id));
  Version2Mode = true;
  Gesture_RegisterFunctions();
  ASSERT_TRUE(BuiltinFunction_FindId("gesture_get_double_tap_time", &id));
  struct Case {
    const char* setter;
    const char* getter;
    double value;
    double expected;
  };
  const Case cases[] = {
      {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.3, 0.3},
      {"gesture_drag_time", "gesture_get_drag_time", 0.0000015, 0.000001},  // whole microseconds
      {"gesture_rotate_time", "gesture_get_rotate_time", 1e300, 9.0e12},     // held to what fits
      {"gesture_drag_distance", "gesture_get_drag_distance", 0.1, static_cast<double>(0.1f)},
      {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", 30, 30},
      {"gesture_tap_count", "gesture_get_tap_count", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    vm::RealOf(c.setter, {vm::Num(c.value)});
    EXPECT_EQ(vm::RealOf(c.getter, {}), c.expected);
  }
  EXPECT_EQ(g_GestureSettings.doubleTapTime, 300000);
}

}  // namespace

// The whole runner in-process: start-up, the frames, room flow with its events in order, the pending
// room-change codes, game restart and the restart loop's game change.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "draw/room_draw.h"
#include "doubles/desktop_boxes_double.h"
#include "platform/fatal_signal.h"
#include "platform/gamepad_sdl.h"
#include "world/instance.h"
#include "runner/main_loop.h"
#include "world/object_type.h"
#include "world/world_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "runner/startup.h"
#include "input/window_mapping.h"
#include "runtime/draw_interface.h"
#include "runner_game_fixture.h"
#include "runtime/builtin.h"
#include "runtime/constants.h"
#include "runtime/error.h"
#include "runtime/random.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/console.h"
#include "runtime/notice_box.h"
#include "support/builtin_call.h"

using rungame::Behaviour;
using rungame::Label;
using rungame::Log;

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const std::string& l : lines) out << "  " << l << "\n";
  return out.str();
}

// Object events of the golden game: obj_a logs every event it has, obj_p (persistent) drives the
// game from its step event.
enum Code : int32_t {
  kRoomFirstCreation = 0,
  kRoomSecondCreation,
  kAPreCreate,
  kACreate,
  kAGameStart,
  kARoomStart,
  kARoomEnd,
  kAGameEnd,
  kAStepBegin,
  kAStep,
  kAStepEnd,
  kAAlarm0,
  kPCreate,
  kPRoomStart,
  kPRoomEnd,
  kPGameEnd,
  kPStep,
  kACreationCode,
  kAPreCreationCode,
  kPCleanUp,
};

rungame::GameSpec GoldenGame() {
  rungame::GameSpec g;
  g.objects = {
      {"obj_a",
       false,
       {{EVENT_PRECREATE, 0, kAPreCreate},
        {EVENT_CREATE, 0, kACreate},
        {EVENT_OTHER, 2, kAGameStart},
        {EVENT_OTHER, 4, kARoomStart},
        {EVENT_OTHER, 5, kARoomEnd},
        {EVENT_OTHER, 3, kAGameEnd},
        {EVENT_STEP, 1, kAStepBegin},
        {EVENT_STEP, 0, kAStep},
        {EVENT_STEP, 2, kAStepEnd},
        {EVENT_ALARM, 0, kAAlarm0}}},
      {"obj_p",
       true,
       {{EVENT_CREATE, 0, kPCreate},
        {EVENT_OTHER, 4, kPRoomStart},
        {EVENT_OTHER, 5, kPRoomEnd},
        {EVENT_OTHER, 3, kPGameEnd},
        {EVENT_STEP, 0, kPStep},
        {EVENT_CLEANUP, 0, kPCleanUp}}},
  };
  g.rooms = {
      {"rm_first", 60, false, kRoomFirstCreation, {{10, 10, 0, 100001, kACreationCode, kAPreCreationCode}, {20, 20, 1, 100002}}},
      {"rm_second", 60, true, kRoomSecondCreation, {{30, 30, 0, 100003}}},
  };
  g.roomOrder = {0, 1};
  g.lastInstanceId = 100010;
  return g;
}

void LabelGoldenGame() {
  const std::pair<Code, const char*> labels[] = {
      {kRoomFirstCreation, "rm_first creation code"},
      {kRoomSecondCreation, "rm_second creation code"},
      {kAPreCreate, "a PreCreate"},
      {kACreate, "a Create"},
      {kAGameStart, "a GameStart"},
      {kARoomStart, "a RoomStart"},
      {kARoomEnd, "a RoomEnd"},
      {kAGameEnd, "a GameEnd"},
      {kAStepBegin, "a StepBegin"},
      {kAStep, "a Step"},
      {kAStepEnd, "a StepEnd"},
      {kAAlarm0, "a Alarm0"},
      {kPCreate, "p Create"},
      {kPRoomStart, "p RoomStart"},
      {kPRoomEnd, "p RoomEnd"},
      {kPGameEnd, "p GameEnd"},
      {kPStep, "p Step"},
      {kACreationCode, "a creation code"},
      {kAPreCreationCode, "a pre-creation code"},
      {kPCleanUp, "p CleanUp"},
  };
  for (const auto& [code, text] : labels) Label(code) = text;
  // obj_a sets its alarm so that it rings in the first step of each new room.
  Behaviour(kACreate) = [](CInstance* self) { self->m_alarm[0] = 1; };
}

class RunnerMainTest : public testing::Test {
 protected:
  void SetUp() override { rungame::Reset(); }
  void TearDown() override { rungame::Reset(); }
};

TEST_F(RunnerMainTest, EventsRunInTheirOrderThroughRoomChangesPersistentRoomsAndGameEnd) {
  LabelGoldenGame();
  // Every second step of obj_p acts: room 1, room 0, room 1 (a revisit of the persistent room),
  // then the game ends.
  static int steps;
  steps = 0;
  Behaviour(kPStep) = [](CInstance*) {
    if (++steps % 2 != 0) return;
    const int32_t act[] = {1, 0, 1, kRoomChangeEndGame};
    RunState_SetPendingRoomChange(act[steps / 2 - 1]);
  };
  const std::string path = rungame::WriteArchive(GoldenGame(), "golden");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);

  std::vector<std::string> expected;
  auto add = [&expected](std::initializer_list<const char*> lines) { expected.insert(expected.end(), lines.begin(), lines.end()); };
  // Room 0, new: creation events in record order, Game Start, the room's creation code (headless
  // ends the process here; the test's exit hook only logs), Room Start.
  add({"a PreCreate 100001", "a pre-creation code 100001", "a Create 100001", "a creation code 100001",
       "p Create 100002", "a GameStart 100001", "rm_first creation code", "exit 0", "a RoomStart 100001",
       "p RoomStart 100002"});
  // A whole step, then a step whose step event asks for room 1: the step stops there.
  add({"a StepBegin 100001", "a Alarm0 100001", "a Step 100001", "p Step 100002", "a StepEnd 100001"});
  add({"a StepBegin 100001", "a Step 100001", "p Step 100002"});
  // Room 1, new and persistent: obj_p is carried over without creation events.
  add({"a RoomEnd 100001", "p RoomEnd 100002", "a PreCreate 100003", "a Create 100003", "rm_second creation code",
       "exit 0", "a RoomStart 100003", "p RoomStart 100002"});
  add({"a StepBegin 100003", "a Alarm0 100003", "a Step 100003", "p Step 100002", "a StepEnd 100003"});
  add({"a StepBegin 100003", "a Step 100003", "p Step 100002"});
  // Room 0 again, new: its own obj_p record (same id) takes the carried state and gets no events.
  add({"a RoomEnd 100003", "p RoomEnd 100002", "a PreCreate 100001", "a pre-creation code 100001",
       "a Create 100001", "a creation code 100001", "rm_first creation code", "exit 0", "a RoomStart 100001",
       "p RoomStart 100002"});
  add({"a StepBegin 100001", "a Alarm0 100001", "a Step 100001", "p Step 100002", "a StepEnd 100001"});
  add({"a StepBegin 100001", "a Step 100001", "p Step 100002"});
  // Room 1 revisited: its instance is back with its state; no creation events, no creation code.
  add({"a RoomEnd 100001", "p RoomEnd 100002", "a RoomStart 100003", "p RoomStart 100002"});
  add({"a StepBegin 100003", "a Step 100003", "p Step 100002", "a StepEnd 100003"});
  add({"a StepBegin 100003", "a Step 100003", "p Step 100002"});
  // game_end: Room End, Clean Up of the persistent instance, Game End.
  add({"a RoomEnd 100003", "p RoomEnd 100002", "p CleanUp 100002", "a GameEnd 100003", "p GameEnd 100002"});
  EXPECT_EQ(Log(), expected) << "got:\n" << Joined(Log()) << "expected:\n" << Joined(expected);
}

// -200 ends the game and starts it again in the same frame: every running copy (the persistent room
// too) and the carried persistent instance are gone, so both rooms are new visits with their creation
// events again; score, lives and the step count start over, health does not.
TEST_F(RunnerMainTest, RestartEmptiesTheRunningRoomsAndTheCarriedInstances) {
  LabelGoldenGame();
  static int steps;
  static std::vector<std::string> states;
  steps = 0;
  states.clear();
  Behaviour(kPStep) = [](CInstance*) {
    g_RunState.score = 5;
    g_RunState.lives = 3;
    g_RunState.health = 50;
    if (++steps % 2 != 0) return;
    const int32_t act[] = {1, kRoomChangeRestart, 1, kRoomChangeEndGame};
    RunState_SetPendingRoomChange(act[steps / 2 - 1]);
  };
  Behaviour(kRoomFirstCreation) = [](CInstance*) {
    states.push_back(std::to_string(g_RunState.score) + " " + std::to_string(g_RunState.lives) + " " +
                     std::to_string(static_cast<int>(g_RunState.health)) + " " + std::to_string(g_RunState.stepCount));
  };
  const std::string path = rungame::WriteArchive(GoldenGame(), "restart");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);

  std::vector<std::string> expected;
  auto add = [&expected](std::initializer_list<const char*> lines) { expected.insert(expected.end(), lines.begin(), lines.end()); };
  for (int pass = 0; pass < 2; ++pass) {
    add({"a PreCreate 100001", "a pre-creation code 100001", "a Create 100001", "a creation code 100001",
         "p Create 100002", "a GameStart 100001", "rm_first creation code", "exit 0", "a RoomStart 100001",
         "p RoomStart 100002"});
    add({"a StepBegin 100001", "a Alarm0 100001", "a Step 100001", "p Step 100002", "a StepEnd 100001"});
    add({"a StepBegin 100001", "a Step 100001", "p Step 100002"});
    add({"a RoomEnd 100001", "p RoomEnd 100002", "a PreCreate 100003", "a Create 100003", "rm_second creation code",
         "exit 0", "a RoomStart 100003", "p RoomStart 100002"});
    add({"a StepBegin 100003", "a Alarm0 100003", "a Step 100003", "p Step 100002", "a StepEnd 100003"});
    add({"a StepBegin 100003", "a Step 100003", "p Step 100002"});
    // The restart's end of the game, then the end of the game.
    add({"a RoomEnd 100003", "p RoomEnd 100002", "p CleanUp 100002", "a GameEnd 100003", "p GameEnd 100002"});
  }
  EXPECT_EQ(Log(), expected) << "got:\n" << Joined(Log()) << "expected:\n" << Joined(expected);
  EXPECT_EQ(states, (std::vector<std::string>{"0 -1 100 0", "0 -1 50 0"}));
}

TEST_F(RunnerMainTest, ARoomChangeAskedForByTheEndEventsIsDropped) {
  LabelGoldenGame();
  static int steps;
  steps = 0;
  Behaviour(kPStep) = [](CInstance*) {
    ++steps;
    if (steps == 2) RunState_SetPendingRoomChange(1);
    if (steps == 3) RunState_SetPendingRoomChange(kRoomChangeEndGame);
  };
  // Room End asks for room 0 again: the change to room 1 goes ahead all the same.
  Behaviour(kPRoomEnd) = [](CInstance*) { RunState_SetPendingRoomChange(0); };
  const WorldInterface saved = g_World;
  const std::string path = rungame::WriteArchive(GoldenGame(), "dropped");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  g_World = saved;
  SubsystemInterfaces_ResetAll();
  int secondRoom = 0;
  for (const std::string& l : Log()) secondRoom += l == "rm_second creation code";
  EXPECT_EQ(secondRoom, 1) << Joined(Log());
}

// The frame that switches rooms does not present; the one that ends the game does, unless drawing
// is off.
TEST(RunnerFrameTest, OnlyAFrameThatStaysInItsRoomAndDrawsPresents) {
  const struct {
    int32_t roomChange;
    uint8_t drawEnabled;
    bool presents;
  } cases[] = {{kRoomChangeNone, 1, true}, {1, 1, false}, {0, 1, false}, {kRoomChangeEndGame, 1, true},
               {kRoomChangeNone, 0, false}};
  Run_InitState();
  for (const auto& c : cases) {
    g_RunState.roomChange = c.roomChange;
    g_RunState.drawEnabled = c.drawEnabled;
    EXPECT_EQ(Run_FramePresents(), c.presents) << c.roomChange << " " << int{c.drawEnabled};
  }
  Run_InitState();
}

// What the game records at each room creation code and first step.
struct Pass {
  int32_t builtins;         // without the external_* ones, which Steam mode leaves out
  int32_t externals;
  bool steam;
  int32_t constantRepeats;  // entries whose name an earlier entry has
  int32_t variables;
  std::vector<std::string> commandLine;
  int32_t firstDraw = -1;
};
std::vector<Pass>& Passes() {
  static std::vector<Pass> passes;
  return passes;
}

TEST_F(RunnerMainTest, RestartAndGameChangeRegisterNothingTwiceAndReseed) {
  Passes().clear();
  rungame::GameSpec g;
  g.objects = {{"obj_driver", false, {{EVENT_STEP, 0, 1}}}};
  g.rooms = {{"rm_only", 60, false, 0, {{0, 0, 0, 100001}}}};
  g.roomOrder = {0};
  // A path with a blank and quotes reaches the next pass as one argument.
  const std::string path = rungame::WriteArchive(g, "change \"quoted\" name");
  static std::string gamePath;
  gamePath = path;

  Label(0) = "creation";
  Behaviour(0) = [](CInstance*) {
    std::set<std::string> names;
    int32_t repeats = 0;
    for (int32_t i = 0; i < ConstantTable.count; ++i) repeats += names.insert(ConstantTable.names[i]).second ? 0 : 1;
    int32_t externals = 0;
    for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
      externals += std::strncmp(BuiltinFunctionTable.records[i].name, "external_", 9) == 0 ? 1 : 0;
    }
    Passes().push_back(Pass{BuiltinFunctionTable.count - externals, externals, SteamMode, repeats,
                            BuiltinVariableTable.count, Runner_CommandLine()});
  };
  // The first step of each game draws once from the runtime generator; the second acts: restart
  // the game, change to a game (the same file) that returns here, end the child, end the game.
  static int steps;
  static int acts;
  steps = 0;
  acts = 0;
  Behaviour(1) = [](CInstance*) {
    if (++steps % 2 != 0) {
      if (!Passes().empty() && Passes().back().firstDraw < 0) Passes().back().firstDraw = RuntimeRandom_Next();
      return;
    }
    switch (++acts) {
      case 1: RunState_SetPendingRoomChange(kRoomChangeRestart); break;
      case 2: Run_RequestGameChange(gamePath.c_str(), ""); break;
      default: Game_End(); break;
    }
  };
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);

  ASSERT_EQ(Passes().size(), 4u);  // start, -200, the child game, back from -exit
  for (const Pass& p : Passes()) {
    EXPECT_GT(p.builtins, 0);
    EXPECT_EQ(p.builtins, Passes()[0].builtins);
    // A child game runs in Steam mode: no calls into libraries.
    EXPECT_EQ(p.externals, p.steam ? 0 : 21);
    EXPECT_EQ(p.constantRepeats, Passes()[0].constantRepeats);
    EXPECT_EQ(p.variables, Passes()[0].variables);
    EXPECT_EQ(p.firstDraw, Passes()[0].firstDraw);
  }
  EXPECT_FALSE(Passes()[0].steam);
  EXPECT_TRUE(Passes()[2].steam);
  EXPECT_EQ(Passes()[2].commandLine, (std::vector<std::string>{"lumenar", "-game", path, "-exit", path}));
  EXPECT_EQ(Passes()[3].commandLine, (std::vector<std::string>{"lumenar", "-game", path}));
  EXPECT_FALSE(Run_GameChangeInProgress());
}

std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
int32_t RecordBox(const char* text, const char* caption) {
  Boxes().push_back(std::string(caption) + "|" + text);
  return 1;
}

// With a window, the runner's notice box carries the window's caption: the one the archive names,
// then the one the game sets.
TEST_F(RunnerMainTest, MessageBoxesCarryTheWindowsCaption) {
  rungame::GameSpec g;
  g.rooms = {{"rm_only", 60, false, 0, {}}};
  g.roomOrder = {0};
  const std::string path = rungame::WriteArchive(g, "caption.win");
  Boxes().clear();
  std::vector<std::string> captions;
  Behaviour(0) = [&captions](CInstance*) {
    captions.push_back(vm::TextOf("window_get_caption", {}));
    ShowMessageBoxUtf8("first");
    vm::Call("window_set_caption", {vm::Str("Lantern hall")});
    captions.push_back(vm::TextOf("window_get_caption", {}));
    ShowMessageBoxUtf8("second");
    vm::Call("game_end");
  };
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const std::string savedDriver = driver != nullptr ? driver : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  DesktopBoxes_RecordMessageBoxes(RecordBox);
  const int code = rungame::RunRunner({"-game", path});
  DesktopBoxes_RecordMessageBoxes(nullptr);
  if (driver != nullptr) {
    setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  ASSERT_EQ(code, 0);

  ASSERT_EQ(captions.size(), 2u);
  EXPECT_NE(captions[0], "");
  EXPECT_EQ(captions[1], "Lantern hall");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{captions[0] + "|first", "Lantern hall|second"}));
}

// The frame acts on the pending room-change code once the step is done.
// The legacy joystick events (type 6): the first joystick's button 1 and its stick pushed left reach
// the object that has them every step they are held, and nothing once let go.
TEST_F(RunnerMainTest, joystick_events_AVirtualJoysticksButtonAndStickPerformTheirEvents) {
  rungame::GameSpec g;
  g.objects = {{"obj_driver", false, {{EVENT_CREATE, 0, 5}, {EVENT_STEP, 0, 1}}},
               {"obj_stick", false, {{EVENT_MOUSE, 21, 2}, {EVENT_MOUSE, 16, 3}, {EVENT_MOUSE, 36, 4}}}};
  g.rooms = {{"rm_only", 60, false, -1, {{0, 0, 0, 100001}, {0, 0, 1, 100002}}}};
  g.roomOrder = {0};
  const std::string path = rungame::WriteArchive(g, "joystick_events");
  static int32_t steps;
  static int32_t stick;
  steps = 0;
  stick = -1;
  Label(1) = "";
  Label(2) = "button 1";
  Label(3) = "left";
  Label(4) = "second joystick";
  Label(5) = "";
  // The joystick is plugged in with button 1 and the stick held before the first step; the third
  // step lets both go.
  Behaviour(5) = [](CInstance*) {
    stick = PlatformPads_AttachVirtual(false, 2, 8, 0, 0x1234, 0x0001, "Stick");
    PlatformPads_SetVirtualButton(stick, 0, true);
    PlatformPads_SetVirtualAxis(stick, 0, -32768);
    Log().push_back("held");
  };
  Behaviour(1) = [](CInstance*) {
    switch (++steps) {
      case 3:
        PlatformPads_SetVirtualButton(stick, 0, false);
        PlatformPads_SetVirtualAxis(stick, 0, 0);
        Log().push_back("let go");
        break;
      case 6:
        PlatformPads_DetachVirtual(stick);
        Game_End();
        break;
      default:
        break;
    }
  };
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  ASSERT_GE(stick, 0) << "no virtual joystick";
  std::vector<std::string> seen;
  for (const std::string& line : Log()) {
    if (line.rfind("button 1", 0) == 0) seen.push_back("button 1");
    else if (line.rfind("left", 0) == 0) seen.push_back("left");
    else if (line.rfind("second", 0) == 0) seen.push_back("second");
    else if (line == "held" || line == "let go") seen.push_back(line);
  }
  // The joystick events of a step come before its Step event: steps 1 to 3 see it held.
  const std::vector<std::string> expected = {"held",  "left",     "button 1", "left",   "button 1",
                                             "left",  "button 1", "let go"};
  EXPECT_EQ(seen, expected) << Joined(Log());
}

TEST(PendingRoomChangeTest, EachCodeHasItsEffect) {
  struct Case {
    int32_t code;
    uint8_t running;  // the run state after the frame
    int32_t after;    // the code after the frame
    const char* load; // the saved game asked for, or null
  };
  const Case cases[] = {
      {kRoomChangeNone, 1, kRoomChangeNone, nullptr},
      {kRoomChangeEndGame, 0, kRoomChangeEndGame, nullptr},
      {kRoomChangeQuit, 0, kRoomChangeQuit, nullptr},
      {kRoomChangeLoad, 1, kRoomChangeNone, "save3.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Run_InitState();
    g_RunState.running = 1;
    g_RunState.frameWaitOn = 0;
    if (c.load != nullptr) {
      Run_RequestLoad(c.load);
    } else {
      g_RunState.roomChange = c.code;
    }
    // The saved game asked for is looked for (and, missing here, said to be missing).
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    Mainloop_Process();
    g_ConsoleSettings.headless = headless;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_RunState.running, c.running);
    EXPECT_EQ(g_RunState.roomChange, c.after);
    EXPECT_EQ(printed.find("Game load failed") != std::string::npos, c.load != nullptr) << printed;
    if (c.load != nullptr) {
      EXPECT_NE(printed.find(c.load), std::string::npos) << printed;
    }
  }
  SubsystemInterfaces_ResetAll();
  Run_InitState();
}

// A step that asks for a change stops after the phase that asked: the later phases of the step are
// skipped, in the first room and in the next.
TEST_F(RunnerMainTest, AChangeStopsTheStep) {
  LabelGoldenGame();
  static int begins;
  begins = 0;
  Behaviour(kAStepBegin) = [](CInstance*) {
    RunState_SetPendingRoomChange(++begins == 1 ? 1 : kRoomChangeEndGame);
  };
  const std::string path = rungame::WriteArchive(GoldenGame(), "stopped");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  std::vector<std::string> steps;
  for (const std::string& l : Log()) {
    if (l.find("Step") != std::string::npos || l.find("Alarm") != std::string::npos) steps.push_back(l);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"a StepBegin 100001", "a StepBegin 100003"})) << Joined(Log());
  EXPECT_EQ(begins, 2);
}

// The drawing builtins reach the draw-phase switch and map room points through the current view.
TEST(PendingRoomChangeTest, DrawSlotsReachTheRunState) {
  Run_InitState();
  Run_InstallServices();
  g_RoomDrawHooks.setDrawEventEnabled(false);
  EXPECT_EQ(g_RunState.drawEnabled, 0);
  g_RoomDrawHooks.setDrawEventEnabled(true);
  EXPECT_EQ(g_RunState.drawEnabled, 1);

  ViewPort_Register(1, 10, 20, 320, 240, 1000, 1000, 320, 240, 0, -1, -1);
  g_RunState.viewCurrent = 1;
  int32_t x = 0, y = 0;
  g_RoomDrawHooks.roomToBackBuffer(1005, 1003, &x, &y);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 23);
  g_RunState.viewCurrent = 0;  // not drawn: the point as it is
  g_RoomDrawHooks.roomToBackBuffer(7.5, 2, &x, &y);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 2);
  ViewPort_Reset();
  SubsystemInterfaces_ResetAll();
  Run_InitState();
}

TEST(RoomSpeedSyncTest, WaitsTheRestOfThePeriodSinceTheLastFrameStart) {
  Run_InitState();
  struct Case {
    int64_t elapsed;
    int64_t wait;
  };
  // No room: 60 frames a second.
  for (const Case& c : {Case{0, 16666}, Case{6666, 10000}, Case{16666, 0}, Case{50000, 0}}) {
    g_RunState.frameStart = 1000000;
    EXPECT_EQ(RoomSpeedSync_ComputeWait(1000000 + c.elapsed), c.wait) << c.elapsed;
    EXPECT_EQ(g_RunState.speed, 60);
  }
  // A clock that went back restarts the period from now.
  g_RunState.frameStart = 5000000;
  EXPECT_EQ(RoomSpeedSync_ComputeWait(4000000), 16666);
  EXPECT_EQ(g_RunState.frameStart, 4000000);
}

// A fatal signal: the report names the script frames and the builtin that were running, then the
// process ends with code 1.
void CrashInsideABuiltin() {
  static StackTraceFrame frame{nullptr, "scr_player_move", 12};
  static BuiltinFunction builtin{};
  std::strcpy(builtin.name, "ds_list_add");
  g_StackTraceHead = &frame;
  g_CurrentBuiltin = &builtin;
  dup2(STDERR_FILENO, STDOUT_FILENO);  // the death test reads standard error
  FatalSignal_Install(&Runner_FatalSignal);
  volatile int* p = reinterpret_cast<int*>(0x20);
  *p = 1;
}

TEST(FatalSignalReportDeathTest, NamesTheScriptAndBuiltinAndExitsWithOne) {
  EXPECT_EXIT(CrashInsideABuiltin(), testing::ExitedWithCode(1),
              "Exception detected during headless!\nRZL stack frame is!\nscr_player_move\nFailing function is\n"
              "ds_list_add\nERROR!!! :: Exception happened code=c0000005 address=0x20");
}

}  // namespace

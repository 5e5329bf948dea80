// The players' bindings and virtual buttons, played step by step: keys through the live input
// layer, gamepads and joysticks as virtual devices, read back through scr_input between steps (the
// frame's input stays as the step saw it until the next one starts).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnter = 13;
constexpr int32_t kKeyA = 65, kKeyZ = 90;

// The virtual controller's buttons and axes, in the order of a recognised game controller.
constexpr int32_t kPadA = 0, kPadBack = 4, kPadStart = 6, kPadUp = 11, kPadLeft = 13, kPadRight = 14;
constexpr int32_t kLeftX = 0, kLeftY = 1, kRightX = 2, kRightY = 3;
// Raw stick values for fractions of a full push (the runner reads raw / 32768).
constexpr int32_t kQuarter = 8192;       // 0.25, the default dead zone
constexpr int32_t kJustInside = 8189;    // 0.2499...
constexpr int32_t kFifth = 6554;         // 0.2
constexpr int32_t kThreeTenths = 9830;   // 0.3

class input_Buttons : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h_.Start()) << h_.Error(); }
  double In(double player, const Value& name) { return h_.Call(script::scr_input, {player, name}).Real(); }
  double In(const char* name) { return In(0, name); }
  // Element `player` of an array variable of obj_game.
  void Set(const game::Var& var, int32_t player, const Value& v) {
    gapi::InstanceSet(game::GameInstance(), var.ref()->id, v, player);
  }
  void Mode(int32_t player, const Value& mode) { Set(g.inputmode, player, mode); }
  double Mode(int32_t player) { return h_.Var("inputmode", player).Real(); }
  GameHarness h_;
};

TEST_F(input_Buttons, BothPlayersStartOnTheKeyboardWithTheSameDefaults) {
  struct Field {
    const char* name;
    double value;
  };
  const Field fields[] = {
      {"inputmode", 0},     {"kbind_up", 38},     {"kbind_dn", 40},     {"kbind_lf", 37},     {"kbind_rt", 39},
      {"kbind_a", 90},      {"kbind_b", 88},      {"kbind_c", 67},      {"kbind_d", 86},      {"kbind_l", 65},
      {"kbind_r", 68},      {"kbind_l2", 87},     {"kbind_r2", 83},     {"kbind_l3", 82},     {"kbind_r3", 70},
      {"kbind_s", 13},      {"kbind_sel", 17},    {"pbind_up", 32781},  {"pbind_dn", 32782},  {"pbind_lf", 32783},
      {"pbind_rt", 32784},  {"pbind_a", 32769},   {"pbind_b", 32770},   {"pbind_c", 32771},   {"pbind_d", 32772},
      {"pbind_l", 32773},   {"pbind_r", 32774},   {"pbind_l2", 32775},  {"pbind_r2", 32776},  {"pbind_l3", 32779},
      {"pbind_r3", 32780},  {"pbind_s", 32778},   {"pbind_sel", 32777}, {"pbind_dedL", 0.25}, {"pbind_dedR", 0.25},
      {"jbind_a", 0},       {"jbind_b", 1},       {"jbind_c", 2},       {"jbind_d", 3},       {"jbind_l", 4},
      {"jbind_r", 5},       {"jbind_l2", 6},      {"jbind_r2", 7},      {"jbind_l3", 8},      {"jbind_r3", 9},
      {"jbind_s", 10},      {"jbind_sel", 10},    {"pstick_x1", 0},     {"pstick_y2", 0},     {"jstick_x", 0},
      {"jstick_sel", 0},
  };
  for (const Field& f : fields) {
    for (int32_t p = 0; p < 2; ++p) {
      const Value v = h_.Var(f.name, p);
      EXPECT_TRUE(v.IsNumber()) << f.name << "[" << p << "]";
      EXPECT_EQ(v.Real(), f.value) << f.name << "[" << p << "]";
    }
  }
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 0);
  EXPECT_EQ(h_.Var("keybinding").Real(), -1);
  EXPECT_EQ(h_.Var("keybindslot").Real(), 0);
}

TEST_F(input_Buttons, KeyboardAxesPreferAPressToAHoldAndTheNegativeSide) {
  h_.KeyDown(kLeft);
  h_.KeyDown(kRight);
  h_.Step();
  EXPECT_EQ(In("X"), -2);  // both pressed together
  EXPECT_EQ(In("rX"), -1);
  h_.KeyUp(kRight);
  h_.Step();
  EXPECT_EQ(In("X"), -1);  // held: no second press
  h_.KeyDown(kRight);
  h_.Step();
  EXPECT_EQ(In("X"), 2);   // left held, right pressed
  EXPECT_EQ(In("rX"), -1);
  h_.Step(3);
  EXPECT_EQ(In("X"), -1);  // both held
  h_.KeyUp(kLeft);
  h_.KeyUp(kRight);
  h_.Step();
  EXPECT_EQ(In("X"), 0);

  h_.KeyDown(kRight);
  h_.Step();
  EXPECT_EQ(In("rX"), 1);  // the held form never reports the press
  EXPECT_EQ(In("X"), 2);
  h_.KeyUp(kRight);
  h_.KeyDown(kDown);
  h_.Step();
  EXPECT_EQ(In("Y"), 2);
  EXPECT_EQ(In("rY"), 1);
  EXPECT_EQ(In("X"), 0);
}

TEST_F(input_Buttons, TheAKeyIsAShoulderButtonAndTheSecondHorizontalAxis) {
  h_.KeyDown(kKeyA);
  h_.Step();
  EXPECT_EQ(In("L"), 2);
  EXPECT_EQ(In("X2"), -2);
  EXPECT_EQ(In("rX2"), -1);
  for (int32_t i = 0; i < 3; ++i) {
    h_.Step();
    EXPECT_EQ(In("L"), 1);
    EXPECT_EQ(In("X2"), -1);
    EXPECT_EQ(In("rX2"), -1);
    EXPECT_EQ(In("Y2"), 0);
  }
}

TEST_F(input_Buttons, NamesAreExactAndPlayersOutOfRangeOrSharingTheKeyboardReadNothing) {
  h_.KeyDown(kKeyZ);
  h_.KeyDown(kEnter);
  h_.KeyDown(kUp);
  h_.Step();
  EXPECT_EQ(In("A"), 2);
  EXPECT_EQ(In("START"), 2);
  EXPECT_EQ(In("Y"), -2);
  for (const char* name : {"x", "y", "Start", "ABCDLR", "a", ""}) EXPECT_EQ(In(name), 0) << name;
  EXPECT_EQ(In(0, Value(65)), 0);  // a name that is not a string
  EXPECT_EQ(In(2, "Y"), 0);
  EXPECT_EQ(In(-1, "Y"), 0);
  EXPECT_EQ(In(1, "Y"), 0);  // both players on the keyboard: player 1 reads nothing
  EXPECT_EQ(In(1, "A"), 0);

  // Player 0 away from the keyboard hands it to player 1.
  Mode(0, 2);
  EXPECT_EQ(In(1, "Y"), -2);
  EXPECT_EQ(In(1, "START"), 2);
  // An unknown mode or one that is not a number reads nothing.
  Mode(1, 3);
  EXPECT_EQ(In(1, "Y"), 0);
  Mode(1, "0");
  EXPECT_EQ(In(1, "Y"), 0);
}

TEST_F(input_Buttons, AStickPushIsOnePressThenAHoldAndAReversalAPressTheOtherWay) {
  const int32_t pad = h_.AttachPad();
  ASSERT_GE(pad, 0);
  Mode(0, 1);
  h_.Step();
  EXPECT_EQ(In("X"), 0);
  h_.PadAxis(pad, kLeftX, 32767);
  const double push[] = {2, 1, 1};
  for (double expected : push) {
    h_.Step();
    EXPECT_EQ(In("X"), expected);
    EXPECT_EQ(h_.Var("pstick_x1", 0).Real(), expected);
  }
  h_.PadAxis(pad, kLeftX, -32768);
  const double reversal[] = {-2, -1};
  for (double expected : reversal) {
    h_.Step();
    EXPECT_EQ(In("X"), expected);
  }
  h_.PadAxis(pad, kLeftX, 0);
  h_.Step();
  EXPECT_EQ(In("X"), 0);

  // The vertical axis and the right stick's pair keep their own states.
  h_.PadAxis(pad, kLeftY, 32767);
  h_.PadAxis(pad, kRightY, 32767);
  h_.Step();
  EXPECT_EQ(In("Y"), 2);  // down is positive
  EXPECT_EQ(In("Y2"), 2);
  h_.Step();
  EXPECT_EQ(In("Y"), 1);
  EXPECT_EQ(In("Y2"), 1);
  EXPECT_EQ(In("X2"), 0);
}

TEST_F(input_Buttons, TheDeadZoneIsSquareAndItsEdgeCounts) {
  const int32_t pad = h_.AttachPad();
  ASSERT_GE(pad, 0);
  Mode(0, 1);
  struct Case {
    int32_t raw;
    double first, then;
  };
  const Case cases[] = {{kQuarter, 2, 1}, {kJustInside, 0, 0}, {32767, 2, 1}, {-kQuarter, -2, -1}, {-kJustInside, 0, 0}};
  for (const Case& c : cases) {
    h_.PadAxis(pad, kLeftX, 0);
    h_.Step();
    h_.PadAxis(pad, kLeftX, c.raw);
    h_.Step();
    EXPECT_EQ(In("X"), c.first) << c.raw;
    h_.Step();
    EXPECT_EQ(In("X"), c.then) << c.raw;
  }
  // (0.3, 0.2): only x leaves the dead zone.
  h_.PadAxis(pad, kLeftX, 0);
  h_.Step();
  h_.PadAxis(pad, kLeftX, kThreeTenths);
  h_.PadAxis(pad, kLeftY, kFifth);
  h_.Step();
  EXPECT_EQ(In("X"), 2);
  EXPECT_EQ(In("Y"), 0);
  h_.Step();
  EXPECT_EQ(In("X"), 1);
  EXPECT_EQ(In("Y"), 0);

  // The dead zone is the player's own.
  Set(g.pbind_dedL, 0, 0.1);
  h_.Step();
  EXPECT_EQ(In("Y"), 2);
}

TEST_F(input_Buttons, TheHeldStickGivesItsFractionUnlessADirectionButtonIsHeld) {
  const int32_t pad = h_.AttachPad();
  ASSERT_GE(pad, 0);
  Mode(0, 1);
  h_.PadAxis(pad, kLeftX, kQuarter);
  h_.Step();
  EXPECT_EQ(In("rX"), 0.25);
  h_.PadAxis(pad, kLeftX, kFifth);
  h_.Step();
  EXPECT_EQ(In("rX"), 0);
  h_.PadButton(pad, kPadRight, true);
  h_.PadAxis(pad, kLeftX, -32768);
  h_.Step();
  EXPECT_EQ(In("rX"), 1);
  EXPECT_EQ(In("X"), 2);   // the d-pad's press beats the stick's state
  h_.Step();
  EXPECT_EQ(In("X"), 1);   // the d-pad held beats it too
  h_.PadButton(pad, kPadRight, false);
  h_.PadButton(pad, kPadLeft, true);
  h_.Step();
  h_.PadAxis(pad, kLeftX, 32767);
  h_.Step();
  EXPECT_EQ(In("X"), -1);  // d-pad left held from earlier, stick pushed right
  h_.PadButton(pad, kPadLeft, false);

  // The right stick reads through its own dead zone.
  h_.PadAxis(pad, kRightX, kThreeTenths);
  h_.Step();
  EXPECT_NEAR(In("rX2"), 0.3, 1e-4);
  Set(g.pbind_dedR, 0, 0.5);
  h_.Step();
  EXPECT_EQ(In("rX2"), 0);
}

TEST_F(input_Buttons, PadButtonsPressThenHoldAndTheirBindingsCanMove) {
  const int32_t pad = h_.AttachPad();
  ASSERT_GE(pad, 0);
  Mode(0, 1);
  h_.PadButton(pad, kPadA, true);
  h_.PadButton(pad, kPadStart, true);
  h_.Step();
  EXPECT_EQ(In("A"), 2);
  EXPECT_EQ(In("START"), 2);
  EXPECT_EQ(In("SELECT"), 0);
  h_.Step();
  EXPECT_EQ(In("A"), 1);
  Set(g.pbind_b, 0, 32769);  // B on the A button as well
  EXPECT_EQ(In("B"), 1);
  h_.PadButton(pad, kPadA, false);
  h_.PadButton(pad, kPadBack, true);
  h_.PadButton(pad, kPadUp, true);
  h_.Step();
  EXPECT_EQ(In("A"), 0);
  EXPECT_EQ(In("SELECT"), 2);
  EXPECT_EQ(In("Y"), -2);
  // The keyboard says nothing while the player is on the pad.
  h_.KeyDown(kKeyZ);
  h_.Step();
  EXPECT_EQ(In("A"), 0);
}

TEST_F(input_Buttons, UnpluggingThePadPutsThePlayersOnTheKeyboardInThatStep) {
  const int32_t first = h_.AttachPad();
  const int32_t second = h_.AttachPad();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  Mode(0, 1);
  Mode(1, 1);
  h_.PadAxis(first, kLeftX, 32767);
  h_.Step(2);
  EXPECT_EQ(Mode(0), 1);
  EXPECT_EQ(Mode(1), 1);
  EXPECT_EQ(In("X"), 1);

  // Player 0 falls back; player 1 then takes slot 0, finds it empty and falls back in the same step,
  // though its own pad is still there.
  h_.Detach(first);
  h_.KeyDown(kLeft);
  h_.Step();
  EXPECT_EQ(Mode(0), 0);
  EXPECT_EQ(Mode(1), 0);
  EXPECT_EQ(h_.Var("pstick_x1", 0).Real(), 0);
  EXPECT_EQ(In("X"), -2);  // the keyboard answers in that very step
  // The fallback stays when a pad comes back.
  const int32_t again = h_.AttachPad();
  ASSERT_GE(again, 0);
  h_.Step();
  EXPECT_EQ(Mode(0), 0);
}

TEST_F(input_Buttons, PlayerOneUsesTheSecondPadOnlyWhilePlayerZeroIsOnAPadToo) {
  const int32_t first = h_.AttachPad();
  const int32_t second = h_.AttachPad();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  Mode(0, 1);
  Mode(1, 1);
  h_.PadButton(second, kPadA, true);
  h_.Step();
  EXPECT_EQ(In(1, "A"), 2);
  EXPECT_EQ(In(0, "A"), 0);
  // Player 0 on the keyboard: player 1 moves to the first pad.
  Mode(0, 0);
  h_.PadButton(first, kPadStart, true);
  h_.Step();
  EXPECT_EQ(In(1, "A"), 0);
  EXPECT_EQ(In(1, "START"), 2);
}

TEST_F(input_Buttons, JoystickAxesHaveNoDeadZoneAndButtonsCountFromZero) {
  const int32_t stick = h_.AttachJoystick(12);
  ASSERT_GE(stick, 0);
  Mode(0, 2);
  h_.Step();
  EXPECT_EQ(Mode(0), 2);
  EXPECT_EQ(In("X"), 0);  // the rest position is exactly the centre

  h_.PadAxis(stick, 0, 1);  // one unit off the centre
  h_.Step();
  EXPECT_EQ(In("X"), 2);
  EXPECT_EQ(In("rX"), 1);
  h_.Step();
  EXPECT_EQ(In("X"), 1);
  h_.PadAxis(stick, 0, 0);
  h_.PadAxis(stick, 1, -32768);
  h_.Step();
  EXPECT_EQ(In("X"), 0);
  EXPECT_EQ(In("Y"), -2);
  EXPECT_EQ(In("rY"), -1);
  EXPECT_EQ(In("X2"), 0);
  EXPECT_EQ(In("rY2"), 0);

  // The default PLACE binding 0 is the device's first button.
  h_.PadButton(stick, 0, true);
  h_.Step();
  EXPECT_EQ(In("A"), 2);
  EXPECT_EQ(h_.Var("jstick_a", 0).Real(), 2);
  h_.Step();
  EXPECT_EQ(In("A"), 1);
  h_.PadButton(stick, 0, false);

  // START and SELECT share binding 10; two bindings of one button both press and hold.
  h_.PadButton(stick, 10, true);
  h_.Step();
  EXPECT_EQ(In("START"), 2);
  EXPECT_EQ(In("SELECT"), 2);
  h_.Step();
  EXPECT_EQ(In("START"), 1);
  EXPECT_EQ(In("SELECT"), 1);
}

TEST_F(input_Buttons, AnUnboundJoystickButtonStaysUpAndALostJoystickFallsBack) {
  const int32_t stick = h_.AttachJoystick(12);
  ASSERT_GE(stick, 0);
  Mode(0, 2);
  Set(g.jbind_b, 0, -1);
  for (int32_t b = 0; b < 12; ++b) h_.PadButton(stick, b, true);
  h_.Step();
  EXPECT_EQ(h_.Var("jstick_b", 0).Real(), 0);
  EXPECT_EQ(In("B"), 0);
  EXPECT_EQ(In("C"), 2);
  // A binding past the device's buttons never reads down.
  Set(g.jbind_c, 0, 40);
  h_.Step();
  EXPECT_EQ(In("C"), 0);

  h_.PadAxis(stick, 0, 32767);
  h_.Step();
  EXPECT_EQ(In("X"), 2);
  h_.Detach(stick);
  h_.Step();
  EXPECT_EQ(Mode(0), 0);
  EXPECT_EQ(h_.Var("jstick_x", 0).Real(), 0);
  EXPECT_EQ(h_.Var("jstick_d", 0).Real(), 0);
}

// Mouse look: the 2 key switches it; while on, each call reads the cursor against the display's
// centre, puts it back and gives deltas of a 32nd of the distance, at most 2.
TEST_F(input_Buttons, MouseLookSwitchesWithTheTwoKeyAndLimitsItsDeltas) {
  auto look = [this] {
    h_.Call(script::scr_input_mouselook);
    return std::pair<double, double>(h_.Var("mouselook_x").Real(), h_.Var("mouselook_y").Real());
  };
  h_.Step();
  EXPECT_EQ(look(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 0);
  h_.Press('2');
  h_.Step();
  EXPECT_EQ(look(), std::make_pair(0.0, 0.0));  // switching on reads nothing yet
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 1);

  h_.Step();
  const double cx = vm::Call("display_get_width", {}).Real() * 0.5;
  const double cy = vm::Call("display_get_height", {}).Real() * 0.5;
  const double mx = vm::Call("display_mouse_get_x", {}).Real();
  const double my = vm::Call("display_mouse_get_y", {}).Real();
  auto limit = [](double d) { return d < -2 ? -2 : (d > 2 ? 2 : d); };
  const auto [dx, dy] = look();
  EXPECT_EQ(dx, limit((mx - cx) / 32));
  EXPECT_EQ(dy, limit((my - cy) / 32));
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 1);

  h_.Press('2');
  h_.Step();
  EXPECT_EQ(look(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 0);
}

}  // namespace

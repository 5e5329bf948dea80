// Capturing keys and buttons for bindings, the viability of a binding set, and button tags in
// texts, through the running game.
#include <gtest/gtest.h>

#include <vector>
#include <string>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kEscape = 27, kShift = 16, kEnter = 13, kTab = 9, kF1 = 112, kNumpad0 = 96;
constexpr int32_t kPadA = 0, kPadB = 1, kPadBack = 4, kPadStart = 6, kPadLeftShoulder = 9, kPadDown = 12;

class input_Capture : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h_.Start()) << h_.Error(); }
  void Set(const game::Var& var, int32_t player, const Value& v) {
    gapi::InstanceSet(game::GameInstance(), var.ref()->id, v, player);
  }
  // Presses the keys together for one step and answers the keyboard capture of that step.
  double CaptureKeys(std::vector<int32_t> keys) {
    for (int32_t k : keys) h_.Press(k);
    h_.Step();
    const double got = h_.Call(script::input_register_keyboard).Real();
    h_.Step();  // every key up again
    return got;
  }
  double Viable(int32_t player, int32_t mode) { return h_.Call(script::scr_input_viable, {player, mode}).Real(); }
  std::string Filter(const Value& text, const Value& mode) {
    const Value r = h_.Call(script::input_filter, {text, mode});
    return r.IsString() ? r.Text() : "<not a string>";
  }
  GameHarness h_;
};

TEST_F(input_Capture, TheKeyboardCapturesTheFirstNamedKeyPressedAndNeverEscape) {
  struct Case {
    std::vector<int32_t> keys;
    double expected;
  };
  const Case cases[] = {
      {{'Q'}, 'Q'},
      {{kEscape, 'A'}, -2},           // Escape beats every key
      {{'B', 'A'}, 'A'},              // the table's order, not the order of pressing
      {{' ', 'Z'}, 'Z'},              // any letter beats Space
      {{kEnter, kShift}, kShift},
      {{17, 18, 8}, 8},               // Backspace before Ctrl and Alt
      {{40, 39}, 40},
      {{'7'}, -1},                    // digits, function keys, Tab and the keypad cannot be bound
      {{kF1}, -1},
      {{kTab}, -1},
      {{kNumpad0}, -1},
      {{188}, -1},                    // punctuation
      {{}, -1},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (int32_t k : c.keys) keys += std::to_string(k) + " ";
    EXPECT_EQ(CaptureKeys(c.keys), c.expected) << "keys " << keys;
  }
  // A key held from an earlier step is not reported again.
  h_.KeyDown('M');
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_keyboard).Real(), 'M');
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_keyboard).Real(), -1);
}

TEST_F(input_Capture, TheGamepadCapturesDirectionsFirstAndNeedsAPad) {
  EXPECT_EQ(h_.Call(script::input_register_gamepad, {0}).Real(), -2);
  const int32_t pad = h_.AttachPad();
  ASSERT_GE(pad, 0);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_gamepad, {0}).Real(), -1);
  EXPECT_EQ(h_.Call(script::input_register_gamepad, {1}).Real(), -2);

  struct Case {
    std::vector<int32_t> buttons;
    double expected;
  };
  const Case cases[] = {
      {{kPadA}, 32769},
      {{kPadA, kPadDown}, 32782},          // a d-pad direction beats a face button
      {{kPadBack, kPadStart}, 32778},      // start before select
      {{kPadLeftShoulder, kPadB}, 32770},  // face buttons before the shoulders
      {{kPadLeftShoulder}, 32773},
  };
  for (const Case& c : cases) {
    for (int32_t b : c.buttons) h_.PadButton(pad, b, true);
    h_.Step();
    EXPECT_EQ(h_.Call(script::input_register_gamepad, {0}).Real(), c.expected);
    h_.Step();  // still held: no second capture
    EXPECT_EQ(h_.Call(script::input_register_gamepad, {0}).Real(), -1);
    for (int32_t b : c.buttons) h_.PadButton(pad, b, false);
    h_.Step();
  }
  // The triggers (the lower shoulder pair) come before the upper shoulders.
  constexpr int32_t kLeftTriggerAxis = 4;
  h_.PadButton(pad, kPadLeftShoulder, true);
  h_.PadAxis(pad, kLeftTriggerAxis, 32767);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_gamepad, {0}).Real(), 32775);
}

TEST_F(input_Capture, TheJoystickCapturesTheLowestButtonHeldCountingFromZero) {
  EXPECT_EQ(h_.Call(script::input_register_joystick, {1}).Real(), -2);
  const int32_t single = h_.AttachJoystick(1);
  ASSERT_GE(single, 0);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_joystick, {1}).Real(), -1);
  EXPECT_EQ(h_.Call(script::input_register_joystick, {2}).Real(), -2);
  h_.PadButton(single, 0, true);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_joystick, {1}).Real(), 0);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_joystick, {1}).Real(), 0);  // held counts in every step
  h_.Detach(single);

  const int32_t stick = h_.AttachJoystick(8);
  ASSERT_GE(stick, 0);
  h_.PadButton(stick, 7, true);
  h_.PadButton(stick, 5, true);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_joystick, {1}).Real(), 5);
  h_.PadButton(stick, 5, false);
  h_.Step();
  EXPECT_EQ(h_.Call(script::input_register_joystick, {1}).Real(), 7);  // the last button too
}

TEST_F(input_Capture, ASetIsViableWhileItsSevenMainBindingsDiffer) {
  EXPECT_EQ(Viable(0, 0), 1);
  EXPECT_EQ(Viable(0, 1), 1);
  EXPECT_EQ(Viable(0, 2), 0);  // the joystick is never viable
  EXPECT_EQ(Viable(0, 3), 0);

  Set(g.kbind_c, 0, 38);  // C shares UP's key: C is not one of the seven
  Set(g.kbind_sel, 0, 38);
  EXPECT_EQ(Viable(0, 0), 1);
  Set(g.kbind_b, 0, -1);  // one unbound slot
  EXPECT_EQ(Viable(0, 0), 1);
  Set(g.kbind_s, 0, -1);  // two unbound slots are equal
  EXPECT_EQ(Viable(0, 0), 0);
  EXPECT_EQ(Viable(1, 0), 1);  // player 1's set is its own

  Set(g.pbind_a, 1, 32781);  // PLACE on the d-pad's up
  EXPECT_EQ(Viable(1, 1), 0);
  EXPECT_EQ(Viable(1, 0), 1);
  Set(g.pbind_a, 1, 32781 + 1e-11);  // equal within the epsilon
  EXPECT_EQ(Viable(1, 1), 0);
}

TEST_F(input_Capture, ButtonTagsBecomePlayerZerosKeyOrButtonNames) {
  struct Case {
    const char* text;
    int32_t mode;
    const char* expected;
  };
  const Case cases[] = {
      {"[A]", 0, "Z"},
      {"[UP]", 0, "Up"},
      {"[START]", 0, "Enter"},
      {"[SELECT]", 0, "CTRL"},
      {"[LF][RT] move, [A] or [A]", 0, "LeftRight move, Z or Z"},
      {"[B] [C] [D] [DN]", 0, "X C V Down"},
      {"[A]", 1, "A"},
      {"[START]", 1, "MENU"},
      {"[SELECT] [UP] [B]", 1, "BACK DP-U B"},
      {"[A] [START]", 2, "[A] [START]"},
      {"[a] [L] [Start]", 0, "[a] [L] [Start]"},  // tags are exact; none for the shoulders
      {"no tags", 0, "no tags"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.text, c.mode), c.expected) << c.text << " in mode " << c.mode;
  EXPECT_EQ(Filter("[A]", "0"), "[A]");  // a mode that is not a number

  Set(g.kbind_a, 0, -1);
  Set(g.kbind_b, 1, 'Q');  // player 1 never shows
  EXPECT_EQ(Filter("[A] [B]", 0), "? X");
}

}  // namespace

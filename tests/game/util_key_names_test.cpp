// The names of keyboard and gamepad bindings, run through the game's script table.
#include <gtest/gtest.h>

#include <string>

#include "game/support/shared_game_test.h"
#include "game_link.h"

namespace {

using gapi::Value;

class util_KeyNames : public gametest::SharedGameTest {
 protected:
  // The type is checked apart from the text, so a result that is not a string fails even where its
  // text would match.
  static std::string Key(const Value& v) {
    const Value r = harness_->Call(script::input_string_keyboard, {v});
    EXPECT_TRUE(r.IsString());
    return r.Text();
  }
  static std::string Pad(const Value& v) {
    const Value r = harness_->Call(script::input_string_gamepad, {v});
    EXPECT_TRUE(r.IsString());
    return r.Text();
  }
};

TEST_F(util_KeyNames, EveryKeyOfTheTableHasItsTextAndNothingElseHasOne) {
  const char* const texts[] = {
      "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",       "L",     "M",     "N",
      "O",  "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",       "Z",     "0",     "1",
      "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "n0", "n1", "n2",      "n3",    "n4",    "n5",
      "n6", "n7", "n8", "n9", "BKSpace", "Space", "Shift", "CTRL", "Alt", "Enter", "Up", "Down", "Left", "Right"};
  // The 56 codes are 26 letters, 10 digits, 10 numpad digits and 10 others. The loops must fill
  // them in the order of texts, since the two arrays are paired by index: 8 goes with BKSpace and
  // 39 with Right.
  int32_t codes[56];
  int32_t n = 0;
  for (int32_t c = 65; c <= 90; ++c) codes[n++] = c;
  for (int32_t c = 48; c <= 57; ++c) codes[n++] = c;
  for (int32_t c = 96; c <= 105; ++c) codes[n++] = c;
  for (int32_t c : {8, 32, 16, 17, 18, 13, 38, 40, 37, 39}) codes[n++] = c;
  ASSERT_EQ(n, 56);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(Key(codes[i]), texts[i]) << "code " << codes[i];

  // Every other code from -1 to 300 has no name.
  int32_t named = 0;
  // All 56 codes lie in this range and were matched above, so a count of exactly 56 leaves no room
  // for another named one.
  for (int32_t c = -1; c <= 300; ++c) {
    if (Key(c) != "?") ++named;
  }
  EXPECT_EQ(named, 56);
  // The sweep gives only a count; this list reports the code that fails, including 91, just past
  // Z, and 47, just before 0.
  for (int32_t c : {91, 47, 106, 27, 9, 160, 161, 162, 163, 164, 165, 112, -1}) EXPECT_EQ(Key(c), "?") << c;
}

TEST_F(util_KeyNames, OnlyANumberWithinTheEpsilonOfACodeMatches) {
  // An offset of 5e-11 matches on either side and 1e-9 does not, so the tolerance lies between
  // them.
  EXPECT_EQ(Key(65 + 5e-11), "A");
  EXPECT_EQ(Key(65 - 5e-11), "A");
  EXPECT_EQ(Key(65 + 1e-9), "?");
  EXPECT_EQ(Key(65.5), "?");
  EXPECT_EQ(Key(static_cast<int64_t>(17)), "CTRL");
  EXPECT_EQ(Key("65"), "?");
  EXPECT_EQ(Key(Value::Undefined()), "?");
  EXPECT_EQ(Key(true), "?");  // a bool is the number 1, which no key has
  EXPECT_EQ(Pad(true), "?");
  EXPECT_EQ(Pad("32769"), "?");
  EXPECT_EQ(Pad(Value::Undefined()), "?");
  EXPECT_EQ(Pad(32769 + 5e-11), "A");
  // No argument at all reads as undefined.
  EXPECT_EQ(std::string(harness_->Call(script::input_string_keyboard, {}).Text()), "?");
}

TEST_F(util_KeyNames, GamepadButtonsNameTheUpperShouldersTwo) {
  const char* const texts[] = {"A",  "B",  "X",    "Y",    "L2",   "R2",   "L1",   "R1",
                               "BACK", "MENU", "L3", "R3", "DP-U", "DP-D", "DP-L", "DP-R"};
  // The codes run without a gap from 32769 to 32784. L2 and R2 are 32773 and 32774, ahead of L1
  // and R1 at 32775 and 32776.
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(Pad(32769 + i), texts[i]) << 32769 + i;
  // 32768 and 32785 are the codes just outside the range, and 32769.5 lies between two buttons.
  for (double v : {32768.0, 32785.0, 32786.0, -1.0, 0.0, 1.0, 65.0, 32769.5}) EXPECT_EQ(Pad(v), "?") << v;
  // A keyboard code is not a button, nor a button a key.
  EXPECT_EQ(Key(32769), "?");
}

}  // namespace

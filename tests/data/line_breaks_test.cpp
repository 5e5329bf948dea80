/*
 * Checks String_ConvertHashNewlines in both game modes. Old-style games have their text rewritten
 * in place: # becomes a carriage return, and a backslash before it is removed to leave a plain #.
 * Layer games keep the text as it is. The result is a length in characters, not bytes.
 */
#include "data/line_breaks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LayerGameScope {
  bool saved = LayerGame;
  explicit LayerGameScope(bool on) { Version2Mode = on; }
  ~LayerGameScope() { Version2Mode = saved; }
};

TEST(LineBreaks, OldStyleGamesTurnHashesIntoLineBreaks) {
  LayerGameScope old(false);
  const struct {
    const char* in;
    const char* out;
    int32_t count;
  } kCases[] = {
      {"Line1#Line2", "Line1\rLine2", 11},
      {"a\\#b", "a#b", 3},           // a backslash and "#" give one "#"
      {"\\\\#", "\\#", 2},           // only the backslash right before the "#" goes
      {"##", "\r\r", 2},
      {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},  // other characters stay as they are
      {"", "", 0},
      {"\\", "\\", 1},
  };
  for (const auto& c : kCases) {
    std::string text = c.in;
    EXPECT_EQ(String_ConvertHashNewlines(text.data()), c.count) << c.in;
    EXPECT_STREQ(text.c_str(), c.out) << c.in;
  }
  EXPECT_EQ(String_ConvertHashNewlines(nullptr), 0);
}

TEST(LineBreaks, LayerGamesKeepTheText) {
  LayerGameScope layers(true);
  std::string text = "Line1#Line2 \xC3\xA9";
  // Eleven characters, a space and one two-byte character: 13 characters in 14 bytes.
  EXPECT_EQ(String_ConvertHashNewlines(text.data()), 13);
  EXPECT_EQ(text, "Line1#Line2 \xC3\xA9");
  EXPECT_FALSE(Platform_NeedsByteSwap());
}

}  // namespace

// The names the game shows for a keyboard or gamepad binding. Only numbers match, within the
// comparison epsilon; anything else, and every code without a name, is "?".
#include <cstdint>

#include "game_link.h"

using gapi::Value;

namespace {

struct Name {
  int32_t code;
  const char* text;
};

// Letters and digits by their character code, then the keypad digits, then the named keys.
constexpr Name kKeyboard[] = {
    {65, "A"},  {66, "B"},  {67, "C"},  {68, "D"},  {69, "E"},  {70, "F"},  {71, "G"},  {72, "H"},
    {73, "I"},  {74, "J"},  {75, "K"},  {76, "L"},  {77, "M"},  {78, "N"},  {79, "O"},  {80, "P"},
    {81, "Q"},  {82, "R"},  {83, "S"},  {84, "T"},  {85, "U"},  {86, "V"},  {87, "W"},  {88, "X"},
    {89, "Y"},  {90, "Z"},  {48, "0"},  {49, "1"},  {50, "2"},  {51, "3"},  {52, "4"},  {53, "5"},
    {54, "6"},  {55, "7"},  {56, "8"},  {57, "9"},  {96, "n0"}, {97, "n1"}, {98, "n2"}, {99, "n3"},
    {100, "n4"}, {101, "n5"}, {102, "n6"}, {103, "n7"}, {104, "n8"}, {105, "n9"},
    {8, "BKSpace"}, {32, "Space"}, {16, "Shift"}, {17, "CTRL"}, {18, "Alt"}, {13, "Enter"},
    {38, "Up"}, {40, "Down"}, {37, "Left"}, {39, "Right"},
};

// The shoulder pairs are named the other way round from their constants: the upper pair is "2".
constexpr Name kGamepad[] = {
    {32769, "A"},    {32770, "B"},    {32771, "X"},    {32772, "Y"},    {32773, "L2"},   {32774, "R2"},
    {32775, "L1"},   {32776, "R1"},   {32777, "BACK"}, {32778, "MENU"}, {32779, "L3"},   {32780, "R3"},
    {32781, "DP-U"}, {32782, "DP-D"}, {32783, "DP-L"}, {32784, "DP-R"},
};

template <size_t N>
const char* Lookup(const Name (&table)[N], const Value& v) {
  if (!v.IsNumber()) return "?";
  for (const Name& n : table) {
    if (v == Value(n.code)) return n.text;
  }
  return "?";
}

}  // namespace

GAME_SCRIPT(input_string_keyboard) { s.ret(Lookup(kKeyboard, s.arg(0))); }

GAME_SCRIPT(input_string_gamepad) { s.ret(Lookup(kGamepad, s.arg(0))); }

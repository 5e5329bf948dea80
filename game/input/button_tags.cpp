// Button tags in texts: "[A]" and its kind become the name of the key or gamepad button player 0
// has bound to that button.
#include "game/input/bindings.h"

using gapi::Value;
using namespace input;

namespace {

struct Tag {
  const char* tag;
  int32_t suffix;
};

constexpr Tag kTags[] = {{"[UP]", kUp}, {"[DN]", kDn}, {"[LF]", kLf},  {"[RT]", kRt},        {"[A]", kA},
                         {"[B]", kB},   {"[C]", kC},   {"[D]", kD},    {"[START]", kS},      {"[SELECT]", kSel}};

}  // namespace

// input_filter(text, mode): keyboard names for mode 0, gamepad names for mode 1; any other mode
// gives the text back as it is.
GAME_SCRIPT(input_filter) {
  Value text = s.arg(0);
  const Value mode = s.arg(1);
  if (IsMode(mode, 0)) {
    for (const Tag& t : kTags) text = bi::string_replace_all(text, t.tag, sc::input_string_keyboard(Kbind(t.suffix)[0]));
  } else if (IsMode(mode, 1)) {
    for (const Tag& t : kTags) text = bi::string_replace_all(text, t.tag, sc::input_string_gamepad(Pbind(t.suffix)[0]));
  }
  s.ret(text);
}

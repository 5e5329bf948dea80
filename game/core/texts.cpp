// Texts: word-wrapping with inserted breaks, and splitting at a separator into a new list. Positions
// and lengths are characters, through the runner's text builtins.
#include <string>

#include "game_link.h"

using gapi::Value;

namespace {

double Length(const Value& text) { return bi::string_length(text).Real(); }
Value Copy(const Value& text, double from, double count) { return bi::string_copy(text, from, count); }
Value Delete(const Value& text, double from, double count) { return bi::string_delete(text, from, count); }

}  // namespace

GAME_SCRIPT(string_wordwrap) {
  Value rest(s.arg(0).Text());
  const double width = s.arg(1).Real();
  const Value brk(s.arg(2).Text());
  const bool split = s.arg(3).True();
  const double brkLength = Length(brk);
  const Value space(" ");
  std::string out;

  while (Length(rest) > 0) {
    // Breaks already in the text, with the one character after each.
    for (;;) {
      const double p = bi::string_pos(brk, rest).Real();
      if (gapi::Less(p, 1) || gapi::Greater(p, width + 1)) break;
      out += Copy(rest, 1, p + brkLength).Text();
      rest = Delete(rest, 1, p + brkLength);
    }
    double pos = Length(rest) + 1;
    if (gapi::Greater(pos, width + 1)) {
      pos = width + 1;
      while (gapi::Greater(pos, 0) && !(bi::string_char_at(rest, pos) == space)) pos = pos - 1;
    }
    Value line;
    double cut;
    if (gapi::Greater(pos, 0)) {
      line = Copy(rest, 1, pos - 1);
      cut = pos;
    } else if (split) {
      line = Copy(rest, 1, width);
      cut = width;
    } else {
      const double first = bi::string_pos(space, rest).Real();
      if (Value(first) == Value(0)) {
        line = rest;
        cut = Length(rest);
      } else {
        line = Copy(rest, 1, first - 1);
        cut = first;
      }
    }
    Value next = Delete(rest, 1, cut);
    // A width below 1 or not whole can cut nothing from a rest that is not empty: one character
    // goes instead, so every pass moves on.
    if (Length(rest) > 0 && Length(next) == Length(rest)) {
      line = Copy(rest, 1, 1);
      next = Delete(rest, 1, 1);
    }
    out += line.Text();
    out += brk.Text();
    rest = next;
  }
  const Value wrapped(out.c_str());
  s.ret(Delete(wrapped, Length(wrapped) - brkLength + 1, brkLength));
}

GAME_SCRIPT(string_parse) {
  const Value list = bi::ds_list_create();
  Value text(s.arg(0).Text());
  const Value separator(s.arg(1).Text());
  const double n = Length(separator);
  const bool skipEmpty = s.arg(2).True();
  while (Length(text) > 0) {
    const double p = bi::string_pos(separator, text).Real();
    if (Value(p) == Value(0)) {
      bi::ds_list_add({list, text});
      text = Value("");
    } else {
      if (!(Value(p) == Value(1) && skipEmpty)) bi::ds_list_add({list, Copy(text, 1, p - 1)});
      text = Delete(text, 1, p + n - 1);
    }
  }
  s.ret(list);
}

/*
 * Connects the highscore builtins to the score table and its display settings. The setters only
 * store values in the shared settings object, and the two show functions draw nothing: they read
 * their arguments and call IO_Clear. Of the stored settings, the empty-entry name affects the
 * table, at the next Highscore_Clear. The rows at the end pair each function with its builtin
 * name.
 */
#include "input/highscore_builtins.h"

#include <string>

#include "input/highscore.h"
#include "input/input_install.h"
#include "runtime/convert.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace highscore_builtins {

namespace {
HighscoreDisplaySettings& Hs() { return Highscore_Settings(); }
}  // namespace

RZL_BUILTIN(F_HighscoreShow) {
  Arg_GetInt32(args, 0);
  IO_Clear();
}
RZL_BUILTIN(F_HighscoreSetBackground) { Hs().background = Arg_GetInt32(args, 0); }
RZL_BUILTIN(F_HighscoreSetBorder) { Hs().border = Arg_GetBool(args, 0); }
RZL_BUILTIN(F_HighscoreSetFont) {
  // A first argument that is not a string leaves both the font name and the size as they were.
  if (args[0].kind != VALUE_STRING) return;
  Hs().fontName = Arg_GetString(args, 0);
  Hs().fontSize = Arg_GetInt32(args, 1);
}
RZL_BUILTIN(F_HighscoreSetStrings) {
  Hs().caption = Arg_GetString(args, 0);
  // Entries already in the table keep their names; only a later clear uses this one.
  Hs().emptyName = Arg_GetString(args, 1);
  Hs().closeHint = Arg_GetString(args, 2);
}
RZL_BUILTIN(F_HighscoreSetColors) {
  Hs().backgroundColour = Arg_GetInt32(args, 0);
  Hs().newEntryColour = Arg_GetInt32(args, 1);
  Hs().otherEntriesColour = Arg_GetInt32(args, 2);
}
// Stores its settings as the separate setters do, but leaves the background colour and the three
// strings alone.
RZL_BUILTIN(F_HighscoreShowExt) {
  Hs().background = Arg_GetInt32(args, 1);
  Hs().border = Arg_GetBool(args, 2);
  Hs().newEntryColour = Arg_GetInt32(args, 3);
  Hs().otherEntriesColour = Arg_GetInt32(args, 4);
  Hs().fontName = Arg_GetString(args, 5);
  Hs().fontSize = Arg_GetInt32(args, 6);
  Arg_GetInt32(args, 0);
  IO_Clear();
}
RZL_BUILTIN(F_HighscoreClear) { Highscore_Clear(); }
RZL_BUILTIN(F_HighscoreAdd) {
  const std::string name = Arg_GetString(args, 0);
  Highscore_Add(name.c_str(), Arg_GetInt32(args, 1));
}
RZL_BUILTIN(F_HighscoreValue) { Result_Real(result, Highscore_GetValue(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_HighscoreName) { Result_String(result, Highscore_GetName(Arg_GetInt32(args, 0))); }

}  // namespace highscore_builtins

// The highscore table's rows of the interaction group; the runner keeps the group's order.
namespace {
using namespace highscore_builtins;
const BuiltinRow kInteractionGroupRows[] = {
    {"highscore_show", &F_HighscoreShow, 1, 0},
    {"highscore_set_background", &F_HighscoreSetBackground, 1, 0},
    {"highscore_set_border", &F_HighscoreSetBorder, 1, 0},
    {"highscore_set_font", &F_HighscoreSetFont, 3, 0},
    {"highscore_set_strings", &F_HighscoreSetStrings, 3, 0},
    {"highscore_set_colors", &F_HighscoreSetColors, 3, 0},
    {"highscore_show_ext", &F_HighscoreShowExt, 7, 0},
    {"highscore_clear", &F_HighscoreClear, 0, 0},
    {"highscore_add", &F_HighscoreAdd, 2, 0},
    {"highscore_value", &F_HighscoreValue, 1, 0},
    {"highscore_name", &F_HighscoreName, 1, 0},
};
}  // namespace
// The extern declaration in input_install.h gives this const external linkage; without that
// include it would be local to this file.
const BuiltinRowSpan kInputInteractionRows = BuiltinRowSpan_Of(kInteractionGroupRows);

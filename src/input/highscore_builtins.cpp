#include "input/highscore_builtins.h"

#include <string>

#include "input/highscore.h"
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
  if (args[0].kind != VALUE_STRING) return;
  Hs().fontName = Arg_GetString(args, 0);
  Hs().fontSize = Arg_GetInt32(args, 1);
}
RZL_BUILTIN(F_HighscoreSetStrings) {
  Hs().caption = Arg_GetString(args, 0);
  Hs().emptyName = Arg_GetString(args, 1);
  Hs().closeHint = Arg_GetString(args, 2);
}
RZL_BUILTIN(F_HighscoreSetColors) {
  Hs().backgroundColour = Arg_GetInt32(args, 0);
  Hs().newEntryColour = Arg_GetInt32(args, 1);
  Hs().otherEntriesColour = Arg_GetInt32(args, 2);
}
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

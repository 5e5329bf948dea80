// The interaction group's rows in their order: the handlers live with what they change (the
// dialogs in net, the highscore table in input, its drawing in actions; the one that reads the
// runner's score here).
#include "runner/interaction_builtins.h"

#include "actions/highscore_draw_builtins.h"
#include "input/highscore_builtins.h"
#include "input/highscore.h"
#include "input/dialog_builtins.h"
#include "runner/main_loop.h"
#include "runtime/builtin_kit.h"
#include "runtime/services.h"

namespace {

// The runner's score goes into the input's table.
RZL_BUILTIN(F_HighscoreAddCurrent) {
  Highscore_Add("DEFAULT", g_RunState.score);
  IO_Clear();
}

}  // namespace

void Interaction_RegisterFunctions() {
  using namespace dialog_builtins;
  using namespace highscore_builtins;
  using highscore_draw_builtins::F_DrawHighscore;
  using S = SplashSettings;
  DialogBuiltins_TakeCaption();
  static const BuiltinRow kRows[] = {
      {"splash_set_caption", &F_SplashSetCaption, 1, 1},
      {"splash_set_fullscreen", &F_SplashSetFlag<&S::fullscreen>, 1, 1},
      {"splash_set_size", &F_SplashSetSize, 2, 1},
      {"splash_set_adapt", &F_SplashSetFlag<&S::adapt>, 1, 1},
      {"splash_set_border", &F_SplashSetFlag<&S::border>, 1, 1},
      {"splash_set_top", &F_SplashSetFlag<&S::top>, 1, 1},
      {"splash_set_color", &F_SplashSetColor, 1, 1},
      {"splash_set_main", &F_SplashSetFlag<&S::main>, 1, 1},
      {"splash_set_scale", &F_SplashSetScale, 1, 1},
      {"splash_set_cursor", &F_SplashSetFlag<&S::cursor>, 1, 1},
      {"splash_set_interrupt", &F_SplashSetFlag<&S::interrupt>, 1, 1},
      {"splash_set_stop_key", &F_SplashSetFlag<&S::stopKey>, 1, 1},
      {"splash_set_stop_mouse", &F_SplashSetFlag<&S::stopMouse>, 1, 1},
      {"splash_show_video", &F_SplashShow, 2, 1},
      {"splash_show_image", &F_SplashShow, 2, 1},
      {"splash_show_text", &F_SplashShow, 2, 1},
      {"show_image", &F_ShowImageOrVideo, 3, 1},
      {"show_video", &F_ShowImageOrVideo, 3, 1},
      {"show_text", &F_ShowText, 4, 1},
      {"show_message", &F_ShowMessage, 1, 0},
      {"show_question", &F_ShowQuestion, 1, 0},
      {"show_message_async", &F_ShowMessageAsync, 1, 0},
      {"show_question_async", &F_ShowQuestionAsync, 1, 0},
      {"show_error", &F_ShowError, 2, 0},
      {"show_info", &F_ShowInfo, 0, 0},
      {"load_info", &F_LoadInfo, 1, 0},
      {"highscore_show", &F_HighscoreShow, 1, 0},
      {"highscore_set_background", &F_HighscoreSetBackground, 1, 0},
      {"highscore_set_border", &F_HighscoreSetBorder, 1, 0},
      {"highscore_set_font", &F_HighscoreSetFont, 3, 0},
      {"highscore_set_strings", &F_HighscoreSetStrings, 3, 0},
      {"highscore_set_colors", &F_HighscoreSetColors, 3, 0},
      {"highscore_show_ext", &F_HighscoreShowExt, 7, 0},
      {"highscore_clear", &F_HighscoreClear, 0, 0},
      {"highscore_add", &F_HighscoreAdd, 2, 0},
      {"highscore_add_current", &F_HighscoreAddCurrent, 0, 0},
      {"highscore_value", &F_HighscoreValue, 1, 0},
      {"highscore_name", &F_HighscoreName, 1, 0},
      {"draw_highscore", &F_DrawHighscore, 4, 0},
      {"show_message_ext", &F_ShowMessageExt, 4, 0},
      {"message_background", &F_MessageBackground, 1, 0},
      {"message_button", &F_MessageButton, 1, 0},
      {"message_alpha", &F_MessageAlpha, 1, 0},
      {"message_text_font", &F_MessageTextFont, 4, 0},
      {"message_button_font", &F_MessageButtonFont, 4, 0},
      {"message_input_font", &F_MessageInputFont, 4, 0},
      {"message_mouse_color", &F_MessageMouseColor, 1, 0},
      {"message_input_color", &F_MessageInputColor, 1, 0},
      {"message_position", &F_MessagePosition, 2, 0},
      {"message_size", &F_MessageSize, 2, 0},
      {"message_caption", &F_MessageCaption, 2, 0},
      {"show_menu", &F_ShowMenu, 2, 0},
      {"show_menu_pos", &F_ShowMenuPos, 4, 0},
      {"get_integer", &F_GetInteger, 2, 0},
      {"get_integer_async", &F_GetInputAsync, 2, 0},
      {"get_string", &F_GetString, 2, 0},
      {"get_string_async", &F_GetInputAsync, 2, 0},
      {"get_login_async", &F_GetLoginAsync, 2, 0},
      {"get_color", &F_GetColor, 1, 0},
      {"get_open_filename", &F_GetOpenFilename, 2, 0},
      {"get_save_filename", &F_GetSaveFilename, 2, 0},
      {"get_open_filename_ext", &F_GetOpenFilenameExt, 4, 0},
      {"get_save_filename_ext", &F_GetSaveFilenameExt, 4, 0},
      {"get_directory", &F_GetDirectory, 1, 0},
      {"get_directory_alt", &F_GetDirectoryAlt, 2, 0},
  };
  Builtin_AddRows(kRows);
}


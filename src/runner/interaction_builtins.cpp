// The interaction group's rows in their order: the handlers live with what they change (the
// dialogs in input, the highscore table in input, its drawing in actions; the one that reads the
// runner's score here), and each library hands in its rows of the group.
#include "runner/interaction_builtins.h"

#include "actions/actions_install.h"
#include "input/highscore.h"
#include "input/input_install.h"
#include "runner/main_loop.h"
#include "runtime/builtin_kit.h"
#include "runtime/services.h"

namespace {

// The runner's score goes into the input's table.
RZL_BUILTIN(F_HighscoreAddCurrent) {
  Highscore_Add("DEFAULT", g_RunState.score);
  IO_Clear();
}

constexpr BuiltinRow kRunnerRows[] = {
    {"highscore_add_current", &F_HighscoreAddCurrent, 0, 0},
};

constexpr const char* kOrder[] = {
    "splash_set_caption",
    "splash_set_fullscreen",
    "splash_set_size",
    "splash_set_adapt",
    "splash_set_border",
    "splash_set_top",
    "splash_set_color",
    "splash_set_main",
    "splash_set_scale",
    "splash_set_cursor",
    "splash_set_interrupt",
    "splash_set_stop_key",
    "splash_set_stop_mouse",
    "splash_show_video",
    "splash_show_image",
    "splash_show_text",
    "show_image",
    "show_video",
    "show_text",
    "show_message",
    "show_question",
    "show_message_async",
    "show_question_async",
    "show_error",
    "show_info",
    "load_info",
    "highscore_show",
    "highscore_set_background",
    "highscore_set_border",
    "highscore_set_font",
    "highscore_set_strings",
    "highscore_set_colors",
    "highscore_show_ext",
    "highscore_clear",
    "highscore_add",
    "highscore_add_current",
    "highscore_value",
    "highscore_name",
    "draw_highscore",
    "show_message_ext",
    "message_background",
    "message_button",
    "message_alpha",
    "message_text_font",
    "message_button_font",
    "message_input_font",
    "message_mouse_color",
    "message_input_color",
    "message_position",
    "message_size",
    "message_caption",
    "show_menu",
    "show_menu_pos",
    "get_integer",
    "get_integer_async",
    "get_string",
    "get_string_async",
    "get_login_async",
    "get_color",
    "get_open_filename",
    "get_save_filename",
    "get_open_filename_ext",
    "get_save_filename_ext",
    "get_directory",
    "get_directory_alt",
};

}  // namespace

void Interaction_RegisterFunctions() {
  DialogBuiltins_TakeCaption();
  Builtin_AddRowsInOrder(kOrder, {kInputDialogRows, kInputInteractionRows, kActionsInteractionRows,
                                  BuiltinRowSpan_Of(kRunnerRows)});
}

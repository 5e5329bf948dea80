/*
 * Implements the script dialogs: messages, questions, text input, logins and file choosers, plus
 * legacy calls that only print a line. Values shown as message or preset text pass through
 * DialogText, then go to the dialog layer with the game's caption. Blocking calls return the
 * player's answer, while the async ones return the number the dialog layer gives them. The splash
 * and show calls merely record settings in one shared structure. The table at the end binds the
 * script names to these functions.
 */
#include "input/dialog_builtins.h"

#include <cstring>

#include "archive/archive_header.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "input/dialogs.h"
#include "input/input_install.h"
#include "platform/dialog_window.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace dialog_builtins {

namespace {
// Written by the splash setters and the show builtins alike, so the latest call wins. The only
// value read back here is fullscreen, from which ShowFullscreen derives main.
SplashSettings g_splash;

const char* Caption() { return Dialog_Caption(); }
}  // namespace

// The field is a template argument, so each flag gets a function of its own with the plain builtin
// signature that a table row needs.
template <bool SplashSettings::*Field>
RZL_BUILTIN(F_SplashSetFlag) {
  g_splash.*Field = Arg_GetBool(args, 0);
}
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::fullscreen>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::adapt>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::border>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::top>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::main>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::cursor>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::interrupt>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::stopKey>);
template RZL_BUILTIN(F_SplashSetFlag<&SplashSettings::stopMouse>);

// A dialog's text: the value's printed form, with "#" as a line break (and "\#" as "#") in games
// without layers.
std::string DialogText(const RValue* value) {
  size_t capacity = 16;
  // Only a starting size: Value_ToString receives the addresses of the block, cursor and capacity
  // so that it can replace the block with a larger one. After the call only the variable block may
  // be used, not an earlier copy of the pointer.
  char* block = static_cast<char*>(MEMORY_ALLOC(capacity, false));
  block[0] = 0;
  char* cursor = block;
  Value_ToString(&cursor, &block, &capacity, value);
  // Works in place on the block, so it has to run before the text is copied out.
  if (!Version2Mode) String_ConvertHashNewlines(block);
  std::string text = block;
  Memory_Free(block);
  return text;
}

// The text goes through "%s" so that a percent sign in it is printed and not taken as a format.
void Line(const char* text) { DebugConsole.Output("%s", text); }

// ---- Splash and show: settings kept, nothing shown ----

RZL_BUILTIN(F_SplashSetCaption) { g_splash.caption = Arg_GetString(args, 0); }
RZL_BUILTIN(F_SplashSetSize) {
  g_splash.width = Arg_GetInt32(args, 0);
  g_splash.height = Arg_GetInt32(args, 1);
}
RZL_BUILTIN(F_SplashSetColor) { g_splash.colour = Arg_GetInt32(args, 0); }
RZL_BUILTIN(F_SplashSetScale) { g_splash.scale = Arg_GetReal(args, 0); }

// (file name, loop or delay): read, then nothing to show.
RZL_BUILTIN(F_SplashShow) {
  Arg_GetString(args, 0);
  Arg_GetReal(args, 1);
  IO_Clear();
}

// Sets main to the opposite of fullscreen, replacing what splash_set_fullscreen and
// splash_set_main stored: an argument of true gives fullscreen true and main false.
void ShowFullscreen(const RValue* args) {
  g_splash.fullscreen = Arg_GetBool(args, 1);
  g_splash.main = !g_splash.fullscreen;
}

// show_image (file name, full screen, delay) and show_video (file name, full screen, loop).
RZL_BUILTIN(F_ShowImageOrVideo) {
  ShowFullscreen(args);
  Arg_GetReal(args, 2);
  Arg_GetString(args, 0);
  IO_Clear();
}

// show_text (file name, full screen, colour, delay).
RZL_BUILTIN(F_ShowText) {
  ShowFullscreen(args);
  // Overwrites the colour from splash_set_color; there is one colour for both.
  g_splash.colour = Arg_GetInt32(args, 2);
  Arg_GetReal(args, 3);
  Arg_GetString(args, 0);
  IO_Clear();
}

// ---- Messages and questions ----

RZL_BUILTIN(F_ShowMessage) {
  const std::string text = DialogText(&args[0]);
  Dialog_Message(Caption(), text.c_str());
  // Comes after the dialog has returned, so that it also covers input state gathered while the
  // dialog was open.
  IO_Clear();
}

RZL_BUILTIN(F_ShowQuestion) {
  const std::string text = DialogText(&args[0]);
  Result_Bool(result, Dialog_Question(Caption(), text.c_str()));
  IO_Clear();
}

RZL_BUILTIN(F_ShowMessageAsync) {
  const std::string text = DialogText(&args[0]);
  // The number returned identifies the dialog and is not the player's answer, since this call does
  // not wait for one.
  Result_Real(result, Dialog_ShowMessageAsync(Caption(), text.c_str()));
  IO_Clear();
}

RZL_BUILTIN(F_ShowQuestionAsync) {
  const std::string text = DialogText(&args[0]);
  Result_Real(result, Dialog_ShowQuestionAsync(Caption(), text.c_str()));
  IO_Clear();
}

RZL_BUILTIN(F_ShowError) {
  // The second argument decides whether the error is fatal; false reports it and lets the game go
  // on.
  Error_Report(Arg_GetString(args, 0), Arg_GetBool(args, 1));
  if (ArchiveHeader_DebuggerTags()) g_DevTools.addDebugTag(1, "Show error");
}

// ---- Text input ----

RZL_BUILTIN(F_GetString) {
  // The preset may be any value and is printed as text, while the prompt is read as a string and
  // gets no "#" conversion here.
  const std::string preset = DialogText(&args[1]);
  std::string answer;
  const bool ok = Dialog_InputQuery(Caption(), Arg_GetString(args, 0), preset.c_str(), &answer);
  // A cancelled dialog gives the same empty string as an empty answer, so scripts cannot tell them
  // apart.
  Result_String(result, ok ? answer.c_str() : "");
  IO_Clear();
}

RZL_BUILTIN(F_GetInteger) {
  const std::string preset = DialogText(&args[1]);
  std::string answer;
  // On cancel no result is set, so the script sees whatever the caller put there beforehand, not
  // the preset.
  if (Dialog_InputQuery(Caption(), Arg_GetString(args, 0), preset.c_str(), &answer)) {
    Result_Real(result, Dialog_LeadingNumber(answer.c_str()));
  }
  IO_Clear();
}

// Serves both get_string_async and get_integer_async; nothing here tells the dialog layer which of
// the two was called.
RZL_BUILTIN(F_GetInputAsync) {
  const std::string preset = DialogText(&args[1]);
  Result_Real(result, Dialog_InputQueryAsync(Caption(), Arg_GetString(args, 0), preset.c_str()));
}

RZL_BUILTIN(F_GetLoginAsync) {
  // Copied before the second argument is read, so the name does not depend on how long the pointer
  // from Arg_GetString stays valid.
  const std::string user = Arg_GetString(args, 0);
  Result_Real(result, Dialog_GetLoginAsync(user.c_str(), Arg_GetString(args, 1)));
}

// ---- File choosers ----

bool HasExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // The dot must lie in the file name and not be its first character. In "/a.b/file" the dot comes
  // before the last slash, and in "/home/.cfg" it directly follows it, so both count as having
  // none; "/home/a.txt" has one. Without a slash any dot counts.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

void ChooseFile(RValue& result, const RValue* args, bool save, bool ext) {
  const std::string filter = Arg_GetString(args, 0);
  const std::string name = Arg_GetString(args, 1);
  // Only the ext builtins have arguments 2 and 3; the short forms are registered with two, so
  // reading further would run past their arguments.
  const std::string folder = ext ? Arg_GetString(args, 2) : "";
  const std::string title = ext ? Arg_GetString(args, 3) : "";
  std::string path;
  Window_LeaveFullscreenForDialog();
  // The order matters: a headless run stops at the first test and never opens a chooser. An empty
  // path counts as a cancel even if the chooser reported success.
  const bool chosen =
      !g_ConsoleSettings.headless &&
      PlatformDialogs_ChooseFile(save, filter.c_str(), name.c_str(), folder.c_str(), title.c_str(), &path) &&
      !path.empty();
  if (chosen) {
    // Only for saving, since a file to open must keep the name it has: "level" with the filter
    // "Levels|*.lvl" becomes "level.lvl".
    if (save && !HasExtension(path)) {
      const std::string extension = Interaction_DefaultExtension(filter.c_str());
      if (!extension.empty()) path += "." + extension;
    }
    // Done after the extension is added, so the path allowed is exactly the one the script
    // receives. Saving allows writing and opening allows reading.
    FileWhitelist_Add(save ? FileWhitelistKind::Write : FileWhitelistKind::Read, path.c_str(), false);
  }
  Result_String(result, chosen ? path.c_str() : "");
  IO_Clear();
}

RZL_BUILTIN(F_GetOpenFilename) { ChooseFile(result, args, false, false); }
RZL_BUILTIN(F_GetSaveFilename) { ChooseFile(result, args, true, false); }
RZL_BUILTIN(F_GetOpenFilenameExt) { ChooseFile(result, args, false, true); }
RZL_BUILTIN(F_GetSaveFilenameExt) { ChooseFile(result, args, true, true); }

// ---- Legacy builtins this platform does not have: their lines as they always read ----

RZL_BUILTIN(F_ShowInfo) {
  Line("show_info(str) not supported\n");
  IO_Clear();
}
RZL_BUILTIN(F_LoadInfo) {
  Line("load_info(str) not supported\n");
  Result_Real(result, 0);
}
RZL_BUILTIN(F_ShowMessageExt) {
  Line("show_message_ext(str,but1,but2,but3) not impleneted\n");
  // Answers 1, where the other numeric stubs answer 0.
  Result_Real(result, 1);
  IO_Clear();
}
// From here to message_caption the calls print their line and neither set a result nor keep the
// setting.
RZL_BUILTIN(F_MessageBackground) { Line("message_background(back) not impleneted\n"); }
RZL_BUILTIN(F_MessageButton) { Line("message_button(spr) not impleneted\n"); }
RZL_BUILTIN(F_MessageAlpha) { Line("message_alpha(alpha) not impleneted\n"); }
RZL_BUILTIN(F_MessageTextFont) { Line("message_text_font(name,size,color,style) not impleneted\n"); }
RZL_BUILTIN(F_MessageButtonFont) { Line("message_button_font(name,size,color,style) not impleneted\n"); }
RZL_BUILTIN(F_MessageInputFont) { Line("message_input_font(name,size,color,style) not impleneted\n"); }
RZL_BUILTIN(F_MessageMouseColor) { Line("message_mouse_color(col) not impleneted\n"); }
RZL_BUILTIN(F_MessageInputColor) { Line("message_input_color(col) not impleneted\n"); }
RZL_BUILTIN(F_MessagePosition) { Line("message_position(x,y) not impleneted\n"); }
RZL_BUILTIN(F_MessageSize) { Line("message_size(w,h)not impleneted\n"); }
RZL_BUILTIN(F_MessageCaption) { Line("message_caption(show,str) not impleneted\n"); }
RZL_BUILTIN(F_ShowMenu) {
  Line("show_menu(str,default) not implemented.\n");
  Result_Real(result, 0);
  IO_Clear();
}
RZL_BUILTIN(F_ShowMenuPos) {
  Line("show_menu_pos(X,Y,str,default) not implemented.\n");
  Result_Real(result, 0);
  IO_Clear();
}
RZL_BUILTIN(F_GetColor) {
  Line("get_color(def) is not implemented\n");
  Result_Real(result, 0);
  IO_Clear();
}
RZL_BUILTIN(F_GetDirectory) {
  Line("get_directory(dname) not implemented.\n");
  Result_String(result, "");
  IO_Clear();
}
RZL_BUILTIN(F_GetDirectoryAlt) {
  Line("get_directory_alt(capt,root) not implemented.\n");
  Result_String(result, "");
  IO_Clear();
}

}  // namespace dialog_builtins

// Takes the caption from the archive header, so the header has to be loaded before this is called.
void DialogBuiltins_TakeCaption() { Dialog_SetCaption(ArchiveHeader_Caption()); }

// Takes the extension of the first pattern that has a dot after the first bar: "Text|*.txt;*.md"
// gives "txt", and "v1.0 saves|*.sav" gives "sav" because the description is skipped. No bar, no
// dot or a null filter gives an empty text, which makes ChooseFile leave the name alone.
std::string Interaction_DefaultExtension(const char* filter) {
  if (filter == nullptr) return std::string();
  const char* bar = std::strchr(filter, '|');
  if (bar == nullptr) return std::string();
  const char* dot = std::strchr(bar + 1, '.');
  if (dot == nullptr) return std::string();
  std::string extension;
  // Later dots do not end the extension, so "*.tar.gz" gives "tar.gz".
  for (const char* p = dot + 1; *p != '\0' && *p != '|' && *p != ';' && *p != ' '; ++p) extension += *p;
  // A wildcard is no usable extension: "All|*.*" yields "*" and is turned into an empty text.
  return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

// The dialogs' rows of the interaction group; the runner keeps the group's order.
namespace {
using namespace dialog_builtins;
using S = SplashSettings;
// Several names share one function, such as the three splash_show rows, so changing that function
// changes them all. The third field is the argument count; the two file choosers ending in _ext
// need 4 because ChooseFile reads args 2 and 3 for them.
const BuiltinRow kInteractionGroupRows[] = {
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
}  // namespace
const BuiltinRowSpan kInputDialogRows = BuiltinRowSpan_Of(kInteractionGroupRows);

/*
 * Thin wrappers that let scripts reach the platform's window, process and clipboard functions:
 * they read from args and, where there is an answer, write it to result. Each AddRows function
 * passes one static table, pairing script names with these wrappers, to Builtin_AddRows.
 */
#include "world/desktop_builtins.h"

#include <string>

#include "platform/desktop_session.h"
#include "platform/window_sdl.h"
#include "runtime/builtin_kit.h"

namespace {

RZL_BUILTIN(F_WindowHandle) { Result_Pointer(result, PlatformWindow_Handle()); }
RZL_BUILTIN(F_WindowDevice) { Result_Pointer(result, PlatformGL_CurrentContext()); }

// No real-time class: the highest level is the lowest nice value, which needs a privilege.
RZL_BUILTIN(F_SetProgramPriority) { ProcessPriority_Set(Arg_GetInt32(args, 0)); }
// The bytes go to the window unchanged.
RZL_BUILTIN(F_SetApplicationTitle) { PlatformWindow_SetTitle(Arg_GetString(args, 0)); }

RZL_BUILTIN(F_ClipboardHasText) { Result_Bool(result, Clipboard_HasText()); }
RZL_BUILTIN(F_ClipboardGetText) { Result_String(result, Clipboard_GetText().c_str()); }
RZL_BUILTIN(F_ClipboardSetText) {
  // The string is fetched only when an argument was passed, so a call with none never reads args.
  // A missing argument and a null string end the same way: the result is 0 and the clipboard keeps
  // its contents.
  const char* text = argc >= 1 ? Arg_GetString(args, 0) : nullptr;
  if (text == nullptr) {
    Result_Real(result, 0);
    return;
  }
  Clipboard_SetText(text);
}

}  // namespace

void DesktopBuiltins_AddHandleRows() {
  static const BuiltinRow kRows[] = {
      {"window_handle", F_WindowHandle, 0, 0},
      {"window_device", F_WindowDevice, 0, 0},
  };
  Builtin_AddRows(kRows);
}

void DesktopBuiltins_AddProcessRows() {
  static const BuiltinRow kRows[] = {
      {"set_program_priority", F_SetProgramPriority, 1, 0},
      {"set_application_title", F_SetApplicationTitle, 1, 0},
  };
  Builtin_AddRows(kRows);
}

void DesktopBuiltins_AddClipboardRows() {
  static const BuiltinRow kRows[] = {
      {"clipboard_has_text", F_ClipboardHasText, 0, 0},
      {"clipboard_set_text", F_ClipboardSetText, 1, 0},
      {"clipboard_get_text", F_ClipboardGetText, 0, 0},
  };
  Builtin_AddRows(kRows);
}

// The window, clipboard and process builtins, registered among the miscellaneous builtins in three
// runs: the window's handles, the program's priority and title, the clipboard.
#pragma once

void DesktopBuiltins_AddHandleRows();     // window_handle, window_device
void DesktopBuiltins_AddProcessRows();    // set_program_priority, set_application_title
void DesktopBuiltins_AddClipboardRows();  // clipboard_has_text, clipboard_set_text, clipboard_get_text

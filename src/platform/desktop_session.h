// What the window, clipboard and process builtins ask of the desktop: the clipboard as UTF-8 text,
// the main thread's scheduling priority, the window's input focus and the GL context in use.
#pragma once
#include <cstdint>
#include <string>

// Nothing of these reaches the clipboard before the video layer started: reads give no text and
// writes change nothing.
bool Clipboard_HasText();
std::string Clipboard_GetText();
// An empty text empties the clipboard.
void Clipboard_SetText(const char* utf8);

// The nice value a script priority level asks for: 1, 2, 3 give -5, -10, -20; -1, -2, -3 give 5, 10,
// 19; anything else 0. No level reaches a real-time scheduling class.
int32_t ProcessPriority_NiceOf(int32_t level);
// Asks for the level's nice value on the calling thread (threads started later inherit it). A
// refusal (raising the priority needs a privilege) is ignored. Answers the nice value asked for.
int32_t ProcessPriority_Set(int32_t level);

// Whether the main window holds the keyboard focus; false without a window.
bool Window_HasFocus();
// The GL context current on the calling thread, null when none.
void* PlatformGL_CurrentContext();

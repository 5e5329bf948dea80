// The desktop dialogs a game asks for: a yes/no question, a message, one line of text, a login and
// the open and save file choosers. Every one blocks until answered; where none can be shown it
// answers as cancelled.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// They sit in a file of their own (platform/dialog_window.cpp), so a test program can link its own
// dialogs in place of them.
// 1 Yes, 0 No (or closed); -1 when nothing could be shown.
int32_t PlatformDialogs_Question(const char* caption, const char* prompt);
// False when nothing could be shown.
bool PlatformDialogs_Message(const char* caption, const char* text);
// False when cancelled or not shown; *answer is left alone then.
bool PlatformDialogs_Input(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
bool PlatformDialogs_Login(const char* defaultUser, const char* defaultPassword, std::string* user,
                           std::string* password);
// filter: descriptions and patterns alternating, separated by "|"; folder and title may be empty.
bool PlatformDialogs_ChooseFile(bool save, const char* filter, const char* defaultName, const char* folder,
                                const char* title, std::string* path);

// The chooser's command line for one program ("zenity" or "kdialog"; platform/dialog_chooser.cpp).
std::vector<std::string> PlatformDialogs_ChooserArguments(const char* program, bool save, const char* filter,
                                                          const char* defaultName, const char* folder,
                                                          const char* title);

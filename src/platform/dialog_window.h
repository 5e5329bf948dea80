// The desktop dialogs a game asks for: a yes/no question, a message, one line of text, a login and
// the open and save file choosers. Every one blocks until answered; where none can be shown it
// answers as cancelled.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DialogBackend {
  // 1 Yes, 0 No (or closed); -1 when nothing could be shown.
  int32_t (*question)(const char* caption, const char* prompt);
  // False when nothing could be shown.
  bool (*message)(const char* caption, const char* text);
  // False when cancelled or not shown; *answer is left alone then.
  bool (*input)(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
  bool (*login)(const char* defaultUser, const char* defaultPassword, std::string* user, std::string* password);
  // filter: descriptions and patterns alternating, separated by "|"; folder and title may be empty.
  bool (*chooseFile)(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                     std::string* path);
};

// The dialogs in use: the desktop's unless a test handed in its own.
const DialogBackend& PlatformDialogs_Backend();
// Null puts the desktop's back.
void PlatformDialogs_SetBackend(const DialogBackend* backend);

// The chooser's command line for one program ("zenity" or "kdialog"); exposed for tests.
std::vector<std::string> PlatformDialogs_ChooserArguments(const char* program, bool save, const char* filter,
                                                          const char* defaultName, const char* folder,
                                                          const char* title);

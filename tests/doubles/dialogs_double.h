// The desktop dialogs, linked into a test program in place of the platform's (dialogs_double.cpp):
// a test hands in a fake desktop; with none, nothing can be shown.
#pragma once
#include <cstdint>
#include <string>

struct FakeDialogs {
  int32_t (*question)(const char* caption, const char* prompt);
  bool (*message)(const char* caption, const char* text);
  bool (*input)(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
  bool (*login)(const char* defaultUser, const char* defaultPassword, std::string* user, std::string* password);
  bool (*chooseFile)(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                     std::string* path);
};
// Null: no desktop.
void DialogsDouble_Use(const FakeDialogs* fake);

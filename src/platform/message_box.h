// A plain desktop message box.
#pragma once
#include <cstdint>

// Shows `text` titled `caption` with one OK button, modal and without an owner window; returns when
// it is closed. Answers 1 (OK) once the box was shown, 0 when none could be shown (no display, no
// fonts); the text then goes to standard error.
int32_t Platform_ShowMessageBox(const char* text, const char* caption);

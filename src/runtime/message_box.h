#pragma once
#include <cstdint>

// The runner's notice box: leaves exclusive full screen, then shows the text with the runner's
// caption and an OK button until the user closes it. Nothing is shown under -headless. Answers the
// box's answer, which callers may ignore (0 when nothing was shown).
int32_t ShowMessageBoxUtf8(const char* text);

// Where the caption comes from (the window layer hands in the caption the game set); "" without one.
using MessageCaptionFn = const char* (*)();
void MessageBox_SetCaptionSource(MessageCaptionFn source);
// The box itself: the platform's desktop message box unless a test hands in its own (null restores).
using MessageBoxFn = int32_t (*)(const char* text, const char* caption);
void MessageBox_SetService(MessageBoxFn service);

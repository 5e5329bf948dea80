#pragma once
#include <cstdint>

// The runner's notice box: leaves exclusive full screen, then shows the text with the runner's
// caption (g_Services.windowCaption) and an OK button until the user closes it. Nothing is shown under -headless. Answers the
// box's answer, which callers may ignore (0 when nothing was shown).
int32_t ShowMessageBoxUtf8(const char* text);

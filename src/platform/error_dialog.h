// The "Code Error" dialog as a desktop message box.
#pragma once
#include <cstdint>

// Shows `text` with Abort, Ignore (only when `mayIgnore`) and Copy; Copy puts the text on the
// clipboard and shows the box again. Answers 1 for Abort, 0 for Ignore. Needs no window; when no box
// can be shown (no display, no fonts) the text goes to standard error and the answer is Ignore when
// the error may be ignored, Abort otherwise.
int32_t Platform_ShowErrorDialog(const char* text, bool mayIgnore);

// The desktop's message box and error dialog, linked into a test program in place of the
// platform's (desktop_boxes_double.cpp). A box goes to the recorder the test set; with none set it
// is answered as when no box can be shown: the text goes to standard error, nobody pressed a button.
#pragma once
#include <cstdint>

using MessageBoxRecorder = int32_t (*)(const char* text, const char* caption);
using ErrorDialogRecorder = int32_t (*)(const char* text, bool mayIgnore);

// Null stops recording.
void DesktopBoxes_RecordMessageBoxes(MessageBoxRecorder recorder);
void DesktopBoxes_RecordErrorDialogs(ErrorDialogRecorder recorder);

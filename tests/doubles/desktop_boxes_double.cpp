/*
 * Hands each box to a function a test set or prints its text, using two independent atomic slots
 * so that one thread may set a recorder while another raises a box.
 */
#include "doubles/desktop_boxes_double.h"

#include <atomic>
#include <cstdio>

#include "platform/error_dialog.h"
#include "platform/message_box.h"

namespace {

std::atomic<MessageBoxRecorder> g_messageBoxes{nullptr};
std::atomic<ErrorDialogRecorder> g_errorDialogs{nullptr};

}  // namespace

void DesktopBoxes_RecordMessageBoxes(MessageBoxRecorder recorder) { g_messageBoxes.store(recorder); }
void DesktopBoxes_RecordErrorDialogs(ErrorDialogRecorder recorder) { g_errorDialogs.store(recorder); }

int32_t Platform_ShowMessageBox(const char* text, const char* caption) {
  // Loaded once into a local, so the pointer tested is the one called even if the slot is cleared
  // in between.
  if (MessageBoxRecorder recorder = g_messageBoxes.load()) return recorder(text, caption);
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  return 0;
}

int32_t Platform_ShowErrorDialog(const char* text, bool mayIgnore) {
  if (ErrorDialogRecorder recorder = g_errorDialogs.load()) return recorder(text, mayIgnore);
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  return mayIgnore ? 0 : 1;  // ignored when it may be, else Abort
}

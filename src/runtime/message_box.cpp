/*
 * Shows a message through a replaceable box function after leaving full screen; a headless run
 * hands the text to the console instead and answers 0, and null texts become empty strings.
 */
#include "runtime/message_box.h"

#include "platform/message_box.h"
#include "runtime/console.h"
#include "runtime/services.h"

namespace {

MessageBoxFn g_messageBox = Platform_ShowMessageBox;

}  // namespace

void MessageBox_SetService(MessageBoxFn service) {
  g_messageBox = service != nullptr ? service : Platform_ShowMessageBox;
}

int32_t ShowMessageBoxUtf8(const char* text) {
  Window_LeaveFullscreenForDialog();
  if (g_ConsoleSettings.headless) {
    Console_HeadlessNotice(text);
    return 0;
  }
  const char* caption = g_Services.windowCaption();
  return g_messageBox(text != nullptr ? text : "", caption != nullptr ? caption : "");
}

/*
 * Leaves full screen, then shows a message in the platform's box; headless runs only pass it to
 * the console and answer 0.
 */
#include "runtime/notice_box.h"

#include "platform/message_box.h"
#include "runtime/console.h"
#include "runtime/services.h"

int32_t ShowMessageBoxUtf8(const char* text) {
  Window_LeaveFullscreenForDialog();
  if (g_ConsoleSettings.headless) {
    Console_HeadlessNotice(text);
    return 0;
  }
  const char* caption = g_Services.windowCaption();
  return Platform_ShowMessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "");
}

/*
 * Connects the window to the main loop: its functions go into g_Services, and what a pump reports
 * becomes a pause request, a quit or both, the pause first.
 */
#include "runner/window_services.h"

#include "input/window.h"
#include "runner/main_loop.h"
#include "runner/platform_layer.h"
#include "runtime/services.h"

void Runner_InstallWindowServices() {
  g_Services.processMessages = &Runner_ProcessMessages;
  g_Services.postQuit = &Window_PostQuit;
  g_Services.windowCaption = &Window_GetCaption;
  // The window record's own flag, which its focus events keep.
  g_Services.windowActive = &Window_IsActive;
}

void Runner_ProcessMessages() {
  const WindowPumpResult result = Window_ProcessMessages();
  if (result.deactivated) Platform_RequestPause();
  if (result.quit) Run_QuitPumped();
}

#include "actions/screen_save.h"

#include "runtime/error.h"
#include "gfx/screen_snapshot.h"

bool Command_ScreenSave(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    Error_Report("Trying to save screen to empty image file name.", false);
    return false;
  }
  // The graphics back end maps the name into the save area; without a device nothing is written.
  return Graphics_Screen_SavePng(name);
}

// The builtins through which a game talks to the player outside the room: message boxes, questions,
// text input, file choosers, the error dialog, the legacy splash and show builtins. Their rows are
// the runner's (the interaction group's order).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/builtin_kit.h"

// What save dialogs append to a name without an extension: the text after the first "." that
// follows the first "|" of the filter ("" when none).
std::string Interaction_DefaultExtension(const char* filter);

namespace dialog_builtins {

struct SplashSettings {
  std::string caption;
  bool fullscreen = false;
  int32_t width = 640;
  int32_t height = 480;
  bool adapt = true;
  bool border = true;
  bool top = true;
  int32_t colour = 0;
  bool main = true;
  double scale = -1.0;
  bool cursor = true;
  bool interrupt = true;
  bool stopKey = true;
  bool stopMouse = true;
};

// Made for each flag of SplashSettings.
template <bool SplashSettings::*Field>
RZL_BUILTIN(F_SplashSetFlag);
RZL_BUILTIN(F_SplashSetCaption);
RZL_BUILTIN(F_SplashSetSize);
RZL_BUILTIN(F_SplashSetColor);
RZL_BUILTIN(F_SplashSetScale);
RZL_BUILTIN(F_SplashShow);
RZL_BUILTIN(F_ShowImageOrVideo);
RZL_BUILTIN(F_ShowText);
RZL_BUILTIN(F_ShowMessage);
RZL_BUILTIN(F_ShowQuestion);
RZL_BUILTIN(F_ShowMessageAsync);
RZL_BUILTIN(F_ShowQuestionAsync);
RZL_BUILTIN(F_ShowError);
RZL_BUILTIN(F_GetString);
RZL_BUILTIN(F_GetInteger);
RZL_BUILTIN(F_GetInputAsync);
RZL_BUILTIN(F_GetLoginAsync);
RZL_BUILTIN(F_GetOpenFilename);
RZL_BUILTIN(F_GetSaveFilename);
RZL_BUILTIN(F_GetOpenFilenameExt);
RZL_BUILTIN(F_GetSaveFilenameExt);
RZL_BUILTIN(F_ShowInfo);
RZL_BUILTIN(F_LoadInfo);
RZL_BUILTIN(F_ShowMessageExt);
RZL_BUILTIN(F_MessageBackground);
RZL_BUILTIN(F_MessageButton);
RZL_BUILTIN(F_MessageAlpha);
RZL_BUILTIN(F_MessageTextFont);
RZL_BUILTIN(F_MessageButtonFont);
RZL_BUILTIN(F_MessageInputFont);
RZL_BUILTIN(F_MessageMouseColor);
RZL_BUILTIN(F_MessageInputColor);
RZL_BUILTIN(F_MessagePosition);
RZL_BUILTIN(F_MessageSize);
RZL_BUILTIN(F_MessageCaption);
RZL_BUILTIN(F_ShowMenu);
RZL_BUILTIN(F_ShowMenuPos);
RZL_BUILTIN(F_GetColor);
RZL_BUILTIN(F_GetDirectory);
RZL_BUILTIN(F_GetDirectoryAlt);

}  // namespace dialog_builtins

// The platform builtins (registered with the Tavi group): opening URLs and launching another game.
#pragma once
#include <cstdint>

// url_open's rule: a text without a scheme (or with a drive letter) names a file of the save area or
// the program folder, opened as a file URL; "file:/" URLs are refused; anything else is handed to
// Platform_OpenURL. 0 when the opener started or the text was refused with a message, 1 when opening
// failed.
double PlatformBuiltins_OpenUrl(const char* url);
// kwg_player_run: asks the restart loop for the game archive of the program folder named by `game`,
// with its save folder mapped into the save area. False, with a non-fatal error and nothing changed,
// for a file outside the program folder, one that is not an archive, or a save folder that leaves
// the save area.
bool PlatformBuiltins_RunGame(const char* game, const char* saveFolder);

void PlatformBuiltins_RegisterFunctions();
// The platform layer's slots and the platform constants' registrar.
void PlatformBuiltins_FillTables();

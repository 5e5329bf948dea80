// The builtins through which a game talks to the player outside the room: message boxes, questions,
// text input, file choosers, the error dialog, the legacy splash, show and message builtins and the
// highscore table. The input library's keyboard and mouse builtins close the family.
#pragma once
#include <string>

// Takes the game's display name as the dialogs' caption and registers the runner's part of the
// family (everything before the keyboard builtins).
void Interaction_RegisterFunctions();

// What save dialogs append to a name without an extension: the text after the first "." that
// follows the first "|" of the filter ("" when none).
std::string Interaction_DefaultExtension(const char* filter);

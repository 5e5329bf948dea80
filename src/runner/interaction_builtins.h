// The builtins through which a game talks to the player outside the room: message boxes, questions,
// text input, file choosers, the error dialog, the legacy splash, show and message builtins and the
// highscore table. The input library's keyboard and mouse builtins close the family.
#pragma once

// Takes the game's display name as the dialogs' caption and registers the runner's part of the
// family (everything before the keyboard builtins).
void Interaction_RegisterFunctions();

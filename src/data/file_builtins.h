// The file builtins: binary and text file slots, the legacy single file, the directory listing, the
// file-system builtins, CSV, zip and the command-line parameters, registered together.
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"

// Registers the whole file family in its fixed order (slot tables cleared first).
void File_RegisterFunctions();
void BinFile_InitSlots();
void TextFile_InitSlots();
// At game end: writes back and closes every open binary and text file, the legacy file and the
// open INI, and ends the directory listing.
void File_CloseAll();

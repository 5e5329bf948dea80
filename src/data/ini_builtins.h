// The ini_* builtins and the three INI operations the compiled game calls directly. One INI is open
// at a time; opening another or closing writes the open one back when it changed.
#pragma once

class IniFile;

// The INI the builtins work on; null when none is open.
extern IniFile* IniOpenFile;

// A null name does nothing; otherwise the open INI is closed (written back) and the named file
// opened (save area first, then the program folder; missing: open and empty).
void Ini_Open(const char* name);
// Closes the open INI, then opens the text (null counts as empty); such an INI is never written.
void Ini_OpenFromString(const char* text);
// The serialised text of the open INI (a memory-manager block) after writing it back, null when
// none is open; *written (optional) is false when the write failed.
char* Ini_Close(bool* written = nullptr);
// The default, after a report, when no INI is open.
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
// Stored in "%f" form (six decimals, C locale).
void Ini_WriteReal(const char* section, const char* key, double value);
// Game end: writes back and closes the open INI, so a change made without ini_close is kept.
// false when the write failed.
bool Ini_CloseAll();

// Registers ini_open_from_string ... ini_section_delete, in the family's order, flag 0.
void Ini_RegisterFunctions();

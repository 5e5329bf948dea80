// The command-line parameter list, and the small start-up helpers of the file family.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class IniFile;

// The words of the command line in order (parameter_count, parameter_string); the command-line
// parser fills it.
void Parameters_Clear();
void Parameters_Add(const char* word);
int32_t Parameters_Count();
// The word, or an empty text outside the list.
std::string Parameters_Get(int32_t index);

// JSON text to structures for the secure map loaders: -1 when the text is not JSON; with a list id
// below 0 the value becomes a new map whose id is returned; otherwise an array's elements are added
// to that list and -1 is returned. Holds DsMutex while it builds.
int32_t Json_DecodeToDs(const char* text, int32_t listId);

// The game file chosen in an open-file dialog, or an empty text; this platform has no such dialog,
// so the runner reports the missing game instead.
std::string Runner_AskGameFile();

// The settings of options.ini's [Windows] section and what the command line fixed before it.
struct WindowsSectionSettings {
  bool createTexturesOnDemand = false;
  int32_t vertexBufferMethod = 0;
  bool vertexBufferMethodFromCommandLine = false;  // -multivb or -novb
  bool alternateSync = false;                      // -manualvsync switches it on first
  int32_t sleepMargin = 10;
  bool sleepMarginFromCommandLine = false;  // -sleepmargin
};
// Applies the section's keys to the settings (a null INI or a missing key changes nothing).
void Options_ReadWindowsSection(const IniFile* ini, WindowsSectionSettings* settings);

// Hands the recognised archive image to the file family; nothing to do on this platform.
void File_ArchiveImageLoaded(const void* image, size_t size);

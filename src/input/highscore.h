// The table of the ten best scores, kept in "hiscore.dat" in the save area. It is read when the
// builtins are registered and written at shutdown only when an entry was added since.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kHighscorePlaces = 10;
// A longer name is cut on a character boundary when stored: the reader refuses longer ones.
constexpr size_t kHighscoreNameLimit = 256;
extern const char* const kHighscoreFileName;

// What the highscore window would show with; kept for the builtins, the window itself is not shown.
struct HighscoreDisplaySettings {
  int32_t background = -1;
  bool border = true;
  int32_t backgroundColour = 0xF0FBFF;
  int32_t newEntryColour = 0xFF;
  int32_t otherEntriesColour = 0;
  std::string fontName = "Times New Roman";
  int32_t fontSize = 12;
  std::string caption = "Top Ten Players";
  std::string emptyName = "<nobody>";
  std::string closeHint = "press <Escape> to close";
};
HighscoreDisplaySettings& Highscore_Settings();

// Every entry becomes (the empty-entry name, 0); the changed flag stays as it is.
void Highscore_Clear();
// Behind the first entry whose value is below it; a value no entry is below is not added.
void Highscore_Add(const char* name, int32_t value);
// Places 1 to 10; others read 0 and "".
int32_t Highscore_GetValue(int32_t place);
const char* Highscore_GetName(int32_t place);
void Highscore_SetEntry(int32_t place, const char* name, int32_t value);
bool Highscore_Changed();

// The file's bytes for the table as it stands.
std::vector<uint8_t> Highscore_Serialize();
// Reads entries from the file's bytes; a foreign file or one whose stored length is beyond its size
// changes nothing, and a bad entry ends the reading there. Clears the changed flag.
void Highscore_Parse(const uint8_t* data, size_t size);
// "hiscore.dat" in the save area, read and written through the file layer.
void Highscore_Load();
void Highscore_SaveIfChanged();

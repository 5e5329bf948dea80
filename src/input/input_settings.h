// What the command line sets for the input: the recording of -record and -playback and
// -nodirectinput, through the setters below.
#pragma once
#include <string>

struct InputSettings {
  bool record = false;         // -record (reset at the start of every parse)
  bool playback = false;       // -playback (reset at the start of every parse)
  std::string recordFile;      // -record and -playback share it; kept across restarts
  bool noDirectInput = false;  // -nodirectinput
};
extern InputSettings g_InputSettings;
// Neither recording nor playing back (the start of every parse); the file is kept.
void Input_ClearRecording();
void Input_SetRecord(const std::string& file);
void Input_SetPlayback(const std::string& file);
void Input_SetNoDirectInput(bool on);

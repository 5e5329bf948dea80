// What the command line sets for the input: the recording of -record and -playback and
// -nodirectinput. Set directly by the option parser, like the other subsystems' settings.
#pragma once
#include <string>

struct InputSettings {
  bool record = false;         // -record (reset at the start of every parse)
  bool playback = false;       // -playback (reset at the start of every parse)
  std::string recordFile;      // -record and -playback share it; kept across restarts
  bool noDirectInput = false;  // -nodirectinput
};
extern InputSettings g_InputSettings;

// The game's sounds made from a folder of scores: effects are `<name>.score` in the folder and
// become `<name>.wav`; tracks are `music/NN-<name>.score` and become `music/NN-<name>.ogg`.
// `sounds.txt` lists what was made, one line each: "sound <index> <name> <file>" in asset order,
// then "track <number> <name> <file>" in track order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sound/score.h"
#include "tools/sound/synth.h"

namespace tsynth {

struct SoundFile {
  bool isTrack = false;
  int32_t index = 0;
  std::string name;
  std::string path;  // relative to the output folder
  std::vector<int16_t> samples;
  std::vector<uint8_t> bytes;  // the file's contents
};

// Renders a score and makes its file (WAV or Ogg Vorbis).
bool MakeSoundFile(const Score& score, SoundFile* out, std::string* error);

// Loads, renders and writes the whole folder into `outFolder` (made when missing), with
// sounds.txt. `made` (may be null) receives the files in list order.
bool BuildSoundSet(const std::string& scoreFolder, const std::string& outFolder, std::vector<SoundFile>* made,
                   std::string* error);

// The text of sounds.txt.
std::string SoundList(const std::vector<SoundFile>& files);

}  // namespace tsynth

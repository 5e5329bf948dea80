// The game's sounds made from a folder of scores: effects are `<name>.score` in the folder and
// become `<name>.wav`; tracks are `music/NN-<name>.score` and become `music/NN-<name>.ogg`; with
// them goes sounds.txt (tools/sound/sound_list.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sound/score.h"
#include "tools/sound/sound_list.h"
#include "tools/sound/synth.h"

namespace tsynth {

// Renders a score and makes its file (WAV or Ogg Vorbis).
bool MakeSoundFile(const Score& score, SoundFile* out, std::string* error);

// Loads, renders and writes the whole folder into `outFolder` (made when missing), with
// sounds.txt. `made` (may be null) receives the files in list order.
bool BuildSoundSet(const std::string& scoreFolder, const std::string& outFolder, std::vector<SoundFile>* made,
                   std::string* error);

}  // namespace tsynth

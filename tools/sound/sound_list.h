// The list of rendered sounds, sounds.txt beside them: one line per file, "sound <index> <name>
// <file>" in asset order, then "track <number> <name> <file>" in track order, the file relative to
// the list's folder. Reading it needs no Vorbis library, so the archive build can take the
// rendered effects (and copy the tracks) without linking the encoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tsynth {

struct SoundFile {
  bool isTrack = false;
  int32_t index = 0;
  std::string name;
  std::string path;             // relative to the output folder
  std::vector<int16_t> samples; // as rendered (empty when read back from a folder)
  std::vector<uint8_t> bytes;   // the file's contents
};

// The text of sounds.txt.
std::string SoundList(const std::vector<SoundFile>& files);

// Reads a folder's sounds.txt and the bytes of every file it names, in list order. False with a
// reason for a missing or malformed list, an index out of order, or a file that cannot be read.
bool ReadSoundFolder(const std::string& folder, std::vector<SoundFile>* out, std::string* error);

}  // namespace tsynth

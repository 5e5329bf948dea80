// Placeholder sounds and music for the game: a short silent WAV per sound of the archive, and
// sixteen short tones as the music folder's Ogg files. A synth replaces both later.
#pragma once
#include <string>
#include <vector>

#include "tools/archive_writer.h"

namespace lumarc {

struct SoundSet {
  std::vector<SoundSpec> sounds;    // the SOND chunk, by index
  std::vector<AudioDataSpec> data;  // the AUDO chunk: sound i plays data i
};

// Reads "index name" lines ('#' starts a comment); indices run from 0 without gaps.
bool SoundNames_Read(const std::string& path, std::vector<std::string>* out, std::string* error);

// One silent WAV (16-bit mono, 22050 Hz, 50 ms) per name: kind 0, volume 1, group 0.
SoundSet PlaceholderSounds_Make(const std::vector<std::string>& names);

// Writes music/00-tone.ogg to music/15-tone.ogg under `folder` (made when missing): one short tone
// each, a step of a scale apart. The same bytes every run. False with a reason.
bool PlaceholderMusic_Write(const std::string& folder, std::string* error);

}  // namespace lumarc

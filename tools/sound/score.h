// Scores: the text sources of the game's sound effects and music tracks. One file holds one sound:
// a header (what it is, its tempo, its level), a few voices (an oscillator or noise with an
// envelope) and each voice's notes. The format is described in game/assets/sound/README.md.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tsynth {

enum class Wave { Pulse, Triangle, Saw, Noise };

struct VoiceSpec {
  std::string name;
  Wave wave = Wave::Pulse;
  double duty = 0.5;          // pulse: the high part of a period
  bool shortNoise = false;    // noise: the 7-bit register (a metallic buzz) in place of the 15-bit one
  int32_t steps = 0;          // triangle and saw: quantised to this many levels (0: smooth)
  double volume = 0.5;
  double attackMs = 2.0;
  double decayMs = 100.0;     // time to fall (mostly) from the peak to the sustain level
  double sustain = 0.6;
  double releaseMs = 40.0;    // linear fall to silence after the gate closes
  double gate = 1.0;          // the part of a note's length the gate stays open
  double lowpassHz = 0.0;     // one-pole low-pass on the voice (0: off)
  double vibratoCents = 0.0;  // triangle vibrato depth
  double vibratoHz = 5.0;
  double vibratoDelayMs = 0.0;
  double sweepSemitones = 0.0;  // each note starts this far off its pitch and glides home
  double sweepMs = 0.0;
  double transpose = 0.0;       // semitones added to every note
  double pan = 0.0;             // tracks: the voice's place, -1 left to 1 right
};

struct NoteEvent {
  double startBeat = 0.0;
  double beats = 0.0;     // written length
  bool rest = false;
  double semitone = 0.0;  // MIDI-style: 60 is middle C, 69 is A 440 Hz
  double slideTo = 0.0;   // target semitone of a glide over the gate; equal to semitone when none
  double velocity = 1.0;
};

struct Score {
  std::string fileName;  // where it came from, for messages
  bool isTrack = false;  // a music track (loops) or a sound effect
  int32_t index = -1;    // the effect's asset index or the track's number
  std::string name;      // effect: the asset name; track: the part of the file name after the number
  double tempo = 120.0;  // beats per minute
  double beats = 0.0;    // track: the loop's length in beats
  double peakDb = -1.0;  // the rendered sound is scaled so its peak sits here (dBFS)
  double echoMs = 0.0;   // a feedback echo on the mix (0: none)
  double echoFeedback = 0.0;
  double echoMix = 0.0;
  std::vector<VoiceSpec> voices;
  std::vector<std::vector<NoteEvent>> notes;  // by voice
};

// Parses one score; false with a message naming the file and line on a fault.
bool ParseScore(const std::string& text, const std::string& fileName, Score* out, std::string* error);

// Reads every score of a folder: effects (`<name>.score`) by asset index, then tracks
// (`music/NN-<name>.score`) by number. The effect indices and the track numbers must each run 0,
// 1, 2 ... without a gap, and a file's name must agree with its header.
bool LoadScores(const std::string& folder, std::vector<Score>* out, std::string* error);

}  // namespace tsynth

// The loudest moment of a fight: the music at its default gain under the effects that the fight
// starts in one step, together with those of the steps just before it that still ring. The game's
// mixer adds voices and clips at full scale, so the sum of a stack must stay below it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tsynth {

// A step of the game is a sixtieth of a second: 735 samples at 44,100 Hz.
constexpr int32_t kSamplesPerStep = 735;

// An effect (its asset name) at a pitch.
struct StackPlay {
  std::string effect;
  double pitch = 1.0;
};

// One voice of a stack: one of `plays`, started `step` steps after the stack's first.
struct StackVoice {
  std::vector<StackPlay> plays;
  int32_t step = 0;
};

struct SoundStack {
  std::string what;
  std::vector<StackVoice> voices;
  bool music = true;  // false where the fight has stopped the music (a side lost its last point)
};

// The stacks a fight can play, from the combat flow's timing: a placement and the hurt it causes,
// the line check 10 steps after a clean placement or 30 after a hurting one, and the next round's
// first press 31 steps after a check that hurt the monster.
const std::vector<SoundStack>& FightStacks();

// The gain of a music track at the game's default volumes (track volume 0.5 x music volume 1).
constexpr double kDefaultMusicGain = 0.5;

struct StackPeak {
  std::string what;
  std::string loudest;  // the effects and pitches of the loudest choice
  double peak = 0.0;    // against full scale (1.0 = 32768)
};

// The peak of every stack: the largest sum of its voices, sample by sample, over every choice of
// play (a pitch plays the effect resampled, read with linear interpolation), plus the
// music's peak at `musicGain` where the music plays (any moment of a loop may meet the effects'
// loudest). `effects` holds each effect's samples by asset name; false with a reason when a stack
// names an effect that is missing.
bool MeasureStacks(const std::vector<SoundStack>& stacks, const std::map<std::string, std::vector<int16_t>>& effects,
                   double musicPeak, double musicGain, std::vector<StackPeak>* out, std::string* error);

// Decibels against full scale of a linear peak.
double PeakDb(double peak);

}  // namespace tsynth

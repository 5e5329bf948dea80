// The synth: renders a score to 16-bit samples at 44,100 Hz, an effect in mono and a track in
// stereo with each voice at its place. Only IEEE additions,
// multiplications and divisions in a fixed order (no library maths, no clock, noise from a shift
// register of our own), so every machine renders the same samples.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/sound/score.h"

namespace tsynth {

constexpr int32_t kSampleRate = 44100;

// 2 to the power x, from a fixed series (the library's exp may round differently elsewhere).
double Exp2(double x);

// An effect has one channel, a track two (left and right interleaved).
inline int32_t Channels(const Score& score) { return score.isTrack ? 2 : 1; }

// A track renders exactly its loop (beats at its tempo), with the tails of its last notes, its
// filters and its echo wrapped round to its start, so that its end leads into its start; an
// effect runs until its last note and echo have died away.
std::vector<int16_t> Render(const Score& score);

struct Levels {
  double peakDb = -200.0;  // the largest sample against full scale (32768)
  double rmsDb = -200.0;   // the mean power of the whole sound
  int32_t largestStep = 0; // the largest difference of two neighbouring samples of a channel
  int32_t loopStep = 0;    // the largest difference from a channel's last sample to its first
  double seconds = 0.0;
};
Levels MeasureLevels(const std::vector<int16_t>& samples, int32_t channels = 1);

// A RIFF WAVE image: PCM, mono, 16 bits, kSampleRate.
std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples);

}  // namespace tsynth

/*
 * Lays the voices of a stack over one another at their start offsets, tries every combination of
 * their plays and keeps the loudest. FightStacks supplies stacks made from the play lists at the
 * top; MeasureStacks checks their effect names, resamples each play with AtPitch, adds it to a
 * float mix and labels it with Describe. The float mix is never clipped, so a result above 1.0
 * shows how far a stack overshoots. PeakDb turns such a linear peak into decibels.
 */
#include "tools/sound/headroom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tsynth {

namespace {

// The plays of the tags a fight sounds, at the pitches the game gives them (a range by its ends and
// middle): PLACE 0.9 to 1.1, ALARM 0.8, the cursor's MOVE 0.7 to 1.1, SWAP 0.9 to 1.1.
std::vector<StackPlay> Plays(std::initializer_list<const char*> effects,
                             std::initializer_list<double> pitches = {1.0}) {
  std::vector<StackPlay> out;
  for (const char* e : effects) {
    for (const double p : pitches) out.push_back({e, p});
  }
  return out;
}

std::vector<StackPlay> Join(std::vector<StackPlay> a, const std::vector<StackPlay>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// These lists are initialised from top to bottom, so kPlace must stay above kPlacement, which
// copies it. kPlacement ends up with four plays, three of nau_place and one of nau_alarm; a voice
// sounds one of them at a time, not all four.
const std::vector<StackPlay> kPlace = Plays({"nau_place"}, {0.9, 1.0, 1.1});
const std::vector<StackPlay> kPlacement = Join(kPlace, Plays({"nau_alarm"}, {0.8}));
const std::vector<StackPlay> kClears = Plays({"nau_clear_C", "nau_clear_D"});
const std::vector<StackPlay> kPress = Join(Plays({"nau_move"}, {0.7, 0.9, 1.1}), Plays({"nau_swap"}, {0.9, 1.1}));

// The samples of `s` played at `pitch`.
std::vector<float> AtPitch(const std::vector<int16_t>& s, double pitch) {
  std::vector<float> out;
  // An empty effect has to leave here, because size() - 1 below would wrap around. The negated
  // test also turns away a NaN pitch.
  if (s.empty() || !(pitch > 0)) return out;
  // Counts the read positions 0, pitch, 2 * pitch ... up to the last sample. Five samples at pitch
  // 2 give floor(4 / 2) + 1 = 3 outputs, read at 0, 2 and 4; at pitch 0.5 they give 9.
  const size_t n = static_cast<size_t>(std::floor(static_cast<double>(s.size() - 1) / pitch)) + 1;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double at = static_cast<double>(i) * pitch;
    const size_t k = static_cast<size_t>(at);
    const double f = at - static_cast<double>(k);
    // Past the last sample the interpolation heads for silence instead of reading beyond the end.
    const double a = s[k], b = k + 1 < s.size() ? s[k + 1] : 0.0;
    out[i] = static_cast<float>(a + (b - a) * f);
  }
  return out;
}

std::string Describe(const std::string& name, double pitch, int32_t step) {
  char text[96];
  std::snprintf(text, sizeof text, "%s x%.1f @%d", name.c_str(), pitch, step);
  return text;
}

}  // namespace

const std::vector<SoundStack>& FightStacks() {
  // Built on the first call from copies of the lists above, so that call must come after this
  // file's globals are initialised.
  static const std::vector<SoundStack> stacks = {
      {"a placement hurts the player", {{kPlacement, 0}, {Plays({"nau_hurt_player"}), 0}}},
      {"a placement takes the player's last point", {{kPlacement, 0}, {Plays({"nau_kill_player"}, {0.5}), 0}}, false},
      {"a clean placement clears lines", {{kPlacement, 0}, {kClears, 10}, {Plays({"nau_hurt_monster"}), 10}}},
      {"a hurting placement clears lines",
       {{kPlacement, 0}, {Plays({"nau_hurt_player"}), 0}, {kClears, 30}, {Plays({"nau_hurt_monster"}), 30}}},
      {"a clean placement beats the monster",
       {{kPlacement, 0}, {kClears, 10}, {Plays({"nau_kill_monster"}), 10}},
       false},
      {"a hurting placement beats the monster",
       {{kPlacement, 0}, {Plays({"nau_hurt_player"}), 0}, {kClears, 30}, {Plays({"nau_kill_monster"}), 30}},
       false},
      {"the next piece placed as the clear rings",
       {{kClears, 0}, {Plays({"nau_hurt_monster"}), 0}, {kPlace, 31}, {Plays({"nau_hurt_player"}), 31}}},
      {"the cursor moved as the clear rings", {{kClears, 0}, {Plays({"nau_hurt_monster"}), 0}, {kPress, 31}}},
  };
  return stacks;
}

// Zero has no logarithm, so silence gets a floor of -200 dB. A peak of 0.5 gives about -6 dB.
double PeakDb(double peak) { return peak > 0 ? 20.0 * std::log10(peak) : -200.0; }

bool MeasureStacks(const std::vector<SoundStack>& stacks, const std::map<std::string, std::vector<int16_t>>& effects,
                   double musicPeak, double musicGain, std::vector<StackPeak>* out, std::string* error) {
  out->clear();
  for (const SoundStack& stack : stacks) {
    for (const StackVoice& v : stack.voices) {
      // Checking every name and every voice of the stack first lets the mixing below use at() and
      // plays[pick[i]] without further tests. On failure `out` keeps the peaks of the stacks
      // already measured.
      for (const StackPlay& p : v.plays) {
        if (effects.count(p.effect) == 0) {
          *error = stack.what + ": no effect " + p.effect;
          return false;
        }
      }
      if (v.plays.empty()) {
        *error = stack.what + ": a voice with nothing to play";
        return false;
      }
    }
    StackPeak best{stack.what, "", 0.0};
    // Every choice of play, one voice after another, as a counter over the voices.
    std::vector<size_t> pick(stack.voices.size(), 0);
    for (;;) {
      std::vector<float> mix;
      std::string loudest;
      for (size_t i = 0; i < stack.voices.size(); ++i) {
        const StackVoice& v = stack.voices[i];
        const std::string& name = v.plays[pick[i]].effect;
        const double pitch = v.plays[pick[i]].pitch;
        const std::vector<float> s = AtPitch(effects.at(name), pitch);
        // A negative step counts as 0. Step 10 starts at sample 7350, and the mix grows to fit
        // whichever voice ends last.
        const size_t start = static_cast<size_t>(std::max(v.step, 0)) * kSamplesPerStep;
        if (mix.size() < start + s.size()) mix.resize(start + s.size(), 0.0f);
        for (size_t k = 0; k < s.size(); ++k) mix[start + k] += s[k];
        loudest += (i > 0 ? ", " : "") + Describe(name, pitch, v.step);
      }
      double peak = 0.0;
      for (const float x : mix) peak = std::max(peak, std::fabs(static_cast<double>(x)) / 32768.0);
      if (stack.music) peak += musicPeak * musicGain;
      // Strictly greater, so the first of equally loud choices is the one reported, and a stack
      // without any sound keeps an empty `loudest`.
      if (peak > best.peak) {
        best.peak = peak;
        best.loudest = loudest;
      }
      // Advances `pick` like an odometer with voice 0 turning fastest: a voice that runs out of
      // plays returns to 0 and carries into the next. Voices with 4, 2 and 1 plays give 8 mixes.
      // When the carry leaves the last voice, all choices are done; a stack with no voices stops
      // after one pass.
      size_t d = 0;
      for (; d < pick.size(); ++d) {
        if (++pick[d] < stack.voices[d].plays.size()) break;
        pick[d] = 0;
      }
      if (d == pick.size()) break;
    }
    out->push_back(best);
  }
  return true;
}

}  // namespace tsynth

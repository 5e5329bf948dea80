// The id ranges of the runner's audio service as the game's scripts see them: streams from 300000,
// voices from 400001. A play that gave no voice (refused, or sound switched off) answers something
// else, and handing that on to the gain and pitch calls would retune a whole sound asset.
#pragma once
#include "runtime/game_api.h"

namespace game {

inline bool IsAudioVoice(const gapi::Value& id) { return id.IsNumber() && id.Real() >= 400001; }
inline bool IsAudioStream(const gapi::Value& id) {
  return id.IsNumber() && id.Real() >= 300000 && id.Real() < 400000;
}
// A loop bound "i <= n" under the script comparison: a count that is not a number runs no loop.
inline bool UpTo(double i, double n) { return i - n <= gapi::Epsilon(); }

}  // namespace game

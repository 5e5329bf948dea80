// The audio builtins' registrar (group kRZLSound) and their rows.
#pragma once
#include "runtime/builtin_kit.h"
#include <cstddef>

struct BuiltinRow;

void Audio_RegisterFunctions();
const BuiltinRow* Audio_BuiltinRows(size_t* count);

// The handlers the actions call directly.
namespace audio_builtins {
RZL_BUILTIN(F_AudioIsPlaying);  // audio_is_playing
RZL_BUILTIN(F_AudioPlaySound);  // audio_play_sound
RZL_BUILTIN(F_AudioStopSound);  // audio_stop_sound
}  // namespace audio_builtins

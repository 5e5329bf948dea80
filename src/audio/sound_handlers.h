// The cd_* handlers the actions still call directly (to become calls of the CD model).
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"

// The handlers the actions call directly.
namespace sound_builtins {
RZL_BUILTIN(F_CdPause);  // cd_pause
RZL_BUILTIN(F_CdPlay);  // cd_play
RZL_BUILTIN(F_CdPlaying);  // cd_playing
RZL_BUILTIN(F_CdPresent);  // cd_present
RZL_BUILTIN(F_CdResume);  // cd_resume
RZL_BUILTIN(F_CdStop);  // cd_stop
RZL_BUILTIN(F_SoundExists);  // sound_exists
RZL_BUILTIN(F_SoundGetKind);  // sound_get_kind
RZL_BUILTIN(F_SoundGetPreload);  // sound_get_preload
RZL_BUILTIN(F_SoundIsPlaying);  // sound_isplaying
RZL_BUILTIN(F_SoundLoop);  // sound_loop
RZL_BUILTIN(F_SoundPlay);  // sound_play
RZL_BUILTIN(F_SoundReplace);  // sound_replace
RZL_BUILTIN(F_SoundStop);  // sound_stop
}  // namespace sound_builtins

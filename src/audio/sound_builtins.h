// Rows of the legacy sound builtins, the cd_* builtins with MCI_command, and the sound rows of the
// resource group (sound_name .. audio_delete).
#pragma once
#include "runtime/builtin_kit.h"

void Sound_AddLegacyRows();
void CDAudio_AddRows();
void Sound_AddResourceRows();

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

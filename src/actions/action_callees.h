// The builtins of the libraries below that the actions call, each by its handler.
#pragma once

#include "actions/action_calls.h"
#include "actions/highscore_draw_builtins.h"
#include "audio/audio_builtins.h"
#include "audio/sound_builtins.h"
#include "audio/sound_handlers.h"
#include "input/dialog_handlers.h"

namespace callee {
// Action_Call uses only the handler, so the text does not decide which builtin runs; it must still
// match the registered name, because that is what a recording of the calls shows. Being inline
// constexpr, each entry is one constant shared by all the sources that include this header and is
// ready before any dynamic initialisation.
inline constexpr ActionCallee audio_is_playing{"audio_is_playing", &audio_builtins::F_AudioIsPlaying};
inline constexpr ActionCallee audio_play_sound{"audio_play_sound", &audio_builtins::F_AudioPlaySound};
inline constexpr ActionCallee audio_stop_sound{"audio_stop_sound", &audio_builtins::F_AudioStopSound};
// The cd_ entries take their handlers from sound_builtins, like the sound_ entries further down;
// only the audio_ entries use audio_builtins.
inline constexpr ActionCallee cd_pause{"cd_pause", &sound_builtins::F_CdPause};
inline constexpr ActionCallee cd_play{"cd_play", &sound_builtins::F_CdPlay};
inline constexpr ActionCallee cd_playing{"cd_playing", &sound_builtins::F_CdPlaying};
inline constexpr ActionCallee cd_present{"cd_present", &sound_builtins::F_CdPresent};
inline constexpr ActionCallee cd_resume{"cd_resume", &sound_builtins::F_CdResume};
inline constexpr ActionCallee cd_stop{"cd_stop", &sound_builtins::F_CdStop};
// This handler comes from the actions' own highscore drawing header, not from the audio or input
// headers.
inline constexpr ActionCallee draw_highscore{"draw_highscore", &highscore_draw_builtins::F_DrawHighscore};
inline constexpr ActionCallee show_message{"show_message", &dialog_builtins::F_ShowMessage};
inline constexpr ActionCallee show_question{"show_question", &dialog_builtins::F_ShowQuestion};
// The sound_ and audio_ entries are separate handlers even where the names look alike:
// sound_isplaying and audio_is_playing are not interchangeable.
inline constexpr ActionCallee sound_exists{"sound_exists", &sound_builtins::F_SoundExists};
inline constexpr ActionCallee sound_get_kind{"sound_get_kind", &sound_builtins::F_SoundGetKind};
inline constexpr ActionCallee sound_get_preload{"sound_get_preload", &sound_builtins::F_SoundGetPreload};
inline constexpr ActionCallee sound_isplaying{"sound_isplaying", &sound_builtins::F_SoundIsPlaying};
inline constexpr ActionCallee sound_loop{"sound_loop", &sound_builtins::F_SoundLoop};
inline constexpr ActionCallee sound_play{"sound_play", &sound_builtins::F_SoundPlay};
inline constexpr ActionCallee sound_replace{"sound_replace", &sound_builtins::F_SoundReplace};
inline constexpr ActionCallee sound_stop{"sound_stop", &sound_builtins::F_SoundStop};
}  // namespace callee

// The legacy sound builtins, the sound rows of the resource group, the cd_* builtins and MCI_command.
// Legacy handlers do nothing with -noaudio, and most of them nothing while the new audio system is on.
#include "audio/sound_builtins.h"

#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"

namespace sound_builtins {

// Leaves the handler before it reads its arguments, and result keeps what it held on entry. It
// suits handlers that must also answer while the new audio system is on.
#define SOUND_GUARD() \
  if (Audio_NoAudio()) return
// Also leaves when the new audio system is on, so a handler that uses it touches the legacy
// records only while the legacy system is the one playing.
#define LEGACY_GUARD() \
  if (Audio_NoAudio() || Audio_IsNewSystem()) return

// The record of the first argument, or null after the non-fatal report.
LegacySound* SoundArg(const RValue* args) {
  // A caller must test for null and return, since the report does not end the handler.
  LegacySound* s = Sound_Data(Arg_GetInt32(args, 0));
  if (s == nullptr) Error_Report("Sound does not exist.", false);
  return s;
}

// The sound of the first argument played or looped; a missing one is reported (non-fatal).
void Play(const RValue* args, bool loop) {
  // The lookup is left to Sound_PlayIndex, whose false answer is taken to mean that the sound is
  // missing.
  if (!Sound_PlayIndex(Arg_GetInt32(args, 0), loop)) Error_Report("Sound does not exist.", false);
}

RZL_BUILTIN(F_SoundPlay) {
  LEGACY_GUARD();
  Play(args, false);
}
RZL_BUILTIN(F_SoundLoop) {
  LEGACY_GUARD();
  Play(args, true);
}
RZL_BUILTIN(F_SoundStop) {
  LEGACY_GUARD();
  // As with playing, a false answer is reported as a missing sound and the program goes on.
  if (!Sound_StopIndex(Arg_GetInt32(args, 0))) Error_Report("Sound does not exist.", false);
}
RZL_BUILTIN(F_SoundStopAll) {
  LEGACY_GUARD();
  Sound_StopAll();
}
RZL_BUILTIN(F_SoundIsPlaying) {
  LEGACY_GUARD();
  // Behind the guard result is not written at all, so with audio off or the new system on the
  // builtin gives whatever result held before.
  Result_Bool(result, Sound_IndexIsPlaying(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_SoundVolume) {
  LEGACY_GUARD();
  LegacySound* s = SoundArg(args);
  if (s == nullptr) return;
  // The volume is kept in the record as well as sent to the handle, so it outlasts this call. The
  // last argument of 1 asks for the change in the shortest time.
  s->volume = Arg_GetReal(args, 1);
  Sound_SetVolume(s->GetHandle(), s->volume, 1);
}
RZL_BUILTIN(F_SoundFade) {
  LEGACY_GUARD();
  LegacySound* s = SoundArg(args);
  if (s == nullptr) return;
  // Unlike sound_volume, this does not store the target in the record: s->volume keeps its earlier
  // value while the handle fades.
  Sound_SetVolume(s->GetHandle(), Arg_GetReal(args, 1), Arg_GetInt32(args, 2));
}
// Panning, effects and 3D settings are accepted: they only prepare the sound.
RZL_BUILTIN(F_SoundPrepareOnly) {
  LEGACY_GUARD();
  // GetHandle is called for its effect and the handle it returns is dropped. The values after the
  // first argument are not read, which is why rows with 2 to 8 arguments can share this handler.
  if (LegacySound* s = SoundArg(args)) s->GetHandle();
}
RZL_BUILTIN(F_SoundBackgroundTempo) {
  // The argument is read and its value dropped, so the call changes no sound.
  LEGACY_GUARD();
  (void)Arg_GetReal(args, 0);
}
RZL_BUILTIN(F_SoundGlobalVolume) {
  LEGACY_GUARD();
  Sound_SetMasterVolume(Arg_GetReal(args, 0));
}
RZL_BUILTIN(F_SoundSetSearchDirectory) {
  LEGACY_GUARD();
  (void)Arg_GetString(args, 0);
}

// The resource rows.
RZL_BUILTIN(F_SoundExists) {
  SOUND_GUARD();
  Result_Bool(result, SoundResource_Exists(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_SoundGetName) {
  SOUND_GUARD();
  const int32_t index = Arg_GetInt32(args, 0);
  // One builtin serves both systems: the same index is looked up among the new sounds or the
  // legacy ones, depending on which system is on.
  if (Audio_IsNewSystem()) {
    Result_String(result, Audio_GetName(index).c_str());
  } else {
    Result_String(result, Sound_GetName(index));
  }
}
RZL_BUILTIN(F_SoundGetKind) {
  // There is no guard here, so the record is looked up even with audio off. A missing sound gives
  // -1 and no report.
  const LegacySound* s = Sound_Data(Arg_GetInt32(args, 0));
  Result_Real(result, s != nullptr ? s->kind : -1);
}
RZL_BUILTIN(F_SoundGetPreload) {
  const LegacySound* s = Sound_Data(Arg_GetInt32(args, 0));
  // A missing sound reads as not preloaded, and the null test has to come first.
  Result_Bool(result, s != nullptr && s->preload);
}
RZL_BUILTIN(F_SoundDiscard) {
  LEGACY_GUARD();
  // A missing sound is passed over without a report, and result is not set in either case.
  if (LegacySound* s = Sound_Data(Arg_GetInt32(args, 0))) s->Discard();
}
RZL_BUILTIN(F_SoundRestore) {
  LEGACY_GUARD();
  // The counterpart of sound_discard, with the same silence about a missing sound.
  if (LegacySound* s = Sound_Data(Arg_GetInt32(args, 0))) s->Prepare();
}
RZL_BUILTIN(F_SoundAdd) {
  LEGACY_GUARD();
  Result_Real(result, Sound_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetBool(args, 2)));
}
RZL_BUILTIN(F_SoundReplace) {
  LEGACY_GUARD();
  const int32_t index = Arg_GetInt32(args, 0);
  // Checked before the remaining arguments are read. A missing sound gives false without a report,
  // while sound_delete reports it.
  if (Sound_Data(index) == nullptr) {
    Result_Bool(result, false);
    return;
  }
  Result_Bool(result, Sound_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetBool(args, 3)));
}
RZL_BUILTIN(F_SoundDelete) {
  LEGACY_GUARD();
  const int32_t index = Arg_GetInt32(args, 0);
  // The report is non-fatal, so the handler carries on and has to set the result and return by
  // itself.
  if (Sound_Data(index) == nullptr) {
    Error_Report("Trying to delete non-existing sound.", false);
    Result_Bool(result, false);
    return;
  }
  Result_Bool(result, Sound_Delete(index));
}

// CD audio: these work whether sound is enabled or not.
RZL_BUILTIN(F_CdInit) { CDAudio_Init(); }
RZL_BUILTIN(F_CdPresent) { Result_Bool(result, CDAudio_IsPresent()); }
RZL_BUILTIN(F_CdNumber) { Result_Real(result, CDAudio_GetTrackCount()); }
RZL_BUILTIN(F_CdPlaying) { Result_Bool(result, CDAudio_IsPlaying()); }
RZL_BUILTIN(F_CdPaused) { Result_Bool(result, CDAudio_IsPaused()); }
RZL_BUILTIN(F_CdTrack) { Result_Real(result, CDAudio_GetTrack()); }
RZL_BUILTIN(F_CdLength) { Result_Real(result, CDAudio_GetLength()); }
// The track number is passed on as the script gave it; no range is checked here.
RZL_BUILTIN(F_CdTrackLength) { Result_Real(result, CDAudio_GetTrackLength(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_CdPosition) { Result_Real(result, CDAudio_GetPosition()); }
RZL_BUILTIN(F_CdTrackPosition) { Result_Real(result, CDAudio_GetTrackPosition()); }
RZL_BUILTIN(F_CdPlay) { CDAudio_Play(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_CdStop) { CDAudio_Stop(); }
RZL_BUILTIN(F_CdPause) { CDAudio_Pause(); }
RZL_BUILTIN(F_CdResume) { CDAudio_Resume(); }
RZL_BUILTIN(F_CdSetPosition) { CDAudio_SetPosition(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_CdSetTrackPosition) { CDAudio_SetTrackPosition(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_CdOpenDoor) { CDAudio_OpenDoor(); }
RZL_BUILTIN(F_CdCloseDoor) { CDAudio_CloseDoor(); }
// The temporary string lives until the end of the whole statement, so its characters stay valid
// while Result_String runs.
RZL_BUILTIN(F_MciCommand) { Result_String(result, MCI_Command(Arg_GetString(args, 0)).c_str()); }

#undef SOUND_GUARD
#undef LEGACY_GUARD

// The third column covers the highest argument a handler reads: sound_fade reads arguments 0 to 2
// and has 3. Keep the two in step when a handler reads more.
const BuiltinRow kSoundRows[] = {
    {"sound_play", &F_SoundPlay, 1, 1},
    {"sound_loop", &F_SoundLoop, 1, 1},
    {"sound_stop", &F_SoundStop, 1, 1},
    {"sound_stop_all", &F_SoundStopAll, 0, 1},
    {"sound_isplaying", &F_SoundIsPlaying, 1, 1},
    {"sound_volume", &F_SoundVolume, 2, 1},
    {"sound_fade", &F_SoundFade, 3, 1},
    {"sound_pan", &F_SoundPrepareOnly, 2, 1},
    {"sound_background_tempo", &F_SoundBackgroundTempo, 1, 1},
    {"sound_global_volume", &F_SoundGlobalVolume, 1, 1},
    {"sound_set_search_directory", &F_SoundSetSearchDirectory, 1, 1},
    {"sound_effect_set", &F_SoundPrepareOnly, 2, 1},
    {"sound_effect_chorus", &F_SoundPrepareOnly, 8, 1},
    {"sound_effect_flanger", &F_SoundPrepareOnly, 8, 1},
    {"sound_effect_compressor", &F_SoundPrepareOnly, 7, 1},
    {"sound_effect_echo", &F_SoundPrepareOnly, 6, 1},
    {"sound_effect_reverb", &F_SoundPrepareOnly, 5, 1},
    {"sound_effect_equalizer", &F_SoundPrepareOnly, 4, 1},
    {"sound_effect_gargle", &F_SoundPrepareOnly, 3, 1},
    {"sound_3d_set_sound_position", &F_SoundPrepareOnly, 4, 1},
    {"sound_3d_set_sound_velocity", &F_SoundPrepareOnly, 4, 1},
    {"sound_3d_set_sound_distance", &F_SoundPrepareOnly, 3, 1},
    {"sound_3d_set_sound_cone", &F_SoundPrepareOnly, 7, 1},
};

// These handlers carry no guard, so the rows behave alike whichever audio system is on.
const BuiltinRow kCdRows[] = {
    {"cd_init", &F_CdInit, 0, 1},
    {"cd_present", &F_CdPresent, 0, 1},
    {"cd_number", &F_CdNumber, 0, 1},
    {"cd_playing", &F_CdPlaying, 0, 1},
    {"cd_paused", &F_CdPaused, 0, 1},
    {"cd_track", &F_CdTrack, 0, 1},
    {"cd_length", &F_CdLength, 0, 1},
    {"cd_track_length", &F_CdTrackLength, 1, 1},
    {"cd_position", &F_CdPosition, 0, 1},
    {"cd_track_position", &F_CdTrackPosition, 0, 1},
    {"cd_play", &F_CdPlay, 2, 1},
    {"cd_stop", &F_CdStop, 0, 1},
    {"cd_pause", &F_CdPause, 0, 1},
    {"cd_resume", &F_CdResume, 0, 1},
    {"cd_set_position", &F_CdSetPosition, 1, 1},
    {"cd_set_track_position", &F_CdSetTrackPosition, 1, 1},
    {"cd_open_door", &F_CdOpenDoor, 0, 1},
    {"cd_close_door", &F_CdCloseDoor, 0, 1},
    {"MCI_command", &F_MciCommand, 1, 1},
};

// sound_name and sound_get_name share one handler, as do sound_delete and audio_delete, so a
// change to either handler shows under both names.
const BuiltinRow kResourceRows[] = {
    {"sound_name", &F_SoundGetName, 1, 0},
    {"sound_exists", &F_SoundExists, 1, 0},
    {"sound_get_name", &F_SoundGetName, 1, 0},
    {"sound_get_kind", &F_SoundGetKind, 1, 0},
    {"sound_get_preload", &F_SoundGetPreload, 1, 0},
    {"sound_discard", &F_SoundDiscard, 1, 0},
    {"sound_restore", &F_SoundRestore, 1, 0},
    {"sound_add", &F_SoundAdd, 3, 1},
    {"sound_replace", &F_SoundReplace, 4, 1},
    {"sound_delete", &F_SoundDelete, 1, 1},
    {"audio_delete", &F_SoundDelete, 1, 1},
};

}  // namespace sound_builtins

using namespace sound_builtins;

void Sound_AddLegacyRows() { Builtin_AddRows(kSoundRows); }
void CDAudio_AddRows() { Builtin_AddRows(kCdRows); }
void Sound_AddResourceRows() { Builtin_AddRows(kResourceRows); }

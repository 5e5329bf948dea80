// The audio_* builtins. While -noaudio is set every handler returns at once and stores nothing.
#include "audio/audio_builtins.h"

#include <string>

#include "audio/audio_buffers.h"
#include "audio/audio_emitters.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync.h"
#include "audio/sound_builtins.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"

namespace audio_builtins {

// This expands to an if with a bare return, so it fits handlers that return void, and the call
// supplies the semicolon. It stands ahead of the argument reads: with audio off no argument is
// converted, and result keeps what the caller put in it.
#define AUDIO_GUARD() \
  if (Audio_NoAudio()) return


// Listener and system

RZL_BUILTIN(F_AudioListenerPosition) {
  AUDIO_GUARD();
  // Listener 0 is fixed here, so the coordinates start at argument 0. F_AudioListenerSetPosition
  // reaches the same call with the listener taken from the script, which moves each coordinate up
  // by one.
  Audio_SetListenerPosition(0, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_AudioListenerVelocity) {
  AUDIO_GUARD();
  Audio_SetListenerVelocity(0, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_AudioListenerOrientation) {
  AUDIO_GUARD();
  // The six values go on in argument order behind listener 0. All are floats, so two swapped
  // indexes would still compile and just turn the listener wrongly.
  Audio_SetListenerOrientation(0, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                               Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}
RZL_BUILTIN(F_AudioEmitterPosition) {
  AUDIO_GUARD();
  // The emitter id takes argument 0, so the coordinates are arguments 1 to 3, and the row for this
  // handler asks for four arguments.
  Audio_SetEmitterPosition(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_AudioEmitterVelocity) {
  AUDIO_GUARD();
  Audio_SetEmitterVelocity(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_AudioSystem) {
  AUDIO_GUARD();
  // The handlers for the falloff model, listener data and the sound and global listener masks ask
  // the same question before they act, so a script can learn here whether those calls take effect.
  Result_Bool(result, Audio_IsNewSystem());
}
RZL_BUILTIN(F_AudioEmitterCreate) {
  AUDIO_GUARD();
  // The id leaves as a real and comes back through Arg_GetInt32 in the other emitter handlers.
  Result_Real(result, Audio_CreateEmitter());
}
RZL_BUILTIN(F_AudioEmitterFree) {
  AUDIO_GUARD();
  Audio_FreeEmitter(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioPlaySound) {
  AUDIO_GUARD();
  // The middle argument is read as a real, the two around it as int32. F_AudioPlaySoundOn has its
  // real last instead, so argument positions can't be copied from one handler to the other.
  Result_Real(result, Audio_PlaySimpleSound(Arg_GetInt32(args, 0), Arg_GetReal(args, 1), Arg_GetInt32(args, 2)));
}
RZL_BUILTIN(F_AudioPlaySoundOn) {
  AUDIO_GUARD();
  Result_Real(result, Audio_PlaySound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                      Arg_GetReal(args, 3)));
}
RZL_BUILTIN(F_AudioPlaySoundAt) {
  AUDIO_GUARD();
  // The nine arguments are an int32, six floats at 1 to 6, an int32 at 7 and a real at 8. The
  // row's count of 9 has to stay in step with the last index read here.
  Result_Real(result, Audio_PlaySoundAt(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                        Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                        Arg_GetFloat(args, 6), Arg_GetInt32(args, 7), Arg_GetReal(args, 8)));
}
RZL_BUILTIN(F_AudioFalloffSetModel) {
  AUDIO_GUARD();
  // Without the new system the call is dropped: the argument is not read and the script gets no
  // message.
  if (Audio_IsNewSystem()) Audio_SetFalloffModel(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioStopSound) {
  AUDIO_GUARD();
  Audio_StopSound(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioPauseSound) {
  AUDIO_GUARD();
  Audio_Pause(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioResumeSound) {
  AUDIO_GUARD();
  Audio_Resume(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioPauseAll) {
  AUDIO_GUARD();
  Audio_PauseAll();
}
RZL_BUILTIN(F_AudioResumeAll) {
  AUDIO_GUARD();
  Audio_ResumeAll();
}
RZL_BUILTIN(F_AudioIsPlaying) {
  AUDIO_GUARD();
  Result_Bool(result, Audio_IsPlaying(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioIsPaused) {
  AUDIO_GUARD();
  Result_Bool(result, Audio_IsPaused(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioExists) {
  AUDIO_GUARD();
  Result_Bool(result, Audio_Exists(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioMasterGain) {
  AUDIO_GUARD();
  // Argument 0 is the gain here and the listener is fixed at 0. In F_AudioSetMasterGain argument 0
  // is the listener and the gain is argument 1.
  Audio_SetMasterGain(0, Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_AudioEmitterExists) {
  AUDIO_GUARD();
  Result_Bool(result, Audio_EmitterExists(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGetType) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetType(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioEmitterGain) {
  AUDIO_GUARD();
  Audio_SetEmitterGain(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AudioEmitterPitch) {
  AUDIO_GUARD();
  Audio_SetEmitterPitch(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AudioEmitterFalloff) {
  AUDIO_GUARD();
  Audio_SetEmitterFalloff(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_AudioChannelNum) {
  AUDIO_GUARD();
  Audio_SetChannelCount(Arg_GetInt32(args, 0));
}
// The music names remain in the table, so a script that calls one gets a console line in place of
// an unknown function. These stubs read no arguments and change no sound.
RZL_BUILTIN(F_AudioPlayMusic) {
  AUDIO_GUARD();
  DebugConsole.Output("audio_play_music :: deprecated function\n");
}
RZL_BUILTIN(F_AudioStopMusic) {
  AUDIO_GUARD();
  DebugConsole.Output("audio_stop_music :: deprecated function\n");
}
RZL_BUILTIN(F_AudioPauseMusic) {
  AUDIO_GUARD();
  DebugConsole.Output("audio_pause_music :: deprecated function\n");
}
RZL_BUILTIN(F_AudioResumeMusic) {
  AUDIO_GUARD();
  DebugConsole.Output("audio_resume_music :: deprecated function\n");
}
RZL_BUILTIN(F_AudioMusicIsPlaying) {
  AUDIO_GUARD();
  DebugConsole.Output("audio_music_is_playing :: deprecated function\n");
  // A caller is likely to test this answer, so the stub stores 0, which reads as not playing. The
  // other music stubs leave result alone.
  Result_Real(result, 0);
}
RZL_BUILTIN(F_AudioMusicGain) {
  AUDIO_GUARD();
  DebugConsole.Output("audio_music_gain :: deprecated function\n");
}
RZL_BUILTIN(F_AudioSoundGain) {
  AUDIO_GUARD();
  // F_AudioGroupSetGain has the same layout, an id, a float gain and an int32, with a group in
  // place of the sound.
  Audio_SetGain(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2));
}
RZL_BUILTIN(F_AudioSoundPitch) {
  AUDIO_GUARD();
  Audio_SetPitch(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AudioStopAll) {
  AUDIO_GUARD();
  Audio_StopAll(false);
}
RZL_BUILTIN(F_AudioSoundLength) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetSoundLength(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioEmitterGetGain) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetEmitterGain(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioEmitterGetPitch) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetEmitterPitch(Arg_GetInt32(args, 0)));
}
// One body serves six table rows. K picks the component and Velocity picks the getter, so
// audio_emitter_get_vy is the instance <1, true>: it fetches the velocity and returns v[1]. K must
// stay within 0 to 2, since v has three elements and nothing here checks the index.
template <int K, bool Velocity>
RZL_BUILTIN(F_AudioEmitterGetComponent) {
  AUDIO_GUARD();
  float v[3];
  // Velocity is a template constant, so a given instance takes the same branch on each call. Both
  // getters write into the same array, which lets the result line below serve either case.
  if (Velocity) {
    Audio_GetEmitterVelocity(Arg_GetInt32(args, 0), v);
  } else {
    Audio_GetEmitterPosition(Arg_GetInt32(args, 0), v);
  }
  Result_Real(result, v[K]);
}
RZL_BUILTIN(F_AudioListenerSetPosition) {
  AUDIO_GUARD();
  Audio_SetListenerPosition(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_AudioListenerSetVelocity) {
  AUDIO_GUARD();
  Audio_SetListenerVelocity(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_AudioListenerSetOrientation) {
  AUDIO_GUARD();
  // The floats start at argument 1, behind the listener index, so the last one is argument 6 and
  // the row asks for 7 arguments, one more than audio_listener_orientation.
  Audio_SetListenerOrientation(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                               Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                               Arg_GetFloat(args, 6));
}
RZL_BUILTIN(F_AudioListenerGetData) {
  AUDIO_GUARD();
  // Without the new system the script gets -1. The test comes first, so the listener index is not
  // read in that case.
  Result_Real(result, Audio_IsNewSystem() ? Audio_GetListenerData(Arg_GetInt32(args, 0)) : -1);
}
RZL_BUILTIN(F_AudioSetMasterGain) {
  AUDIO_GUARD();
  Audio_SetMasterGain(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AudioGetMasterGain) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetMasterGain(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioSoundGetGain) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetGain(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioSoundGetPitch) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetPitch(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGetName) {
  AUDIO_GUARD();
  // The pointer is taken and used within one statement, so it stays good through the call even if
  // Audio_GetName returns its string by value. Keeping the c_str() in a variable first could leave
  // it pointing at a string that is already gone.
  Result_String(result, Audio_GetName(Arg_GetInt32(args, 0)).c_str());
}
RZL_BUILTIN(F_AudioSoundSetTrackPosition) {
  AUDIO_GUARD();
  Audio_SetTrackPos(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_AudioSoundGetTrackPosition) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetTrackPos(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioSoundGetListenerMask) {
  AUDIO_GUARD();
  // Without the new system a sound reports mask 1, which has just the lowest bit set. The u suffix
  // also matters for the other arm: a 32-bit mask comes out of this expression unsigned, so
  // 0x80000000 is 2147483648 and not a negative number.
  Result_Real(result, Audio_IsNewSystem() ? Audio_GetSoundListenerMask(Arg_GetInt32(args, 0)) : 1u);
}
RZL_BUILTIN(F_AudioSoundSetListenerMask) {
  AUDIO_GUARD();
  // The mask is read as unsigned because an int32 can't hold a mask with bit 31 set as a positive
  // number. As in the getter, the new system is needed; otherwise the call is dropped.
  if (Audio_IsNewSystem()) Audio_SetSoundListenerMask(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}
RZL_BUILTIN(F_AudioEmitterGetListenerMask) {
  AUDIO_GUARD();
  // The emitter masks are passed on without asking for the new system, unlike the sound and global
  // masks, so their handling without it is up to the called function.
  Result_Real(result, Audio_GetEmitterListenerMask(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioEmitterSetListenerMask) {
  AUDIO_GUARD();
  Audio_SetEmitterListenerMask(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}
RZL_BUILTIN(F_AudioGetListenerMask) {
  AUDIO_GUARD();
  // The fallback is 0 here, an empty mask, while a single sound falls back to 1 in
  // F_AudioSoundGetListenerMask.
  Result_Real(result, Audio_IsNewSystem() ? Audio_GlobalListenerMask() : 0u);
}
RZL_BUILTIN(F_AudioSetListenerMask) {
  AUDIO_GUARD();
  if (Audio_IsNewSystem()) Audio_SetGlobalListenerMask(Arg_GetUInt32(args, 0));
}
RZL_BUILTIN(F_AudioGetListenerInfo) {
  AUDIO_GUARD();
  Result_Real(result, Audio_IsNewSystem() ? Audio_GetListenerInfo(Arg_GetInt32(args, 0)) : -1);
}
RZL_BUILTIN(F_AudioGetListenerCount) {
  AUDIO_GUARD();
  // The count is a constant and not a tally: one listener with the new system, none without. It
  // agrees with the listener index 0 that the handlers without a listener argument use.
  Result_Real(result, Audio_IsNewSystem() ? 1 : 0);
}

// Audio groups, buffer sounds, play queues and recording

RZL_BUILTIN(F_AudioGroupLoad) {
  AUDIO_GUARD();
  // The result is the loader's own answer to the request. A script asks about the state of the
  // group separately, through F_AudioGroupIsLoaded and F_AudioGroupLoadProgress.
  Result_Bool(result, AudioGroup_LoadFile(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGroupUnload) {
  AUDIO_GUARD();
  Result_Bool(result, AudioGroup_Unload(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGroupIsLoaded) {
  AUDIO_GUARD();
  Result_Bool(result, AudioGroupIsLoaded(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGroupLoadProgress) {
  AUDIO_GUARD();
  Result_Real(result, AudioGroup_GetProgress(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGroupName) {
  AUDIO_GUARD();
  Result_String(result, AudioGroup_GetName(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioGroupStopAll) {
  AUDIO_GUARD();
  Audio_StopGroup(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioGroupSetGain) {
  AUDIO_GUARD();
  Audio_SetGroupGain(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2));
}
RZL_BUILTIN(F_AudioCreateBufferSound) {
  AUDIO_GUARD();
  // The order is buffer, data type, rate, offset, length, channels. The sound's id is 100000 plus
  // its slot, so slot 3 gives 100003, which keeps it apart from play queue ids.
  Result_Real(result, Audio_CreateBufferSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                              Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}
RZL_BUILTIN(F_AudioFreeBufferSound) {
  AUDIO_GUARD();
  // The argument is the sound's id, such as 100003, not the runner buffer's. The buffer's use
  // count stays raised until the sound goes, so a script has to free the sound before it deletes
  // the buffer.
  Result_Real(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioCreatePlayQueue) {
  AUDIO_GUARD();
  // There is no buffer argument, so the data type comes first, where F_AudioCreateBufferSound has
  // it second. A queue in slot 2 gets the id 200002.
  Result_Real(result, Audio_CreatePlayQueue(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}
RZL_BUILTIN(F_AudioFreePlayQueue) {
  AUDIO_GUARD();
  Result_Real(result, Audio_FreePlayQueue(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_AudioQueueSound) {
  AUDIO_GUARD();
  // The order is queue, buffer, offset, length. Data type, rate and channels are missing because
  // they were given once for the whole queue in F_AudioCreatePlayQueue.
  Result_Real(result, Audio_QueueSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3)));
}
RZL_BUILTIN(F_AudioStartRecording) {
  AUDIO_GUARD();
  // The captured samples do not come back through this result. Audio_TickRecorders delivers them
  // later, from the audio tick, as new buffers with event 73.
  Result_Real(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}
// Also with -noaudio: a recorder must be stoppable whatever the flags.
RZL_BUILTIN(F_AudioStopRecording) { Result_Real(result, Audio_StopRecording(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_AudioGetRecorderCount) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetRecorderCount());
}
RZL_BUILTIN(F_AudioGetRecorderInfo) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}

// Sync groups

RZL_BUILTIN(F_AudioCreateSyncGroup) {
  AUDIO_GUARD();
  // A value above zero counts as true, so 0.25 turns the flag on, while 0 and negative numbers
  // leave it off. Reading the argument as int32 first could lose such a fraction.
  Result_Real(result, Audio_CreateSyncGroup(Arg_GetReal(args, 0) > 0.0));
}
RZL_BUILTIN(F_AudioDestroySyncGroup) {
  AUDIO_GUARD();
  Audio_DestroySyncGroup(Arg_GetInt32(args, 0));
}
// The third and fourth arguments are not read.
RZL_BUILTIN(F_AudioPlayInSyncGroup) {
  AUDIO_GUARD();
  // Although two values are used, the row declares four arguments, so the script's call keeps its
  // four-argument form.
  Result_Real(result, Audio_PlayInSyncGroup(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}
RZL_BUILTIN(F_AudioStartSyncGroup) {
  AUDIO_GUARD();
  Audio_StartSyncGroup(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioPauseSyncGroup) {
  AUDIO_GUARD();
  Audio_PauseSyncGroup(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioResumeSyncGroup) {
  AUDIO_GUARD();
  Audio_ResumeSyncGroup(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioStopSyncGroup) {
  AUDIO_GUARD();
  Audio_StopSyncGroup(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_AudioSyncGroupGetTrackPos) {
  AUDIO_GUARD();
  Result_Real(result, Audio_GetSyncGroupTrackPos(Arg_GetInt32(args, 0)));
}
// Replaces the whole flags word: the sync-group page for a group, every page off for -1.
RZL_BUILTIN(F_AudioSyncGroupDebug) {
  AUDIO_GUARD();
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetSyncGroupDebug(id);
  // Just -1 clears the pages. Another id, even one that names no group, sets 32, and the page then
  // shows at least its count line. Because the word is replaced, this also turns off the audio
  // page (16) that F_AudioDebug sets.
  Audio_SetOverlayFlags(id == -1 ? 0 : 32);
}
RZL_BUILTIN(F_AudioSyncGroupIsPlaying) {
  AUDIO_GUARD();
  Result_Bool(result, Audio_SyncGroupIsPlaying(Arg_GetInt32(args, 0)));
}

RZL_BUILTIN(F_AudioCreateStream) {
  AUDIO_GUARD();
  // The script's string goes on as it is, with no check here for an empty one, and the number that
  // comes back is handed to the script unchanged.
  Result_Real(result, Audio_CreateStream(Arg_GetString(args, 0)));
}
RZL_BUILTIN(F_AudioDestroyStream) {
  AUDIO_GUARD();
  // Unlike F_AudioDestroySyncGroup, this passes the outcome back to the script.
  Result_Real(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}

// Replaces the whole flags word: the audio page, or every page off.
RZL_BUILTIN(F_AudioDebug) {
  AUDIO_GUARD();
  // An argument of 1 or more sets 16; 0 and negative numbers clear the word. So audio_debug(1)
  // after audio_sync_group_debug replaces the sync-group page, and audio_debug(0) removes both.
  Audio_SetOverlayFlags(Arg_GetInt32(args, 0) > 0 ? 16 : 0);
}

#undef AUDIO_GUARD

// In registration order, after the legacy sound rows and the CD rows.
const BuiltinRow kAudioRows[] = {
    {"audio_listener_position", &F_AudioListenerPosition, 3, 1},
    {"audio_listener_velocity", &F_AudioListenerVelocity, 3, 1},
    {"audio_listener_orientation", &F_AudioListenerOrientation, 6, 1},
    {"audio_emitter_position", &F_AudioEmitterPosition, 4, 1},
    {"audio_emitter_velocity", &F_AudioEmitterVelocity, 4, 1},
    {"audio_system", &F_AudioSystem, 0, 1},
    {"audio_emitter_create", &F_AudioEmitterCreate, 0, 1},
    {"audio_emitter_free", &F_AudioEmitterFree, 1, 1},
    {"audio_play_sound", &F_AudioPlaySound, 3, 1},
    {"audio_play_sound_on", &F_AudioPlaySoundOn, 4, 1},
    {"audio_play_sound_at", &F_AudioPlaySoundAt, 9, 1},
    {"audio_falloff_set_model", &F_AudioFalloffSetModel, 1, 1},
    {"audio_stop_sound", &F_AudioStopSound, 1, 1},
    {"audio_pause_sound", &F_AudioPauseSound, 1, 1},
    {"audio_resume_sound", &F_AudioResumeSound, 1, 1},
    {"audio_pause_all", &F_AudioPauseAll, 0, 1},
    {"audio_resume_all", &F_AudioResumeAll, 0, 1},
    {"audio_is_playing", &F_AudioIsPlaying, 1, 1},
    {"audio_is_paused", &F_AudioIsPaused, 1, 1},
    {"audio_exists", &F_AudioExists, 1, 1},
    {"audio_master_gain", &F_AudioMasterGain, 1, 1},
    {"audio_emitter_exists", &F_AudioEmitterExists, 1, 1},
    {"audio_get_type", &F_AudioGetType, 1, 1},
    {"audio_emitter_gain", &F_AudioEmitterGain, 2, 1},
    {"audio_emitter_pitch", &F_AudioEmitterPitch, 2, 1},
    {"audio_emitter_falloff", &F_AudioEmitterFalloff, 4, 1},
    {"audio_channel_num", &F_AudioChannelNum, 1, 1},
    {"audio_play_music", &F_AudioPlayMusic, 2, 0},
    {"audio_stop_music", &F_AudioStopMusic, 0, 1},
    {"audio_pause_music", &F_AudioPauseMusic, 0, 1},
    {"audio_resume_music", &F_AudioResumeMusic, 0, 1},
    {"audio_music_is_playing", &F_AudioMusicIsPlaying, 0, 1},
    {"audio_music_gain", &F_AudioMusicGain, 2, 1},
    {"audio_sound_gain", &F_AudioSoundGain, 3, 1},
    {"audio_sound_pitch", &F_AudioSoundPitch, 2, 1},
    {"audio_stop_all", &F_AudioStopAll, 0, 1},
    {"audio_sound_length", &F_AudioSoundLength, 1, 1},
    {"audio_emitter_get_gain", &F_AudioEmitterGetGain, 1, 1},
    {"audio_emitter_get_pitch", &F_AudioEmitterGetPitch, 1, 1},
    {"audio_emitter_get_x", &F_AudioEmitterGetComponent<0, false>, 1, 1},
    {"audio_emitter_get_y", &F_AudioEmitterGetComponent<1, false>, 1, 1},
    {"audio_emitter_get_z", &F_AudioEmitterGetComponent<2, false>, 1, 1},
    {"audio_emitter_get_vx", &F_AudioEmitterGetComponent<0, true>, 1, 1},
    {"audio_emitter_get_vy", &F_AudioEmitterGetComponent<1, true>, 1, 1},
    {"audio_emitter_get_vz", &F_AudioEmitterGetComponent<2, true>, 1, 1},
    {"audio_listener_set_position", &F_AudioListenerSetPosition, 4, 1},
    {"audio_listener_set_velocity", &F_AudioListenerSetVelocity, 4, 1},
    {"audio_listener_set_orientation", &F_AudioListenerSetOrientation, 7, 1},
    {"audio_listener_get_data", &F_AudioListenerGetData, 1, 1},
    {"audio_set_master_gain", &F_AudioSetMasterGain, 2, 1},
    {"audio_get_master_gain", &F_AudioGetMasterGain, 1, 1},
    {"audio_sound_get_gain", &F_AudioSoundGetGain, 1, 1},
    {"audio_sound_get_pitch", &F_AudioSoundGetPitch, 1, 1},
    {"audio_get_name", &F_AudioGetName, 1, 1},
    {"audio_sound_set_track_position", &F_AudioSoundSetTrackPosition, 2, 1},
    {"audio_sound_get_track_position", &F_AudioSoundGetTrackPosition, 1, 1},
    {"audio_group_load", &F_AudioGroupLoad, 1, 0},
    {"audio_group_unload", &F_AudioGroupUnload, 1, 0},
    {"audio_group_is_loaded", &F_AudioGroupIsLoaded, 1, 0},
    {"audio_group_load_progress", &F_AudioGroupLoadProgress, 1, 0},
    {"audio_group_name", &F_AudioGroupName, 1, 0},
    {"audio_group_stop_all", &F_AudioGroupStopAll, 1, 0},
    {"audio_group_set_gain", &F_AudioGroupSetGain, 3, 0},
    {"audio_create_buffer_sound", &F_AudioCreateBufferSound, 6, 0},
    {"audio_free_buffer_sound", &F_AudioFreeBufferSound, 1, 0},
    {"audio_create_play_queue", &F_AudioCreatePlayQueue, 3, 0},
    {"audio_free_play_queue", &F_AudioFreePlayQueue, 1, 0},
    {"audio_queue_sound", &F_AudioQueueSound, 4, 0},
    {"audio_start_recording", &F_AudioStartRecording, 1, 0},
    {"audio_stop_recording", &F_AudioStopRecording, 1, 0},
    {"audio_get_recorder_count", &F_AudioGetRecorderCount, 0, 0},
    {"audio_get_recorder_info", &F_AudioGetRecorderInfo, 1, 0},
    {"audio_sound_get_listener_mask", &F_AudioSoundGetListenerMask, 1, 1},
    {"audio_sound_set_listener_mask", &F_AudioSoundSetListenerMask, 2, 1},
    {"audio_emitter_get_listener_mask", &F_AudioEmitterGetListenerMask, 1, 1},
    {"audio_emitter_set_listener_mask", &F_AudioEmitterSetListenerMask, 2, 1},
    {"audio_get_listener_mask", &F_AudioGetListenerMask, 0, 1},
    {"audio_set_listener_mask", &F_AudioSetListenerMask, 1, 1},
    {"audio_get_listener_info", &F_AudioGetListenerInfo, 1, 1},
    {"audio_get_listener_count", &F_AudioGetListenerCount, 0, 1},
    {"audio_create_sync_group", &F_AudioCreateSyncGroup, 1, 0},
    {"audio_destroy_sync_group", &F_AudioDestroySyncGroup, 1, 0},
    {"audio_play_in_sync_group", &F_AudioPlayInSyncGroup, 4, 0},
    {"audio_start_sync_group", &F_AudioStartSyncGroup, 1, 0},
    {"audio_pause_sync_group", &F_AudioPauseSyncGroup, 1, 0},
    {"audio_resume_sync_group", &F_AudioResumeSyncGroup, 1, 0},
    {"audio_stop_sync_group", &F_AudioStopSyncGroup, 1, 0},
    {"audio_sync_group_get_track_pos", &F_AudioSyncGroupGetTrackPos, 1, 0},
    {"audio_sync_group_debug", &F_AudioSyncGroupDebug, 1, 0},
    {"audio_sync_group_is_playing", &F_AudioSyncGroupIsPlaying, 1, 0},
    {"audio_create_stream", &F_AudioCreateStream, 1, 0},
    {"audio_destroy_stream", &F_AudioDestroyStream, 1, 0},
    {"audio_debug", &F_AudioDebug, 1, 0},
};

}  // namespace audio_builtins

using namespace audio_builtins;

// The order of the three calls fixes the order of registration: legacy sound rows, CD rows, then
// kAudioRows. A new row belongs in the table at the place where it should be registered, not in a
// further call ahead of these.
void Audio_RegisterFunctions() {
  Sound_AddLegacyRows();
  CDAudio_AddRows();
  Builtin_AddRows(kAudioRows);
}

// Gives access to kAudioRows alone; the legacy and CD rows are not part of it. The table has no
// end marker, so a caller has to stop at *count, and count must not be null because it is written
// without a check. The rows are static, so the pointer stays valid and is not to be freed.
const BuiltinRow* Audio_BuiltinRows(size_t* count) {
  *count = sizeof kAudioRows / sizeof kAudioRows[0];
  return kAudioRows;
}

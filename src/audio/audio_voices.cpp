/*
 * Plays sounds on voices, from choosing a voice to stopping it. A play passes from
 * Audio_AllocVoice through InitVoice and the source's AL settings to Audio_StartVoice, and the
 * caller gets a play id that Audio_FindVoice later turns back into the voice. The voices and
 * sources in g_AudioState are shared by everything here, a voice's sourceIndex tying the two
 * together. Compressed and streamed sounds go through the COggAudio calls, other sounds through AL
 * directly. Audio_Tick must run each game step, since timed fades and soft stops advance nowhere
 * else in this code.
 */
#include <algorithm>
#include <cmath>

#include "audio/audio_buffers.h"
#include "audio/audio_emitters.h"
#include "audio/audio_state.h"
#include "audio/audio_system.h"
#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_pcm.h"
#include "runtime/console.h"

namespace {

AudioState& S() { return g_AudioState; }

bool IsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }

// The state starts at 0, which is no AL source state, so a failed query matches none of the
// callers' comparisons.
int32_t SourceState(const AudioVoice* v) {
  int32_t state = 0;
  alGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
  return state;
}

// A voice's index can be -1 or outlive the source table, so it is checked against the current size
// before use.
bool HasSource(const AudioVoice* v) {
  return v != nullptr && v->sourceIndex >= 0 && v->sourceIndex < static_cast<int32_t>(S().sources.size());
}

// The steps of a fade of `timeMs` at the game speed, at least 1.
int32_t FadeSteps(int32_t timeMs) {
  // Whole milliseconds per step, so the result is rounded: at 60 steps a second a step counts as
  // 16 ms and a 1000 ms fade takes 62 steps. Above 1000 steps a second the division gives 0, hence
  // the floor of 1 before it is used as a divisor. A negative time ends up as one step.
  int32_t perTick = 1000 / Audio_FramesPerSecond();
  if (perTick < 1) perTick = 1;
  int32_t steps = timeMs / perTick;
  return steps < 1 ? 1 : steps;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void ReportError(const char* format, int32_t argument) {
  // alGetError also clears the error, so calling this before a setup keeps older errors out of
  // later checks. INT32_MIN as the argument means that the AL code itself is printed.
  const int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output(format, argument == INT32_MIN ? code : argument);
}

// Sets up a freshly allocated voice for a play of `soundId`.
void InitVoice(AudioVoice* v, int32_t soundId, int32_t loop, double priority) {
  // A reused voice gets a new id here, so a script still holding the old one no longer reaches
  // this voice.
  v->playId = S().nextPlayId++;
  v->soundId = soundId;
  v->gain = 1.0f;
  // Drops a fade left over from the voice's previous play, which would otherwise go on changing
  // the new gain.
  v->fadeSteps = 0;
  v->loop = loop > 0 ? 1 : 0;
  v->priority = static_cast<float>(priority);
  v->pitch = 1.0f;
}

template <typename Fn>
void ForVoicesOf(int32_t id, Fn fn) {
  // A play id names at most one voice, while a lower id is matched against every active voice of
  // that sound.
  if (id >= kAudioPlayBase) {
    if (AudioVoice* v = Audio_FindVoice(id)) fn(v);
    return;
  }
  for (AudioVoice* v : S().voices) {
    if (v->active && v->soundId == id) fn(v);
  }
}

}  // namespace

const std::vector<AudioVoice*>& Audio_Voices() { return S().voices; }
uint32_t Audio_GlobalListenerMask() { return S().globalListenerMask; }
void Audio_SetGlobalListenerMask(uint32_t mask) { S().globalListenerMask = mask; }

// Answers 0, which is not a usable AL source name, when the voice has no source.
uint32_t Audio_VoiceSource(const AudioVoice* v) {
  return HasSource(v) ? S().sources[static_cast<size_t>(v->sourceIndex)] : 0;
}

// Multiplies the voice's, the sound's and the emitter's gain: 0.5, 0.8 and 0.5 give 0.2. A missing
// sound or emitter counts as 1.
float AudioVoice_EffectiveGain(const AudioVoice* v) {
  const AudioSound* s = S().noAudio ? nullptr : Audio_GetSound(v->soundId);
  float g = v->gain * (s != nullptr ? s->gain : 1.0f);
  if (v->emitter != nullptr) g *= v->emitter->gain;
  return g;
}

// ---------------------------------------------------------------------------------------------
// Allocation and starting

AudioVoice* Audio_AllocVoice(int32_t soundId, double priority) {
  // Tries in turn the queue's own voice, an idle or finished voice, a new voice while the limit
  // allows, and last the theft of a less important one. Null means that nothing could be taken.
  // The result still carries its old play's fields until InitVoice runs.
  AudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) return nullptr;
  const bool ogg = sound->IsOgg();
  // A queue must return to the voice that already carries its id, because its buffers are queued
  // on that voice's source. The voice need not be active for this.
  if (IsQueueId(soundId)) {
    for (AudioVoice* v : S().voices) {
      if (v->stopCountdown == 0 && v->soundId == soundId) return v;
    }
  }
  for (AudioVoice* v : S().voices) {
    if (IsQueueId(v->soundId)) {
      int32_t queued = 0;
      alGetSourcei(Audio_VoiceSource(v), AL_BUFFERS_QUEUED, &queued);
      // Buffers still queued here belong to a play queue, so the voice is kept for it even while
      // inactive.
      if (queued >= 1) continue;
    }
    if (!v->active) return v;
    if (!v->streamed) {
      const int32_t state = SourceState(v);
      // A plain sound that has run to its end still has its active flag set, so the source is
      // asked and the voice freed at this point. A paused source does not qualify.
      if (state == AL_STOPPED || state == AL_INITIAL) {
        AudioVoice_Free(v);
        return v;
      }
    } else if (v->hardStopped && v->stopCountdown == 0 && ogg) {
      // This path skips AudioVoice_Free, so the link to the old emitter has to be cut here.
      if (v->emitter != nullptr) v->emitter->RemoveVoice(v);
      return v;
    }
  }
  if (static_cast<int32_t>(S().voices.size()) < S().voiceLimit) {
    auto* v = new AudioVoice;
    // The index is taken before the push, which makes entry i of the table play on source i.
    v->sourceIndex = static_cast<int32_t>(S().voices.size());
    v->listenerMask = S().globalListenerMask;
    S().voices.push_back(v);
    return v;
  }
  // The threshold sinks to the lowest priority met so far. For a request of 10 against voices of
  // 5, 3 and 3, the first 3 is taken; a request of 3 gets nothing, since equal priority does not
  // win. A streamed voice is given up only to another compressed or streamed sound.
  float threshold = static_cast<float>(priority);
  AudioVoice* candidate = nullptr;
  for (AudioVoice* v : S().voices) {
    if (threshold > v->priority && (!v->streamed || ogg)) {
      candidate = v;
      threshold = v->priority;
    }
  }
  if (candidate == nullptr) return nullptr;
  // The stop is immediate because the caller sets up the same source straight away.
  AudioVoice_Stop(candidate, true);
  return candidate;
}

bool Audio_StartVoice(AudioSound* sound, AudioVoice* v) {
  const uint32_t source = Audio_VoiceSource(v);
  bool started = false;
  // Tested first because a queue's buffers are already on the source, so nothing has to be
  // attached.
  if (sound->playQueue) {
    alSourcePlay(source);
    started = true;
  } else if (sound->IsOgg()) {
    OggPlayRequest request{v->sourceIndex, sound, v->loop != 0, sound->startPosition, v->listenerMask};
    started = COggAudio_PlaySound(request) != -1;
  } else if (sound->alBuffer > 0) {
    alSourcei(source, AL_BUFFER, sound->alBuffer);
    AudioSetBufferName(static_cast<uint32_t>(sound->alBuffer), sound->fileName.c_str());
    if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, v->loop != 0 ? 1 : 0);
    // An offset set on a source that is not playing takes effect at the next alSourcePlay, so it
    // has to come before that call.
    if (sound->startPosition > 0.0f) {
      alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
      Audio_CheckError("set track position offset failed");
    }
    AudioSetContextListenerMask(static_cast<int32_t>(v->listenerMask));
    alSourcePlay(source);
    started = true;
  }
  // The flags change only on success, so a sound without data does not mark the voice active.
  // AudioVoice_Stop and Audio_AllocVoice later rely on the streamed flag set here.
  if (started) {
    v->hardStopped = 0;
    v->streamed = sound->IsOgg() ? 1 : 0;
    v->active = 1;
  }
  return started;
}

// Plays without a position. Returns the play id, 0 for an unknown sound, and -1 when the new
// system is off, the group is not loaded, no voice is found, the queue is already playing or the
// start fails.
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
  if (!Audio_IsNewSystem()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    DebugConsole.Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  if (!AudioGroupIsLoaded(sound->audioGroup)) {
    DebugConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId).c_str(), sound->audioGroup);
    return -1;
  }
  AudioVoice* v = Audio_AllocVoice(soundId, priority);
  // Audio_AllocVoice hands back a queue's own voice even while it plays; restarting it would
  // rewind the queue, so the call is refused. A paused queue goes on and is started.
  if (v != nullptr && sound->playQueue && v->active) {
    int32_t state = 0;
    alGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return -1;
  }
  if (v == nullptr) return -1;
  ReportError("Error before playing sample %d\n", INT32_MIN);
  InitVoice(v, soundId, loop, priority);
  v->listenerMask = S().globalListenerMask;
  const uint32_t source = Audio_VoiceSource(v);
  alSourcef(source, AL_MAX_DISTANCE, S().defaultMaxDistance);
  // The sound's gain is enough here, because InitVoice has just set the voice's own gain to 1.
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  // With a relative position of zero the source sits on the listener, wherever the listener moves.
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  const bool started = Audio_StartVoice(sound, v);
  ReportError("Error playing simple sound %d\n", INT32_MIN);
  // A sound without data starts nothing: no play id names a voice that never played.
  return started ? v->playId : -1;
}

// Plays at a point in the world with its own falloff distances. An unloaded group answers 0 here,
// where Audio_PlaySimpleSound answers -1.
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, double priority) {
  if (!Audio_IsNewSystem()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    DebugConsole.Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  if (!AudioGroupIsLoaded(sound->audioGroup)) {
    DebugConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId).c_str(), sound->audioGroup);
    return 0;
  }
  AudioVoice* v = Audio_AllocVoice(soundId, priority);
  if (v == nullptr) return -1;
  if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error prior to playing sample\n");
  InitVoice(v, soundId, loop, priority);
  const uint32_t source = Audio_VoiceSource(v);
  // Has to be reset, because an earlier simple play may have left this source relative to the
  // listener.
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, maximum);
  if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, factor);
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error updating sample position\n");
  return Audio_StartVoice(sound, v) ? v->playId : -1;
}

// ---------------------------------------------------------------------------------------------
// Stopping, pausing, queries

void AudioVoice_Stop(AudioVoice* v, bool immediate) {
  // An immediate stop ends the sound now. A soft stop only silences it and starts a countdown, and
  // Audio_Tick makes the immediate stop on its second pass.
  if (v == nullptr) return;
  // A queue's voice is let through while inactive, since its source may still hold queued buffers.
  if (!v->active && !IsQueueId(v->soundId)) return;
  if (immediate) {
    v->hardStopped = 1;
    const AudioSound* s = Audio_GetSound(v->soundId);
    if (v->streamed || (s != nullptr && s->IsOgg())) {
      COggAudio_StopSound(v->sourceIndex);  // the streaming layer frees the voice once its channel stops
      return;
    }
    alSourceStop(Audio_VoiceSource(v));
    const int32_t code = alGetError();
    if (code != AL_NO_ERROR) DebugConsole.Output("Error stopping sound %d error code %d\n", v->soundId, code);
    AudioVoice_Free(v);
    return;
  }
  // A repeated soft stop must not restart the countdown, or calls made every step would keep the
  // voice from ending.
  if (v->stopCountdown != 0) return;
  v->stopCountdown = 1;
  v->gain = 0.0f;
  // Far below ordinary priorities, so a voice on its way out is the first to be stolen.
  v->priority = -1e9f;
  alSourcef(Audio_VoiceSource(v), AL_GAIN, 0.0f);
}

void AudioVoice_Free(AudioVoice* v) {
  if (v == nullptr) return;
  // soundId and playId keep their old values after this, which is why lookups have to test the
  // active flag.
  v->active = 0;
  v->stopCountdown = 0;
  v->hardStopped = 0;
  if (v->emitter != nullptr) v->emitter->RemoveVoice(v);
  // Only a queue's source has buffers of its own queued; a plain voice's buffer belongs to its sound.
  if (IsQueueId(v->soundId)) Audio_ProcessQueue(v, v->soundId, true);
  // AL refuses to delete a buffer that is still attached to a source, so the sound's buffer is let
  // go here.
  alSourcei(Audio_VoiceSource(v), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id) {
  if (!Audio_IsNewSystem()) return;
  if (id >= kAudioPlayBase) {
    AudioVoice_Stop(Audio_FindVoice(id), false);
    return;
  }
  for (AudioVoice* v : S().voices) {
    // A voice already stopped hard is left to finish; a soft stop would only start a countdown on
    // it.
    if (v->active && v->soundId == id && !v->hardStopped) AudioVoice_Stop(v, false);
  }
}

void Audio_StopAll(bool immediate) {
  if (!Audio_IsNewSystem()) return;
  for (AudioVoice* v : S().voices) AudioVoice_Stop(v, immediate);
}

void AudioVoice_Pause(AudioVoice* v) {
  if (v == nullptr || !v->active) return;
  const AudioSound* s = Audio_GetSound(v->soundId);
  if (s == nullptr) return;
  if (s->IsOgg()) {
    COggAudio_Pause(v->sourceIndex);
    return;
  }
  // A source that has finished or never played is left as it is, so a later resume cannot start
  // it.
  if (SourceState(v) != AL_PLAYING) return;
  alSourcePause(Audio_VoiceSource(v));
  const int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error pausing sound %d error code %d\n", v->soundId, code);
}

void AudioVoice_Resume(AudioVoice* v) {
  if (v == nullptr || !v->active) return;
  const AudioSound* s = Audio_GetSound(v->soundId);
  if (s == nullptr) return;
  if (s->IsOgg()) {
    COggAudio_Resume(v->sourceIndex);
    return;
  }
  // alSourcePlay on a source that is already playing starts it again from the beginning, so only a
  // paused one is resumed.
  if (SourceState(v) != AL_PAUSED) return;
  AudioSetContextListenerMask(static_cast<int32_t>(v->listenerMask));
  alSourcePlay(Audio_VoiceSource(v));
  const int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error resuming sound %d error code %d\n", v->soundId, code);
}

void Audio_Pause(int32_t id) {
  if (Audio_IsNewSystem()) ForVoicesOf(id, &AudioVoice_Pause);
}
void Audio_Resume(int32_t id) {
  if (Audio_IsNewSystem()) ForVoicesOf(id, &AudioVoice_Resume);
}
void Audio_PauseAll() {
  if (!Audio_IsNewSystem()) return;
  for (AudioVoice* v : S().voices) AudioVoice_Pause(v);
}
void Audio_ResumeAll() {
  if (!Audio_IsNewSystem()) return;
  for (AudioVoice* v : S().voices) AudioVoice_Resume(v);
}

// A voice in its soft stop is no longer found, so its play id counts as ended from the moment of
// the stop call.
AudioVoice* Audio_FindVoice(int32_t playId) {
  for (AudioVoice* v : S().voices) {
    if (v->active && v->stopCountdown == 0 && v->playId == playId) return v;
  }
  return nullptr;
}

bool Audio_VoiceIsPlaying(const AudioVoice* v) {
  if (v == nullptr || !v->active) return false;
  const AudioSound* s = Audio_GetSound(v->soundId);
  // For these sounds the active flag alone decides; the source's state is not asked.
  if (s != nullptr && s->IsOgg()) return true;
  const int32_t state = SourceState(v);
  // A paused voice counts as playing, so a caller that needs the difference must ask
  // Audio_VoiceIsPaused as well.
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_VoiceIsPaused(const AudioVoice* v) { return v != nullptr && v->active && SourceState(v) == AL_PAUSED; }

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_IsNewSystem()) return false;
  if (id >= kAudioPlayBase) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  // Asked by sound id, a voice in its soft stop still counts as playing until the hard stop,
  // unlike when asked by play id.
  for (AudioVoice* v : S().voices) {
    if (v->soundId == id && Audio_VoiceIsPlaying(v)) return true;
  }
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (!Audio_IsNewSystem()) return false;
  if (id >= kAudioPlayBase) return Audio_VoiceIsPaused(Audio_FindVoice(id));
  for (AudioVoice* v : S().voices) {
    if (v->soundId == id && Audio_VoiceIsPaused(v)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Gain and pitch

void AudioVoice_ApplyGain(AudioVoice* v) {
  // Voices in a soft stop are left out, because writing a gain would make them audible again.
  if (v == nullptr || !v->active || v->stopCountdown != 0 || !HasSource(v)) return;
  alSourcef(Audio_VoiceSource(v), AL_GAIN, AudioVoice_EffectiveGain(v));
}

void Audio_ApplySoundGain(int32_t soundId) {
  for (AudioVoice* v : S().voices) {
    if (v->soundId == soundId) AudioVoice_ApplyGain(v);
  }
}

void AudioVoice_SetGain(AudioVoice* v, float gain, int32_t timeMs) {
  if (v == nullptr) return;
  // Written in the negative so that NaN becomes 0 as well. There is no upper limit here.
  if (!(gain >= 0.0f)) gain = 0.0f;
  if (timeMs != 0) {
    // Only the step is stored and Audio_Tick applies it. Going from 1 to 0 in 500 ms at 60 steps a
    // second gives 31 steps of about -0.032. The source is not touched until the next tick.
    const int32_t steps = FadeSteps(timeMs);
    v->fadeStep = (gain - v->gain) / static_cast<float>(steps);
    v->fadeSteps = steps;
  } else if (gain != v->gain || v->fadeSteps > 0) {
    v->gain = gain;
    v->fadeSteps = 0;
    AudioVoice_ApplyGain(v);
  }
}

void Audio_SetGain(int32_t id, float gain, int32_t timeMs) {
  if (!Audio_IsNewSystem()) return;
  if (!(gain >= 0.0f)) gain = 0.0f;
  if (id >= kAudioPlayBase) {
    AudioVoice_SetGain(Audio_FindVoice(id), gain, timeMs);
    return;
  }
  // A sound id changes the record, so voices of the sound started later take the new gain too.
  AudioSound* s = Audio_GetSound(id);
  if (s == nullptr) return;
  if (timeMs != 0) {
    const int32_t steps = FadeSteps(timeMs);
    s->fadeStep = (gain - s->gain) / static_cast<float>(steps);
    s->fadeSteps = steps;
  } else if (gain != s->gain || s->fadeSteps > 0) {
    s->gain = gain;
    s->fadeSteps = 0;
    Audio_ApplySoundGain(id);
  }
}

// Gives the stored gain of the voice or the sound alone, not the product that is heard.
float Audio_GetGain(int32_t id) {
  if (!Audio_IsNewSystem()) return 0.0f;
  if (id >= kAudioPlayBase) {
    const AudioVoice* v = Audio_FindVoice(id);
    return v != nullptr ? v->gain : 0.0f;
  }
  const AudioSound* s = Audio_GetSound(id);
  return s != nullptr ? s->gain : 0.0f;
}

void Audio_SetPitch(int32_t id, float pitch) {
  if (!Audio_IsNewSystem()) return;
  if (!(pitch >= 0.0039f)) pitch = 0.0039f;  // NaN too
  // The limits are about 1/256 and 256, which is eight octaves down and eight up.
  if (pitch > 256.0f) pitch = 256.0f;
  if (id >= kAudioPlayBase) {
    AudioVoice* v = Audio_FindVoice(id);
    if (v == nullptr) return;
    v->pitch = pitch;
    alSourcef(Audio_VoiceSource(v), AL_PITCH, pitch);
    return;
  }
  AudioSound* s = Audio_GetSound(id);
  if (s == nullptr) return;
  s->pitch = pitch;
  for (AudioVoice* v : S().voices) {
    if (!v->active || v->stopCountdown != 0 || v->soundId != id || !HasSource(v)) continue;
    // The source's pitch is overwritten, not combined as gains are: a pitch set earlier by play id
    // has no part in this product.
    alSourcef(Audio_VoiceSource(v), AL_PITCH, pitch * (v->emitter != nullptr ? v->emitter->pitch : 1.0f));
  }
}

float Audio_GetPitch(int32_t id) {
  if (!Audio_IsNewSystem()) return 1.0f;
  if (id >= kAudioPlayBase) {
    const AudioVoice* v = Audio_FindVoice(id);
    return v != nullptr ? v->pitch : 1.0f;
  }
  const AudioSound* s = Audio_GetSound(id);
  return s != nullptr ? s->pitch : 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Track positions

void Audio_SetTrackPos(int32_t id, float seconds) {
  if (!Audio_IsNewSystem()) return;
  if (!(seconds >= 0.0f)) seconds = 0.0f;
  if (IsQueueId(id)) {
    DebugConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id >= 0 && id < kAudioPlayBase) {
    AudioSound* s = Audio_GetSound(id);
    // Sets where later plays begin and leaves running voices alone. A position at or past the end
    // is ignored and the old start stays.
    if (s != nullptr && seconds < Audio_GetSoundLength(id)) s->startPosition = seconds;
    return;
  }
  AudioVoice* v = Audio_FindVoice(id);
  if (v == nullptr) return;
  if (v->streamed) {
    COggAudio_SetPosition(v->sourceIndex, seconds);
  } else if (Audio_VoiceIsPlaying(v)) {
    alSourcef(Audio_VoiceSource(v), AL_SEC_OFFSET, seconds);
    Audio_CheckError("Set track position failed");
  }
}

float Audio_GetTrackPos(int32_t id) {
  if (!Audio_IsNewSystem()) return 0.0f;
  AudioVoice* v = nullptr;
  if (id >= kAudioPlayBase) {
    v = Audio_FindVoice(id);
  } else if (IsQueueId(id)) {
    // Audio_FindVoice matches play ids and active voices only, so a queue's voice is searched for
    // by its sound id.
    for (AudioVoice* candidate : S().voices) {
      if (candidate->stopCountdown == 0 && candidate->soundId == id) {
        v = candidate;
        break;
      }
    }
  } else {
    const AudioSound* s = Audio_GetSound(id);
    // A sound id answers the start position for coming plays, not the progress of a voice.
    return s != nullptr ? s->startPosition : 0.0f;
  }
  if (v == nullptr) return 0.0f;
  AudioSound* s = Audio_GetSound(v->soundId);
  if (s == nullptr) return 0.0f;
  if (!s->IsOgg()) {
    float seconds = 0.0f;
    alGetSourcef(Audio_VoiceSource(v), AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  if (v->hardStopped) return 0.0f;
  if (s->sampleRate < 1) COggAudio_ReadSoundInfo(s);
  int32_t offset = 0;
  alGetSourcei(Audio_VoiceSource(v), AL_SAMPLE_OFFSET, &offset);
  Audio_CheckError("Audio_GetTrackPos");
  int32_t played = 0;
  float start = 0.0f;
  if (!COggAudio_FindChannel(v->sourceIndex, &played, &start) || s->sampleRate < 1) return 0.0f;
  // Frames in one 16384-byte buffer of 16-bit samples: 4096 in stereo, 8192 in mono. With 10
  // stereo buffers played, an offset of 1000 frames and a rate of 44100, the position is 41960 /
  // 44100, about 0.95 s, plus the start.
  const int32_t perBuffer = 16384 / (OggPcm_PlayedChannels(s->channels) * 2);
  float position = static_cast<float>(static_cast<double>(perBuffer) * played + offset) / s->sampleRate + start;
  // For a length of 10 s, a computed 12.5 s becomes 2.5 s on a looping voice and 10 s on one that
  // plays once.
  if (s->length > 0.0f && position > s->length) position = v->loop ? std::fmod(position, s->length) : s->length;
  return position;
}

// ---------------------------------------------------------------------------------------------
// Channel count

void Audio_SetChannelCount(int32_t n) {
  if (!Audio_IsNewSystem()) return;
  // Raised to at least 2, then rounded up to a multiple of four: 1 gives 4 and 9 gives 12. The cap
  // in the next step keeps n + 3 from overflowing and is a multiple of four itself.
  n = std::max(n, 2);
  // Whole groups of four: every streaming group serves the same number of sources.
  n = n > 0x7FFFFFF0 ? 0x7FFFFFF0 : (n + 3) / 4 * 4;
  // An unchanged count returns before anything is stopped. Any other value ends all sounds, and
  // every AudioVoice pointer held elsewhere becomes invalid.
  if (n == static_cast<int32_t>(S().sources.size())) return;
  DebugConsole.Output("Audio setting channel count to %d\n", n);
  // The order matters: voices and streaming are shut down while their sources still exist, and
  // only then are the sources deleted.
  Audio_StopAll(true);
  COggAudio_Shutdown();
  if (!S().sources.empty()) {
    for (uint32_t s : S().sources) alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(static_cast<int32_t>(S().sources.size()), S().sources.data());
    S().sources.clear();
  }
  for (AudioVoice* v : S().voices) {
    // The emitter has to let go of the voice before the delete, or it could be left with a
    // dangling pointer.
    if (v->emitter != nullptr) v->emitter->RemoveVoice(v);
    delete v;
  }
  S().voices.clear();
  Audio_CreateSources(n);
}

// ---------------------------------------------------------------------------------------------
// The tick

void Audio_Tick() {
  if (!Audio_IsNewSystem()) return;
  // The device's clock, so a play stamp and the last mix are measured on one clock.
  const int64_t now = AudioDevice_Now();
  FrameTimeStamp.store(now);
  int64_t zero = 0;
  // Fills in the mix time only while it is still 0, so a value already stored is kept.
  LastMixTime.compare_exchange_strong(zero, now);
  AudioGroup_Tick();
  if (Audio_Listener() != nullptr) Audio_UpdateListener();
  Audio_CheckError("Audio_Tick Start");
  COggAudio_Tick();

  // Sound fades advance before the voices, so the gains written below already hold this tick's
  // values. Empty slots are null and are skipped.
  for (std::vector<AudioSound*>* table : {&S().assetSounds, &S().bufferSounds, &S().playQueues}) {
    for (AudioSound* s : *table) {
      if (s == nullptr || s->fadeSteps <= 0) continue;
      s->gain = Clamp01(s->gain + s->fadeStep);
      s->fadeSteps -= 1;
    }
  }

  for (AudioVoice* v : S().voices) {
    if (!v->active) continue;
    if (v->stopCountdown != 0) {
      const int32_t c = v->stopCountdown;
      // A soft stop sets 1; the first tick makes it 2, and the second makes it 3 and stops the
      // voice hard. A plain voice is freed by that. If a streamed one is still active on the third
      // tick, the count returns to 0 and Audio_AllocVoice may reuse it.
      v->stopCountdown = c + 1 > 3 ? 0 : c + 1;
      if (c == 2) AudioVoice_Stop(v, true);
      continue;
    }
    if (v->fadeSteps > 0) {
      v->gain = Clamp01(v->gain + v->fadeStep);
      v->fadeSteps -= 1;
    }
    // Rewritten every tick for each active voice that is not stopping, which is how sound fades
    // and emitter gains reach the source without a call of their own.
    if (HasSource(v)) alSourcef(Audio_VoiceSource(v), AL_GAIN, AudioVoice_EffectiveGain(v));
  }

  Audio_TickEmitters();
  Audio_TickRecorders();
  Audio_ProcessQueues();
  Audio_CheckError("Audio_Tick End");
}

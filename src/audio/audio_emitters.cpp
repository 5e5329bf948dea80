/*
 * Keeps the emitter table and the one listener record, and hands their settings to OpenAL. An
 * emitter id is an index into g_emitters; a freed record is only marked inactive and is handed out
 * again later. Audio_PlaySound links a voice to an emitter and starts it with the emitter's
 * settings, after which Audio_TickEmitters moves playing voices along and unlinks finished ones.
 * Positions and velocities are only stored until the next Audio_TickEmitters or
 * Audio_UpdateListener, while falloff, pitch and master gain go to OpenAL at once.
 */
#include "audio/audio_emitters.h"

#include "audio/audio_state.h"
#include "audio/audio_system.h"
#include "audio/al/kwopenal.h"
#include "data/ds_builders.h"
#include "runtime/console.h"

namespace {

std::vector<AudioEmitter*> g_emitters;
AudioListener* g_listener = nullptr;

// Gives null both for an id outside the table and for a place not yet filled; an inactive emitter
// is still returned.
AudioEmitter* Slot(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(g_emitters.size())) return nullptr;
  return g_emitters[static_cast<size_t>(id)];
}

// A voice whose stopCountdown is running may still be active, but no longer counts as live.
bool VoiceLive(const AudioVoice* v) { return v != nullptr && v->active && v->stopCountdown == 0; }

}  // namespace

// Takes the first place that is empty, already holds the voice or holds an inactive one, and grows
// the list only if there is none. The listener mask is copied, so a later
// Audio_SetEmitterListenerMask does not reach voices already linked.
void AudioEmitter::AddVoice(AudioVoice* v) {
  v->emitter = this;
  v->listenerMask = listenerMask;
  for (AudioVoice*& slot : voices) {
    if (slot == nullptr || slot == v || !slot->active) {
      slot = v;
      return;
    }
  }
  voices.push_back(v);
}

// Searches the whole list, as AddVoice may take an early place without noticing the voice further
// on. The voice's own link is left alone if it now belongs to another emitter.
void AudioEmitter::RemoveVoice(AudioVoice* v) {
  for (AudioVoice*& slot : voices) {
    if (slot == v) slot = nullptr;
  }
  if (v->emitter == this) v->emitter = nullptr;
}

// Voices are unlinked before the assignment throws the list away. Afterwards active is 0, so the
// caller has to set it again.
void AudioEmitter::Reset() {
  for (AudioVoice* v : voices) {
    if (v != nullptr && v->emitter == this) v->emitter = nullptr;
  }
  *this = AudioEmitter{};
  listenerMask = Audio_GlobalListenerMask();
}

// ---------------------------------------------------------------------------------------------
// Emitters

int32_t Audio_CreateEmitter() {
  if (!Audio_IsNewSystem()) return -1;
  // Hands out the lowest free id. On an empty table the first call grows it to 8 places and
  // returns 0; the next finds place 1 null, allocates it and returns 1. With all 8 active, the
  // table grows to 16 and the id is 8.
  for (size_t i = 0; i < g_emitters.size(); ++i) {
    if (g_emitters[i] == nullptr) {
      g_emitters[i] = new AudioEmitter;
      g_emitters[i]->listenerMask = Audio_GlobalListenerMask();
    }
    if (!g_emitters[i]->active) {
      g_emitters[i]->active = 1;
      return static_cast<int32_t>(i);
    }
  }
  const size_t n = g_emitters.size();
  g_emitters.resize(n + 8, nullptr);
  g_emitters[n] = new AudioEmitter;
  g_emitters[n]->Reset();
  g_emitters[n]->active = 1;
  return static_cast<int32_t>(n);
}

// Keeps the record in the table, so the emitter pointers of voices still winding down stay good.
void Audio_FreeEmitter(int32_t id) {
  if (!Audio_IsNewSystem()) return;
  AudioEmitter* e = Slot(id);
  if (e == nullptr) return;
  for (AudioVoice* v : e->voices) {
    if (VoiceLive(v) && v->sourceIndex >= 0) Audio_StopSound(v->playId);
  }
  e->active = 0;
}

bool Audio_EmitterExists(int32_t id) {
  const AudioEmitter* e = Slot(id);
  return Audio_IsNewSystem() && e != nullptr && e->active;
}

AudioEmitter* Audio_GetEmitter(int32_t id) { return Slot(id); }

// Only stores the position: new voices take it in Audio_PlaySound, playing ones at the next
// Audio_TickEmitters.
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z) {
  AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  if (e == nullptr) return;
  e->position[0] = x;
  e->position[1] = y;
  e->position[2] = z;
}

void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z) {
  AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  if (e == nullptr) return;
  e->velocity[0] = x;
  e->velocity[1] = y;
  e->velocity[2] = z;
}

void Audio_GetEmitterPosition(int32_t id, float out[3]) {
  const AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  for (int k = 0; k < 3; ++k) out[k] = e != nullptr ? e->position[k] : 0.0f;
}

void Audio_GetEmitterVelocity(int32_t id, float out[3]) {
  const AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  for (int k = 0; k < 3; ++k) out[k] = e != nullptr ? e->velocity[k] : 0.0f;
}

void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor) {
  AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  if (e == nullptr) return;
  e->falloffReference = reference;
  e->falloffMaximum = maximum;
  e->falloffFactor = factor;
  // Playing voices are updated here because Audio_TickEmitters sends only position and velocity.
  for (AudioVoice* v : e->voices) {
    if (!Audio_VoiceIsPlaying(v)) continue;
    const uint32_t source = Audio_VoiceSource(v);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error updating emitter\n");
  }
}

void Audio_SetEmitterGain(int32_t id, float gain) {
  AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  // The negated test also turns away NaN, for which any comparison is false; the old gain then
  // stays.
  if (e == nullptr || !(gain >= 0.0f)) return;
  e->gain = gain;
}

float Audio_GetEmitterGain(int32_t id) {
  const AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  return e != nullptr ? e->gain : 0.0f;
}

// A source's pitch is the product of the sound's and the emitter's: a sound at 1.5 on an emitter
// set to 2 plays at 3.
void Audio_SetEmitterPitch(int32_t id, float pitch) {
  AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  if (e == nullptr || !(pitch >= 0.0f)) return;
  e->pitch = pitch;
  for (AudioVoice* v : e->voices) {
    if (!VoiceLive(v)) continue;
    const AudioSound* s = Audio_GetSound(v->soundId);
    if (s != nullptr) alSourcef(Audio_VoiceSource(v), AL_PITCH, s->pitch * pitch);
  }
}

float Audio_GetEmitterPitch(int32_t id) {
  const AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  return e != nullptr ? e->pitch : 1.0f;
}

void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask) {
  AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  if (e != nullptr) e->listenerMask = mask;
}

uint32_t Audio_GetEmitterListenerMask(int32_t id) {
  const AudioEmitter* e = Audio_IsNewSystem() ? Slot(id) : nullptr;
  return e != nullptr ? e->listenerMask : 1u;
}

// Returns the new play id, or 0 when the sound does not exist or its group is not loaded. The
// result is -1 when the audio system is off, the emitter is missing or inactive, no voice is to be
// had or the start fails.
int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, double priority) {
  if (!Audio_IsNewSystem()) return -1;
  int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error prior to playing sample 2 %d\n", code);
  if (emitterId < 0 || emitterId >= static_cast<int32_t>(g_emitters.size())) return -1;
  AudioEmitter* e = Slot(emitterId);
  if (e == nullptr || !e->active) {
    DebugConsole.Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
    return -1;
  }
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
  v->playId = g_AudioState.nextPlayId++;
  v->soundId = soundId;
  v->loop = loop > 0 ? 1 : 0;
  v->priority = static_cast<float>(priority);
  v->gain = 1.0f;
  v->pitch = 1.0f;
  v->fadeSteps = 0;
  e->AddVoice(v);
  code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error prior to playing sample %d\n", code);
  const uint32_t source = Audio_VoiceSource(v);
  // A source keeps its properties from one sound to the next, so all of these are written before
  // the start. Relative mode is off because the emitter's position is a world position, not an
  // offset from the listener.
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_MAX_DISTANCE, e->falloffMaximum);
  alSourcef(source, AL_GAIN, sound->gain * e->gain);
  alSourcef(source, AL_PITCH, sound->pitch * e->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffReference);
  alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
  alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
  alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
  const bool started = Audio_StartVoice(sound, v);
  code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error playing sample %d\n", code);
  if (!started) {
    // Undoes AddVoice, or the emitter would keep a voice that never started.
    e->RemoveVoice(v);
    return -1;
  }
  return v->playId;
}

// The inner loop holds each place by reference, so a finished voice's place becomes null without
// shifting the others, and AddVoice can fill it again. Lists of inactive emitters are not touched.
void Audio_TickEmitters() {
  for (AudioEmitter* e : g_emitters) {
    if (e == nullptr || !e->active) continue;
    for (AudioVoice*& v : e->voices) {
      if (v == nullptr) continue;
      if (Audio_VoiceIsPlaying(v)) {
        const uint32_t source = Audio_VoiceSource(v);
        alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
        alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
        if (alGetError() != AL_NO_ERROR) DebugConsole.Output("Error updating emitter\n");
      } else {
        v->active = 0;
        v->stopCountdown = 0;
        v->hardStopped = 0;
        v->emitter = nullptr;
        v = nullptr;
      }
    }
  }
}

void Audio_ClearEmitterVoices() {
  for (AudioEmitter* e : g_emitters) {
    if (e == nullptr) continue;
    for (AudioVoice* v : e->voices) {
      if (v != nullptr && v->emitter == e) v->emitter = nullptr;
    }
    e->voices.clear();
  }
}

// Takes the listener along, so its setters do nothing until Audio_MakeListener runs again.
void Audio_FreeEmitters() {
  Audio_ClearEmitterVoices();
  for (AudioEmitter* e : g_emitters) delete e;
  g_emitters.clear();
  delete g_listener;
  g_listener = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The listener

AudioListener* Audio_Listener() { return g_listener; }

void Audio_MakeListener() {
  if (g_listener == nullptr) g_listener = new AudioListener;
}

// Gain is not sent here, as Audio_SetMasterGain does that itself. The error is read after each
// call, so the message names the step.
void Audio_UpdateListener() {
  if (g_listener == nullptr || alcGetCurrentContext() == nullptr) return;
  const AudioListener& l = *g_listener;
  alListener3f(AL_POSITION, l.position[0], l.position[1], l.position[2]);
  int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error setting listener position %d\n", code);
  alListener3f(AL_VELOCITY, l.velocity[0], l.velocity[1], l.velocity[2]);
  code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error setting listener velocity %d\n", code);
  // OpenAL expects the look direction first, then the up vector.
  const float orientation[6] = {l.at[0], l.at[1], l.at[2], l.up[0], l.up[1], l.up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
  code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error setting listener orientation %d\n", code);
}

// The only listener is number 0; other numbers are ignored.
void Audio_SetListenerPosition(int32_t listener, float x, float y, float z) {
  if (listener != 0 || g_listener == nullptr) return;
  g_listener->position[0] = x;
  g_listener->position[1] = y;
  g_listener->position[2] = z;
}

void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z) {
  if (listener != 0 || g_listener == nullptr) return;
  g_listener->velocity[0] = x;
  g_listener->velocity[1] = y;
  g_listener->velocity[2] = z;
}

void Audio_SetListenerOrientation(int32_t listener, float ax, float ay, float az, float ux, float uy, float uz) {
  if (listener != 0 || g_listener == nullptr) return;
  g_listener->at[0] = ax;
  g_listener->at[1] = ay;
  g_listener->at[2] = az;
  g_listener->up[0] = ux;
  g_listener->up[1] = uy;
  g_listener->up[2] = uz;
}

int32_t Audio_GetListenerData(int32_t listener) {
  if (listener != 0 || g_listener == nullptr) return -1;
  const AudioListener& l = *g_listener;
  // Each entry is a key, a number and a text, the text being null for numeric values; the leading
  // 12 counts these triples.
  return CreateDsMap(12, "x", double(l.position[0]), nullptr, "y", double(l.position[1]), nullptr, "z",
                     double(l.position[2]), nullptr, "vx", double(l.velocity[0]), nullptr, "vy",
                     double(l.velocity[1]), nullptr, "vz", double(l.velocity[2]), nullptr, "lookat_x",
                     double(l.at[0]), nullptr, "lookat_y", double(l.at[1]), nullptr, "lookat_z", double(l.at[2]),
                     nullptr, "up_x", double(l.up[0]), nullptr, "up_y", double(l.up[1]), nullptr, "up_z",
                     double(l.up[2]), nullptr);
}

void Audio_SetMasterGain(int32_t listener, float gain) {
  if (listener != 0 || !Audio_IsNewSystem()) return;
  // Negative gain and NaN become silence, whereas Audio_SetEmitterGain ignores them.
  if (!(gain >= 0.0f)) gain = 0.0f;
  Audio_MakeListener();
  g_listener->gain = gain;
  alListenerf(AL_GAIN, gain);
}

float Audio_GetMasterGain(int32_t listener) {
  if (listener != 0 || g_listener == nullptr || !Audio_IsNewSystem()) return 0.0f;
  return g_listener->gain;
}

int32_t Audio_GetListenerInfo(int32_t index) {
  if (index != 0) return -1;
  return CreateDsMap(3, "name", 0.0, "default", "mask", double(1u << index), nullptr, "index", double(index),
                     nullptr);
}

uint32_t Audio_GetSoundListenerMask(int32_t playId) {
  if (playId < kAudioPlayBase) return 1;
  const AudioVoice* v = Audio_FindVoice(playId);
  return v != nullptr ? v->listenerMask : 1u;
}

void Audio_SetSoundListenerMask(int32_t playId, uint32_t mask) {
  if (playId < kAudioPlayBase) return;
  AudioVoice* v = Audio_FindVoice(playId);
  if (v == nullptr) return;
  v->listenerMask = mask;
  AudioSetSourceListenerMask(Audio_VoiceSource(v), static_cast<int32_t>(mask));
}

void Audio_SetFalloffModel(int32_t model) {
  // The model number is the index, so 2 gives AL_INVERSE_DISTANCE_CLAMPED. The range test below
  // has to match the seven entries.
  static constexpr int32_t kModels[] = {AL_NONE,
                                        AL_INVERSE_DISTANCE,
                                        AL_INVERSE_DISTANCE_CLAMPED,
                                        AL_LINEAR_DISTANCE,
                                        AL_LINEAR_DISTANCE_CLAMPED,
                                        AL_EXPONENT_DISTANCE,
                                        AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) {
    DebugConsole.Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  // The distance model belongs to the OpenAL context, so it applies to the sources of all
  // emitters.
  alDistanceModel(kModels[model]);
}

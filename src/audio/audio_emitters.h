// Emitters, the listener and listener masks: positional sound pushed onto the sources of voices.
#pragma once
#include <cstdint>
#include <vector>

struct AudioVoice;

struct AudioEmitter {
  float position[3] = {};
  float velocity[3] = {};
  uint8_t active = 0;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<AudioVoice*> voices;  // a slot may be empty (null)

  void AddVoice(AudioVoice* voice);
  void RemoveVoice(AudioVoice* voice);
  void Reset();
};

struct AudioListener {
  float position[3] = {};
  float velocity[3] = {};
  float at[3] = {0.0f, 0.0f, -1.0f};
  float up[3] = {0.0f, 0.0f, 1.0f};
  float gain = 1.0f;
};

// The listener record (made by Audio_Init; null before).
AudioListener* Audio_Listener();
void Audio_MakeListener();
// The listener update of every audio tick.
void Audio_UpdateListener();
// The emitter step of every audio tick: positions onto live voices, finished voices leave.
void Audio_TickEmitters();
// Every emitter's voice list emptied (shutdown), and the table freed.
void Audio_ClearEmitterVoices();
void Audio_FreeEmitters();

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
AudioEmitter* Audio_GetEmitter(int32_t id);  // any record inside the table, active or not
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z);
void Audio_GetEmitterPosition(int32_t id, float out[3]);
void Audio_GetEmitterVelocity(int32_t id, float out[3]);
void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor);
void Audio_SetEmitterGain(int32_t id, float gain);
float Audio_GetEmitterGain(int32_t id);
void Audio_SetEmitterPitch(int32_t id, float pitch);
float Audio_GetEmitterPitch(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask);
uint32_t Audio_GetEmitterListenerMask(int32_t id);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t listener, float ax, float ay, float az, float ux, float uy, float uz);
int32_t Audio_GetListenerData(int32_t listener);  // a ds_map id or -1
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t index);  // a ds_map id or -1
uint32_t Audio_GetSoundListenerMask(int32_t playId);
void Audio_SetSoundListenerMask(int32_t playId, uint32_t mask);
void Audio_SetFalloffModel(int32_t model);

// The audio system: sound records and their id space, the archive's SOND, AUDO and AGRP chunks,
// the voice pool with priorities and stealing, gains and fades, pitch, pause and the per-frame tick.
//
// One id space, an int32 handed to scripts as a real: 0..n-1 asset sounds, 100000 + slot buffer
// sounds, 200000 + slot play queues, 300000 + slot streams, 400000 and above play instances. Ids
// below 400000 name sounds and act on every voice of the sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kAudioBufferSoundBase = 100000;
constexpr int32_t kAudioQueueBase = 200000;
constexpr int32_t kAudioStreamBase = 300000;
constexpr int32_t kAudioPlayBase = 400000;

struct AudioEmitter;
struct AudioVoice;

struct AudioSound {
  std::string fileName;
  float gain = 1.0f;
  float pitch = 1.0f;
  const uint8_t* audioData = nullptr;  // the AUDO entry's bytes (after its size word)
  uint32_t audioSize = 0;
  int32_t bufferId = 0;
  int32_t audioIndex = 0;
  int32_t alBuffer = -1;  // 0 for a freshly read asset sound, -1 for a run-time sound without one
  float fadeStep = 0.0f;
  int32_t fadeSteps = 0;
  uint8_t streamed = 0;
  uint8_t compressed = 0;
  uint8_t decompressOnLoad = 0;
  uint8_t destroyed = 0;
  const uint8_t* oggData = nullptr;
  int32_t oggSize = 0;
  std::string path;  // streamed sounds: the file's full path, found on the first play
  float length = -1.0f;
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalFrames = 0;
  float startPosition = 0.0f;
  int32_t audioGroup = 0;
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  AudioVoice* queueVoice = nullptr;
  uint8_t playQueue = 0;

  bool IsOgg() const { return streamed != 0 || compressed != 0; }
};

struct AudioVoice {
  uint8_t loop = 0;
  uint8_t active = 0;
  int32_t stopCountdown = 0;
  uint8_t streamed = 0;
  uint8_t hardStopped = 0;
  int32_t sourceIndex = -1;
  int32_t playId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float fadeStep = 0.0f;
  int32_t fadeSteps = 0;
  uint32_t listenerMask = 1;
  AudioEmitter* emitter = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Switches and hooks the runner hands in

// -noaudio (every operation does nothing and answers its failure value) and the options chunk's
// new-audio flag (the audio_* operations work only with it).
void Audio_SetFlags(bool noAudio, bool newAudio);
bool Audio_NoAudio();
bool Audio_IsNewSystem();
// The game speed in steps per second that fades count in: the frame timer with room layers, else the
// running room's speed (30 without a room). It sits in a file of its own (audio/game_speed.cpp), so a
// test program can link a speed of its own in place of it.
double Audio_GameSpeed();
// The game speed as whole steps per second; an answer below 1 gives 30.
int32_t Audio_FramesPerSecond();
// audio_debug writes the debug overlay's flags word the runner bound (16: the audio page, 0: every
// page off); nothing without one (audio_install.cpp).
void Audio_SetOverlayFlags(int32_t flags);

// ---------------------------------------------------------------------------------------------
// Sound records (the archive chunks and the tables)

// Readers of the SOND, AUDO and AGRP chunk bodies; offsets point into `image`. False, with a
// reason, when the chunk's table or an entry does not lie inside the image.
bool Audio_Load(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error);
bool Audio_WAVs(const uint8_t* body, size_t size, const uint8_t* base, size_t baseSize, int32_t group,
                std::string* error);
bool AudioGroup_Load(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error);

void Audio_Init();
void Audio_CreateSources(int32_t count);
void Audio_PrepareSounds();
void AudioSound_Prepare(AudioSound* sound, int32_t group);
// The first half of the shutdown, which waits for nothing: the streaming threads are told to end.
void Audio_BeginShutdown();
void Audio_Shutdown();
// Empties every table and forgets the state (the end of a game, tests).
void Audio_ResetTables();

AudioSound* Audio_GetSound(int32_t id);
bool Audio_Exists(int32_t id);
std::string Audio_GetName(int32_t id);
int32_t Audio_FindSoundByName(const char* name);
int32_t Audio_GetType(int32_t id);
double Audio_GetSoundLength(int32_t id);
int32_t Audio_GetNameCount();
const char* Audio_GetNameAt(int32_t index);
int32_t Audio_CheckError(const char* tag);
int32_t Audio_AssetSoundCount();
int32_t Audio_SourceCount();
uint32_t Audio_SourceName(int32_t index);

// A new AL buffer holding the samples of a RIFF WAVE image; 0 when the image is not one.
uint32_t Audio_BufferFromWaveImage(const uint8_t* bytes, size_t size);

// Audio groups (the AGRP chunk): group 0 is the archive's own and always loaded.
int32_t AudioGroup_Count();
bool AudioGroupIsLoaded(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void AudioGroup_FileSounds();
// Loading reads "audiogroup<n>.dat" beside the program and prepares its sounds on the group's own
// thread; the tick marks it loaded and posts event 72. False when no load began.
bool AudioGroup_LoadFile(int32_t group);
// Soft-stops the group's voices; the tick frees its buffers and file once they have stopped.
bool AudioGroup_Unload(int32_t group);
int32_t AudioGroup_GetProgress(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs);
void Audio_StopGroup(int32_t group);
bool Audio_GroupIsIdle(int32_t group);
void AudioGroup_Tick();
void AudioGroup_FreeAll();

// ---------------------------------------------------------------------------------------------
// Voices

int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, double priority);
AudioVoice* Audio_AllocVoice(int32_t soundId, double priority);
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
void AudioVoice_Stop(AudioVoice* voice, bool immediate);
void AudioVoice_Free(AudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_Pause(int32_t id);
void Audio_Resume(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void AudioVoice_Pause(AudioVoice* voice);
void AudioVoice_Resume(AudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
AudioVoice* Audio_FindVoice(int32_t playId);
bool Audio_VoiceIsPlaying(const AudioVoice* voice);
bool Audio_VoiceIsPaused(const AudioVoice* voice);
void Audio_SetGain(int32_t id, float gain, int32_t timeMs);
float Audio_GetGain(int32_t id);
void AudioVoice_SetGain(AudioVoice* voice, float gain, int32_t timeMs);
void AudioVoice_ApplyGain(AudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
void Audio_SetChannelCount(int32_t count);
void Audio_Tick();

// The voice table (entry i plays on source i) and the effective gain of a voice.
const std::vector<AudioVoice*>& Audio_Voices();
float AudioVoice_EffectiveGain(const AudioVoice* voice);
uint32_t Audio_VoiceSource(const AudioVoice* voice);
uint32_t Audio_GlobalListenerMask();
void Audio_SetGlobalListenerMask(uint32_t mask);

// Tables of run-time sounds, for the later services (buffer sounds, queues, streams).
std::vector<AudioSound*>& Audio_BufferSounds();
std::vector<AudioSound*>& Audio_PlayQueues();
std::vector<AudioSound*>& Audio_StreamSounds();

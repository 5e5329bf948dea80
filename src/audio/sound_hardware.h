// Audio start-up, the frame's audio entry and the legacy back end: the device and context for the
// life of the game, sounds of the legacy table played on groups of four sources with fades, and
// music files through the media-command layer.
#pragma once
#include <cstddef>
#include <cstdint>

// The prepare chain's sound step: the device and context, then the audio system.
void Audio_Start();
// The legacy table's preparation, then the audio system's sounds.
bool Audio_SoundPrepare();
// The frame's audio entry, before the step.
void SoundTick();
// The end of the game: the audio system, the context and the device.
void Sound_Quit();
// The start of that end, which waits for nothing: the device mixes no more and the streaming
// threads are told to end, so they finish while the caller frees other things; Sound_Quit then
// waits for them.
void Sound_BeginQuit();

struct HardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int32_t nextSource = 0;
  float volume = 1.0f;
  float volumeStep = 0.0f;
  int32_t fadeSteps = 0;
};

namespace SoundHardware {
bool Initialised();
void Init();
void BeginQuit();
void Quit();
HardwareSound* Load(const uint8_t* bytes, size_t size);
void Play(HardwareSound* handle, bool loop);
void Stop(HardwareSound* handle);
bool Playing(HardwareSound* handle);
void SetVolume(HardwareSound* handle, float volume, int32_t ms);
void SetMusicVolume(float volume, int32_t ms);
void SetMasterVolume(float volume);
void PlayMP3(const char* file, bool loop);
void PlayMIDI(const char* file, bool loop);
void StopMusic();
bool PlayingMP3();
void Tick();
}  // namespace SoundHardware

// Slots of the legacy back end's table (never released).
int32_t SoundHardware_AddSlot(int32_t kind);
int32_t SoundHardware_LoadMemory(const uint8_t* image, size_t size, int32_t kind);
HardwareSound* SoundHardware_Handle(int32_t slot);
// 1 for a music slot; -1 for no slot.
int32_t SoundHardware_SlotKind(int32_t slot);
int32_t SoundHardware_SlotCount();
void SoundHardware_FreeAll();

// The media-command stand-in: a fixed subset of command texts is parsed; mp3 playback is not
// available, so opening a file fails and every command on an alias answers "not open". Nothing is
// handed to the system. Answers 0 on success, else an error code for Mci_GetErrorString.
int32_t Mci_SendString(const char* command, char* reply, size_t replySize);
void Mci_GetErrorString(int32_t code, char* text, size_t size);
// The music layer over it.
void MP3_Play(const char* file, bool loop);
void MP3_Stop();
void MP3_SetVolume(float volume);
bool MP3_IsActive();
bool MP3_IsPlaying();
int32_t MP3_MediaFileNumber();

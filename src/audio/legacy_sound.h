// The legacy sound table: sounds of games without the new audio system, read from the SOND chunk or
// added from files, played through the legacy back end (music names through the media commands,
// everything else on groups of four sources). Effects, panning and 3D settings are accepted only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class ByteStream;

struct LegacySound {
  int32_t kind = -1;  // 1 and 3 play as music; others load into an AL buffer
  std::string extension;
  std::string fileName;
  ByteStream* stream = nullptr;  // the whole file, for sounds added from files
  bool preload = true;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t hardwareSlot = -1;
  const uint8_t* archiveAudio = nullptr;  // {int32 size, bytes} in the archive image
  int32_t audioIndex = 0;

  LegacySound() = default;
  ~LegacySound();
  LegacySound(const LegacySound&) = delete;
  LegacySound& operator=(const LegacySound&) = delete;

  void Reset();
  bool LoadFromFile(const char* file, int32_t kind, bool preload);
  void Prepare();
  void Preload();
  // Prepares on first use; the hardware slot.
  int32_t GetHandle();
  void Discard() { hardwareSlot = -1; }
};

void Sound_ResetTable();
// The SOND and AUDO chunk bodies; offsets point into the image. False, with a reason, when a table
// or an entry does not lie inside the image.
bool Sound_Init(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error);
bool Wave_Init(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error);
bool Sound_Prepare();
void Sound_FreeAll();

int32_t Sound_Count();
bool Sound_Exists(int32_t index);
const char* Sound_GetName(int32_t index);
int32_t Sound_FindByName(const char* name);
LegacySound* Sound_Data(int32_t index);
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

void Sound_Play(const char* fileName, int32_t slot, bool loop);
void Sound_Stop(const char* fileName, int32_t slot);
bool Sound_IsPlaying(const char* fileName, int32_t slot);
void Sound_StopAll();
// The music's volume for a music slot (kind 1), else the slot's sound.
void Sound_SetVolume(int32_t slot, double volume, int32_t ms);
void Sound_SetMasterVolume(double volume);

// The sound of a table index played once or looped at its volume, stopped, or asked whether it
// plays; each prepares the sound on its first use. False when the table has no such sound.
bool Sound_PlayIndex(int32_t index, bool loop);
bool Sound_StopIndex(int32_t index);
bool Sound_IndexIsPlaying(int32_t index);

// Whether a sound resource exists: the audio system's with the new audio system, else the legacy
// table's; false with -noaudio.
bool SoundResource_Exists(int32_t index);

#include "audio/ogg_audio.h"

#include "audio/audio_system.h"

// Streaming lands with the decoder; until then no Ogg sound starts.
void COggAudio_Init(int32_t, int32_t) {}
int32_t COggAudio_PlaySound(const OggPlayRequest&) { return -1; }
void COggAudio_StopSound(int32_t) {}
void COggAudio_SetPosition(int32_t, float) {}
void COggAudio_Pause(int32_t) {}
void COggAudio_Resume(int32_t) {}
bool COggAudio_FindChannel(int32_t, int32_t*, float*) { return false; }
void COggAudio_ReadSoundInfo(AudioSound*) {}
uint32_t DecompressOgg(AudioSound*) { return 0; }
void COggAudio_Tick() {}
void COggAudio_Shutdown() {}

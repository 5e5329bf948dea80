// Sync groups: Ogg sounds that play in step. A thread of the group's own decodes every member, mixes
// them sample by sample with their gains into one 16-bit block and plays the blocks on an AL
// source of its own, every 16 ms.
#pragma once
#include <cstdint>

constexpr int32_t kSyncGroupMembers = 32;

// The id, or -1 while the new audio system is off.
int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t id);
// The member index, or -1 (no such group or sound, not Ogg, its audio group not loaded, or the
// group already full).
int32_t Audio_PlayInSyncGroup(int32_t id, int32_t soundId);
void Audio_StartSyncGroup(int32_t id);
void Audio_StopSyncGroup(int32_t id);
void Audio_PauseSyncGroup(int32_t id);
void Audio_ResumeSyncGroup(int32_t id);
double Audio_GetSyncGroupTrackPos(int32_t id);
bool Audio_SyncGroupIsPlaying(int32_t id);
// The group the debug page shows (-1: none).
void Audio_SetSyncGroupDebug(int32_t id);
int32_t Audio_SyncGroupDebugIndex();
int32_t Audio_SyncGroupCount();

// Per frame: prints the threads' messages and destroys the groups whose thread failed.
void OggSync_Tick();
void OggSync_DestroyAll();
// Tells every group's thread to end, without waiting; OggSync_DestroyAll waits for them.
void OggSync_TellStop();

// Adds n samples into the mix with a gain ramping from g0 to g1, clamped to -32767..32767.
void OggSync_MixBlock(int16_t* mix, const int16_t* samples, int32_t n, float g0, float g1);

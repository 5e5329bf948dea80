// CD audio through the media-command layer (device "cdaudio"). The layer here is a stand-in that
// hands nothing to the system and never finds a disc, so every query answers 0 and playback sends
// only the commands that do not need a disc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Where the commands go: the media-command stand-in. Answers 0 on success. It sits in a file of its
// own, so a test program can link a fake drive in place of it.
int32_t CDAudio_SendCommand(const char* command, char* reply, size_t replySize);

void CDAudio_Init();
bool CDAudio_IsPresent();
int32_t CDAudio_GetTrackCount();
bool CDAudio_IsPlaying();
bool CDAudio_IsPaused();  // paused or stopped
int32_t CDAudio_GetTrack();
int32_t CDAudio_GetLength();  // milliseconds
int32_t CDAudio_GetTrackLength(int32_t track);
int32_t CDAudio_GetPosition();
int32_t CDAudio_GetTrackPosition();  // milliseconds into the current track
void CDAudio_Play(int32_t first, int32_t last);
void CDAudio_Stop();
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_SetPosition(int32_t ms);
void CDAudio_SetTrackPosition(int32_t ms);
void CDAudio_OpenDoor();
void CDAudio_CloseDoor();
// A script's command text, answered with the reply text.
std::string MCI_Command(const char* text);

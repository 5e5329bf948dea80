/*
 * Controls an audio CD by sending text commands to the device "cdaudio" and reading its text
 * replies. Apart from MCI_Command, commands go through Send, which overwrites one shared reply
 * buffer, so a reply must be read before the next command is sent. Queries first open the device
 * and ask whether a disc is present. The time format is a state kept by the device: functions that
 * need milliseconds set them and afterwards return to tmsf.
 */
#include "audio/cd_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound_hardware.h"

namespace {

char g_reply[20];  // one reply buffer of every CD command

// The buffer is cleared first, so a command that writes no reply leaves an empty text: a number
// then reads as 0 and a mode matches nothing.
void Send(const char* command) {
  std::memset(g_reply, 0, sizeof g_reply);
  CDAudio_SendCommand(command, g_reply, sizeof g_reply);
  g_reply[sizeof g_reply - 1] = '\0';
}

int32_t SendNumber(const char* command) {
  Send(command);
  return std::atoi(g_reply);
}

bool OpenAndPresent() {
  Send("open cdaudio");
  return CDAudio_IsPresent();
}

bool Mode(const char* a, const char* b) {
  Send("status cdaudio mode");
  return std::strcmp(g_reply, a) == 0 || (b != nullptr && std::strcmp(g_reply, b) == 0);
}

// Takes two digits from a tt:mm:ss:ff reply: offset 0 is the track, 3 the minutes, 6 the seconds.
// A reply too short for the offset gives 0.
int32_t TwoDigits(size_t at) {
  if (std::strlen(g_reply) < at + 2) return 0;
  const char text[3] = {g_reply[at], g_reply[at + 1], '\0'};
  return std::atoi(text);
}

}  // namespace

void CDAudio_Init() {
  Send("close cdaudio");
  Send("open cdaudio");
}

bool CDAudio_IsPresent() {
  Send("open cdaudio");
  Send("status cdaudio media present");
  return std::strcmp(g_reply, "true") == 0;
}

int32_t CDAudio_GetTrackCount() {
  if (!OpenAndPresent()) return 0;
  return SendNumber("status cdaudio number of tracks");
}

bool CDAudio_IsPlaying() {
  if (!OpenAndPresent()) return false;
  return Mode("playing", nullptr);
}

bool CDAudio_IsPaused() {
  if (!OpenAndPresent()) return false;
  return Mode("paused", "stopped");
}

int32_t CDAudio_GetTrack() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CDAudio_IsPresent()) return 0;
  Send("status cdaudio position");
  return TwoDigits(0);
}

int32_t CDAudio_GetLength() {
  Send("open cdaudio");
  Send("set cdaudio time format ms wait");
  const int32_t length = CDAudio_IsPresent() ? SendNumber("status cdaudio length wait") : 0;
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CDAudio_GetTrackLength(int32_t track) {
  Send("open cdaudio");
  // The track count is 0 without a disc, so no track number passes then.
  if (track < 1 || track > CDAudio_GetTrackCount()) return 0;
  Send("set cdaudio time format milliseconds wait");
  int32_t length = 0;
  if (CDAudio_IsPresent()) {
    char command[256];
    std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
    length = SendNumber(command);
  }
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CDAudio_GetPosition() {
  Send("open cdaudio");
  Send("set cdaudio time format milliseconds wait");
  const int32_t position = CDAudio_IsPresent() ? SendNumber("status cdaudio position") : 0;
  Send("set cdaudio time format tmsf wait");
  return position;
}

int32_t CDAudio_GetTrackPosition() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CDAudio_IsPresent()) return 0;
  Send("status cdaudio position");  // tt:mm:ss:ff
  // A reply of "02:01:30:40" gives (1 * 60 + 30) * 1000 = 90000; the frames are dropped.
  return (TwoDigits(3) * 60 + TwoDigits(6)) * 1000;
}

void CDAudio_Play(int32_t first, int32_t last) {
  if (!CDAudio_IsPresent()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first < 1) first = 1;
  char command[256];
  // The device plays up to the start of the "to" position: the end is the track after the last.
  if (last < CDAudio_GetTrackCount()) {
    // Tracks 2 to 4 of a longer disc become "from 2 to 5".
    std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
  } else {
    std::snprintf(command, sizeof command, "play cdaudio from %d", first);
  }
  Send(command);
}

void CDAudio_Stop() {
  if (CDAudio_IsPresent()) Send("stop cdaudio");
}

void CDAudio_Pause() {
  if (CDAudio_IsPresent()) Send("pause cdaudio");
}

void CDAudio_Resume() {
  if (CDAudio_IsPresent()) Send("play cdaudio");
}

void CDAudio_SetPosition(int32_t ms) {
  if (!CDAudio_IsPresent()) return;
  Send("set cdaudio time format milliseconds wait");
  char command[256];
  // CDAudio_IsPlaying sends commands too but leaves the time format alone, so the number still
  // counts as milliseconds. A drive that is not playing is moved without being started.
  std::snprintf(command, sizeof command, CDAudio_IsPlaying() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CDAudio_SetTrackPosition(int32_t ms) {
  if (!CDAudio_IsPresent()) return;
  const int32_t track = CDAudio_GetTrack();
  if (track <= 0) return;
  char position[64];
  // On track 3, 125500 ms becomes "3:2:5": two minutes and five seconds, with the half second
  // dropped.
  std::snprintf(position, sizeof position, "%d:%d:%d", track, ms / 60000, ms % 60000 / 1000);
  Send("set cdaudio time format tmsf wait");
  char command[256];
  std::snprintf(command, sizeof command, "%s%s", CDAudio_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ",
                position);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CDAudio_OpenDoor() {
  Send("open cdaudio");
  Send("set cdaudio door open");
}

void CDAudio_CloseDoor() {
  Send("open cdaudio");
  Send("set cdaudio door closed");
}

std::string MCI_Command(const char* text) {
  char reply[256] = {};
  // The local buffer keeps script commands from disturbing g_reply, and its last byte is held back
  // for the terminator.
  CDAudio_SendCommand(text != nullptr ? text : "", reply, 255);
  reply[255] = '\0';
  return reply;
}

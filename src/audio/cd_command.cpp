// Alone in its file: a test program links a fake drive in place of this one.
#include "audio/cd_audio.h"
#include "audio/sound_hardware.h"

int32_t CDAudio_SendCommand(const char* command, char* reply, size_t replySize) {
  return Mci_SendString(command, reply, replySize);
}

/*
 * Passes CD command strings to one global function pointer, which stays set until a test hands in
 * null.
 */
#include "cd_command_double.h"

#include "audio/cd_audio.h"
#include "audio/sound_hardware.h"

namespace {
CDDrive g_drive = nullptr;
}  // namespace

void CDCommandDouble_Use(CDDrive drive) { g_drive = drive; }

int32_t CDAudio_SendCommand(const char* command, char* reply, size_t replySize) {
  return g_drive != nullptr ? g_drive(command, reply, replySize) : Mci_SendString(command, reply, replySize);
}

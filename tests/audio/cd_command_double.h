// The CD commands' way out, linked into the audio tests in place of the library's
// (cd_command_double.cpp): the media-command stand-in unless a test hands in a fake drive.
#pragma once
#include <cstddef>
#include <cstdint>

using CDDrive = int32_t (*)(const char* command, char* reply, size_t replySize);
// Null goes back to the stand-in.
void CDCommandDouble_Use(CDDrive drive);

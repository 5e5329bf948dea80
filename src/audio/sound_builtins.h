// Rows of the legacy sound builtins, the cd_* builtins with MCI_command, and the sound rows of the
// resource group (sound_name .. audio_delete).
#pragma once
#include "runtime/builtin_kit.h"

void Sound_AddLegacyRows();
void CDAudio_AddRows();
void Sound_AddResourceRows();

// Plugs the audio subsystem into the runner: the chunk readers of SOND, AUDO and AGRP, and the
// builtin registrar. The runner calls the audio's start, tick and ends directly
// (audio/sound_hardware.h, audio/audio_system.h and the two below).
#pragma once
#include <cstdint>

#include "runtime/subsystem_record.h"

extern const SubsystemRecord kAudioSubsystem;

// The runner's switches audio follows: -noaudio, and the debug overlay's flags it sets.
void Audio_BindRunnerOptions(const bool* noAudio, int32_t* debugOverlayFlags);

// Starts the sound device under the runner's -noaudio and the options' audio system.
void Audio_StartUp();
// The end of a pass's second half: the joins, the device's close and the frees, just before the
// archive the sounds play from goes.
void Audio_FreeAll();

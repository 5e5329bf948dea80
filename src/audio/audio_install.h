// Plugs the audio subsystem into the runner: the interface table, the chunk readers of SOND, AUDO
// and AGRP, and the builtin registrar.
#pragma once
#include <cstdint>

#include "runtime/subsystem_record.h"

extern const SubsystemRecord kAudioSubsystem;

// The runner's switches audio follows: -noaudio, and the debug overlay's flags it sets.
void Audio_BindRunnerOptions(const bool* noAudio, int32_t* debugOverlayFlags);

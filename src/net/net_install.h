// The networking record: it alone fills g_Net from the four networking libraries (sockets, http,
// steam, extensions) and hands the loader their rows.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kNetSubsystem;
// The runner's "-ext" switch (RunnerOptions::extensionFlag): while set, no external function runs.
void Net_BindRunnerOptions(const bool* extensionsOff);

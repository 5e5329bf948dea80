// The networking layer's share of the process: its interface table.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kNetSubsystem;
// The runner's "-ext" switch (RunnerOptions::extensionFlag): while set, no external function runs.
void Net_BindRunnerOptions(const bool* extensionsOff);

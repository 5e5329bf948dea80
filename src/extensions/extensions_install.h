// Plugs the extensions into the runner: it fills the extensions table of the libraries below
// (function lookup, calls by id, the external_* builtins), reads EXTN and frees the packages in
// the reset before a load.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kExtensionsSubsystem;
// The runner's "-ext" switch (RunnerOptions::extensionFlag): while set, no external function runs.
void Extensions_BindRunnerOptions(const bool* extensionsOff);

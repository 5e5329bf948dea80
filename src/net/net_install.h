// The networking layer's share of the process: its interface table.
#pragma once
#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

extern const SubsystemRecord kNetSubsystem;
// The dialogs' rows of the interaction group, whose order the runner keeps.
extern const BuiltinRowSpan kNetInteractionRows;
// Takes the game's display name as the dialogs' caption (when the rows are registered).
void DialogBuiltins_TakeCaption();
// The runner's "-ext" switch (RunnerOptions::extensionFlag): while set, no external function runs.
void Net_BindRunnerOptions(const bool* extensionsOff);

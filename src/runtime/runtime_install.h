// The runtime's share of the process: its builtin groups and its own builtin variables.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kRuntimeSubsystem;

// Plugs Steam into the runner: the steam_* builtins, whose registration starts the binding.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kSteamSubsystem;

// Plugs the sockets into the runner: the network_* builtins.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kSocketsSubsystem;

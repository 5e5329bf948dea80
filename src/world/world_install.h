// The world's share of the process: what the runtime and the archive ask of objects, instances,
// paths and timelines: the name services, the instance queues' start-up slot, the misc builtins,
// the instance variables and the OBJT, TMLN and PATH readers with their reset and free steps.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kWorldSubsystem;

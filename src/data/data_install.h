// The data structures', buffers' and files' share of the process: their builtin groups and the data
// structures' collector roots.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kDataSubsystem;

// The data structures', buffers' and files' share of the process: their builtin groups and the data
// structures' collector roots.
#pragma once
#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

extern const SubsystemRecord kDataSubsystem;
// The hashes' rows of the platform group, whose order the runner keeps.
extern const BuiltinRowSpan kDataPlatformRows;

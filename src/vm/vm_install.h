// The interpreter's record: its one table, g_VM.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kVMSubsystem;

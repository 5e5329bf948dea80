// The developer tools' share of the process: the profiler's slots of g_DevTools.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kDevToolsSubsystem;

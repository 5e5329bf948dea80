#pragma once
#include "runtime/subsystem_record.h"

// Fills g_ScriptObjects with the object runtime's conversions, property reads and calls; the
// operator builtins and the collector roots of the pending exception and the prototypes.
extern const SubsystemRecord kScriptObjSubsystem;

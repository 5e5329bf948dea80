// Plugs http into the runner: it fills the http table of the libraries below (posted events, the
// buffers' saves and loads, URL loads, the http_* builtins).
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kHttpSubsystem;

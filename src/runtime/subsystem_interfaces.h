// The tables through which the runner, the world and the rooms call the subsystems above the
// runtime: one table per subsystem, each slot with a default that does nothing (or answers
// success), so the runner runs headless and tests need no device. A subsystem fills its table from
// its one install function; tests put the defaults back with SubsystemInterfaces_ResetAll.
#pragma once
#include "runtime/gfx_interface.h"
#include "runtime/draw_interface.h"
#include "runtime/input_interface.h"
#include "runtime/http_interface.h"
#include "runtime/extensions_interface.h"
#include "runtime/devtools_interface.h"
#include "runtime/physics_interface.h"
#include "runtime/vm_interface.h"

void SubsystemInterfaces_ResetAll();

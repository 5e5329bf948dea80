// The actions' share of start-up: their builtin group and the reset of their state between games.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kActionsSubsystem;

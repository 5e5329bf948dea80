// The actions' share of start-up: their builtin group and the reset of their state between games.
#pragma once
#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

extern const SubsystemRecord kActionsSubsystem;
// draw_highscore's row of the interaction group, whose order the runner keeps.
extern const BuiltinRowSpan kActionsInteractionRows;

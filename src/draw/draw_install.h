// Drawing's one plug-in point: fills the runner's drawing table, reads the sprite, background,
// font and named-image chunks and registers the drawing builtins.
#pragma once
#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

extern const SubsystemRecord kDrawSubsystem;
// The GUI layer's rows of the platform group, whose order the runner keeps.
extern const BuiltinRowSpan kDrawPlatformRows;

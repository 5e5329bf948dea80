// Drawing's one plug-in point: fills the drawing table of the libraries below, reads the sprite,
// background, font and named-image chunks and registers the drawing builtins.
#pragma once
#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

extern const SubsystemRecord kDrawSubsystem;
// The GUI layer's rows of the platform group, whose order the runner keeps.
extern const BuiltinRowSpan kDrawPlatformRows;

// A layer game's draw colour at the start of a run: the options' colour, opaque white without one.
void Draw_RestoreOptionsColour();

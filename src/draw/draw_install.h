// Drawing's one plug-in point: fills the drawing table of the libraries below, reads the sprite,
// background, font and named-image chunks and registers the drawing builtins.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kDrawSubsystem;

// A layer game's draw colour at the start of a run: the options' colour, opaque white without one.
void Draw_RestoreOptionsColour();

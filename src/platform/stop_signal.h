// SIGTERM and SIGINT: a request to end the run in order (the step ends, then the game, exit code
// 0), noted here and read by the runner between frames, with or without a window. SDL's own
// handlers, which would turn the signals into quit events that a run without a window never
// reads, are switched off before any SDL part starts.
#pragma once

// Installs the handlers (whatever the dispositions inherited, ignored ones included), unblocks
// both signals for the calling thread and clears any earlier request; a signal held back by an
// inherited mask is then delivered as a request. After the first signal its kind falls back to the
// default action, so a second one ends a run that no longer reaches the end of a step.
void StopSignal_Install();
// Puts back the dispositions the install replaced.
void StopSignal_Uninstall();
// Whether a signal asked the run to end; it stays set until the next install.
bool StopSignal_Requested();

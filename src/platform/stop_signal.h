// SIGTERM and SIGINT: a request to end the run in order (the step ends, then the game, exit code
// 0), noted here and read by the runner between frames, with or without a window, and by running
// script code, which breaks off its loops. SDL's own handlers, which would turn the signals into
// quit events that a run without a window never reads, are switched off before any SDL part starts.
#pragma once
#include <atomic>

// Installs the handlers (whatever the dispositions inherited, ignored ones included), unblocks
// both signals for the calling thread and clears any earlier request; a signal held back by an
// inherited mask is then delivered as a request. After the first signal its kind falls back to the
// default action, so a second one ends a run that no longer reaches the end of a step. The first
// install after StopSignal_InstallEarly keeps what that one noted.
void StopSignal_Install();
// The handlers alone, at the program's first moment (before any constructor of the program or its
// libraries runs: under the sanitizers they take seconds on a busy machine). Nothing of SDL's.
void StopSignal_InstallEarly();
// Puts back the dispositions the install replaced.
void StopSignal_Uninstall();

// 0 none; 1 a signal asked the run to end and running script code breaks off (its loops at their
// next backward branch, its calls); 2 the run's end has begun and script code runs whole again.
// Set by the handlers; one relaxed load to read, so script loops may ask at every turn.
extern std::atomic<int> g_StopSignalState;
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");
// Whether a signal asked the run to end; it stays set until the next install.
inline bool StopSignal_Requested() { return g_StopSignalState.load(std::memory_order_relaxed) != 0; }
// Whether running script code is to break off now.
inline bool StopSignal_BreaksScripts() { return g_StopSignalState.load(std::memory_order_relaxed) == 1; }
// The run's end has begun (its end events and their code run whole); nothing without a request.
void StopSignal_Settle();

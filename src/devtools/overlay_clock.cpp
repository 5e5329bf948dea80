// Alone in its file: a test program links a clock of its own in place of this one.
#include "devtools/debug_overlay.h"
#include "platform/timing.h"

int64_t DebugOverlay_Now() { return Timing_Time(); }

/*
 * Reads the overlay's time through one process-wide pointer, so a test's clock stays until
 * replaced or nulled.
 */
#include "devtools/overlay_clock_double.h"

#include "devtools/debug_overlay.h"
#include "platform/timing.h"

namespace {
OverlayClockReading g_clock = nullptr;
}  // namespace

void OverlayClockDouble_Use(OverlayClockReading clock) { g_clock = clock; }

int64_t DebugOverlay_Now() { return g_clock != nullptr ? g_clock() : Timing_Time(); }

// The microsecond clock and the frame-timing sleep.
#pragma once
#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init, from a monotonic clock. Safe from any thread.
int64_t Timing_Time();
// The raw counter reading (nanoseconds of the monotonic clock) that Timing_Init took.
int64_t Timing_StartReading();

// Sleeps until `us` microseconds have passed: a coarse sleep that ends one sleep margin before the
// deadline, then a wait that keeps calling `pump` (the window's messages; may be null), napping up
// to 1 ms between pumps and spinning only the last 200 us (alternate sync: spinning throughout). At
// most 3 s. A stop request (SIGTERM, SIGINT) ends it early: after the pump has seen it, within a
// couple of milliseconds.
using MessagePumpFn = void (*)();
void Timing_SleepMicros(int64_t us, MessagePumpFn pump);
void Timing_SleepMs(int32_t ms);

// Settings of the frame wait: the margin in milliseconds (default 10) and the alternate-sync switch,
// which leaves only the busy wait.
void Timing_SetSleepMargin(int32_t ms);
int32_t Timing_GetSleepMargin();
void Timing_SetAlternateSync(bool on);


// The frame clock that gives the game its speed, and small helpers of the runner's common code: a
// wide-to-narrow text conversion and the runner's one notice box.
#pragma once
#include <cstdint>

// Either a fixed rate (> 0 frames per second, simulated readings) or a speed measured from real frame
// durations (rate <= 0).
struct FrameTimer {
  int64_t m_lastTime = 0;      // microseconds: the reading of the last tick
  double m_rate = 0.0;         // frames per second
  int64_t m_lastDuration = 0;  // microseconds: the length of the last ticked frame

  void Reset();
  void SetRate(double rate);
  void Tick();
  double GetSpeed() const;
};

// The game clock: the main loop ticks it; room_speed, game_set_speed and the header reader set it.
extern FrameTimer g_GameClock;

// The microsecond clock frame timers read (Timing_Time); a test may hand in its own, null restores.
using FrameClockSource = int64_t (*)();
void FrameClock_SetSource(FrameClockSource source);

// A new memory-manager block of length + 1 bytes holding the low byte of each 16-bit unit, then a
// zero: characters above 255 lose their high byte. Null gives null. The caller frees the block.
char* Utf16_ToNarrow(const char16_t* text);

// The runner's notice box: leaves exclusive full screen, then shows the text with the runner's
// caption and an OK button until the user closes it. Nothing is shown under -headless. Answers the
// box's answer, which callers may ignore (0 when nothing was shown).
int32_t ShowMessageBoxUtf8(const char* text);

// Where the caption comes from (the window layer hands in the caption the game set); "" without one.
using MessageCaptionFn = const char* (*)();
void MessageBox_SetCaptionSource(MessageCaptionFn source);
// The box itself: the platform's desktop message box unless a test hands in its own (null restores).
using MessageBoxFn = int32_t (*)(const char* text, const char* caption);
void MessageBox_SetService(MessageBoxFn service);

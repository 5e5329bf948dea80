// The frame clock that gives the game its speed.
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

// The microsecond clock frame timers read (Timing_Time), now (get_timer). It sits in a file of its
// own, so a test program can link a clock it moves in place of it.
int64_t FrameClock_Now();

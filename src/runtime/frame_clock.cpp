#include "runtime/frame_clock.h"

FrameTimer g_GameClock;

namespace {

constexpr double kDefaultSpeed = 30.0;
constexpr double kLongestPeriod = 9.0e15;

int64_t Now() { return FrameClock_Now(); }

}  // namespace

void FrameTimer::Reset() {
  // Measured mode starts from the clock's origin, so its first tick spans the time since then.
  m_lastTime = m_rate > 0.0 ? Now() : 0;
  m_lastDuration = 0;
}

void FrameTimer::SetRate(double rate) {
  m_rate = rate;
  Reset();
}

void FrameTimer::Tick() {
  int64_t now;
  if (m_rate > 0.0) {
    // A fixed rate never reads the clock: the period is truncated to whole microseconds.
    // Rates so small that the period leaves the integer range are held to about 285 years.
    double period = 1000000.0 / m_rate;
    if (period > kLongestPeriod) period = kLongestPeriod;
    now = m_lastTime + static_cast<int64_t>(period);
  } else {
    now = Now();
  }
  m_lastDuration = now - m_lastTime;
  m_lastTime = now;
}

double FrameTimer::GetSpeed() const {
  if (m_rate > 0.0) return m_rate;
  if (m_lastDuration > 0) return 1000000.0 / static_cast<double>(m_lastDuration);
  return kDefaultSpeed;
}

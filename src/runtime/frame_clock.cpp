#include "runtime/frame_clock.h"

#include "platform/message_box.h"
#include "platform/timing.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"

FrameTimer g_GameClock;

namespace {

constexpr double kDefaultSpeed = 30.0;
constexpr double kLongestPeriod = 9.0e15;

FrameClockSource g_clockSource = Timing_Time;
MessageCaptionFn g_captionSource = nullptr;
MessageBoxFn g_messageBox = Platform_ShowMessageBox;

int64_t Now() { return g_clockSource(); }

}  // namespace

void FrameClock_SetSource(FrameClockSource source) { g_clockSource = source != nullptr ? source : Timing_Time; }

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

char* Utf16_ToNarrow(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  auto* out = static_cast<char*>(MemoryManager::Allocate(length + 1, __FILE__, __LINE__, true));
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(static_cast<uint8_t>(text[i] & 0xFFu));
  out[length] = '\0';
  return out;
}

void MessageBox_SetCaptionSource(MessageCaptionFn source) { g_captionSource = source; }

void MessageBox_SetService(MessageBoxFn service) {
  g_messageBox = service != nullptr ? service : Platform_ShowMessageBox;
}

int32_t ShowMessageBoxUtf8(const char* text) {
  Window_LeaveFullscreenForDialog();
  if (g_ConsoleSettings.headless) {
    Console_HeadlessNotice(text);
    return 0;
  }
  const char* caption = g_captionSource != nullptr ? g_captionSource() : nullptr;
  return g_messageBox(text != nullptr ? text : "", caption != nullptr ? caption : "");
}

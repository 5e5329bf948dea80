// Alone in its file: a test program links a speed of its own in place of this one.
#include "audio/audio_system.h"
#include "room/room.h"
#include "room/running_room.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"

double Audio_GameSpeed() {
  if (Version2Mode) return g_GameClock.GetSpeed();
  return g_RunRoom != nullptr ? static_cast<double>(g_RunRoom->m_speed) : 30.0;
}

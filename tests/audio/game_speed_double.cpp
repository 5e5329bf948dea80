/*
 * Returns a nonzero test speed first, then the game clock's in Version2Mode, then the running
 * room's, or 30 without a room.
 */
#include "game_speed_double.h"

#include "audio/audio_system.h"
#include "room/room.h"
#include "room/running_room.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"

double g_AudioGameSpeed = 0;

double Audio_GameSpeed() {
  if (g_AudioGameSpeed != 0) return g_AudioGameSpeed;
  if (Version2Mode) return g_GameClock.GetSpeed();
  return g_RunRoom != nullptr ? static_cast<double>(g_RunRoom->m_speed) : 30.0;
}

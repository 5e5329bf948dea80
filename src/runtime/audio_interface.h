// Audio: start-up, the per-frame tick and the sound tables.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

struct AudioInterface {
  void (*audioStart)();
  void (*soundTick)();
  void (*audioStopAll)();
  bool (*soundPrepare)();  // the legacy table's start, then the sounds
  void (*audioGroupStartLoading)();
  void (*legacySoundStop)();
  void (*soundFreeAll)();
};
extern AudioInterface g_Audio;

// Puts every slot back to its default.
void AudioInterface_Reset();

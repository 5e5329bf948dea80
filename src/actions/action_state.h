// What the action builtins keep and share: the relative flag, the action particle system with its
// types and emitters addressed by action numbers, the health-bar colour presets, the legacy run
// values (score, lives, health, captions) read and written through their builtin variables, and the
// web addresses action_webpage may open.
#pragma once
#include <cstdint>

struct RValue;

// Set only by action_set_relative: positions get self's x and y added, set-actions add.
extern bool g_ActionRelative;

constexpr int32_t kActionParticleSlots = 16;
struct ActionParticleState {
  int32_t system = -1;
  int32_t types[kActionParticleSlots];
  int32_t emitters[kActionParticleSlots];
};
extern ActionParticleState g_ActionParticles;
// No system, every type and emitter slot empty; the relative flag off.
void ActionState_Reset();
// Whether n is an action type or emitter number.
inline bool ActionParticles_SlotOk(int32_t n) {
  return static_cast<uint32_t>(n) < static_cast<uint32_t>(kActionParticleSlots);
}
// The type id of an action type number, -1 for an empty slot or a number outside 0..15.
int32_t ActionParticles_Type(int32_t n);

// Health-bar presets (script colours, red in the low byte): the back colour of an index, and the
// low, middle and high bar colours of an index.
int32_t ActionHealth_BackColour(int32_t index);
void ActionHealth_BarColours(int32_t index, int32_t out[3]);

// The legacy run values through their builtin variables; a missing variable reads 0 and takes
// nothing. Setters behave as a script's assignment (lives and health perform their events).
double ActionRun_GetReal(const char* name);
void ActionRun_Set(const char* name, RValue* value);
void ActionRun_SetReal(const char* name, double value);

// Only http and https addresses, without spaces or control characters, are handed to the desktop.
bool Action_IsWebAddress(const char* text);
